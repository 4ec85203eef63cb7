#include "heifboxes.h"

#include <cstdint>
#include <optional>

namespace orvtest {

namespace {

std::uint64_t Read(const QByteArray& b, qsizetype at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

void Write(QByteArray& b, qsizetype at, int bytes, std::uint64_t v) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + i] = char(v & 0xFF);
}

struct Box {
    qsizetype at = 0, size = 0;
    qsizetype End() const { return at + size; }
};

// The first box of type in [from, to) for which accept holds; none when the
// boxes there do not fit into it or one has a 64-bit size.
template <class Accept>
std::optional<Box> Find(const QByteArray& b, qsizetype from, qsizetype to, const char* type, Accept accept) {
    for (qsizetype at = from; at + 8 <= to;) {
        qsizetype size = qsizetype(Read(b, at, 4));
        if (size == 0) size = to - at; // to the end of its parent
        if (size < 8 || at + size > to) return std::nullopt;
        const Box box{at, size};
        if (b.mid(at + 4, 4) == type && accept(box)) return box;
        at += size;
    }
    return std::nullopt;
}

std::optional<Box> Find(const QByteArray& b, qsizetype from, qsizetype to, const char* type) {
    return Find(b, from, to, type, [](const Box&) { return true; });
}

struct Layout {
    Box meta, iprp, ipco, colr, iloc;
};

std::optional<Layout> Locate(const QByteArray& b) {
    Layout l;
    const auto meta = Find(b, 0, b.size(), "meta");
    if (!meta) return std::nullopt;
    l.meta = *meta;
    const qsizetype children = l.meta.at + 12; // behind its version and flags
    const auto iprp = Find(b, children, l.meta.End(), "iprp");
    const auto iloc = Find(b, children, l.meta.End(), "iloc");
    if (!iprp || !iloc) return std::nullopt;
    l.iprp = *iprp;
    l.iloc = *iloc;
    const auto ipco = Find(b, l.iprp.at + 8, l.iprp.End(), "ipco");
    if (!ipco) return std::nullopt;
    l.ipco = *ipco;
    const auto colr = Find(b, l.ipco.at + 8, l.ipco.End(), "colr",
                           [&](const Box& c) { return c.size >= 12 && b.mid(c.at + 8, 4) == "prof"; });
    if (!colr) return std::nullopt;
    l.colr = *colr;
    return l;
}

// Moves every extent of an item in this file that starts at or behind from
// by delta bytes. False when the table is cut short or names another file.
bool ShiftItemOffsets(QByteArray& b, const Box& iloc, qsizetype from, qint64 delta) {
    const int version = std::uint8_t(b[iloc.at + 8]);
    qsizetype p = iloc.at + 12;
    const auto take = [&](int bytes) -> std::optional<std::uint64_t> {
        if (p + bytes > iloc.End()) return std::nullopt;
        const std::uint64_t v = Read(b, p, bytes);
        p += bytes;
        return v;
    };
    const auto sizes = take(2);
    if (!sizes) return false;
    const int offsetSize = int(*sizes >> 12), lengthSize = int((*sizes >> 8) & 0xF);
    const int baseSize = int((*sizes >> 4) & 0xF), indexSize = version >= 1 ? int(*sizes & 0xF) : 0;
    const int idSize = version < 2 ? 2 : 4;
    const auto items = take(idSize);
    if (!items) return false;
    for (std::uint64_t i = 0; i < *items; ++i) {
        int method = 0;
        if (!take(idSize)) return false;
        if (version >= 1) {
            const auto m = take(2);
            if (!m) return false;
            method = int(*m & 0xF);
        }
        const auto reference = take(2);
        const qsizetype baseAt = p;
        const auto base = take(baseSize);
        const auto extents = take(2);
        if (!reference || !base || !extents) return false;
        // Offsets into the file itself; those into meta's idat keep their place.
        const bool inFile = method == 0;
        if (inFile && *reference != 0) return false;
        const bool moveBase = inFile && baseSize > 0 && qsizetype(*base) >= from;
        if (moveBase) Write(b, baseAt, baseSize, std::uint64_t(qint64(*base) + delta));
        for (std::uint64_t e = 0; e < *extents; ++e) {
            const qsizetype offsetAt = p + indexSize;
            if (!take(indexSize)) return false;
            const auto offset = take(offsetSize);
            if (!offset || !take(lengthSize)) return false;
            if (inFile && !moveBase && offsetSize > 0 && qsizetype(*base + *offset) >= from)
                Write(b, offsetAt, offsetSize, std::uint64_t(qint64(*offset) + delta));
        }
    }
    return true;
}

} // namespace

QByteArray WithHeifIccProfile(const QByteArray& heif, const QByteArray& icc) {
    const std::optional<Layout> l = Locate(heif);
    if (!l) return {};
    const qsizetype payload = l->colr.at + 12;
    const qint64 delta = icc.size() - (l->colr.End() - payload);
    // Everything is patched in place first (the headers and the item table
    // all lie before the profile's end or keep their length), then the
    // profile's bytes are exchanged.
    QByteArray out = heif;
    for (const Box& box : {l->meta, l->iprp, l->ipco, l->colr}) {
        if (box.size + delta > qint64(UINT32_MAX)) return {};
        Write(out, box.at, 4, std::uint64_t(box.size + delta));
    }
    if (!ShiftItemOffsets(out, l->iloc, l->colr.End(), delta)) return {};
    return out.left(payload) + icc + out.mid(l->colr.End());
}

QByteArray WithoutHeifIccProfile(const QByteArray& heif) {
    const std::optional<Layout> l = Locate(heif);
    if (!l) return {};
    QByteArray out = heif;
    out.replace(l->colr.at + 4, 4, "xolr");
    return out;
}

} // namespace orvtest

// The IPTC-IIM record of a JPEG file: datasets of the form 0x1C, record,
// dataset, length (two bytes, or with the top bit set the number of length
// bytes that follow), value; carried in the Photoshop image resource 0x0404
// of the APP13 segments.
#include "imaging/metadata/filemeta.h"

#include <QStringDecoder>

namespace orv {

namespace {

quint32 BigEndian(QByteArrayView b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | quint8(b[at + k]);
    return v;
}

QString IptcText(QByteArrayView value, bool utf8) {
    if (!utf8) {
        QStringDecoder probe(QStringDecoder::Utf8);
        const QString s = probe.decode(value);
        if (!probe.hasError()) return s;
        return QString::fromLatin1(value.data(), value.size());
    }
    return QString::fromUtf8(value);
}

} // namespace

void ParseIptc(QByteArrayView iim, TFileMetadata& meta) {
    struct Dataset {
        int Record, Number;
        QByteArrayView Value;
    };
    QList<Dataset> sets;
    bool utf8 = false;
    qsizetype at = 0;
    while (at + 5 <= iim.size() && quint8(iim[at]) == 0x1C) {
        const int record = quint8(iim[at + 1]), number = quint8(iim[at + 2]);
        qsizetype length = qsizetype(BigEndian(iim, at + 3, 2));
        at += 5;
        if (length & 0x8000) { // extended length: that many bytes give the length
            const int bytes = int(length & 0x7FFF);
            if (bytes < 1 || bytes > 4 || at + bytes > iim.size()) break;
            length = qsizetype(BigEndian(iim, at, bytes));
            at += bytes;
        }
        if (length > iim.size() - at) break;
        const QByteArrayView value = iim.sliced(at, length);
        at += length;
        // 1:90, the coded character set: ESC % G is UTF-8.
        if (record == 1 && number == 90 && value == QByteArrayView("\x1b%G", 3)) utf8 = true;
        if (record == 2 && (number == 25 || number == 5 || number == 120)) sets << Dataset{record, number, value};
    }
    for (const Dataset& d : std::as_const(sets)) {
        QString text = IptcText(d.Value, utf8);
        if (d.Number == 25) {
            text = text.trimmed();
            if (!text.isEmpty() && text.size() <= kMetaMaxTextLength && meta.Keywords.size() < kMetaMaxKeywords)
                meta.Keywords << text;
        } else if (d.Number == 5) {
            if (meta.Title.isEmpty()) meta.Title = text.left(kMetaMaxLongText);
        } else if (meta.Description.isEmpty()) {
            meta.Description = text.left(kMetaMaxLongText);
        }
    }
}

void ParsePhotoshopResources(QByteArrayView r, TFileMetadata& meta) {
    qsizetype at = 0;
    // "8BIM", resource id (2), name (a Pascal string padded to an even
    // length), size (4), data padded to an even length.
    while (at + 12 <= r.size() && r.sliced(at, 4) == QByteArrayView("8BIM", 4)) {
        const quint32 id = BigEndian(r, at + 4, 2);
        qsizetype p = at + 6;
        const qsizetype nameLength = quint8(r[p]);
        p += (nameLength + 2) & ~qsizetype(1);
        if (p + 4 > r.size()) break;
        const qsizetype size = qsizetype(BigEndian(r, p, 4));
        p += 4;
        if (size > r.size() - p) break;
        if (id == 0x0404) ParseIptc(r.sliced(p, size), meta);
        at = p + ((size + 1) & ~qsizetype(1));
    }
}

} // namespace orv

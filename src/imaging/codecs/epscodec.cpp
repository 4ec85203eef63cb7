// Encapsulated PostScript, rendered by Ghostscript in a process of its own:
// a PostScript interpreter is a program, not a library to link (nor one whose
// licence fits), and its own process keeps whatever a file makes it do away
// from this one. It always runs with -dSAFER (no file access beyond reading
// its own resources), gets the file's bytes on standard input and gives the
// pixels on standard output; what the PostScript prints goes to its standard
// error instead, never among the pixels. The picture has the size of the
// file's %%BoundingBox at 72 dpi, checked against the pixel limit before
// Ghostscript is started; the child has a time and a memory limit.
//
// A DOS-binary EPS (PostScript with a TIFF or WMF preview) is rendered from
// its PostScript part; where Ghostscript is missing its TIFF preview serves.
#include "app/childprocess.h"
#include "imaging/codecs/codecbytes.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orv {

namespace {

using codec::Le32;

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("EPS: " + why); }

constexpr int kTimeoutMs = 60000;

struct EpsParts {
    std::string_view postscript;
    std::span<const std::uint8_t> tiffPreview; // empty when there is none
};

EpsParts Split(std::span<const std::uint8_t> f) {
    EpsParts parts;
    if (codec::StartsWith(f, {0xC5, 0xD0, 0xD3, 0xC6})) {
        if (f.size() < 30) Fail("the binary header is cut off");
        const auto part = [&](std::size_t at) {
            const std::uint32_t offset = Le32(f.data() + at), length = Le32(f.data() + at + 4);
            if (offset > f.size() || length > f.size() - offset) Fail("a part of the binary file lies outside it");
            return f.subspan(offset, length);
        };
        const std::span<const std::uint8_t> ps = part(4);
        parts.postscript = {reinterpret_cast<const char*>(ps.data()), ps.size()};
        parts.tiffPreview = part(20);
    } else {
        parts.postscript = {reinterpret_cast<const char*>(f.data()), f.size()};
    }
    if (!parts.postscript.starts_with("%!")) Fail("no PostScript (the file does not begin with %!)");
    return parts;
}

struct Box {
    std::int64_t width = 0, height = 0;
    // Where a header's "(atend)" stands, to be replaced by the value found in
    // the trailer (Ghostscript reads its input once and crops by the header);
    // npos when the header holds the value.
    std::size_t deferredAt = std::string_view::npos, deferredLength = 0;
    std::string value;
};

// The value of the first "%%BoundingBox:" comment at a line start that holds
// one: the header's, or the trailer's when the header defers it with "(atend)".
Box BoundingBox(std::string_view ps) {
    constexpr std::string_view kKey = "%%BoundingBox:";
    Box box;
    std::size_t at = std::string_view::npos;
    for (std::size_t hit = ps.find(kKey); hit != std::string_view::npos; hit = ps.find(kKey, hit + 1)) {
        if (hit != 0 && ps[hit - 1] != '\n' && ps[hit - 1] != '\r') continue;
        const std::size_t from = hit + kKey.size();
        const std::string_view rest = ps.substr(from, ps.find_first_of("\r\n", from) - from);
        if (rest.find("(atend)") == std::string_view::npos) {
            at = from;
            break;
        }
        if (box.deferredAt == std::string_view::npos) {
            box.deferredAt = from;
            box.deferredLength = rest.size();
        }
    }
    if (at == std::string_view::npos) Fail("the file has no %%BoundingBox");
    box.value = std::string(ps.substr(at, std::min<std::size_t>(ps.find_first_of("\r\n", at) - at, 200)));
    double v[4];
    if (std::sscanf(box.value.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) != 4 ||
        !std::all_of(v, v + 4, [](double d) { return std::isfinite(d) && std::abs(d) < 1e9; }))
        Fail("the %%BoundingBox \"" + box.value + "\" holds no four numbers");
    // Ghostscript's cropped page covers the box rounded outwards to whole points.
    box.width = std::int64_t(std::ceil(v[2]) - std::floor(v[0]));
    box.height = std::int64_t(std::ceil(v[3]) - std::floor(v[1]));
    return box;
}

Box CheckedBox(std::string_view ps) {
    const Box box = BoundingBox(ps);
    CheckPictureSize(box.width, box.height, "EPS");
    return box;
}

// Ghostscript's program: ORV_GHOSTSCRIPT when set (a path or a name on
// PATH), else gs on PATH; empty when missing.
QString Ghostscript() {
    const QString chosen = qEnvironmentVariable("ORV_GHOSTSCRIPT");
    return FindProgram(chosen.isEmpty() ? QStringLiteral("gs") : chosen);
}

// A binary PPM (P6) of Ghostscript's into out; its size must be the box's
// (a pixel more or less for a box of fractions).
void TakePpm(const QByteArray& ppm, const Box& box, Bitmap24& out) {
    std::size_t at = 2;
    const auto* p = reinterpret_cast<const std::uint8_t*>(ppm.constData());
    const std::size_t n = std::size_t(ppm.size());
    std::int64_t values[3] = {0, 0, 0};
    for (std::int64_t& v : values) {
        for (;;) { // white space and comments
            while (at < n && std::isspace(p[at])) ++at;
            if (at < n && p[at] == '#')
                while (at < n && p[at] != '\n') ++at;
            else
                break;
        }
        if (at >= n || !std::isdigit(p[at])) Fail("Ghostscript gave no picture");
        while (at < n && std::isdigit(p[at]) && v < 1'000'000) v = v * 10 + (p[at++] - '0');
    }
    ++at; // the one white-space byte before the pixels
    if (n < 2 || p[0] != 'P' || p[1] != '6' || values[2] != 255) Fail("Ghostscript gave no picture");
    const std::int64_t w = values[0], h = values[1];
    if (std::abs(w - box.width) > 1 || std::abs(h - box.height) > 1) Fail("Ghostscript's picture differs from the bounding box");
    CheckPictureSize(w, h, "EPS");
    if (at > n || n - at < std::uint64_t(w) * h * 3) Fail("Ghostscript's picture is cut off");
    PrepareRaster(out, int(w), int(h), false);
    const std::uint8_t* s = p + at;
    for (std::size_t i = 0; i < out.Data.size(); i += 3, s += 3) {
        out.Data[i] = s[2];
        out.Data[i + 1] = s[1];
        out.Data[i + 2] = s[0];
    }
}

// The last line Ghostscript wrote on standard error that names an error.
std::string GhostscriptReason(const QByteArray& errors) {
    const QList<QByteArray> lines = errors.split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->contains("Error") || it->contains("error")) return it->trimmed().left(300).toStdString();
    return lines.isEmpty() ? std::string() : lines.first().trimmed().left(300).toStdString();
}

} // namespace

TPictureHeader ReadEpsHeader(std::span<const std::uint8_t> bytes) {
    const Box box = CheckedBox(Split(bytes).postscript);
    // The raster and Ghostscript's picture on its way in (its own memory is the child's).
    return {int(box.width), int(box.height), box.width * box.height * 6};
}

void DecodeEps(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const EpsParts parts = Split(bytes);
    const Box box = CheckedBox(parts.postscript);
    const QString gs = Ghostscript();
    if (gs.isEmpty()) {
        if (!parts.tiffPreview.empty()) return DecodeTiff(parts.tiffPreview, out);
        Fail("Ghostscript (gs) is not installed; it is needed to show EPS files");
    }
    const std::uint64_t raster = std::uint64_t(box.width + 1) * (box.height + 1) * 3;
    TChildOptions limits;
    limits.TimeoutMs = kTimeoutMs;
    // Ghostscript's own needs, its page buffer (a band at most) and its output.
    limits.MemoryBytes = (std::uint64_t(1) << 30) + 2 * raster;
    limits.MaxOutputBytes = std::size_t(raster) + 4096;
    // "-_" reads standard input in blocks ("-" reads it byte by byte, three
    // times slower for a drawing of a megabyte). -dSAFER still lets PostScript write into Ghostscript's folder for
    // temporary files: it gets one of its own, removed afterwards.
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/orv-gs-XXXXXX"));
    if (!scratch.isValid()) Fail("no folder for Ghostscript's temporary files");
    limits.Environment = {QStringLiteral("TMPDIR=") + scratch.path(), QStringLiteral("TEMP=") + scratch.path()};
    const QStringList args = {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                              QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"), QStringLiteral("-r72"),
                              QStringLiteral("-dTextAlphaBits=4"), QStringLiteral("-dGraphicsAlphaBits=4"),
                              QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-sstdout=%stderr"),
                              QStringLiteral("-sOutputFile=%stdout"), QStringLiteral("-_")};
    std::span<const std::uint8_t> ps(reinterpret_cast<const std::uint8_t*>(parts.postscript.data()),
                                     parts.postscript.size());
    QByteArray patched;
    if (box.deferredAt != std::string_view::npos) {
        patched = QByteArray(parts.postscript.data(), qsizetype(parts.postscript.size()));
        patched.replace(qsizetype(box.deferredAt), qsizetype(box.deferredLength), (' ' + box.value).c_str());
        ps = {reinterpret_cast<const std::uint8_t*>(patched.constData()), std::size_t(patched.size())};
    }
    const TChildResult r = RunChild(gs, args, ps, limits);
    if (!r.Started) Fail("Ghostscript (" + gs.toStdString() + ") cannot be started");
    if (r.TimedOut) Fail("Ghostscript did not finish within " + std::to_string(kTimeoutMs / 1000) + " seconds");
    if (r.OutputTooLarge) Fail("Ghostscript gave a larger picture than the bounding box");
    if (r.ExitCode != 0) {
        const std::string reason = GhostscriptReason(r.Errors);
        Fail(r.Signal ? "Ghostscript ended by signal " + std::to_string(r.Signal) + " (memory or time limit)"
                      : "Ghostscript cannot render the file" + (reason.empty() ? std::string() : ": " + reason));
    }
    TakePpm(r.Output, box, out);
}

extern const TPictureCodec kEpsCodec{
    PictureFormat::Eps, "EPS", {"eps"}, {"eps"},
    [](std::span<const std::uint8_t> start) {
        return codec::StartsWith(start, {'%', '!'}) || codec::StartsWith(start, {0xC5, 0xD0, 0xD3, 0xC6});
    },
    ReadEpsHeader, DecodeEps, nullptr, 0, true};

} // namespace orv

/*
 * Decodes bytes of unknown encoding by testing them as strict UTF-8 and falling back to
 * Windows-1252 for the whole text. The test must come first, because the fallback accepts every
 * byte and so could never report a wrong guess. Plain ASCII and empty input pass as UTF-8.
 */
#include "textcodec.h"


namespace orv {

namespace {
// Windows-1252 differs from Latin-1 only in 0x80..0x9F. Unassigned bytes map to
// the C1 control of the same value, as the Windows converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        int n;
        char32_t cp;
        if (c < 0x80) { ++p; continue; }
        // n is the number of continuation bytes. For E2 82 AC it is 2, and cp grows from 0x02 over
        // 0x82 to 0x20AC.
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        // A sequence needs n + 1 bytes; one cut off by the end of the data is invalid and must not
        // be read past it.
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

QString DecodeWindows1252(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QString DecodeText(const QByteArray& bytes) {
    if (IsValidUtf8(bytes)) {
        QString s = QString::fromUtf8(bytes);
        // A byte order mark left in front would keep a first line such as "[BACKUP]" from being
        // recognised as a section.
        if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
        return s;
    }
    return DecodeWindows1252(bytes);
}

} // namespace orv

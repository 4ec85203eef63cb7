/*
 * Formats and appends the lines of two text files in the settings folder, the trace and the error
 * log. WriteTrace and WriteErrorLog build one line each, stamp it through LogDateTime and hand it
 * to AppendLine, which opens the file afresh for every line. The trace depends on two file-wide
 * variables that StartTrace fills and StopTrace resets. ParseLogDateTime uses the same two format
 * helpers as LogDateTime, so a stamp reads back under the locale that wrote it.
 */
#include "errorlog.h"

#include "settings.h"

#include <QFile>
#include <QLocale>
#include <cstdio>

namespace orv {

namespace {
// StartTrace and StopTrace change these two together; WriteTrace tests the flag alone and relies
// on the path being set while it is true.
bool g_traceOn = false;
QString g_tracePath;

// Appends one line; on any failure the line and the reason go to stderr.
void AppendLine(const QString& path, const QString& line) {
    QFile f(path);
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // The length check counts UTF-8 bytes, not characters. QFile buffers writes, so a full disk
    // may show only at the flush, which is why it belongs to the condition.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size() ||
        !f.flush()) {
        std::fprintf(stderr, "orv-system: cannot write %s (%s): %s\n", qPrintable(path),
                     qPrintable(f.errorString()), qPrintable(line));
    }
}

// The C locale has no usable numeric short date; it gets the ISO form.
bool IsCLocale(const QLocale& loc) { return loc.language() == QLocale::C; }

QString LongTimeFormat(const QLocale& loc) {
    if (IsCLocale(loc)) return QStringLiteral("HH:mm:ss");
    // Qt's long time format carries the time zone ("t"); the logs show hours,
    // minutes and seconds only.
    QString f = loc.timeFormat(QLocale::LongFormat);
    // The blank goes together with the zone first: "HH:mm:ss t" becomes "HH:mm:ss". The next two
    // steps handle a zone without a blank before it or at the front.
    f.remove(QStringLiteral(" t"));
    f.remove('t');
    return f.trimmed();
}

QString ShortDateFormat(const QLocale& loc) {
    if (IsCLocale(loc)) return QStringLiteral("yyyy-MM-dd");
    QString f = loc.dateFormat(QLocale::ShortFormat);
    // A two-digit year would lose the century on reading back, so "dd.MM.yy" becomes "dd.MM.yyyy".
    // The test keeps a format that already has four from growing to eight.
    if (!f.contains(QStringLiteral("yyyy"))) f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}
} // namespace

QString LogDateTime(const QDateTime& t) {
    const QLocale loc = QLocale::system();
    QString s = loc.toString(t.date(), ShortDateFormat(loc));
    // The comparison includes milliseconds: half a second past midnight still gets a time part.
    if (t.time() != QTime(0, 0)) s += ' ' + loc.toString(t.time(), LongTimeFormat(loc));
    return s;
}

QDateTime ParseLogDateTime(const QString& text) {
    const QLocale loc = QLocale::system();
    const QString t = text.trimmed();
    // A date alone fails this combined format and is tried below, coming back as midnight, which
    // LogDateTime again writes as a date alone.
    const QDateTime both = loc.toDateTime(t, ShortDateFormat(loc) + ' ' + LongTimeFormat(loc));
    if (both.isValid()) return both;
    const QDate date = loc.toDate(t, ShortDateFormat(loc));
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

void StartTrace() {
    g_traceOn = true;
    g_tracePath = SettingsFolder() + QStringLiteral("orvtrace.log");
    // When the old file cannot be deleted, tracing stays on and new lines follow the old ones.
    if (QFile::exists(g_tracePath) && !QFile::remove(g_tracePath))
        std::fprintf(stderr, "orv-system: cannot delete %s\n", qPrintable(g_tracePath));
}

bool TraceOn() { return g_traceOn; }
QString TraceFilePath() { return g_tracePath; }

void StopTrace() {
    g_traceOn = false;
    g_tracePath.clear();
}

void WriteTrace(const QString& Modul, const QString& Information, const QString& Parameter,
                const QString& Rueckgabe) {
    if (!g_traceOn) return;
    QString line = LogDateTime(QDateTime::currentDateTime()) + ' ' + Modul;
    if (!Information.isEmpty()) line += QStringLiteral(" - Information: ") + Information;
    if (!Parameter.isEmpty()) line += QStringLiteral(" - Parameter: ") + Parameter;
    if (!Rueckgabe.isEmpty()) line += QStringLiteral(" - Rückgabe: ") + Rueckgabe;
    AppendLine(g_tracePath, line);
}

void WriteErrorLog(const TError& e) {
    const QString line = LogDateTime(e.Time) + QStringLiteral(" : ") + QString::number(e.Layer) +
                         QStringLiteral(" - ") + QString::number(e.Code) + QStringLiteral(" - ") +
                         e.Text;
    AppendLine(SettingsFolder() + QStringLiteral("orverror.log"), line);
}

QString TraceArg(const QString& s) { return '"' + s + '"'; }
QString TraceArg(const char* s) { return TraceArg(QString::fromUtf8(s)); }
QString TraceArg(long long n) { return TraceArg(QString::number(n)); }
QString TraceArg(double d) { return TraceArg(QString::number(d, 'g', 15)); }
QString TraceArg(const void* p) {
    // Padding never shortens: 0x1a2b gives "00001A2B", while an address of more than eight digits
    // keeps them all.
    return TraceArg(QString::number(reinterpret_cast<quintptr>(p), 16).toUpper().rightJustified(8, '0'));
}

} // namespace orv

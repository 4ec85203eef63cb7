#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace orv {

// Layer of the module that caught a failure.
enum : std::uint8_t { kLayerData = 1, kLayerWindow = 2, kLayerUnit = 3 };

// The error record written to orverror.log.
struct TError {
    std::uint16_t Code = 0;
    std::uint8_t Layer = 0;
    QString Text; // exception class name, a blank, the message
    QDateTime Time;
};

// Date and time as the logs write them: the locale's short date and long time,
// the date alone at exactly midnight.
QString LogDateTime(const QDateTime& t);
// The inverse of LogDateTime: a date and time (or a date alone) in that form;
// an invalid QDateTime for any other text.
QDateTime ParseLogDateTime(const QString& text);

// Switches tracing on: trace file = settings folder + "orvtrace.log", an
// existing file is deleted.
void StartTrace();
bool TraceOn();
QString TraceFilePath();
// Switches tracing off again (tests).
void StopTrace();

// One line in the trace file while tracing is on; nothing otherwise.
void WriteTrace(const QString& Modul, const QString& Information = {}, const QString& Parameter = {},
                const QString& Rueckgabe = {});

// One line in orverror.log of the settings folder.
void WriteErrorLog(const TError& e);

// The log writers never throw: a line that cannot be written goes to standard
// error with the reason, and the program goes on.

// Trace parameter texts: every value in double quotes, separated by ", ".
QString TraceArg(const QString& s);
QString TraceArg(const char* s);
QString TraceArg(long long n);
inline QString TraceArg(int n) { return TraceArg(static_cast<long long>(n)); }
QString TraceArg(double d);
QString TraceArg(const void* p);
template <class... A>
QString TraceArgs(const A&... a) {
    QStringList parts{TraceArg(a)...};
    return parts.join(QStringLiteral(", "));
}

} // namespace orv

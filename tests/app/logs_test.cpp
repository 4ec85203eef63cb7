/*
 * Checks what the program records and shows when something happens: the trace log, the error log,
 * the Protect helpers that feed both, and the table of messages for the user. Tests that write
 * logs point the program to a temporary home and compare the lines found there. Tracing is a
 * switch for the whole process, so tests that turn it on also turn it off at their end.
 */
#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/messages.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace orv;

namespace {
// The final line break would leave an empty last piece; skipping empty parts makes the size equal
// the number of lines written. Blank lines in a log go unnoticed for the same reason.
QStringList Lines(const QString& path) {
    return orvtest::ReadFileText(path).split('\n', Qt::SkipEmptyParts);
}
// Everything after the leading date/time and the blank.
QString AfterTime(const QString& line, const QString& marker) {
    // Cuts at the marker because the time before it changes with each run. Without the marker the
    // result is a null string, so the comparison fails.
    const qsizetype at = line.indexOf(marker);
    return at < 0 ? QString() : line.mid(at);
}
} // namespace

TEST(TraceLog, OffWritesNothingAndTouchesNoFile) {
    orvtest::TempHome home;
    // The switch may still be on from an earlier test in the same process.
    StopTrace();
    WriteTrace("MAIN", "Start");
    EXPECT_FALSE(QFile::exists(home.File("orvtrace.log")));
}

TEST(TraceLog, LineFormatsForEveryCombinationOfParts) {
    orvtest::TempHome home;
    orvtest::WriteFileBytes(home.File("orvtrace.log"), "old line\n");
    StartTrace();
    // Starting only deletes the old trace; the new file appears with the first line written.
    EXPECT_FALSE(QFile::exists(home.File("orvtrace.log"))) << "old trace deleted on start";
    struct Case {
        const char *info, *param, *ret, *expected;
    } cases[] = {
        {"", "", "", " M"},
        {"Start", "", "", " M - Information: Start"},
        {"", "\"1\"", "", " M - Parameter: \"1\""},
        {"", "", "x", " M - Rückgabe: x"},
        {"Ende", "\"a\", \"2\"", "r", " M - Information: Ende - Parameter: \"a\", \"2\" - Rückgabe: r"},
    };
    // An empty part drops out together with its label, so the first case leaves just the time and
    // the module name.
    for (const Case& c : cases) WriteTrace("M", c.info, c.param, c.ret);
    const QStringList lines = Lines(home.File("orvtrace.log"));
    // Must be ASSERT, since the loop below reads five lines by index.
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QString line = lines[i];
        EXPECT_TRUE(line.endsWith(QString::fromUtf8(cases[i].expected))) << line.toStdString();
        // Whatever precedes the expected tail must be the log time and nothing else. The current
        // time is cut to the same length for the comparison.
        EXPECT_EQ(line.left(line.size() - QString::fromUtf8(cases[i].expected).size()),
                  LogDateTime(QDateTime::currentDateTime()).left(line.size() - QString::fromUtf8(cases[i].expected).size()))
            << "line starts with the log time";
    }
    StopTrace();
}

TEST(TraceLog, ArgumentFormatting) {
    EXPECT_EQ(TraceArgs(QString("abc"), 42, -1), "\"abc\", \"42\", \"-1\"");
    // Pointers appear as upper-case hex without 0x, padded to eight digits: 0xABCD gives 0000ABCD.
    EXPECT_EQ(TraceArg(reinterpret_cast<const void*>(0xABCD)), "\"0000ABCD\"");
    EXPECT_EQ(TraceArg(2.5), "\"2.5\"");
}

TEST(TraceLog, MidnightShowsTheDateAlone) {
    const QDateTime midnight(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime later(QDate(2024, 3, 1), QTime(13, 5, 9));
    // At exactly 0:00 the time and the blank before it are left out, so code that reads the log
    // cannot rely on a blank between date and time.
    EXPECT_FALSE(LogDateTime(midnight).contains(' '));
    EXPECT_TRUE(LogDateTime(later).startsWith(LogDateTime(midnight) + ' '));
    EXPECT_TRUE(LogDateTime(later).contains("2024"));
    EXPECT_TRUE(LogDateTime(later).contains("13")) << LogDateTime(later).toStdString();
}

TEST(ErrorLog, AppendsFormattedLinesAndKeepsEarlierOnes) {
    orvtest::TempHome home;
    orvtest::WriteFileBytes(home.File("orverror.log"), "earlier\n");
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The code comes first in the record but second in the line: {1001, 1} is written as 1 - 1001.
    WriteErrorLog({1001, 1, "std::runtime_error kaputt", t});
    WriteErrorLog({3000, 3, "X y", t});
    const QStringList lines = Lines(home.File("orverror.log"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_EQ(lines[1], LogDateTime(t) + " : 1 - 1001 - std::runtime_error kaputt");
    EXPECT_EQ(lines[2], LogDateTime(t) + " : 3 - 3000 - X y");
}

TEST(ErrorLog, UnwritableFolderDoesNotThrow) {
    // A log line that cannot be written must never replace the failure being handled.
    qputenv("ORV_HOME", "/proc/orv-cannot-exist");
    // /proc accepts no new folders, not even from root, so the log cannot be created whoever runs
    // the test.
    EXPECT_NO_THROW(WriteErrorLog({1, 1, "x", QDateTime::currentDateTime()}));
    // The return type is spelled out because a lambda that only throws would otherwise return
    // void, which does not fit the fallback -1.
    const int r = Protect({3000, 3}, -1, []() -> int { throw std::runtime_error("boom"); });
    EXPECT_EQ(r, -1);
    qunsetenv("ORV_HOME");
}

TEST(FailureHelper, LogsTracesAndReturnsFallback) {
    orvtest::TempHome home;
    StartTrace();
    // The third field names the place for the trace. The text logged is made of the exception's
    // type and its message.
    const int r = Protect({3101, 1, "Tdatatree.BuildOrdnerTree"}, -1,
                          []() -> int { throw std::runtime_error("kaputt"); });
    EXPECT_EQ(r, -1);
    const int ok = Protect({3101, 1}, -1, [] { return 7; });
    EXPECT_EQ(ok, 7);
    // With no value to return, ProtectVoid reports the exception as false.
    EXPECT_FALSE(ProtectVoid({3001, 3}, [] { throw std::logic_error("x"); }));
    const QStringList trace = Lines(home.File("orvtrace.log"));
    // Two calls failed, but only the first gave a name, and just that one is traced. The error log
    // gets both, and the successful call leaves no line in either.
    ASSERT_EQ(trace.size(), 1);
    EXPECT_EQ(AfterTime(trace[0], " Tdatatree"),
              " Tdatatree.BuildOrdnerTree - Information: Fehler: 3101 - Rückgabe: std::runtime_error kaputt");
    const QStringList errors = Lines(home.File("orverror.log"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].endsWith(" : 1 - 3101 - std::runtime_error kaputt"));
    EXPECT_TRUE(errors[1].endsWith(" : 3 - 3001 - std::logic_error x"));
    StopTrace();
}

TEST(Messages, TableTextsAndFallback) {
    // Line feed first, then carriage return: the reverse of the usual Windows order, and the texts
    // are compared exactly.
    const QString br = "\n\r";
    struct Case {
        int code;
        QString param, text;
    } cases[] = {
        {2, "", "Es ist ein unbekannter Fehler aufgetreten."},
        {999, "", "Es ist ein unbekannter Fehler aufgetreten."},
        {0, "", "Es ist ein unbekannter Fehler aufgetreten."},
        {130, "", "Die Backupbezeichnung darf nicht leer sein."},
        {4370, "/tmp/a.jpg", "Die Bilddatei \"/tmp/a.jpg\" konnte nicht" + br + "geladen werden."},
        {4369, "/x", "Die Liste der Bilddateien des Verzeichnisses \"/x\" konnte nicht" + br + "erstellt werden."},
        {4371, "Hund", "Die Bilddatei \"Hund\" konnte nicht aus der Datenbank geladen werden."},
        {160, "", "Die gewählte Suchanfrage ist zu allgemein. Zur erweiterten" + br +
                      "Suche muss entweder im Feld \"Titel\" oder im Feld \"Schlagworte\"" + br +
                      "ein Suchparameter eingegeben werden."},
        {1, "", "Es ist ein unerwarteter Anwendungsfehler aufgetreten." + br +
                    "Informationen über den Fehler wurden in der Datei \"orverror.log\"" + br + "abgespeichert."},
    };
    // Codes without a text of their own, such as 0, 2 and 999, share the general message, but the
    // caption still shows the number asked for.
    for (const Case& c : cases) {
        QString caption, text;
        ErrorText(c.code, c.param, caption, text);
        EXPECT_EQ(caption, "Fehler " + QString::number(c.code));
        EXPECT_EQ(text, c.text) << c.code;
    }
}

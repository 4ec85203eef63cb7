// The tar parts of a backup set, read back by GNU tar as the independent
// reader and by our own reader.
#include "backup/backupformat.h"
#include "backup/backuptar.h"
#include "rawtar.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using backuptest::RawEntry;

using orv::TBackupTar;

// A limit no entry of these tests reaches.
constexpr std::int64_t kAnySize = std::int64_t(1) << 30;

// The rc of -1 stands for a run that did not exit normally, so a crashed tar can't be mistaken for
// one that returned 0.
struct TarRun {
    int rc = -1;
    QByteArray out, err;
};

// Runs the tar program found on the PATH and waits up to two minutes. The arguments go over as a
// list without a shell, so names with blanks or backslashes arrive unchanged. A failing tar is
// reported through rc and err rather than by an assertion here, because one test expects tar to
// complain and looks at the output only.
TarRun GnuTar(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("tar"), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray Pattern(qint64 size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    // The term i * 7 alone repeats after 256 bytes, which would make all 512-byte blocks of a file
    // equal. Adding i >> 9 shifts each block by one: byte 0 is seed, and byte 512 is seed + 3584 +
    // 1, which is seed + 1 modulo 256. Blocks swapped or written twice next to each other
    // therefore show up in a comparison.
    for (qint64 i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i * 7 + (i >> 9));
    return b;
}

// An unreadable file and an empty one both give an empty array, so a caller has to check the size
// before it looks at offsets.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The member names GNU tar lists in one part.
QStringList Listed(const QString& part) {
    const TarRun r = GnuTar({QStringLiteral("-tf"), part});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // The listing ends with a line break, and SkipEmptyParts drops the empty string behind it.
    // Without that, comparing the whole list with the expected names would fail.
    QStringList names = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return names;
}

// Writes the index that OpenForRead needs to find the parts. The folder must end with a slash
// because the file name is simply appended. ANZAHL holds the count and the keys run from FILE0,
// while the part files themselves are numbered from 1. The part names are stored as given, which
// lets tests put in foreign paths or names of parts that don't exist.
void WriteIndex(const QString& folder, const QStringList& parts) {
    orv::TBackupIni ini;
    ini.Section(QStringLiteral("FILES"));
    ini.Set(QStringLiteral("ANZAHL"), static_cast<int>(parts.size()));
    for (int i = 0; i < parts.size(); ++i) ini.Set(QStringLiteral("FILE%1").arg(i), parts[i]);
    orvtest::WriteFileBytes(folder + QStringLiteral("backup.ini"), ini.ToBytes());
}

TEST(BackupTar, HeaderHasTheWrittenFormAndOnePartEndsWithOneZeroBlock) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TBackupTar tar;
    tar.StartWrite(folder, QStringLiteral("backup"), 640);
    // The data is 20 bytes long, which is 24 in octal, the size expected in the header below. The
    // time 1700000000 is 14524770400 in octal.
    tar.AddData(folder + QStringLiteral("woerter.csv"), QByteArray("1|Haus|1|2|3|4|5|6\r\n"), 1700000000);
    tar.Finish();
    const QByteArray part = ReadAll(folder + QStringLiteral("backup1.tar"));
    // This has to be an ASSERT: the checks below read at fixed offsets up to byte 264 and would
    // run past the end of a short or empty array.
    ASSERT_EQ(part.size(), 3 * 512) << "header, one data block, one end block";
    const char* h = part.constData();
    // The length is passed explicitly because the field contains a NUL, at which the constructor
    // without a length would stop. The offsets are those of the ustar header: mode at 100, user id
    // at 108, size at 124, time at 136, type at 156 and magic with version at 257.
    EXPECT_EQ(QByteArray(h + 100, 8), QByteArray("   777 \0", 8));
    EXPECT_EQ(QByteArray(h + 108, 8), QByteArray("     0 \0", 8));
    EXPECT_EQ(QByteArray(h + 124, 12), QByteArray("         24 "));
    EXPECT_EQ(QByteArray(h + 136, 12), QByteArray("14524770400 "));
    EXPECT_EQ(h[156], '0');
    EXPECT_EQ(QByteArray(h + 257, 8), QByteArray("ustar   "));
    EXPECT_TRUE(orv::tar::ChecksumValid(h));
    // Since mid(1024) runs to the end of the part, this also proves that nothing but the single
    // zero block follows the data.
    EXPECT_EQ(part.mid(1024), QByteArray(512, '\0'));

    const TarRun list = GnuTar({QStringLiteral("-tvf"), folder + QStringLiteral("backup1.tar")});
    EXPECT_EQ(list.rc, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains("-rwxrwxrwx")) << list.out.toStdString();
    // GNU tar prints the size in decimal, so the octal 24 of the header has to come back as 20.
    EXPECT_TRUE(list.out.contains(" 20 ")) << list.out.toStdString();
}

TEST(BackupTar, NumberFieldsAreReadAfterLeadingBlanks) {
    // The expected values are C++ octal literals like the fields themselves: 024 is 20. A field
    // without any digit and one with a digit outside 0 to 7 both give -1, so a broken field is not
    // confused with a size of 0.
    struct Case {
        const char* what;
        QByteArray field;
        std::int64_t expected;
    } cases[] = {
        {"blank padded, blank and NUL", QByteArray("   777 \0", 8), 0777},
        {"zero padded with NUL", QByteArray("0000644\0", 8), 0644},
        {"size with trailing blank", QByteArray("         24 "), 024},
        {"size without terminator", QByteArray("00000000030"), 030},
        {"all blanks", QByteArray("        "), -1},
        {"not octal", QByteArray("   78   "), -1},
        {"base-256", QByteArray("\x80\0\0\0\0\0\0\x02\x40\0\0\x01", 12), (std::int64_t(0x240) << 24) + 1},
    };
    // The field length is passed along because a field need not be terminated; the 11-digit case
    // has nothing behind its last digit. In the base-256 case the top bit of the first byte marks
    // the binary form, and the remaining bytes are a big-endian number, here 9 GiB + 1.
    for (const Case& c : cases)
        EXPECT_EQ(orv::tar::ReadNumber(c.field.constData(), static_cast<int>(c.field.size())), c.expected) << c.what;
}

// Which part each file lands in, for sizes around the limit.
TEST(BackupTar, SplitRuleKeepsEveryFileWholeAndListsEachPartOnItsOwn) {
    // With a limit of 2, a file stays in the part while the part's present size plus the file's
    // data is at most 1 MiB; the new file's own header does not count. A first file of MiB - 512
    // bytes brings the part with its header to exactly 1 MiB. A file of 0 bytes still goes in,
    // while a file of 1 byte opens part 2.
    constexpr qint64 MiB = 1048576;
    struct Case {
        const char* what;
        int limitMb;
        std::vector<qint64> sizes;
        std::vector<int> parts; // 1-based part of each file
    } cases[] = {
        {"part and file exactly at limit-1 MB stay together", 2, {MiB - 512, 0}, {1, 1}},
        {"one byte more opens the next part", 2, {MiB - 512, 1}, {1, 2}},
        {"a first file past the limit leaves part 1 with the end block only", 2, {MiB + 1}, {2}},
        {"a file larger than the limit gets a part of its own", 2, {10, 3 * MiB, 10}, {1, 2, 3}},
        {"100 MB: appended up to 99 MB, the file past it opens part 2", 100, {99 * MiB - 1024, 512, 1}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        std::vector<QByteArray> data;
        TBackupTar tar;
        tar.StartWrite(folder, QStringLiteral("backup"), c.limitMb);
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // The seed differs from file to file, so reading a neighbour's data would be noticed.
            // The data is kept for the comparison with both readers.
            data.push_back(Pattern(c.sizes[i], static_cast<char>(i + 1)));
            tar.AddData(folder + QStringLiteral("image/%1.jpg").arg(i), data.back(), 1700000000);
        }
        // Finish has to come before any reading, since it completes the last part with its end
        // block.
        tar.Finish();
        QStringList parts;
        tar.GetPartList(parts);
        // Parts are numbered without gaps, so the highest expected number is also the count. It is
        // an ASSERT because the numbers are used as indexes into the list below.
        ASSERT_EQ(parts.size(), *std::max_element(c.parts.begin(), c.parts.end()));
        // The rule applies to an empty part too: 0 + MiB + 1 is already over 1 MiB, so part 1 is
        // closed before it gets an entry.
        if (c.parts.front() == 2) {
            EXPECT_EQ(QFileInfo(parts[0]).size(), 512);
        }
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const QString part = parts[c.parts[i] - 1];
            const QString name = folder + QStringLiteral("image/%1.jpg").arg(i);
            EXPECT_TRUE(Listed(part).contains(name)) << part.toStdString();
            // With -O tar writes the member to standard output, so nothing is unpacked to the
            // absolute path that the entry carries.
            const TarRun x = GnuTar({QStringLiteral("-xOf"), part, name});
            EXPECT_EQ(x.rc, 0) << x.err.toStdString();
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both arrays, which can
            // be close to 99 MB long.
            EXPECT_TRUE(x.out == data[i]) << "bytes of file " << i;
        }
        // Our reader finds every file through the index.
        WriteIndex(folder, parts);
        TBackupTar in;
        in.OpenForRead(folder, QStringLiteral("backup"));
        EXPECT_TRUE(in.Problems().isEmpty()) << in.Problems().join(QLatin1Char(' ')).toStdString();
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_TRUE(in.ReadEntry(folder + QStringLiteral("image/%1.jpg").arg(i), kAnySize) == data[i]);
    }
}

TEST(BackupTar, LongNamesUseThePrefixAndUnsplittableNamesAreRefusedBeforeWriting) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A ustar header has 100 bytes for the name and 155 for a prefix, and the two are joined at a
    // slash. This path is too long for the name field alone but has slashes at which it can be
    // divided.
    const QString deep = folder + QString(70, QLatin1Char('o')) + QLatin1Char('/') + QString(40, QLatin1Char('p')) +
                         QStringLiteral("/data/");
    const QString longName = deep + QStringLiteral("1234567.data");
    ASSERT_GE(orv::TarEntryName(longName).size(), 100);
    TBackupTar tar;
    tar.StartWrite(folder, QStringLiteral("backup"), 640);
    tar.AddData(longName, QByteArray("[HAUPT]\r\nID=1\r\n"), 1700000000);
    const qint64 before = tar.CurrentPartSize();
    // The last component is 120 characters long and has no slash inside, so no division leaves 100
    // bytes or fewer for the name field.
    EXPECT_THROW(tar.AddData(folder + QString(120, QLatin1Char('x')), QByteArray("x"), 0), std::runtime_error);
    EXPECT_EQ(tar.CurrentPartSize(), before) << "nothing of a refused name is written";
    // The writer stays usable after the refusal: the part is finished normally, and the listing
    // below must hold the first entry and nothing else.
    tar.Finish();

    const QString part = folder + QStringLiteral("backup1.tar");
    EXPECT_EQ(Listed(part), QStringList{longName});
    const TarRun x = GnuTar({QStringLiteral("-xOf"), part, longName});
    EXPECT_EQ(x.out, QByteArray("[HAUPT]\r\nID=1\r\n"));
    WriteIndex(folder, {part});
    TBackupTar in;
    in.OpenForRead(folder, QStringLiteral("backup"));
    EXPECT_TRUE(in.ReadEntry(longName, kAnySize).has_value());
}

TEST(BackupTar, SizesFromEightGibUseBase256AsGnuTarReadsThem) {
    // Eleven octal digits reach up to 8 GiB - 1. A size of 9 GiB + 3 doesn't fit, and the odd 3
    // bytes would expose a value that was rounded or cut on its way through the field.
    const std::int64_t size = (std::int64_t(9) << 30) + 3;
    const QByteArray header = orv::tar::MakeHeader("big.data", size, 1700000000);
    EXPECT_EQ(orv::tar::ReadNumber(header.constData() + 124, 12), size);
    EXPECT_TRUE(orv::tar::ChecksumValid(header.constData()));
    // GNU tar lists the header before it notices that the data is missing.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/big.tar");
    orvtest::WriteFileBytes(file, header + QByteArray(512, 'x'));
    // The exit code is deliberately not checked, because tar has to fail on an archive with one
    // block of data where the header declares 9 GiB. Only the listed size, 9663676419, matters.
    const TarRun r = GnuTar({QStringLiteral("-tvf"), file});
    EXPECT_TRUE(r.out.contains(QByteArray::number(static_cast<qint64>(size)))) << r.out.toStdString()
                                                                                  << r.err.toStdString();
}

TEST(BackupTar, ReaderTakesTheFirstPartWithANameAndThatPartsLastEntry) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString name = folder + QStringLiteral("data/1.data");
    TBackupTar tar;
    tar.StartWrite(folder, QStringLiteral("backup"), 2);
    tar.AddData(name, "first", 0);
    tar.AddData(name, "second", 0);
    // The first two entries take 1024 bytes each, a header and a padded block. The filler adds 512
    // + 1048576 - 2560, which brings part 1 to exactly 1048576 bytes. The 5 bytes of "third" then
    // exceed the limit and open part 2. Changing the earlier entries means adjusting the 2560.
    tar.AddData(folder + QStringLiteral("filler"), Pattern(1048576 - 2560, 3), 0); // fills part 1
    tar.AddData(name, "third", 0);
    tar.Finish();
    QStringList parts;
    tar.GetPartList(parts);
    ASSERT_EQ(parts.size(), 2);
    // The index names the parts as they were called when written; a set that
    // was moved finds them by file name in its new folder.
    QTemporaryDir moved;
    const QString newFolder = moved.path() + QLatin1Char('/');
    // The parts are moved before the index is written, and the index still gets the old paths. A
    // reader that opened those paths literally would find nothing there.
    for (const QString& p : parts) ASSERT_TRUE(QFile::rename(p, newFolder + QFileInfo(p).fileName()));
    WriteIndex(newFolder, parts);
    TBackupTar in;
    in.OpenForRead(newFolder, QStringLiteral("backup"));
    // This result needs both rules at once: "first" would mean that the earliest entry within a
    // part wins, and "third" that a later part overrides an earlier one.
    EXPECT_EQ(in.ReadEntry(name, kAnySize).value_or("none"), QByteArray("second"));
    // Windows sets name their entries with "\".
    QString windowsStyle = name;
    // The entry was stored with forward slashes, so the lookup has to bring both spellings to one
    // form.
    windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(in.ReadEntry(windowsStyle, kAnySize).value_or("none"), QByteArray("second"));
}


TEST(BackupTar, ReaderMatchesOnlyIntactRegularEntriesAndReportsDamagedParts) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A name written with backslashes is listed and read as ReadEntry names it.
    QByteArray part1 = RawEntry("/set/a.data", '0', "A") + RawEntry("\\set\\win.data", '0', "W") +
                       RawEntry("/set/link.data", '2', {}, "/etc/passwd") +
                       RawEntry("/set/hard.data", '1', {}, "/set/a.data") + RawEntry("/set/dir", '5', {});
    QByteArray bad = RawEntry("/set/badsum.data", '0', "B");
    // The name "/set/badsum.data" is 16 characters long, so offset 0x10 is the NUL behind it.
    // Overwriting it changes the byte sum, while the checksum field keeps its old value.
    bad[0x10] = 'Z'; // the checksum no longer matches, and no valid header follows
    part1 += bad + QByteArray(1024, '\0');
    orvtest::WriteFileBytes(folder + QStringLiteral("backup1.tar"), part1);
    // Part 2 is cut in the middle of its second entry.
    const QByteArray whole = RawEntry("/set/b.data", '0', "B") + RawEntry("/set/c.data", '0', Pattern(2000, 1));
    // Removing 700 bytes takes away more than the padding behind the 2000 bytes of data, yet
    // leaves the header of the second entry whole. The entry is therefore recognised but
    // incomplete.
    orvtest::WriteFileBytes(folder + QStringLiteral("backup2.tar"), whole.left(whole.size() - 700));
    // The first path has Windows separators and must still lead to backup1.tar in this folder. The
    // last one has ".." as its file name, which must be reported and not taken for a part.
    WriteIndex(folder, {QStringLiteral("C:\\set\\backup1.tar"), QStringLiteral("/set/backup2.tar"),
                        QStringLiteral("/set/backup3.tar"), QStringLiteral("/set/..")});
    TBackupTar in;
    in.OpenForRead(folder, QStringLiteral("backup"));
    // The names come back sorted across the parts: win.data lies in part 1 but follows b.data from
    // part 2. Links and the directory are left out.
    EXPECT_EQ(in.EntryNames(), (QStringList{QStringLiteral("/set/a.data"), QStringLiteral("/set/b.data"),
                                            QStringLiteral("/set/win.data")}));
    EXPECT_EQ(in.ReadEntry(QStringLiteral("/set/win.data"), kAnySize), QByteArray("W"));
    EXPECT_FALSE(in.HasEntry(QStringLiteral("/set/link.data")));
    // The cut costs the incomplete entry alone; b.data from the same part is still listed above.
    EXPECT_FALSE(in.HasEntry(QStringLiteral("/set/c.data")));
    const QString problems = in.Problems().join(QLatin1Char('\n'));
    // The exact count also shows that the two links and the directory are passed over without a
    // message.
    EXPECT_EQ(in.Problems().size(), 4) << problems.toStdString(); // checksum, cut part, missing part, bad name
    EXPECT_TRUE(problems.contains(QStringLiteral("backup2.tar ist abgeschnitten"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("backup3.tar fehlt"))) << problems.toStdString();
}

// Sizes that reach past the end of the part, up to the largest a size field
// can hold, make the part cut there; nothing of it is listed.
TEST(BackupTar, SizesBeyondThePartAreACutPart) {
    // The size 600 needs two data blocks where one is present. With the largest 64-bit value,
    // adding the header's offset or rounding up to whole blocks would overflow, so the reader's
    // comparison with the part's end has to manage without that.
    for (const std::int64_t size : {std::int64_t(600), std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        orvtest::WriteFileBytes(folder + QStringLiteral("backup1.tar"),
                                orv::tar::MakeHeader("/set/gross.data", size, 0) + QByteArray(512, 'x'));
        WriteIndex(folder, {QStringLiteral("backup1.tar")});
        TBackupTar in;
        in.OpenForRead(folder, QStringLiteral("backup"));
        EXPECT_TRUE(in.EntryNames().isEmpty());
        EXPECT_EQ(in.Problems().join(QLatin1Char('\n')).toStdString(),
                  QStringLiteral("Der Teil %1backup1.tar ist abgeschnitten; \"/set/gross.data\" (ab Byte 0) ist "
                                 "unvollständig.")
                      .arg(folder)
                      .toStdString());
    }
}

// A damaged header in the middle of a part costs the bytes up to the next
// block with the ustar magic and a valid checksum; every entry behind it is
// read. The middle entry's data holds a block that passes the checksum but
// has no magic: the scan must not take it for a header.
TEST(BackupTar, DamageLosesOnlyTheBytesUpToTheNextValidHeader) {
    // This block gets 8 zero bytes in place of magic and version, and its checksum is computed
    // again afterwards. The order matters: clearing the bytes after sealing would break the
    // checksum, and the block would no longer test the check of the magic.
    QByteArray noMagic = RawEntry("/set/fake.data", '0', {}).left(512);
    std::memset(noMagic.data() + 257, 0, 8);
    backuptest::SealHeader(noMagic.data());
    const QHash<QString, QByteArray> stored = {
        {QStringLiteral("/set/a.data"), "A"},
        {QStringLiteral("/set/b.data"), QByteArray(1024, 'x') + noMagic + QByteArray(100, 'y')},
        {QStringLiteral("/set/c.data"), "C"},
    };
    const auto entry = [&](const char* name) { return RawEntry(name, '0', stored[QString::fromLatin1(name)]); };
    const QByteArray a = entry("/set/a.data"), b = entry("/set/b.data"), c = entry("/set/c.data");
    // With the entries padded to whole blocks, a takes 1024 bytes and b takes 512 + 2048, since
    // its 1636 bytes of data fill four blocks. That gives atB = 1024 and atC = 3584, so damage to
    // b's header costs 2560 bytes.
    const qsizetype atB = a.size(), atC = a.size() + b.size();
    // Sealing the header again after the change makes the field's value the sole defect. Otherwise
    // these cases would fail at the checksum and repeat the first one. The value must fill the
    // field exactly, here 12 characters at offset 124.
    const auto setField = [](QByteArray& part, qsizetype header, int field, const QByteArray& value) {
        std::memcpy(part.data() + header + field, value.constData(), static_cast<std::size_t>(value.size()));
        backuptest::SealHeader(part.data() + header);
    };
    const QString skippedToC = QStringLiteral("; die %1 Bytes bis Byte %2 wurden übersprungen, dahinter wurde "
                                              "weitergelesen.")
                                   .arg(atC - atB)
                                   .arg(atC);
    // The first four cases damage the header of b and have to end with the same skip to c. The
    // wiped header matters because a zero block normally ends a part; here entries follow, so the
    // reader may not stop. In the last case nothing valid follows, so the message closes
    // differently and b stays readable.
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        QStringList names;
        QString problem; // behind "Der Teil <part> ist "
    } cases[] = {
        {"checksum broken", [&](QByteArray& p) { p[atB + 3] = 'Z'; },
         {QStringLiteral("/set/a.data"), QStringLiteral("/set/c.data")},
         QStringLiteral("ab Byte %1 beschädigt (ein Eintragskopf ist unlesbar)").arg(atB) + skippedToC},
        {"header wiped out", [&](QByteArray& p) { std::memset(p.data() + atB, 0, 512); },
         {QStringLiteral("/set/a.data"), QStringLiteral("/set/c.data")},
         QStringLiteral("ab Byte %1 beschädigt (ein leerer Block mitten im Teil)").arg(atB) + skippedToC},
        {"size past the part's end, checksum valid", [&](QByteArray& p) { setField(p, atB, 124, "77777777777 "); },
         {QStringLiteral("/set/a.data"), QStringLiteral("/set/c.data")},
         QStringLiteral("ab Byte %1 beschädigt (\"/set/b.data\" gibt eine Größe an, die über das Ende des Teils "
                        "hinausreicht)")
                 .arg(atB) +
             skippedToC},
        {"size no number, checksum valid", [&](QByteArray& p) { setField(p, atB, 124, "zzzzzzzzzzz "); },
         {QStringLiteral("/set/a.data"), QStringLiteral("/set/c.data")},
         QStringLiteral("ab Byte %1 beschädigt (ein Eintragskopf ist unlesbar)").arg(atB) + skippedToC},
        {"last header damaged", [&](QByteArray& p) { p[atC + 3] = 'Z'; },
         {QStringLiteral("/set/a.data"), QStringLiteral("/set/b.data")},
         QStringLiteral("ab Byte %1 beschädigt (ein Eintragskopf ist unlesbar); dahinter folgt kein lesbarer "
                        "Eintrag mehr.")
             .arg(atC)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // Every case starts from a fresh part, so the damage of one doesn't carry over into the
        // next.
        QByteArray part = a + b + c + QByteArray(512, '\0');
        k.damage(part);
        orvtest::WriteFileBytes(folder + QStringLiteral("backup1.tar"), part);
        WriteIndex(folder, {QStringLiteral("backup1.tar")});
        TBackupTar in;
        in.OpenForRead(folder, QStringLiteral("backup"));
        EXPECT_EQ(in.EntryNames(), k.names);
        // Comparing the whole list proves that one damaged place gives one message, not one for
        // each block skipped.
        EXPECT_EQ(in.Problems(), QStringList{QStringLiteral("Der Teil %1backup1.tar ist ").arg(folder) + k.problem});
        for (const QString& name : k.names) EXPECT_EQ(in.ReadEntry(name, kAnySize).value_or("none"), stored[name]);
    }
}

// A part of a few kilobytes on disk whose entries declare gigabytes (a sparse
// file): an entry is refused by name when it passes the caller's limit,
// before anything of it is read; a damaged header in front of a hole of
// gigabytes is passed over to the intact entry behind it.
TEST(BackupTar, ASparsePartCostsNoMemoryForWhatItDeclares) {
    constexpr std::int64_t GiB = std::int64_t(1) << 30;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QFile f(folder + QStringLiteral("backup1.tar"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first byte is changed after the checksum was set, so the header becomes unreadable and
    // its declared size of 10 can't be used to step over it.
    QByteArray damaged = orv::tar::MakeHeader("/set/weg.data", 10, 0);
    damaged[0] = 'X';
    // 3 GiB is a multiple of 512, so the next header follows the declared data directly, without
    // padding. Seeking past the end and writing there leaves a hole that reads as zeros and takes
    // hardly any disk space.
    const std::int64_t atDamage = 512 + 3 * GiB;
    const std::int64_t atTail = atDamage + 2 * GiB;
    ASSERT_EQ(f.write(orv::tar::MakeHeader("/set/woerter.csv", 3 * GiB, 0)), 512);
    ASSERT_TRUE(f.seek(atDamage));
    ASSERT_EQ(f.write(damaged), 512);
    ASSERT_TRUE(f.seek(atTail));
    const QByteArray tail = RawEntry("/set/backup.csv", '0', "ok") + QByteArray(512, '\0');
    ASSERT_EQ(f.write(tail), tail.size());
    // Closing flushes the buffered writes, which has to happen before the reader opens the part.
    f.close();
    WriteIndex(folder, {QStringLiteral("backup1.tar")});

    // The peak never falls again, so it is taken right before the reader starts; the difference at
    // the end then belongs to the reading.
    const std::int64_t before = orvtest::PeakRssBytes();
    TBackupTar in;
    in.OpenForRead(folder, QStringLiteral("backup"));
    EXPECT_EQ(in.EntryNames(), (QStringList{QStringLiteral("/set/backup.csv"), QStringLiteral("/set/woerter.csv")}));
    EXPECT_EQ(in.Problems(),
              QStringList{QStringLiteral("Der Teil %1backup1.tar ist ab Byte %2 beschädigt (ein Eintragskopf ist "
                                         "unlesbar); die %3 Bytes bis Byte %4 wurden übersprungen, dahinter wurde "
                                         "weitergelesen.")
                              .arg(folder)
                              .arg(atDamage)
                              .arg(atTail - atDamage)
                              .arg(atTail)});
    // The size is known from the header alone, so a caller can ask for it without loading the 3
    // GiB.
    EXPECT_EQ(in.EntrySize(QStringLiteral("/set/woerter.csv")), 3 * GiB);
    try {
        // 256 << 20 is 256 MiB, and the entry has 3 GiB, which the message gives as 3072 MB.
        in.ReadEntry(QStringLiteral("/set/woerter.csv"), 256 << 20);
        ADD_FAILURE() << "an entry past its limit was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Die Datei /set/woerter.csv ist im Backup 3072 MB groß; eine solche Datei hat "
                                 "höchstens 256 MB. Sie wird nicht gelesen."));
    }
    // The limit is inclusive.
    EXPECT_EQ(in.ReadEntry(QStringLiteral("/set/backup.csv"), 2).value_or("none"), QByteArray("ok"));
    EXPECT_THROW(in.ReadEntry(QStringLiteral("/set/backup.csv"), 1), std::runtime_error);
    // Reading the big entry, or taking the 2 GiB hole into memory in one piece during the scan,
    // would go far beyond the 128 MiB allowed here.
    EXPECT_LT(orvtest::PeakRssBytes() - before, 128 << 20) << "the declared sizes were taken";
}

TEST(BackupTar, AMissingFileOrAFullDiskIsAFailureNotASilentGap) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TBackupTar tar;
    tar.StartWrite(folder, QStringLiteral("backup"), 640);
    EXPECT_THROW(tar.AddFile(folder + QStringLiteral("gibtsnicht.jpg")), std::runtime_error);
    // A part whose folder was a link is never written through.
    QTemporaryDir other;
    // The link bears the name of the first part that the base name "x" produces, and its target
    // doesn't exist yet. An ordinary open for writing would follow the link and create the target,
    // which is what the last check of this group rules out.
    ASSERT_TRUE(QFile::link(other.path() + QStringLiteral("/target.tar"), folder + QStringLiteral("x1.tar")));
    TBackupTar linked;
    EXPECT_THROW(linked.StartWrite(folder, QStringLiteral("x"), 640), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(other.path() + QStringLiteral("/target.tar")));

    const QString mnt = dir.path() + QStringLiteral("/small");
    QDir().mkpath(mnt);
    // Mounting normally needs root rights. TarRun serves here merely to carry the exit code.
    const TarRun mount = [&] {
        QProcess p;
        p.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=256k"), QStringLiteral("tmpfs"), mnt});
        p.waitForFinished();
        return TarRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, {}, {}};
    }();
    // The skip leaves the test at this point, but the checks above have already run.
    if (mount.rc != 0) GTEST_SKIP() << "no small tmpfs can be mounted here";
    {
        // The inner block destroys the writer before the umount below. A part still open on the
        // file system would keep it busy.
        TBackupTar full;
        full.StartWrite(mnt, QStringLiteral("backup"), 640);
        // Four files of 100000 bytes can't fit into 256 KiB; the third already goes past it.
        // Finish belongs inside the checked block because buffered data may not reach the disk
        // until then, and the failure with it.
        EXPECT_THROW(
            {
                for (int i = 0; i < 4; ++i) full.AddData(mnt + QStringLiteral("/%1").arg(i), Pattern(100000, 1), 0);
                full.Finish();
            },
            std::runtime_error);
    }
    QProcess::execute(QStringLiteral("umount"), {mnt});
}

// A set's index that is a FIFO, a link to /dev/zero or larger than any real
// index is refused with a message naming it, by the index reader and by the
// part list alike, without waiting or reading it whole.
TEST(BackupFormat, AnIndexThatIsNoRegularFileOrTooLargeIsRefused) {
    const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> cases{
        {"FIFO", orvtest::MakeFifo},
        {"link to /dev/zero", orvtest::MakeLinkToDevZero},
        {"too large", [](const QString& p) {
             // The filling alone has the permitted size, so the lines in front of it push the file
             // over the limit. They are valid, so the size is the one reason to refuse it.
             orvtest::WriteFileBytes(p, "[FILES]\r\nANZAHL=1\r\n" + QByteArray(orv::kMaxBackupIniBytes, ';'));
             return true;
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString ini = dir.path() + QStringLiteral("/backup.ini");
        ASSERT_TRUE(make(ini));
        orvtest::FifoWriter writer(ini);
        // Both ways to the index run against the same file. The second passes the folder without a
        // trailing slash, and the message still has to contain the full path of the index.
        for (const std::function<void()>& read : std::vector<std::function<void()>>{
                 [&] { orv::TBackupIni::Load(ini); },
                 [&] { TBackupTar().OpenForRead(dir.path(), QStringLiteral("backup")); }}) {
            try {
                read();
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                const QString text = QString::fromUtf8(e.what());
                // Either message is accepted, since what counts is that the refusal names the
                // file.
                EXPECT_TRUE(text.contains(ini + QStringLiteral(" ist keine gewöhnliche Datei.")) ||
                            text.contains(ini + QStringLiteral(" ist größer als")))
                    << e.what();
            }
        }
    }
}

TEST(BackupFormat, TextsWithSeparatorsAndLineBreaksRoundTrip) {
    // Each text aims at one confusion: a separator inside a field, both kinds of line break, a
    // backslash followed by the letter n that must not turn into a line break, and a backslash at
    // the very end.
    const QStringList texts = {QStringLiteral("a|b"), QStringLiteral("Zeile 1\r\nZeile 2\nZeile 3"),
                               QStringLiteral("C:\\Bilder\\n"), QStringLiteral("Grüße ß"), QString(),
                               QStringLiteral("ends with \\")};
    const QString line = orv::CsvLine(texts);
    // Records are kept one to a line, so a raw line break inside a field would split the record.
    EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(orv::CsvField(line, i, true), texts[i]) << i;
    // Sets without the version key are read literally.
    EXPECT_EQ(orv::CsvField(QStringLiteral("7|C:\\Bilder\\neu|3"), 1, false), QStringLiteral("C:\\Bilder\\neu"));
    // The line has two fields, so index 2 lies past the end and gives an empty text instead of an
    // error.
    EXPECT_EQ(orv::CsvField(QStringLiteral("7|Name"), 2, false), QString());

    orv::TBackupIni ini;
    ini.Section(QStringLiteral("KOMMENTAR"));
    ini.Set(QStringLiteral("TEXT"), texts[1]);
    const orv::TBackupIni back = orv::TBackupIni::Parse(ini.ToBytes(), true);
    // The section and key were written in capitals and are looked up in small letters, so the
    // lookup must ignore case.
    EXPECT_EQ(back.Value(QStringLiteral("kommentar"), QStringLiteral("text")), texts[1]);
    // Windows-1252 bytes of an older set.
    const orv::TBackupIni old = orv::TBackupIni::Parse(QByteArray("[BILDINFO]\r\nTITEL=M\xfchle\r\n"), false);
    // The byte 0xFC is "ü" in Windows-1252 and not valid UTF-8, so the flag passed to Parse has to
    // select the older encoding.
    EXPECT_EQ(old.Value(QStringLiteral("BILDINFO"), QStringLiteral("TITEL")), QStringLiteral("Mühle"));
}

TEST(BackupFormat, DecimalsReadBackExactlyInEitherNotation) {
    // The comparison is exact on purpose. 0.1 and 1/3 have no finite binary form, so FormatDecimal
    // must write enough digits to lead back to the same double; rounding to a few places would
    // fail here.
    for (double v : {0.1, 1.0 / 3.0, 2.8, 1e-7, 123456.789, 0.0})
        EXPECT_EQ(orv::ParseDecimal(orv::FormatDecimal(v)), v) << orv::FormatDecimal(v).toStdString();
    // A decimal comma is read like a point, and an empty field counts as 0 instead of failing.
    EXPECT_EQ(orv::ParseDecimal(QStringLiteral("0,004")), 0.004);
    EXPECT_EQ(orv::ParseDecimal(QStringLiteral("")), 0.0);
}

} // namespace

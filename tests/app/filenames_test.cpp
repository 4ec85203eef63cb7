// File names as bytes: the reversible text of any name, and reaching files
// whose names are not valid UTF-8.
#include "app/filenames.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

QString Chars(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s += QChar(u);
    return s;
}

// The text of each name, its bytes again, and what is shown.
TEST(FileNameBytes, MappingTable) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
        QString display;
    };
    const QString umlauts = QString::fromUtf8("Urlaub_\xC3\xA4\xC3\xB6\xC3\xBC.jpg");
    const QString skull = QString::fromUtf8("\xF0\x9F\x92\x80.jpg"); // U+1F480: its low surrogate is U+DC80
    const QChar fffd = QChar::ReplacementCharacter;
    const Case cases[] = {
        {"ascii", "a.jpg", "a.jpg", "a.jpg"},
        {"valid umlauts", "Urlaub_\xC3\xA4\xC3\xB6\xC3\xBC.jpg", umlauts, umlauts},
        {"pair whose low half lies in the escape range", "\xF0\x9F\x92\x80.jpg", skull, skull},
        {"leading byte order mark kept", "\xEF\xBB\xBFx", Chars({0xFEFF, 'x'}), Chars({0xFEFF, 'x'})},
        {"lone Latin-1 byte", "Urlaub_\xE4.jpg", "Urlaub_" + Chars({0xDCE4}) + ".jpg", "Urlaub_" + QString(fffd) + ".jpg"},
        {"three Latin-1 bytes", "\xE4\xF6\xFC", Chars({0xDCE4, 0xDCF6, 0xDCFC}), QString(3, fffd)},
        {"truncated three-byte sequence", "a\xE2\x82", "a" + Chars({0xDCE2, 0xDC82}), "a" + QString(2, fffd)},
        {"truncated sequence before a letter", "\xC3x", Chars({0xDCC3}) + "x", QString(fffd) + "x"},
        {"lone continuation byte", "\x80", Chars({0xDC80}), QString(fffd)},
        {"overlong slash", "\xC0\xAF", Chars({0xDCC0, 0xDCAF}), QString(2, fffd)},
        {"encoded surrogate U+DCE4", "\xED\xB3\xA4", Chars({0xDCED, 0xDCB3, 0xDCA4}), QString(3, fffd)},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", Chars({0xDCF4, 0xDC90, 0xDC80, 0xDC80}), QString(4, fffd)},
        {"valid then invalid then valid", "\xC3\xA4\xFF\xC3\xA4",
         QString::fromUtf8("\xC3\xA4") + Chars({0xDCFF}) + QString::fromUtf8("\xC3\xA4"),
         QString::fromUtf8("\xC3\xA4\xEF\xBF\xBD\xC3\xA4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = orv::FileNameFromBytes(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(orv::FileNameBytes(text), c.bytes);
        EXPECT_EQ(orv::DisplayFileName(text), c.display);
        const bool valid = c.text == c.display;
        EXPECT_EQ(orv::HasEscapedBytes(text), !valid);
        // A valid name is the very text Qt gives it.
        if (valid && !c.bytes.startsWith("\xEF\xBB\xBF")) {
            EXPECT_EQ(text, QFile::decodeName(c.bytes));
        }
    }
}

// The name that holds an escape and the name whose bytes encode that
// character are different files with different texts.
TEST(FileNameBytes, EscapesAreNotAmbiguous) {
    const QByteArray raw("\xE4"), encoded("\xED\xB3\xA4");
    EXPECT_NE(orv::FileNameFromBytes(raw), orv::FileNameFromBytes(encoded));
    // A text from elsewhere with a lone U+DCE4 names the raw byte; other lone
    // surrogates cannot name a file and are written as Qt writes them.
    EXPECT_EQ(orv::FileNameBytes(Chars({0xDCE4})), raw);
    EXPECT_EQ(orv::FileNameBytes(Chars({0xD800, 'x'})), QByteArray("?x"));
    EXPECT_EQ(orv::FileNameBytes(Chars({0xDC10, 0xDCE4})), QByteArray("?\xE4"));
}

// Every byte string survives the round trip.
TEST(FileNameBytes, EveryByteStringRoundTrips) {
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int length = 1 + int(seed % 12);
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            const int b = int((seed >> 16) % 255) + 1; // no NUL
            // Lean towards the bytes of multi-byte sequences.
            bytes += char(round % 2 ? b : 0x80 + b % 0x80);
        }
        ASSERT_EQ(orv::FileNameBytes(orv::FileNameFromBytes(bytes)), bytes) << bytes.toHex().toStdString();
    }
}

class RawNames : public ::testing::Test {
protected:
    // QTemporaryDir cannot remove names that are not valid UTF-8.
    ~RawNames() override { orvtest::RemoveRawNamedTree(Folder()); }
    QByteArray Folder() const { return QFile::encodeName(dir_.path()); }
    QString Text(const QByteArray& name) const { return orv::FileNameFromBytes(Folder() + "/" + name); }
    QTemporaryDir dir_;
};

TEST_F(RawNames, OpenStatAndListByTheOriginalBytes) {
    const QByteArray latin1("Urlaub_\xE4.jpg"), subfolder("Ordner_\xFC");
    orvtest::WriteRawNamedFile(Folder() + "/" + latin1, "picture bytes");
    orvtest::WriteRawNamedFile(Folder() + "/a.jpg", "a");
    orvtest::MakeRawNamedFolder(Folder() + "/" + subfolder);
    // Qt's own name leads nowhere; the reversible one reaches the file.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(Folder() + "/" + latin1)));

    QByteArray bytes;
    ASSERT_TRUE(orv::ReadFileByName(Text(latin1), bytes));
    EXPECT_EQ(bytes, "picture bytes");
    const orv::TFileStatus file = orv::FileStatusOf(Text(latin1));
    EXPECT_TRUE(file.Exists && file.Regular && !file.Folder);
    EXPECT_EQ(file.Size, 13);
    EXPECT_TRUE(file.Modified.isValid());
    EXPECT_TRUE(orv::FileStatusOf(Text(subfolder)).Folder);
    EXPECT_TRUE(orv::CanReadPath(Text(subfolder), true));

    // Written by its bytes, in a folder whose name is not valid UTF-8 either.
    const QString inner = Text(subfolder + "/neu_\xE9.png");
    {
        QFile out;
        ASSERT_TRUE(orv::OpenFileByName(out, inner, QIODevice::WriteOnly));
        out.write("12345");
    }
    {
        QFile out; // writing only starts afresh
        ASSERT_TRUE(orv::OpenFileByName(out, inner, QIODevice::WriteOnly));
        out.write("67");
    }
    ASSERT_TRUE(orv::ReadFileByName(inner, bytes));
    EXPECT_EQ(bytes, "67");

    std::vector<orv::TFolderEntry> entries;
    ASSERT_TRUE(orv::ListFolder(orv::FileNameFromBytes(Folder()), entries));
    QStringList names;
    for (const auto& e : entries) names << e.Name;
    QStringList expected{orv::FileNameFromBytes(subfolder), "a.jpg", orv::FileNameFromBytes(latin1)};
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    const auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.Status.Folder; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->Name, orv::FileNameFromBytes(subfolder));
}

// Listing only the kinds gives the same kinds as a stat of every entry, also
// for links (to a folder, to a file, broken) and a pipe.
TEST_F(RawNames, ListingOnlyTheKindsAgreesWithStat) {
    orvtest::WriteRawNamedFile(Folder() + "/datei_\xE4", "x");
    orvtest::MakeRawNamedFolder(Folder() + "/ordner_\xE4");
    ASSERT_EQ(::symlink("ordner_\xE4", (Folder() + "/zum_ordner").constData()), 0);
    ASSERT_EQ(::symlink("datei_\xE4", (Folder() + "/zur_datei").constData()), 0);
    ASSERT_EQ(::symlink("fehlt", (Folder() + "/kaputt").constData()), 0);
    ASSERT_EQ(::mkfifo((Folder() + "/rohr").constData(), 0600), 0);
    std::vector<orv::TFolderEntry> full, kind;
    ASSERT_TRUE(orv::ListFolder(orv::FileNameFromBytes(Folder()), full));
    ASSERT_TRUE(orv::ListFolder(orv::FileNameFromBytes(Folder()), kind, nullptr, orv::TListDetail::Kind));
    ASSERT_EQ(full.size(), 6u);
    ASSERT_EQ(kind.size(), full.size());
    std::map<QString, std::tuple<bool, bool, bool>> kinds;
    for (const auto& e : full) kinds[e.Name] = {e.Status.Exists, e.Status.Folder, e.Status.Regular};
    for (const auto& e : kind)
        EXPECT_EQ(kinds[e.Name], std::make_tuple(e.Status.Exists, e.Status.Folder, e.Status.Regular)) << qPrintable(orv::DisplayFileName(e.Name));
    EXPECT_EQ(kinds["zum_ordner"], std::make_tuple(true, true, false));
    EXPECT_EQ(kinds["zur_datei"], std::make_tuple(true, false, true));
    EXPECT_EQ(kinds["kaputt"], std::make_tuple(false, false, false));
    EXPECT_EQ(kinds["rohr"], std::make_tuple(true, false, false));
}

TEST_F(RawNames, MissingFilesSayWhy) {
    QString error;
    QByteArray bytes;
    EXPECT_FALSE(orv::ReadFileByName(Text("fehlt_\xE4.jpg"), bytes, &error));
    EXPECT_FALSE(error.isEmpty());
    const orv::TFileStatus missing = orv::FileStatusOf(Text("fehlt_\xE4.jpg"));
    EXPECT_FALSE(missing.Exists);
    EXPECT_NE(missing.Error, 0);
    std::vector<orv::TFolderEntry> entries;
    error.clear();
    EXPECT_FALSE(orv::ListFolder(Text("fehlt_\xE4"), entries, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(entries.empty());
}

} // namespace

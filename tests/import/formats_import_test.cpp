// A folder as a phone and a camera leave it: HEIC, AVIF, WebP, a camera RAW
// file and a JPEG and an AVIF in Adobe RGB, imported by orvctl into a fresh archive, each
// with its own preview, thumbnail and camera values; damaged, oversized and
// decoder-crashing files beside them are refused, each with its reason.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

const QString kPictures = QStringLiteral(ORV_TEST_DATA "/pictures/");

QByteArray Fixture(const QString& name) {
    QFile f(kPictures + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The 32-bit big-endian words behind the first occurrence of tag (after skip
// bytes) replaced by words: a HEIF picture claiming another size.
QByteArray Patched(QByteArray b, const QByteArray& tag, int skip, std::initializer_list<std::uint32_t> words) {
    qsizetype p = b.indexOf(tag) + tag.size() + skip;
    for (std::uint32_t w : words)
        for (int i = 3; i >= 0; --i) b[p++] = char((w >> (8 * i)) & 0xFF);
    return b;
}

orvtest::CtlRun Orvctl(const QStringList& args, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("FIREBIRD_LOCK");
    return orvtest::RunOrvctl(args, home, env);
}

// "NAME=value" lines of orvctl show.
std::map<QString, QString> Fields(const QString& printed) {
    std::map<QString, QString> fields;
    for (const QString& line : printed.split('\n', Qt::SkipEmptyParts))
        fields[line.section('=', 0, 0)] = line.section('=', 1);
    return fields;
}

TEST(FormatsImport, PhoneAndCameraFolderImportsCompletelyAndRefusesBadFiles) {
    QTemporaryDir home, folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    const std::map<QString, QByteArray> good = {
        {"IMG_0001.heic", Fixture("mixed/phone.heic")},
        {"IMG_0002.avif", Fixture("mixed/phone.avif")},
        {"IMG_0003.webp", Fixture("mixed/phone.webp")},
        {"IMG_0004.dng", Fixture("camera-preview.dng")},
        {"IMG_0005.jpg", Fixture("mixed/adobergb.jpg")},
        {"IMG_0006.avif", Fixture("mixed/adobergb.avif")},
    };
    const QByteArray heic = Fixture("mixed/phone.heic");
    struct Bad {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Bad bad[] = {
        {"cut.heic", heic.left(heic.size() / 2), "kein lesbares Bild"},
        {"cut.webp", Fixture("mixed/phone.webp").left(600), "kein lesbares Bild"},
        {"cut.dng", Fixture("cfa.dng").left(3000), "kein lesbares Bild"},
        {"huge.heic", Patched(heic, "ispe", 4, {70000, 70000}), "zu groß"},
        {"huge.dng", Fixture("oversized.dng"), "zu groß"},
        {"crash.dng", Fixture("crashing-ifd.dng"), "abgestürzt"},
        {"crash.heic", Fixture("crashing-iden.heic"), "abgestürzt"},
    };
    for (const auto& [name, bytes] : good) {
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        orvtest::WriteFileBytes(folder.filePath(name), bytes);
    }
    for (const Bad& b : bad) orvtest::WriteFileBytes(folder.filePath(QLatin1String(b.name)), b.bytes);

    ASSERT_EQ(Orvctl({"create-archive", home.filePath("archiv.fdb")}, home.path()).rc, 0);
    ASSERT_EQ(Orvctl({"category", "add", "Urlaub"}, home.path()).rc, 0);
    const orvtest::CtlRun import = Orvctl({"import", folder.path(), "--category", "1", "--title-from-file"}, home.path());
    EXPECT_TRUE(import.out.contains(QStringLiteral("%1/%2 Bilder hinzugefügt").arg(good.size()).arg(good.size() + std::size(bad))))
        << import.out.toStdString() << import.err.toStdString();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const QString line = import.err.section(folder.filePath(QLatin1String(b.name)) + ": ", 1).section('\n', 0, 0);
        EXPECT_TRUE(line.contains(QString::fromUtf8(b.reason))) << import.err.toStdString();
    }

    std::map<QString, std::map<QString, QString>> stored;
    for (std::size_t id = 1; id <= good.size() + 1; ++id) {
        const orvtest::CtlRun show = Orvctl({"show", QString::number(id)}, home.path());
        if (show.rc != 0) break;
        const std::map<QString, QString> f = Fields(show.out);
        stored[f.at("Titel")] = f;
    }
    ASSERT_EQ(stored.size(), good.size());
    for (const auto& [name, bytes] : good) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(stored.count(name));
        std::map<QString, QString>& f = stored[name];
        // A preview and a thumbnail of their own, not the original standing in.
        EXPECT_NE(f["HIMAGEID"], f["OIMAGEID"]);
        EXPECT_NE(f["TIMAGEID"], f["OIMAGEID"]);
        EXPECT_TRUE(f["Kamera"].startsWith("Testkamera")) << f["Kamera"].toStdString();
        EXPECT_TRUE(f["Hersteller"].startsWith("Test")) << f["Hersteller"].toStdString();
    }
}

} // namespace

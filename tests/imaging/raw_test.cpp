// Camera RAW files through LibRaw: a small CFA DNG written tag by tag
// (tests/data/pictures/make_dng.py) decoded to its size and colours, the same
// as LibRaw's own dcraw_emu develops it, and damaged, cut-off and oversized
// files refused before their pixels are unpacked. LibRaw runs in
// orv-rawdecode: whatever that program does, this process gets a picture or
// a reason.
#include "fixtures.h"
#include "testsupport.h"
#include "imaging/codecs/rawreader.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <functional>

using namespace orv;
using namespace imgtest;

namespace {

struct Rgb {
    int r, g, b;
};
Rgb At(const Bitmap24& pic, int x, int y) {
    const std::uint8_t* p = pic.Row(y) + std::size_t(x) * 3;
    return {p[2], p[1], p[0]};
}

// A binary PPM (P6, 8 bits) as dcraw_emu writes it.
Bitmap24 ReadPpm(const QByteArray& file) {
    Bitmap24 pic;
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (fields.size() < 4 && at < file.size()) {
        while (at < file.size() && std::isspace(static_cast<unsigned char>(file[at]))) ++at;
        const qsizetype start = at;
        while (at < file.size() && !std::isspace(static_cast<unsigned char>(file[at]))) ++at;
        fields << file.mid(start, at - start);
    }
    ++at; // the one white space before the samples
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255") return pic;
    pic.Width = fields[1].toInt();
    pic.Height = fields[2].toInt();
    pic.Data.resize(std::size_t(pic.Width) * pic.Height * 3);
    if (file.size() - at < qsizetype(pic.Data.size())) return {};
    for (std::size_t i = 0; i < pic.Data.size(); i += 3) {
        pic.Data[i] = std::uint8_t(file[at + qsizetype(i) + 2]);
        pic.Data[i + 1] = std::uint8_t(file[at + qsizetype(i) + 1]);
        pic.Data[i + 2] = std::uint8_t(file[at + qsizetype(i)]);
    }
    return pic;
}

TEST(RawCodec, DngDecodesToItsSizeWithItsColours) {
    const QByteArray file = FixtureFile("cfa.dng");
    const PictureFormat format = PictureFormatFromPath(QStringLiteral("/fotos/IMG_0001.DNG"));
    ASSERT_EQ(format, PictureFormat::Raw);
    const TPictureHeader header = ReadPictureHeader(format, Bytes(file));
    EXPECT_EQ(header.Width, 64);
    EXPECT_EQ(header.Height, 48);
    Bitmap24 pic;
    DecodePicture(format, Bytes(file), pic);
    ASSERT_EQ(pic.Width, 64);
    ASSERT_EQ(pic.Height, 48);
    // The middle of each band, away from the demosaicing at its edges.
    const Rgb red = At(pic, 8, 18), green = At(pic, 24, 18), blue = At(pic, 40, 18), grey = At(pic, 56, 18),
              white = At(pic, 32, 44);
    EXPECT_GT(red.r, red.g + 80);
    EXPECT_GT(red.r, red.b + 80);
    EXPECT_GT(green.g, green.r + 80);
    EXPECT_GT(green.g, green.b + 80);
    EXPECT_GT(blue.b, blue.r + 80);
    EXPECT_GT(blue.b, blue.g + 80);
    // Neutral stays neutral under the camera's white balance.
    EXPECT_NEAR(grey.r, grey.g, 6);
    EXPECT_NEAR(grey.b, grey.g, 6);
    EXPECT_GT(grey.g, 60);
    EXPECT_LT(grey.g, 200);
    EXPECT_GT(white.g, 220);
    EXPECT_NEAR(white.r, white.g, 6);
    EXPECT_NEAR(white.b, white.g, 6);
}

// Every stored prefix of the row loads as RAW; the three letters of the
// extensions name it.
TEST(RawCodec, MakersExtensionsAndPrefixesNameTheRow) {
    for (const char* ext : {"cr2", "CR3", "nef", "arw", "orf", "rw2", "raf", "dng", "pef"}) {
        EXPECT_EQ(PictureFormatFromPath(QStringLiteral("/f/a.") + QLatin1String(ext)), PictureFormat::Raw) << ext;
        EXPECT_EQ(PictureFormatFromPrefix(QString::fromLatin1(StoredPicturePrefix(QStringLiteral("a.") + ext).chopped(1))),
                  PictureFormat::Raw)
            << ext;
    }
}

TEST(RawCodec, RefusesDamagedCutOffAndOversizedFiles) {
    const QByteArray good = FixtureFile("cfa.dng");
    QByteArray noTiff = good;
    noTiff[0] = 'X';
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
        bool header; // refused by the header already
    };
    const Case cases[] = {
        {"not a RAW file", QByteArray(4096, 'x'), "not a camera RAW file", true},
        {"damaged header", noTiff, "not a camera RAW file", true},
        {"cut in its tags", good.left(200), "RAW:", true},
        {"cut in its pixels", good.left(good.size() - 2000), "cut off", false},
        {"oversized", FixtureFile("oversized.dng"), "exceeds the limit", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap24 pic;
        try {
            if (c.header) {
                ReadPictureHeader(PictureFormat::Raw, Bytes(c.bytes));
                ADD_FAILURE() << "header accepted";
            }
            DecodePicture(PictureFormat::Raw, Bytes(c.bytes), pic);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        if (c.header) EXPECT_TRUE(pic.Empty());
    }
}

// LibRaw's own developer with the camera's white balance into sRGB gives the
// same picture (within rounding).
TEST(RawCodec, MatchesDcrawEmu) {
    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (dcraw.isEmpty()) GTEST_SKIP() << "dcraw_emu (libraw-bin) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cfa.dng"));
    const QByteArray bytes = FixtureFile("cfa.dng");
    orvtest::WriteFileBytes(path, bytes);
    QProcess p;
    p.start(dcraw, {QStringLiteral("-w"), QStringLiteral("-o"), QStringLiteral("1"), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile out(path + QStringLiteral(".ppm"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const Bitmap24 expected = ReadPpm(out.readAll());
    ASSERT_FALSE(expected.Empty());
    Bitmap24 pic;
    DecodeRaw(Bytes(bytes), pic);
    EXPECT_LE(MaxDiff(pic, expected), 1);
}

// A file that crashes LibRaw inside its TIFF parser (a fuzzing find): the
// program dies, the header, the picture and the preview are refused here.
TEST(RawCodec, CallerSurvivesTheDecoderCrashing) {
    const QByteArray file = FixtureFile("crashing-ifd.dng");
    ASSERT_FALSE(file.isEmpty());
    Bitmap24 pic;
    const std::function<void()> calls[] = {
        [&] { ReadPictureHeader(PictureFormat::Raw, Bytes(file)); },
        [&] { DecodePicture(PictureFormat::Raw, Bytes(file), pic); },
        [&] { DecodeRawPreview(Bytes(file), 64, pic); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find("abgestürzt"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(pic.Empty());
}

// The program in its place misbehaving in every way it can: each gives a
// clear reason and no picture.
TEST(RawCodec, MisbehavingDecoderGivesAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* script; // null: no such program
        const char* reason;
    };
    const Case cases[] = {
        {"missing", nullptr, "fehlt"},
        {"killed", "kill -SEGV $$", "abgestürzt (Signal 11)"},
        {"refuses with a reason", "echo 'the file cannot be read (bad)' >&2; exit 1", "RAW: the file cannot be read (bad)"},
        {"exits silently", "exit 4", "status 4"},
        {"writes something else", "head -c 40 /dev/zero", "no answer"},
        {"writes endlessly", "yes", "mehr Daten"},
    };
    const QByteArray file = FixtureFile("cfa.dng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (c.script) {
            QFile f(program);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#!/bin/sh\ncat >/dev/null\n") + c.script + "\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("ORV_RAWDECODE", program.toLocal8Bit());
        Bitmap24 pic;
        try {
            DecodePicture(PictureFormat::Raw, Bytes(file), pic);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_TRUE(pic.Empty());
    }
    qunsetenv("ORV_RAWDECODE");
}

// The program reads the picture's own file when the bytes are that file's
// (through a read-only descriptor of its own, whose offset the caller's does
// not share), and a memory file holding a copy of them otherwise: bytes from
// elsewhere, or a file that no longer has their size.
TEST(RawCodec, TheDecoderIsGivenThePicturesOwnFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("IMG_0001.dng"));
    const QByteArray bytes = FixtureFile("cfa.dng");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.flush());
    const int fd = int(file.handle());
    const auto target = [](int descriptor) { return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget(); };
    struct Case {
        const char* name;
        int fd;
        qsizetype size;
        bool ownFile;
    } cases[] = {
        {"the file's bytes", fd, bytes.size(), true},
        {"bytes of no file", -1, bytes.size(), false},
        {"a file of another size", fd, bytes.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
        const TDecoderInput input(Bytes(bytes.left(c.size)), c.fd);
        EXPECT_EQ(input.IsTheFile(), c.ownFile);
        EXPECT_EQ(input.Size(), std::size_t(c.size));
        if (c.ownFile) {
            EXPECT_EQ(target(input.Fd()), QFileInfo(path).canonicalFilePath());
            EXPECT_EQ(::fcntl(input.Fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
        } else {
            EXPECT_TRUE(target(input.Fd()).contains(QLatin1String("memfd:orv-decode"))) << target(input.Fd()).toStdString();
        }
        // Each run of the program reads it from its start; the caller's file stays where it was.
        QByteArray output;
        qputenv("ORV_RAWDECODE", "sh");
        try {
            RunDecoder(input, {QStringLiteral("-c"), QStringLiteral("wc -c >&2; exit 1")}, rawreply::Kind::Info,
                       rawreply::kHeaderBytes, 0, output, "RAW");
            ADD_FAILURE() << "accepted";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find("RAW: " + std::to_string(c.size)), std::string::npos) << e.what();
        }
        qunsetenv("ORV_RAWDECODE");
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100);
    }
}

// The reader of the program's answer: a reply is taken only when its kind,
// its length and its picture's size agree, and its picture only when it fits
// the memory the program was given for it (here 4 x 3 pixels).
TEST(RawReply, TakesOnlyConsistentReplies) {
    const auto reply = [](std::uint32_t kind, std::uint32_t w, std::uint32_t h, std::uint64_t length,
                          std::size_t payload) {
        QByteArray r(rawreply::kMagic, sizeof rawreply::kMagic);
        const std::uint32_t fields[rawreply::kFields] = {kind, 8, 6, 8, 6, 0, 0, 0, 0, w, h};
        for (std::uint32_t v : fields) r.append(reinterpret_cast<const char*>(&v), 4);
        r.append(reinterpret_cast<const char*>(&length), 8);
        return r + QByteArray(qsizetype(payload), char(100));
    };
    const TPictureMemory memory(4 * 3 * 3);
    const std::uint8_t pixels[36] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                     19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    ASSERT_EQ(::pwrite(memory.Fd(), pixels, sizeof pixels, 0), 36);
    using rawreply::Kind;
    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
        const char* reason; // null: taken
    } cases[] = {
        {"picture", reply(2, 4, 3, 0, 0), Kind::Picture, nullptr},
        {"picture narrower than its memory", reply(2, 2, 3, 0, 0), Kind::Picture, nullptr},
        {"picture with its preview", reply(2, 4, 3, 500, 500), Kind::Picture, nullptr},
        {"cut off", reply(2, 4, 3, 36, 35), Kind::Picture, "cut off"},
        {"picture larger than its memory", reply(2, 4, 4, 0, 0), Kind::Picture, "larger than its memory"},
        {"forged size", reply(2, 70000, 70000, 0, 0), Kind::Picture, "exceeds the limit"},
        {"length beyond the reply", reply(2, 4, 3, ~std::uint64_t(0), 36), Kind::Picture, "cut off"},
        {"another kind", reply(1, 0, 0, 0, 0), Kind::Picture, "another kind"},
        {"header only", reply(2, 4, 3, 36, 0).left(20), Kind::Picture, "no answer"},
        {"info", reply(1, 0, 0, 0, 0), Kind::Info, nullptr},
        // A HEIF picture's payload is its ICC profile.
        {"HEIF picture with a profile", reply(5, 4, 3, 500, 500), Kind::HeifPicture, nullptr},
        {"HEIF picture without one", reply(5, 4, 3, 0, 0), Kind::HeifPicture, nullptr},
        {"HEIF profile beyond its limit", reply(5, 4, 3, rawreply::kMaxProfileBytes + 1, rawreply::kMaxProfileBytes + 1),
         Kind::HeifPicture, "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const TRawReply r = ParseRawReply(Bytes(c.bytes), c.kind);
            if (c.kind == Kind::Picture || c.kind == Kind::HeifPicture) {
                Bitmap24 pic;
                TakeRawPicture(r, memory, pic);
                ASSERT_EQ(pic.Width, int(r.Width));
                ASSERT_EQ(pic.Height, 3);
                // Taken as it lies in the memory: already the raster's layout.
                EXPECT_TRUE(std::equal(pic.Data.begin(), pic.Data.end(), pixels));
            }
            EXPECT_EQ(c.reason, nullptr) << "taken";
        } catch (const EPictureError& e) {
            ASSERT_NE(c.reason, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

} // namespace

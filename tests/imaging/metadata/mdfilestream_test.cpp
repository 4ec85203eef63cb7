// The buffered file reader: byte orders, the window and the end of the file.
#include "imaging/metadata/mdfilestream.h"
#include "testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

using orv::TmdFileStream;

namespace {

QByteArray Pattern(int size) {
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i) b[i] = char(i % 251);
    return b;
}

TEST(TmdFileStream, WordsFollowTheByteOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("words.bin");
    orvtest::WriteFileBytes(path, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    TmdFileStream s(path);
    EXPECT_EQ(s.ByteOrder(), TmdFileStream::TByteOrder::Motorola);
    EXPECT_EQ(s.ReadWord(), 0x0102);
    EXPECT_EQ(s.ReadLong(), 0x03040506u);
    s.SetPosition(0);
    s.SetByteOrder(TmdFileStream::TByteOrder::Intel);
    EXPECT_EQ(s.ReadWord(), 0x0201);
    EXPECT_EQ(s.ReadLong(), 0x06050403u);
    EXPECT_EQ(s.Position(), 6);
}

TEST(TmdFileStream, ReadsAcrossWindowsAndOnlyWhatItNeeds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    const QByteArray data = Pattern(100000);
    orvtest::WriteFileBytes(path, data);
    TmdFileStream s(path);
    EXPECT_EQ(s.BytesFetched(), 1024); // the first window
    // A word that straddles the window's end.
    s.SetPosition(1023);
    EXPECT_EQ(s.ReadWord(), (uint8_t(data[1023]) << 8) | uint8_t(data[1024]));
    EXPECT_EQ(s.BytesFetched(), 2048);
    // Moving the position reads nothing; a read far away fetches one window.
    s.SetPosition(90000);
    EXPECT_EQ(s.BytesFetched(), 2048);
    EXPECT_EQ(s.ReadByte(), uint8_t(data[90000]));
    EXPECT_EQ(s.BytesFetched(), 3072);
    // Reads inside the current window fetch nothing more.
    for (int i = 1; i < 1024; ++i) ASSERT_EQ(s.ReadByte(), uint8_t(data[90000 + i]));
    EXPECT_EQ(s.BytesFetched(), 3072);
}

TEST(TmdFileStream, PastTheEndReadsZeroWithoutError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("short.bin");
    orvtest::WriteFileBytes(path, QByteArray("\xAA\xBB\xCC", 3));
    TmdFileStream s(path);
    EXPECT_FALSE(s.Eof());
    s.SetPosition(2);
    EXPECT_EQ(s.ReadWord(), 0xCC00); // the second byte lies past the end
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Position(), 4);
    s.SetPosition(Q_INT64_C(0xFFFFFFFF) + 4096);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.ReadLong(), 0u);
    s.SetPosition(1);
    EXPECT_EQ(s.ReadBytes(10), QByteArray("\xBB\xCC", 2)); // stops early at the end
}

TEST(TmdFileStream, EmptyFileIsAtItsEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.bin");
    orvtest::WriteFileBytes(path, {});
    TmdFileStream s(path);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.ReadByte(), 0);
}

TEST(TmdFileStream, UnopenablePathsRaise) {
    QTemporaryDir dir;
    EXPECT_THROW(TmdFileStream(dir.filePath("missing.jpg")), orv::EFOpenError);
    EXPECT_THROW(TmdFileStream(dir.path()), orv::EFOpenError);
    EXPECT_THROW(TmdFileStream(QStringLiteral("/dev/null")), orv::EFOpenError);
}

} // namespace

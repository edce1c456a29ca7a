/*
 * Checks the MD5 helpers against known digests: Md5Text for text at several output lengths, and
 * Md5OfFile with Md5ToHex for files on disk. Each test file is written into a temporary directory
 * owned by the fixture, so it is removed after each test.
 */
#include "protocol/md5.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

struct TMd5TextCase {
    QString Value;
    int Bits;
    QString Digest;
};

class TMd5TextTest : public ::testing::TestWithParam<TMd5TextCase> {};

// The bit count picks the output: 16 gives the middle 16 hex digits of the full digest
// (3cd24fb0d6963f7d out of 900150983cd24fb0d6963f7d28e17f72 for abc), while 0, 32 and 64 all give
// the full 32 digits.
TEST_P(TMd5TextTest, DigestsTheAnsiBytes)
{
    EXPECT_EQ(Md5Text(GetParam().Value, GetParam().Bits), GetParam().Digest);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, TMd5TextTest,
    ::testing::Values(TMd5TextCase{u"abc"_s, 16, u"3cd24fb0d6963f7d"_s},
                      TMd5TextCase{u"abc"_s, 32, u"900150983cd24fb0d6963f7d28e17f72"_s},
                      TMd5TextCase{u"abc"_s, 0, u"900150983cd24fb0d6963f7d28e17f72"_s},
                      TMd5TextCase{u"abc"_s, 64, u"900150983cd24fb0d6963f7d28e17f72"_s},
                      TMd5TextCase{QString(), 32, u"d41d8cd98f00b204e9800998ecf8427e"_s},
                      TMd5TextCase{u"中"_s, 32, u"5301da37e5ffca1823a5cef67488d4bf"_s}, // GBK D6 D0
                      TMd5TextCase{u"a😀b"_s, 32, u"0166d849f21a9d699d896ea2a79a375f"_s})); // "a?b"

class TMd5FileTest : public ::testing::Test {
protected:
    QString Write(const QString &name, const QByteArray &content)
    {
        // The QFile closes when Write returns, so its bytes are on disk before the returned path
        // is used.
        QFile file(FDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QTemporaryDir FDir;
};

TEST_F(TMd5FileTest, MissingAndEmptyFilesGiveTheDigestOfEmptyInput)
{
    const QString empty = u"d41d8cd98f00b204e9800998ecf8427e"_s;
    // A file that cannot be read, whether missing or a directory, gives the same digest as an
    // empty file, so the digest alone cannot tell them apart.
    EXPECT_EQ(Md5ToHex(Md5OfFile(FDir.filePath(u"missing"_s))), empty);
    EXPECT_EQ(Md5ToHex(Md5OfFile(Write(u"empty"_s, {}))), empty);
    EXPECT_EQ(Md5ToHex(Md5OfFile(FDir.path())), empty); // a directory cannot be read
}

TEST_F(TMd5FileTest, DigestsTheWholeFile)
{
    EXPECT_EQ(Md5ToHex(Md5OfFile(Write(u"abc"_s, "abc"))), u"900150983cd24fb0d6963f7d28e17f72"_s);
    // The odd size means the file cannot end on a whole slice, so a final partial piece must be
    // hashed too; the fixed seed keeps the content the same on every run, and the expected digest
    // comes from QCryptographicHash over the same bytes.
    QByteArray content(20 * 1024 * 1024 + 3, Qt::Uninitialized); // spans several slices
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(Md5ToHex(Md5OfFile(Write(u"large"_s, content))), expected);
}

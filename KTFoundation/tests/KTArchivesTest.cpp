/*
 * Checks the zip writer and the gzip decoder against the byte formats themselves. Archives are
 * written from files in a temporary folder and read back by readZip, a small strict parser that
 * cross-checks the directory, the local headers and the checksums; unzip gives a second opinion
 * where it is installed. For the decoder, zlib builds gzip and bare deflate streams in memory,
 * which the tests then decode whole, damaged, cut short or against an output bound. The zip tests
 * share a fixture with path helpers, while the gzip tests share the Sample text.
 */
#include <KTFoundation/Archives/KTGzipDecoder.h>
#include <KTFoundation/Archives/KTZipArchive.h>
#include <KTFoundation/Files/KTFileDates.h>

#include <Platform/Core/Errors/Error.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace
{

// Puts the lowest byte first: 50 4B 05 06 gives 0x06054B50. The casts through uchar stop a byte
// above 0x7F from being sign-extended over the others. The caller must make sure that four bytes
// exist from at.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
}

quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// Time and date stay in their packed 16-bit form, so that tests can compare the exact bits
// written.
struct ZipEntryView
{
    QString name;
    quint16 time = 0;
    quint16 date = 0;
    QByteArray data;
};

// Reads the archive through its central directory and checks each local header against it.
std::vector<ZipEntryView> readZip(const QByteArray &zip)
{
    std::vector<ZipEntryView> entries;
    // The end record is 22 bytes long when the archive has no comment, so it is looked for at that
    // fixed distance from the end. The array must hold at least that much.
    const qsizetype end = zip.size() - 22;
    EXPECT_EQ(le32(zip, end), 0x06054B50u);
    const quint16 count = le16(zip, end + 10);
    // The end record holds the directory's size at offset 12 and its start at offset 16; added
    // together they must lead back to the end record.
    qsizetype at = le32(zip, end + 16);
    EXPECT_EQ(at + qsizetype(le32(zip, end + 12)), end) << "the directory ends where the end record starts";
    for (quint16 i = 0; i < count; ++i) {
        EXPECT_EQ(le32(zip, at), 0x02014B50u);
        const quint32 crc = le32(zip, at + 16);
        // This is the stored size, and the checksum below is taken over exactly these bytes. Since
        // zip checksums cover the uncompressed contents, the check passes for entries stored
        // without compression.
        const quint32 size = le32(zip, at + 20);
        const quint16 nameLength = le16(zip, at + 28);
        const quint32 local = le32(zip, at + 42);
        EXPECT_EQ(le32(zip, local), 0x04034B50u) << "the directory points at the local header";
        EXPECT_EQ(le32(zip, local + 14), crc);
        ZipEntryView entry;
        entry.name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        entry.time = le16(zip, at + 12);
        entry.date = le16(zip, at + 14);
        // The contents follow the 30 fixed bytes of the local header and the name, whose length is
        // at offset 26. No extra field is allowed for.
        entry.data = zip.mid(local + 30 + le16(zip, local + 26), size);
        EXPECT_EQ(crc, quint32(::crc32(0, reinterpret_cast<const Bytef *>(entry.data.constData()), uInt(entry.data.size()))));
        entries.push_back(entry);
        // Steps over the 46 fixed bytes and the name. An entry with an extra field or a comment
        // would put the next signature check out of step.
        at += 46 + nameLength;
    }
    return entries;
}

class KTZipArchiveTest : public testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.path() % u'/' % relative; }
    void write(const QString &relative, const QByteArray &contents) const
    {
        // Opening a file for writing does not create its parent folders.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        // A failed assertion returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        // A file that cannot be opened reads as empty, the same as a file without contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(KTZipArchiveTest, FolderEntriesSkipEmptyFoldersAndKeepHiddenFiles)
{
    write(u"A/x.txt"_s, "hello");
    write(u"A/b/.hidden"_s, "h");
    QDir().mkpath(path(u"A/e"_s));
    ASSERT_TRUE(QFile::link(path(u"A/x.txt"_s), path(u"A/link"_s)));
    ktCreateZipArchive(url(u"A"_s), url(u"out.zip"_s));
    const auto entries = readZip(read(u"out.zip"_s));
    // The empty folder e and the symbolic link are left out, so two entries remain. Their names
    // start with the source folder's own name and come in sorted order.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"A/b/.hidden"_s);
    EXPECT_EQ(entries[1].name, u"A/x.txt"_s);
    EXPECT_EQ(entries[1].data, "hello");
}

TEST_F(KTZipArchiveTest, EmptyFolderGivesTheEndRecordAlone)
{
    QDir().mkpath(path(u"Empty"_s));
    ktCreateZipArchive(url(u"Empty"_s), url(u"out.zip"_s));
    // Four signature bytes and 18 zeros make the 22-byte end record: with no entries, the counts,
    // the size and the offset are all zero.
    EXPECT_EQ(read(u"out.zip"_s), QByteArray("\x50\x4B\x05\x06", 4) + QByteArray(18, '\0'));
}

TEST_F(KTZipArchiveTest, DatesInMsDosForm)
{
    write(u"D/a.txt"_s, "a");
    write(u"D/old.txt"_s, "o");
    write(u"D/new.txt"_s, "n");
    const QDateTime march(QDate(2024, 3, 2), QTime(14, 30, 59));
    ASSERT_TRUE(ktSetLastModificationDateAtPath(path(u"D/a.txt"_s), platform::Date::fromQDateTime(march)));
    ASSERT_TRUE(ktSetLastModificationDateAtPath(path(u"D/old.txt"_s), platform::Date::fromQDateTime(QDateTime(QDate(1975, 6, 15), QTime(8, 0, 0)))));
    ASSERT_TRUE(ktSetLastModificationDateAtPath(path(u"D/new.txt"_s), platform::Date::fromQDateTime(QDateTime(QDate(2110, 1, 1), QTime(0, 0, 0)))));
    ktCreateZipArchive(url(u"D"_s), url(u"out.zip"_s));
    const auto entries = readZip(read(u"out.zip"_s));
    ASSERT_EQ(entries.size(), 3u);
    // Hours, minutes and seconds are packed as 5, 6 and 5 bits, with seconds halved: 14 << 11 | 30
    // << 5 | 29 is 0x73DD, so 59 seconds are stored as 58.
    EXPECT_EQ(entries[0].time, 0x73DD);
    // The year counts from 1980 in the top seven bits: 44 << 9 | 3 << 5 | 2 is 0x5862, for 2 March
    // 2024.
    EXPECT_EQ(entries[0].date, 0x5862);
    // Sorting by name puts new.txt before old.txt. The year field has seven bits, so 127, or 2107,
    // is its highest value.
    EXPECT_EQ(entries[1].date, (2107 - 1980) << 9 | 1 << 5 | 1) << "new.txt: after 2107 is written as 2107";
    EXPECT_EQ(entries[2].date, 0 << 9 | 6 << 5 | 15) << "old.txt: before 1980 keeps month and day";
    EXPECT_EQ(entries[2].time, 8 << 11);
}

TEST_F(KTZipArchiveTest, SingleFileIsDatedNowAndReplacesAnOldArchive)
{
    write(u"x.txt"_s, "data");
    write(u"out.zip"_s, "old archive");
    const QDate today = QDate::currentDate();
    ktCreateZipArchive(url(u"x.txt"_s), url(u"out.zip"_s));
    // Leftovers of the longer-lived text would show here, since readZip expects the end record in
    // the last 22 bytes.
    const auto entries = readZip(read(u"out.zip"_s));
    ASSERT_EQ(entries.size(), 1u);
    // A single file is named without any folder in front.
    EXPECT_EQ(entries[0].name, u"x.txt"_s);
    EXPECT_EQ(entries[0].date, quint16((today.year() - 1980) << 9 | today.month() << 5 | today.day()));
}

// The old archive used to be deleted before the new one existed.
TEST_F(KTZipArchiveTest, FailuresKeepAnExistingArchive)
{
    write(u"out.zip"_s, "old archive");
    try {
        ktCreateZipArchive(url(u"missing"_s), url(u"out.zip"_s));
        FAIL() << "no error";
    } catch (const KTZipArchiveError &error) {
        EXPECT_EQ(error.code(), KTZipArchiveError::SourcePathMissing);
        EXPECT_EQ(error.errorDescription(), u"The source item for the zip archive does not exist."_s);
    }
    // The source exists this time and the target's folder does not, so the error comes from the
    // writing side.
    EXPECT_THROW(ktCreateZipArchive(url(u"out.zip"_s), url(u"no/such/folder/out.zip"_s)), KTZipArchiveError);
    EXPECT_EQ(read(u"out.zip"_s), "old archive");
}

TEST_F(KTZipArchiveTest, UnzipAcceptsTheArchive)
{
    const QString unzip = QStandardPaths::findExecutable(u"unzip"_s);
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    // 70000 bytes do not fit a 16-bit length, and the name has a letter outside ASCII.
    write(u"Puzzles/2024/März.puz"_s, QByteArray(70000, 'x'));
    write(u"Puzzles/notes.txt"_s, "notes");
    ktCreateZipArchive(url(u"Puzzles"_s), url(u"out.zip"_s));
    QProcess process;
    // With -t, unzip reads the entries and checks their checksums without extracting anything.
    process.start(unzip, {u"-t"_s, path(u"out.zip"_s)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

namespace
{

QByteArray gzipWithZlib(const QByteArray &input, bool fullHeader)
{
    z_stream z {};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer around the
    // stream.
    EXPECT_EQ(::deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // zlib keeps pointers to this structure and its buffers until the header is written, so they
    // are declared here and not inside the branch.
    gz_header header {};
    QByteArray name("puzzle.puz");
    QByteArray comment("a comment");
    QByteArray extra("XYZ");
    if (fullHeader) {
        header.name = reinterpret_cast<Bytef *>(name.data());
        header.comment = reinterpret_cast<Bytef *>(comment.data());
        header.extra = reinterpret_cast<Bytef *>(extra.data());
        header.extra_len = uInt(extra.size());
        // Asks for a checksum of the header too, so that the full form has four optional parts for
        // the decoder to step over.
        header.hcrc = 1;
        ::deflateSetHeader(&z, &header);
    }
    // The output must have room for the whole result, because a single deflate call with Z_FINISH
    // is expected to reach Z_STREAM_END.
    QByteArray out(int(::deflateBound(&z, uLong(input.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(::deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    ::deflateEnd(&z);
    return out;
}

QByteArray rawDeflate(const QByteArray &input)
{
    z_stream z {};
    // Negative window bits give a bare deflate stream, with neither header nor trailer.
    EXPECT_EQ(::deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(::deflateBound(&z, uLong(input.size()))) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(::deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    ::deflateEnd(&z);
    return out;
}

// 34 characters repeated 500 times make 17000 bytes that compress well.
const QByteArray Sample = QByteArray("Across and down, down and across. ").repeated(500);

} // namespace

TEST(KTGzipDecoderTest, ReadsTheOutputOfGzip)
{
    const QString gzip = QStandardPaths::findExecutable(u"gzip"_s);
    if (gzip.isEmpty())
        GTEST_SKIP() << "gzip is not installed";
    QProcess process;
    process.start(gzip, {u"-c"_s, u"-9"_s});
    ASSERT_TRUE(process.waitForStarted());
    process.write(Sample);
    // gzip reads until its input ends, so without this it would not finish.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished());
    const QByteArray compressed = process.readAllStandardOutput();
    EXPECT_EQ(KTGzipDecoder::decode(compressed), Sample);
}

TEST(KTGzipDecoderTest, HeadersWithOptionalFieldsAndBareStreams)
{
    EXPECT_EQ(KTGzipDecoder::decode(gzipWithZlib(Sample, true)), Sample);
    EXPECT_EQ(KTGzipDecoder::decode(gzipWithZlib(Sample, false)), Sample);
    EXPECT_EQ(KTGzipDecoder::decode(rawDeflate(Sample)), Sample);
    // Empty contents decode to an empty array, which differs from the absent result that marks a
    // failure.
    EXPECT_EQ(KTGzipDecoder::decode(gzipWithZlib(QByteArray(), false)), QByteArray());
    // Decoding stops after the first member; what follows it is neither appended nor treated as
    // damage.
    const QByteArray twoMembers = gzipWithZlib("first", false) + gzipWithZlib("second", false);
    EXPECT_EQ(KTGzipDecoder::decode(twoMembers), QByteArray("first"));

    const KTGzipDecoder decoder;
    EXPECT_EQ(decoder.removeGzipHeaderFromData("plain"), QByteArray("plain"));
    const QByteArray gz = gzipWithZlib("abc", false);
    // A gzip header without optional fields is 10 bytes long. The trailer is left in place.
    EXPECT_EQ(decoder.removeGzipHeaderFromData(gz), gz.mid(10));
}

// The trailer used to go unchecked, so damaged data decoded to wrong bytes.
TEST(KTGzipDecoderTest, RejectsDamagedTrailersAndTruncation)
{
    const QByteArray good = gzipWithZlib(Sample, false);
    QByteArray badCrc = good;
    // The trailer is the last eight bytes: a four-byte checksum, then the four-byte length. This
    // flips one bit in the checksum's first byte.
    badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 0x01);
    EXPECT_FALSE(KTGzipDecoder::decode(badCrc));
    QByteArray badLength = good;
    // The same flip in the lowest length byte, with the checksum left intact, shows that both
    // values are compared.
    badLength[badLength.size() - 4] = char(badLength[badLength.size() - 4] ^ 0x01);
    EXPECT_FALSE(KTGzipDecoder::decode(badLength));
    // Five of the eight trailer bytes remain, so the compressed data itself is still complete.
    EXPECT_FALSE(KTGzipDecoder::decode(good.left(good.size() - 3))) << "trailer cut short";
    EXPECT_FALSE(KTGzipDecoder::decode(good.left(good.size() / 2))) << "stream cut short";
    EXPECT_FALSE(KTGzipDecoder::decode(QByteArray()));
    EXPECT_FALSE(KTGzipDecoder::decode("not compressed at all"));
}

// Output used to grow without limit; a small bomb now stops at the bound.
TEST(KTGzipDecoderTest, RefusesOutputPastTheBound)
{
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray bomb = gzipWithZlib(zeros, false);
    EXPECT_LT(bomb.size(), 2000);
    EXPECT_FALSE(KTGzipDecoder(1000).decodeData(bomb));
    // The bound is inclusive: one byte less than the 1048576 needed is refused, and exactly that
    // many is accepted.
    EXPECT_FALSE(KTGzipDecoder(zeros.size() - 1).decodeData(bomb));
    EXPECT_EQ(KTGzipDecoder(zeros.size()).decodeData(bomb), zeros);
}

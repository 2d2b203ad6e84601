/*
 * Packs a file or a folder tree into a zip archive whose entries are stored without compression.
 * ktCreateZipArchive() checks both locations, loads each file into a KTZipEntry in memory, fills
 * in the checksums, lets buildArchive() lay out the whole archive as one byte array and writes
 * that in a single atomic step. File system errors met while reading are thrown as
 * platform::ErrorException, while a missing source, exceeded format limits and a failed write are
 * thrown as KTZipArchiveError.
 */
#include <KTFoundation/Archives/KTZipArchive.h>

#include <KTFoundation/Files/KTFilePath_p.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Errors/Error.h>
#include <Platform/Core/Files/AtomicFile.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace
{

// One file of the archive, with its full contents and the slash-separated name it gets inside.
// crc32Value stays 0 until ktCreateZipArchive() computes it, which has to happen before
// buildArchive() writes the headers.
struct KTZipEntry
{
    QString path;
    QByteArray data;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    quint32 crc32Value = 0;
};

[[noreturn]] void throwPosix(int error, const QString &path)
{
    throw platform::ErrorException(platform::Error::withDescription(
        platform::POSIXErrorDomain, error, u"“%1” could not be read: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(error))))
                                       .withUserInfoValue(platform::Error::FilePathKey, path));
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    // errno can be zero if opening failed without a failed system call; EIO then keeps the error
    // from carrying code 0.
    if (!file.open(QIODevice::ReadOnly))
        throwPosix(errno ? errno : EIO, path);
    QByteArray data = file.readAll();
    // readAll() returns whatever it got and does not signal a failure itself, so the file's error
    // state has to be asked.
    if (file.error() != QFileDevice::NoError)
        throwPosix(EIO, path);
    return data;
}

// Packs a moment into the two 16-bit DOS fields. Seven bits hold the years since 1980, hence the
// range up to 2107, and seconds are halved to fit five bits. 2024-03-15 13:45:31 gives the date
// (44 << 9) + (3 << 5) + 15 = 22639 and the time (13 << 11) + (45 << 5) + 15 = 28079, which reads
// back as 13:45:30. An invalid moment becomes midnight on 1980-01-01.
void setDosTime(KTZipEntry &entry, const QDateTime &moment)
{
    // DOS stamps carry no time zone and are read as local time.
    const QDateTime local = moment.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const int year = std::clamp(date.isValid() ? date.year() : 1980, 1980, 2107);
    const int month = std::clamp(date.isValid() ? date.month() : 1, 1, 12);
    const int day = std::clamp(date.isValid() ? date.day() : 1, 1, 31);
    const int hour = std::clamp(time.isValid() ? time.hour() : 0, 0, 23);
    const int minute = std::clamp(time.isValid() ? time.minute() : 0, 0, 59);
    const int second = std::clamp(time.isValid() ? time.second() : 0, 0, 59);
    entry.dosDate = quint16(((year - 1980) << 9) + (month << 5) + day);
    entry.dosTime = quint16((hour << 11) + (minute << 5) + second / 2);
}

QDateTime modificationTime(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
}

// Adds the regular files below folder, depth first. entryPrefix must end with a slash: with the
// prefix "A/", the file b/c.txt becomes "A/b/c.txt". Folders get no entry of their own, so an
// empty one leaves no trace in the archive.
void collectFolder(const QString &folder, const QString &entryPrefix, std::vector<KTZipEntry> &entries)
{
    auto names = ktfiles::namesInFolder(folder);
    if (!names)
        return; // an unreadable folder contributes nothing, as a failed enumeration would
    // Sorting makes the entry order independent of the order in which the file system lists names.
    std::sort(names->begin(), names->end());
    for (const QString &name : std::as_const(*names)) {
        const QString path = folder % u'/' % name;
        struct stat st;
        // lstat describes a symbolic link itself, so links match neither branch below and are left
        // out. A link back to a parent folder therefore cannot cause endless recursion.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            throwPosix(errno, path);
        if (S_ISDIR(st.st_mode)) {
            collectFolder(path, entryPrefix % name % u'/', entries);
        } else if (S_ISREG(st.st_mode)) {
            KTZipEntry entry;
            entry.path = entryPrefix + name;
            entry.data = readWhole(path);
            setDosTime(entry, modificationTime(st));
            entries.push_back(std::move(entry));
        }
    }
}

void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Low half first, as zip numbers are little-endian: 0x04034B50 is written as the bytes 50 4B 03
// 04.
void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The fields a local header and its central-directory record share, from the flags to the name's length:
// stored (uncompressed) data, so both sizes are the data's size.
void putSharedHeaderFields(QByteArray &out, const KTZipEntry &entry, const QByteArray &name)
{
    put16(out, 0);
    put16(out, 0);
    put16(out, entry.dosTime);
    put16(out, entry.dosDate);
    put32(out, entry.crc32Value);
    put32(out, quint32(entry.data.size()));
    put32(out, quint32(entry.data.size()));
    // The name itself is left to the caller, because the two records put different fields between
    // this length and the name.
    put16(out, quint32(name.size()));
}

// Lays out local headers with their data, then the central directory, then the end record. The
// first loop checks the limits and sums the exact size before anything is written, so the 32-bit
// casts further down cannot truncate.
QByteArray buildArchive(const std::vector<KTZipEntry> &entries)
{
    constexpr quint64 Limit = std::numeric_limits<quint32>::max();
    if (entries.size() > 0xFFFF)
        throw KTZipArchiveError(KTZipArchiveError::ArchiveWriteFailed);
    // The end record takes 22 bytes, and each entry adds a 30-byte local header, a 46-byte
    // directory record, its name twice and its data. One 10-byte file named "a.txt" gives 22 + 30
    // + 46 + 10 + 10 = 118.
    quint64 total = 22;
    for (const KTZipEntry &entry : entries) {
        const quint64 nameLength = quint64(entry.path.toUtf8().size());
        if (nameLength > 0xFFFF || quint64(entry.data.size()) >= Limit)
            throw KTZipArchiveError(KTZipArchiveError::ArchiveWriteFailed);
        total += 30 + 46 + 2 * nameLength + quint64(entry.data.size());
    }
    if (total >= Limit || total > quint64(std::numeric_limits<qsizetype>::max()))
        throw KTZipArchiveError(KTZipArchiveError::ArchiveWriteFailed);

    QByteArray out;
    out.reserve(qsizetype(total));
    std::vector<quint32> offsets;
    for (const KTZipEntry &entry : entries) {
        const QByteArray name = entry.path.toUtf8();
        // Taken before the signature is appended, since the directory record must point at the
        // first byte of the local header.
        offsets.push_back(quint32(out.size()));
        put32(out, 0x04034B50);
        put16(out, 20);
        putSharedHeaderFields(out, entry, name);
        // No extra field. Its length still has to stand between the name's length and the name.
        put16(out, 0);
        out.append(name);
        out.append(entry.data);
    }
    const quint32 directoryOffset = quint32(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const KTZipEntry &entry = entries[i];
        const QByteArray name = entry.path.toUtf8();
        put32(out, 0x02014B50);
        put16(out, 20);
        put16(out, 20);
        putSharedHeaderFields(out, entry, name);
        // Lengths of the extra field and the comment, disk number and internal attributes,
        // followed by the 32-bit external attributes. All are zero, so no file permissions are
        // recorded.
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        out.append(name);
    }
    // Must be computed before the end record is appended, or that record would count as part of
    // the directory.
    const quint32 directorySize = quint32(out.size()) - directoryOffset;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // The count on this disk and the count overall are the same, because the archive is a single
    // piece.
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace

// m_what is built by errorDescription(), which reads m_code, so m_code must be initialised first.
// Having the text ready lets what() return it without allocating.
KTZipArchiveError::KTZipArchiveError(Code code)
    : m_code(code)
    , m_what(errorDescription().toUtf8())
{
}

QString KTZipArchiveError::errorDescription() const
{
    switch (m_code) {
    case SourcePathMissing:
        return u"The source item for the zip archive does not exist."_s;
    case UnsupportedPlatform:
        return u"Zip archive creation is unavailable on this OS version."_s;
    case ArchiveWriteFailed:
        break;
    }
    return u"The zip archive could not be written to disk."_s;
}

const char *KTZipArchiveError::what() const noexcept
{
    return m_what.constData();
}

void ktCreateZipArchive(const QUrl &source, const QUrl &destination)
{
    const QString sourcePath = source.isLocalFile() ? source.toLocalFile() : QString();
    struct stat st;
    // stat follows links, so a source that is itself a link is archived as its target, unlike
    // links found inside a folder.
    if (sourcePath.isEmpty() || ::stat(QFile::encodeName(sourcePath).constData(), &st) != 0)
        throw KTZipArchiveError(KTZipArchiveError::SourcePathMissing);
    if (!destination.isLocalFile())
        throw KTZipArchiveError(KTZipArchiveError::ArchiveWriteFailed);
    const QString destinationPath = destination.toLocalFile();

    // A folder in the way cannot be replaced by renaming; a file there is replaced atomically below, so it
    // survives any failure before the new archive is complete.
    struct stat existing;
    if (::lstat(QFile::encodeName(destinationPath).constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        // With an error code, remove_all reports failure here instead of throwing its own
        // exception type.
        std::error_code ec;
        std::filesystem::remove_all(ktfiles::toFsPath(destinationPath), ec);
        if (ec)
            throw platform::ErrorException(
                platform::Error::withDescription(platform::POSIXErrorDomain, ec.value(), u"The old item at “%1” could not be removed."_s.arg(destinationPath))
                    .withUserInfoValue(platform::Error::FilePathKey, destinationPath));
    }

    // Without this, "/tmp/A/" would yield an empty base name; trimmed to "/tmp/A" it yields "A".
    // The size check keeps a lone "/" from becoming an empty string.
    QString trimmed = sourcePath;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString baseName = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    std::vector<KTZipEntry> entries;
    if (S_ISDIR(st.st_mode)) {
        // The folder's own name leads each entry, so the archive unpacks into one top folder. A
        // folder without files gives an archive of just the end record.
        collectFolder(trimmed, baseName + u'/', entries);
    } else {
        KTZipEntry entry;
        entry.path = baseName;
        entry.data = readWhole(sourcePath);
        // A single file is stamped with the current time, while files from a folder carry their
        // own modification times.
        setDosTime(entry, platform::Date::now().toQDateTime());
        entries.push_back(std::move(entry));
    }
    for (KTZipEntry &entry : entries) {
        uLong crc = ::crc32(0L, Z_NULL, 0);
        const auto *bytes = reinterpret_cast<const Bytef *>(entry.data.constData());
        for (qsizetype offset = 0; offset < entry.data.size();) {
            // crc32 takes its length as a uInt, so large data goes through in pieces of at most 1
            // GiB, each continuing from the previous value.
            const uInt chunk = uInt(std::min<qsizetype>(entry.data.size() - offset, 1 << 30));
            crc = ::crc32(crc, bytes + offset, chunk);
            offset += chunk;
        }
        entry.crc32Value = quint32(crc);
    }
    const QByteArray archive = buildArchive(entries);
    // A result that tests true means the write failed.
    if (platform::writeFileAtomically(ktfiles::toFsPath(destinationPath), archive))
        throw KTZipArchiveError(KTZipArchiveError::ArchiveWriteFailed);
}

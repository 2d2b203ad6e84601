#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>

/** A failure of ktCreateZipArchive that is not a file-system error. */
class KTFOUNDATION_EXPORT KTZipArchiveError : public std::exception
{
public:
    enum Code {
        /** Nothing exists at the source. */
        SourcePathMissing,
        /** Kept for callers that switch over every case; never raised on Linux. */
        UnsupportedPlatform,
        /** The archive could not be written, or would exceed the format's limits (see ktCreateZipArchive). */
        ArchiveWriteFailed,
    };

    explicit KTZipArchiveError(Code code);
    Code code() const { return m_code; }
    /** The plain English sentence of the case. */
    QString errorDescription() const;
    const char *what() const noexcept override;
    bool operator==(const KTZipArchiveError &other) const { return m_code == other.m_code; }

private:
    Code m_code;
    QByteArray m_what;
};

/**
 * Writes a zip archive of the file or folder at \a source to \a destination, every entry stored
 * uncompressed. A file becomes one entry named after it, dated now; a folder contributes every regular file
 * inside it at any depth (hidden files and package contents included, symbolic links and empty folders
 * left out), named "<folder name>/<relative path>" and dated by its modification time.
 *
 * The archive is written to a temporary file and renamed over \a destination, so an existing archive there
 * is replaced only once the new one is complete. The format has no room for more than 65535 entries,
 * names longer than 65535 bytes or sizes and offsets of 4 GiB or more (there are no ZIP64 records): such
 * sources raise ArchiveWriteFailed before anything is written.
 *
 * \throws KTZipArchiveError SourcePathMissing or ArchiveWriteFailed.
 * \throws platform::ErrorException when an item cannot be read or an old folder at the destination cannot be removed.
 */
KTFOUNDATION_EXPORT void ktCreateZipArchive(const QUrl &source, const QUrl &destination);

#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/Preferences/KTCoder.h>

#include <Platform/Core/PropertyList/Json.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

/**
 * A durable reference to a file: it finds the file again after it was moved or renamed.
 *
 * The bookmark data records the file's absolute path and its identity on disk: device, inode number, kind
 * and, where the file system records it, birth time (inode numbers are reused once a file is deleted; the
 * birth time keeps a new file from passing for the recorded one).
 * Resolving it returns the recorded path while something exists there; when the path has gone, it looks
 * for the same device and inode in the folders around the old location (the nearest existing folder and
 * then its two parents, at most a few thousand entries in all) and returns where the file now is. Either way,
 * when what it found differs from what the data records, the data is "stale" and is replaced with data for
 * the new location: the bookmark changes itself while being read.
 *
 * Data this kit did not make (legacy alias records, other formats) does not resolve. Bookmarks are used
 * from one thread at a time.
 *
 * \code
 * auto bookmark = KTBookmark::bookmarkWithURL(QUrl::fromLocalFile(path));
 * ... // the file is renamed
 * std::optional<QUrl> where = bookmark->URL();
 * \endcode
 */
class KTFOUNDATION_EXPORT KTBookmark final : public KTSecureCoding
{
public:
    /** Resolution options (bits as the bookmark resolution options of the platform design). */
    enum ResolutionOption : quint64 {
        ResolutionWithoutUI = 1u << 8,
        ResolutionWithoutMounting = 1u << 9,
        ResolutionWithSecurityScope = 1u << 10,
    };
    /** Creation options; security scopes do not exist here, the bit is only carried along. */
    enum CreationOption : quint64 {
        CreationWithSecurityScope = 1u << 11,
    };

    /** The class name in keyed archives. */
    static inline const QString CodingClassName = QStringLiteral("KTBookmark");
    /** The archive key of the bookmark data. */
    static inline const QString CodingDataKey = QStringLiteral("kBookmarkCodingDataKey");

    /** Keeps \a bookmarkData unchanged (none included). */
    explicit KTBookmark(std::optional<QByteArray> bookmarkData);

    [[nodiscard]] static std::shared_ptr<KTBookmark> bookmarkWithBookmarkData(const std::optional<QByteArray> &bookmarkData);
    /** A bookmark of the existing item at a file URL; null when the URL names no item. */
    [[nodiscard]] static std::shared_ptr<KTBookmark> bookmarkWithURL(const QUrl &url, quint64 creationOptions = 0);
    [[nodiscard]] static std::shared_ptr<KTBookmark> bookmarkWithFileSystemPath(const QString &path);
    /** Legacy alias records cannot be read here: the bookmark exists but holds no data and resolves to nothing. */
    [[nodiscard]] static std::shared_ptr<KTBookmark> bookmarkWithAliasData(const QByteArray &aliasData);

    /** Bookmark data for the existing item at \a url; nothing when there is no such item. */
    [[nodiscard]] static std::optional<QByteArray> bookmarkDataForURL(const QUrl &url, quint64 creationOptions = 0);

    bool detectsCaseChangeInTargetFilename() const { return m_detectsCaseChange; }
    /** When set, resolution corrects the letter case of the file name to the name found on disk. */
    void setDetectsCaseChangeInTargetFilename(bool detects) { m_detectsCaseChange = detects; }

    const std::optional<QByteArray> &bookmarkData() const { return m_bookmarkData; }
    void setBookmarkData(std::optional<QByteArray> data) { m_bookmarkData = std::move(data); }

    /** The file URL the data resolves to now, or nothing; may replace stale data (see the class comment). */
    std::optional<QUrl> URLWithResolutionOptions(quint64 options);
    std::optional<QUrl> URL() { return URLWithResolutionOptions(0); }
    std::optional<QString> fileSystemPath();

    /** True when both resolve to the same URL; a bookmark that does not resolve equals none, itself included. */
    bool isEqual(KTBookmark &other);
    /** The hash of the resolved URL; 0 when it does not resolve. */
    size_t hash();

    QString codingClassName() const override { return CodingClassName; }
    /** Writes the data under CodingDataKey. */
    void encodeWithCoder(KTCoder &coder) const override;
    /**
     * Reads a bookmark written by encodeWithCoder; null (after logging "Can't create bookmark from coder: no
     * data found") when the key holds no data. Registered as the decoder of CodingClassName.
     */
    static std::shared_ptr<KTBookmark> fromCoder(KTCoder &coder);

    /** The value-coding form: the bookmark data as Base64 text (absent data counts as empty). */
    platform::Json toJson() const;

private:
    bool m_detectsCaseChange = false;
    std::optional<QByteArray> m_bookmarkData;
};

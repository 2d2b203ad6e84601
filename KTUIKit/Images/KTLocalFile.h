#pragma once

#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/ktuikit_export.h>

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{
class Pasteboard;
}

/**
 * A local file that an image came from: its path, the name the user gave it and its MIME type. Held by
 * std::shared_ptr; two records are the same file only when they are the same object.
 *
 * The class also writes images to uniquely named temporary files ("KTLocalFile-<identifier>.<extension>" in the
 * user's temporary folder, where the launch-time clean-up removes them a day later) and turns what a drag or a
 * paste offers into local file paths. Main thread only, except the temporary files' naming.
 */
class KTUIKIT_EXPORT KTLocalFile
{
public:
    /** Called once with the paths a request found (possibly none). */
    using RequestHandler = std::function<void(const QStringList &paths)>;

    std::optional<QString> originalFilepath;
    std::optional<QString> userSpecifiedFileName;

    /** The MIME type of the path's file name; nothing without a path. */
    std::optional<QString> mimeType() const;

    /** Writes \a image as \a fileType at \a pixelSize into a new temporary file; its path, or nothing when encoding or writing fails. */
    static std::optional<QString> temporaryFileForImage(const KTImage &image, KTBitmapImageFileType fileType, QSizeF pixelSize);
    /** The same at the image's own pixel size. */
    static std::optional<QString> temporaryFileForImage(const KTImage &image, KTBitmapImageFileType fileType);
    /** The same as a PNG file. */
    static std::optional<QString> temporaryFileForImage(const KTImage &image);
    /** Whether the path's file name begins with "KTLocalFile-" or "KT-QKFILE-TEMP-". */
    static bool isTemporaryImageFile(const QString &path);

    // Local files on pasteboards (KTLocalFile_Pasteboard.cpp).

    /** The types a local file is read from: the URI list, then the image types Qt reads, in Qt's order. */
    static QStringList localFileDraggingTypes();
    /**
     * Whether \a pasteboard can yield a local file: with \a restrictedToType, whether it offers that type (one of the
     * types above); otherwise whether it offers one of them, and, when \a favoringText, holds no rich text and no
     * promised web location or text clipping (left to text handling).
     */
    static bool canRequestLocalFile(
        const platform::Pasteboard &pasteboard, bool favoringText = false, const std::optional<QString> &restrictedToType = std::nullopt);
    /**
     * Hands \a handler the local file paths \a pasteboard yields, at once. Drags here carry no file promises a
     * receiver fulfils (a promised file arrives as a file URL the source writes when first asked), so
     * \a ignoringFilePromises changes nothing.
     */
    static void requestLocalFiles(const platform::Pasteboard &pasteboard, bool ignoringFilePromises, bool favoringText,
        const std::optional<QString> &restrictedToType, const RequestHandler &handler);
    /**
     * The paths of the first offered type: local file URLs (never folders; with \a favoringText never ".webloc" or
     * ".textClipping"), else an animated GIF written to a temporary ".gif" file, else any other image written to a
     * temporary PNG file (neither while favouring text with rich text present). URLs of other schemes or hosts are
     * not local files.
     */
    static QStringList readLocalFilePaths(const platform::Pasteboard &pasteboard, bool favoringText, const std::optional<QString> &restrictedToType);
    /** Whether the pasteboard says its promised files are web locations or text clippings. */
    static bool promisesWebLocationOrTextClipping(const platform::Pasteboard &pasteboard);

private:
    /** Writes \a data to a new "KTLocalFile-<identifier>.<extension>" in the user's temporary folder; its path, or nothing. */
    static std::optional<QString> writeTemporaryFile(const QString &extension, const QByteArray &data);
};

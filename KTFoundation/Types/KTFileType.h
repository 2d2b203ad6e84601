#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>

#include <optional>

/**
 * One kind of file: a type identifier (reverse-DNS, "public.png"), its MIME types and file extensions (the
 * first of each preferred) and the identifiers it conforms to directly ("public.png" conforms to
 * "public.image", which conforms to "public.data" …).
 */
struct KTFOUNDATION_EXPORT KTFileType
{
    QString identifier;
    QStringList mimeTypes;
    QStringList extensions;
    QStringList conformsTo;

    QString preferredMIMEType() const { return mimeTypes.value(0); }
    QString preferredFilenameExtension() const { return extensions.value(0); }

    bool operator==(const KTFileType &) const = default;

    /** The generic type of any stored bytes. */
    static inline const QString DataIdentifier = QStringLiteral("public.data");
    /** The most general type: anything on disk. */
    static inline const QString ItemIdentifier = QStringLiteral("public.item");
    static inline const QString FolderIdentifier = QStringLiteral("public.folder");
    static inline const QString PackageIdentifier = QStringLiteral("com.apple.package");
    static inline const QString SymbolicLinkIdentifier = QStringLiteral("public.symlink");

    /**
     * The registered type named \a identifier. Types come from the kit's own table (common documents,
     * images, archives and the application's puzzle types), from registerType(), and for MIME types the
     * kit's table lacks, from the system's MIME database (identifier "org.freedesktop.mime.<MIME type>").
     */
    static std::optional<KTFileType> typeWithIdentifier(const QString &identifier);
    /** The type of files with \a extension (letter case ignored) that conforms to \a conformingTo. */
    static std::optional<KTFileType> typeWithFilenameExtension(const QString &extension, const QString &conformingTo = DataIdentifier);
    /** The type with MIME type \a mimeType (or one of its aliases) that conforms to \a conformingTo. */
    static std::optional<KTFileType> typeWithMIMEType(const QString &mimeType, const QString &conformingTo = DataIdentifier);
    /** True when \a identifier is \a other or conforms to it through any chain of parents. */
    static bool conforms(const QString &identifier, const QString &other);
    /** Adds (or replaces) a type; thread-safe. Later lookups see it. */
    static void registerType(const KTFileType &type);
};

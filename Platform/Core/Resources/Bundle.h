#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <mutex>
#include <optional>

namespace platform
{

/**
 * The resources of one library (or of the application), compiled in as Qt resources under
 * ":/<Library>/", with the bundle's information and its string tables.
 *
 * Information comes from an "Info.plist" resource of the bundle when there is one; keys it lacks fall
 * back to defaults (identifier "com.fenwary.<library>", the library's name, the application's version).
 *
 * A string table is a property-list dictionary resource "<table>.strings.plist"; a translation for a
 * language goes in "<language>.lproj/<table>.strings.plist" (for example "de.lproj/Localizable.strings.plist")
 * and is preferred for the user's interface languages.
 *
 * Bundles are created once per name and live for the whole process; all methods may be called from any
 * thread.
 */
class PLATFORMCORE_EXPORT Bundle
{
public:
    static inline const QString IdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString ShortVersionStringKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString VersionKey = QStringLiteral("CFBundleVersion");
    static inline const QString NameKey = QStringLiteral("CFBundleName");

    /** The name under which the application's own resources are compiled (":/Vantrel/"). */
    static inline const QString MainBundleName = QStringLiteral("Vantrel");

    /** The bundle of \a library, whose resources live under ":/<library>/". */
    static const Bundle &forLibrary(const QString &library);
    /** The application's bundle; its path is the folder of the running executable. */
    static const Bundle &mainBundle();

    Bundle(const Bundle &) = delete;
    Bundle &operator=(const Bundle &) = delete;

    QString name() const { return m_name; }
    /** The resource path of \a name with \a extension (which may be empty), when the bundle holds it. */
    std::optional<QString> resourcePath(const QString &name, const QString &extension = {}) const;
    std::optional<QByteArray> resourceData(const QString &name, const QString &extension = {}) const;
    /** The resource as a "qrc:" URL. */
    std::optional<QUrl> urlForResource(const QString &name, const QString &extension = {}) const;

    /** An information value (see the keys above); invalid when neither Info.plist nor the defaults have it. */
    QVariant infoValue(const QString &key) const;
    QString bundleIdentifier() const;
    /** The main bundle's executable folder, or a library's resource root (":/<library>"). */
    QString bundlePath() const;

    /**
     * The text for \a key in \a table: the translation for the user's language when there is one, else
     * the base table's; when neither holds the key, \a value when not empty, else \a key itself.
     */
    QString localizedString(const QString &key, const QString &value = {}, const QString &table = QStringLiteral("Localizable")) const;

private:
    explicit Bundle(QString name, bool isMain);
    QString resourceRoot() const;
    const QVariantMap &table(const QString &name) const;

    const QString m_name;
    const bool m_isMain;
    QVariantMap m_info;
    mutable std::mutex m_mutex;
    mutable std::map<QString, QVariantMap> m_tables;
};

} // namespace platform

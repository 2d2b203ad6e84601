/*
 * Keeps colours in user defaults as archived byte data, each under a prefixed key. Reading and
 * writing both pass the name through the same key function, so a bare name and its prefixed form
 * reach one entry. A read first tries to bring over a legacy value, then decodes whatever the
 * normal lookup gives.
 */
#include "KTStoredColors.h"

#include "KTColorCoding.h"

#include <KTFoundation/Preferences/KTKeyedArchiving.h>
#include <KTFoundation/Preferences/KTPreferenceImport.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Defaults/UserDefaults.h>

using namespace Qt::StringLiterals;

const QString kModernColorKeyPrefix = u"KTColor_"_s;

QString ktModernColorKeyForName(const QString &name)
{
    // Applying this twice changes nothing: "accent" becomes "KTColor_accent", which then stays as
    // it is. Callers may therefore pass either form.
    return name.startsWith(kModernColorKeyPrefix) ? name : kModernColorKeyPrefix + name;
}

QString legacyColorKeyFromModernKey(const QString &key)
{
    return ktStringByDeletingPrefix(key, kModernColorKeyPrefix);
}

std::optional<platform::Color> ktColorForKey(platform::UserDefaults &defaults, const QString &name)
{
    KTColorCoding::registerCoding();
    const QString key = ktModernColorKeyForName(name);
    // Only a persistent value blocks the legacy lookup; a registered default under the new key
    // does not.
    if (!ktPersistentValueExistsForKey(defaults, key)) {
        const QVariant legacy = defaults.objectForKey(legacyColorKeyFromModernKey(key));
        if (legacy.metaType().id() == QMetaType::QByteArray) {
            // The old sequential archive has no reader here: this finds nothing and copies nothing.
            if (const auto decoded = ktUnarchivedObjectFromLegacyArchiveData(legacy.toByteArray())) {
                if (const auto color = KTColorCoding::colorFromValue(*decoded)) {
                    ktSetColor(defaults, color, key);
                    return color;
                }
            }
        }
    }
    const QVariant value = defaults.objectForKey(key);
    // Anything but byte data cannot be an archive, and a missing value ends here too.
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    const auto decoded = ktUnarchivedObjectOfClass(KTColorCoding::ClassName, value.toByteArray());
    return decoded ? KTColorCoding::colorFromValue(*decoded) : std::nullopt;
}

std::optional<platform::Color> ktColorForKey(const QString &name)
{
    return ktColorForKey(platform::UserDefaults::standard(), name);
}

void ktSetColor(platform::UserDefaults &defaults, const std::optional<platform::Color> &color, const QString &name)
{
    const QString key = ktModernColorKeyForName(name);
    // No colour and a failed archiving both leave this empty, so either one removes the key below
    // and no stale colour remains.
    const std::optional<QByteArray> data = color ? ktArchivedDataWithRootObject(KTColorCoding::archivable(*color)) : std::nullopt;
    if (data)
        defaults.setValue(key, *data);
    else
        defaults.removeObject(key);
}

void ktSetColor(const std::optional<platform::Color> &color, const QString &name)
{
    ktSetColor(platform::UserDefaults::standard(), color, name);
}

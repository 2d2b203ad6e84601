/*
 * Converts between QColor and the platform colour for archived data and user defaults, with an
 * empty optional standing for no colour. The install function hands this converter and an
 * appearance query to the preferences, which reach both through those hooks.
 */
#include <Gridscape/Preferences/StoredColorDefaults.h>

#include <Gridscape/Preferences/VantrelPreferences.h>

#include <KTUIKit/Extensions/KTColorCoding.h>
#include <KTUIKit/Extensions/KTStoredColors.h>

#include <KTFoundation/Preferences/KTKeyedArchiving.h>

#include <Platform/UI/Appearance/Appearance.h>

std::optional<QByteArray> StoredColorDefaults::archivedColorData(const QColor &color) const
{
    if (!color.isValid())
        return std::nullopt;
    return ktArchivedDataWithRootObject(KTColorCoding::archivable(platform::Color::fromQColor(color)));
}

std::optional<QColor> StoredColorDefaults::unarchivedColor(const QByteArray &data) const
{
    // Registration comes before decoding, which looks the class up by name.
    KTColorCoding::registerCoding();
    const std::optional<QVariant> decoded = ktUnarchivedObjectOfClass(KTColorCoding::ClassName, data);
    if (!decoded)
        return std::nullopt;
    // Data can unarchive and still hold no usable colour, hence the second check.
    const std::optional<platform::Color> color = KTColorCoding::colorFromValue(*decoded);
    if (!color)
        return std::nullopt;
    return color->toQColor();
}

std::optional<QColor> StoredColorDefaults::colorForKey(platform::UserDefaults &defaults, const QString &key) const
{
    const std::optional<platform::Color> color = ktColorForKey(defaults, key);
    if (!color)
        return std::nullopt;
    return color->toQColor();
}

void StoredColorDefaults::setColor(platform::UserDefaults &defaults, const QColor &color, const QString &key) const
{
    // An invalid colour is passed on as an empty optional, never converted.
    ktSetColor(defaults, color.isValid() ? std::optional<platform::Color>(platform::Color::fromQColor(color)) : std::nullopt, key);
}

void installGridscapeServices()
{
    VantrelPreferences::setColorDefaults(std::make_shared<StoredColorDefaults>());
    // Evaluated on each call, so the answer follows later appearance changes.
    VantrelPreferences::setApplicationAppearanceIsDark([] { return platform::Appearance::effectiveApplicationAppearance().isDark(); });
}

#pragma once

#include <Gridscape/Preferences/VantrelColorDefaults.h>
#include <Gridscape/gridscape_export.h>

/**
 * The solving preferences' colours kept through the kit's stored colours: keyed-archive colour data under the
 * "KTColor_" keys, read with the kit's migration of older values. This is what the application installs
 * (see installGridscapeServices()); NullColorDefaults remains for code that runs without the kit's archive.
 */
class GRIDSCAPE_EXPORT StoredColorDefaults final : public VantrelColorDefaults
{
public:
    std::optional<QByteArray> archivedColorData(const QColor &color) const override;
    std::optional<QColor> unarchivedColor(const QByteArray &data) const override;
    std::optional<QColor> colorForKey(platform::UserDefaults &defaults, const QString &key) const override;
    void setColor(platform::UserDefaults &defaults, const QColor &color, const QString &key) const override;
};

/**
 * Wires the solving preferences to the platform: colours through StoredColorDefaults and the dark-key choice
 * through the application's effective appearance. The application calls it once at launch, before it
 * registers VantrelPreferences::defaultValues().
 */
GRIDSCAPE_EXPORT void installGridscapeServices();

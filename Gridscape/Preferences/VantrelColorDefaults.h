#pragma once

#include <Gridscape/gridscape_export.h>

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

namespace platform
{
class UserDefaults;
}

/**
 * How the solving preferences keep colours in user defaults: as keyed-archive colour data, the form older
 * copies of the preferences carry, read and written by the kit's colour-defaults reader and writer (which
 * own the "KTColor_" key rule and the migration of older values).
 *
 * The preferences reach it only through this interface, installed with VantrelPreferences::setColorDefaults().
 * Until the kit's implementation is installed, NullColorDefaults stands in: no colour is archived, stored or
 * read, so every colour preference reads as nothing.
 */
class GRIDSCAPE_EXPORT VantrelColorDefaults
{
public:
    virtual ~VantrelColorDefaults();

    /** The colour as keyed-archive data; nothing when it cannot be archived. */
    virtual std::optional<QByteArray> archivedColorData(const QColor &color) const = 0;
    /** The colour held in keyed-archive data; nothing when the data holds none. */
    virtual std::optional<QColor> unarchivedColor(const QByteArray &data) const = 0;
    /** The colour stored under \a key in \a defaults (the user's value, else the registered one); nothing when none decodes. */
    virtual std::optional<QColor> colorForKey(platform::UserDefaults &defaults, const QString &key) const = 0;
    /** Stores \a color under \a key in \a defaults. */
    virtual void setColor(platform::UserDefaults &defaults, const QColor &color, const QString &key) const = 0;
};

/** The stand-in used while no colour archive is installed: archives nothing, reads nothing, stores nothing. */
class GRIDSCAPE_EXPORT NullColorDefaults final : public VantrelColorDefaults
{
public:
    std::optional<QByteArray> archivedColorData(const QColor &color) const override;
    std::optional<QColor> unarchivedColor(const QByteArray &data) const override;
    std::optional<QColor> colorForKey(platform::UserDefaults &defaults, const QString &key) const override;
    void setColor(platform::UserDefaults &defaults, const QColor &color, const QString &key) const override;
};

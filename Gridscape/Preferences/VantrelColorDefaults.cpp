/*
 * Implements the archive used when none is installed: the three reading and converting calls
 * answer with nothing and the store call does nothing, so callers need no null check.
 */
#include <Gridscape/Preferences/VantrelColorDefaults.h>

VantrelColorDefaults::~VantrelColorDefaults() = default;

std::optional<QByteArray> NullColorDefaults::archivedColorData(const QColor &) const
{
    return std::nullopt;
}

std::optional<QColor> NullColorDefaults::unarchivedColor(const QByteArray &) const
{
    return std::nullopt;
}

std::optional<QColor> NullColorDefaults::colorForKey(platform::UserDefaults &, const QString &) const
{
    return std::nullopt;
}

void NullColorDefaults::setColor(platform::UserDefaults &, const QColor &, const QString &) const { }

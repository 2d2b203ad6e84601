#pragma once

#include <PlatformUI/platformui_export.h>

#include <QVariantMap>

namespace platform
{

/**
 * State an object keeps across relaunches of the application: a document or a window controller writes what
 * it wants back into a map of property-list values (text, numbers, Booleans, dates, bytes, lists and maps)
 * and reads it again when its window is restored. Window controllers implement it beside QObject; the
 * document controller finds it with dynamic_cast.
 */
class PLATFORMUI_EXPORT RestorableState
{
public:
    virtual ~RestorableState();

    virtual void encodeRestorableState(QVariantMap &state) const = 0;
    virtual void restoreState(const QVariantMap &state) = 0;
};

} // namespace platform

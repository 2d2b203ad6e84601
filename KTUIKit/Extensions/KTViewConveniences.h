#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QWidget>

namespace platform
{
class WindowController;
}

/**
 * Moves every child widget of \a other into \a receiver, in \a other's order, keeping each one's geometry
 * (now in \a receiver's coordinates) and visibility.
 */
KTUIKIT_EXPORT void ktTakeSubviewsFromView(QWidget *receiver, QWidget *other);
/** The same under its second name. */
KTUIKIT_EXPORT void takeSubviewsFromView(QWidget *receiver, QWidget *other);

/** \a view itself when it is a \a T (or a subclass), else the nearest ancestor that is; null at the top. */
template<typename T>
T *ktFirstSuperviewWithKindOfClass(QWidget *view)
{
    for (QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *match = qobject_cast<T *>(w))
            return match;
    }
    return nullptr;
}

/** Takes \a view from its parent and adds it to \a receiver. */
KTUIKIT_EXPORT void ktTransplantView(QWidget *receiver, QWidget *view);

/** Whether the controller's window is shown; false, without building it, when it was never built. */
KTUIKIT_EXPORT bool ktWindowIsVisible(const platform::WindowController &controller);

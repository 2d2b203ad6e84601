#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

#include <functional>

class QMetaObject;
class QObject;
class QWidget;

namespace platform
{

/**
 * Window and view layouts by name. There are no layout files: each library registers, under its own name,
 * builders that create a layout's widgets and connect the owner's outlets. A controller loads "its" layout
 * from the library that registered the controller's class, so a kit class finds the kit's layout even when
 * the application registers one of the same name.
 *
 * Registration is thread-safe (libraries may register while they load); loading is main thread only.
 */
class PLATFORMUI_EXPORT LayoutRegistry
{
public:
    /**
     * Builds a layout for \a owner (a view or window controller, or any other object): creates the widgets,
     * sets the owner's outlets and answers the top-level widget (a view, or a window), which the caller then
     * owns. Null when it cannot build.
     */
    using Builder = std::function<QWidget *(QObject *owner)>;

    LayoutRegistry() = delete;

    /** Registers (or replaces) the layout \a name of \a library. */
    static void registerLayout(const QString &library, const QString &name, Builder builder);
    static void unregisterLayout(const QString &library, const QString &name);
    static bool hasLayout(const QString &library, const QString &name);
    /** Builds the layout \a name of \a library for \a owner; null (after a warning) when there is none. */
    static QWidget *load(const QString &library, const QString &name, QObject *owner);

    /** Records that the class of \a metaObject belongs to \a library (its "bundle"). */
    static void registerClass(const QMetaObject &metaObject, const QString &library);
    /** The library that registered the class of \a metaObject; the main bundle's name for classes no library registered. */
    static QString libraryForClass(const QMetaObject &metaObject);
};

} // namespace platform

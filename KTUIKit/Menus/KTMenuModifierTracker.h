#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Menus/MenuTracking.h>

#include <QCursor>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QRect;
class QSystemTrayIcon;

/**
 * Follows the modifier keys during a tracking span and shows a cursor chosen for the modifiers held. The
 * cursor is pushed as the application's override cursor, which wins over every other cursor the application
 * sets, and popped when the flags change or tracking ends. Main thread only.
 */
class KTUIKIT_EXPORT KTMenuModifierTracker
{
public:
    using CursorProvider = std::function<std::optional<QCursor>(Qt::KeyboardModifiers flags)>;

    KTMenuModifierTracker();
    ~KTMenuModifierTracker();
    KTMenuModifierTracker(const KTMenuModifierTracker &) = delete;
    KTMenuModifierTracker &operator=(const KTMenuModifierTracker &) = delete;

    /** The modifiers (shift, control, alt, meta) seen last. */
    Qt::KeyboardModifiers modifierFlags() const { return m_modifierFlags; }
    void setCursorProvider(CursorProvider provider) { m_cursorProvider = std::move(provider); }
    bool hasPushedCursor() const { return m_hasPushedCursor; }
    bool isTracking() const { return m_observer != nullptr; }

    /** Ends a span in progress, reads the modifiers, applies the cursor for them and follows their changes. */
    void beginTracking();
    /** Stops following the modifiers and pops a pushed cursor. */
    void endTracking();
    /** beginTracking(), \a block, endTracking(). */
    void perform(const std::function<void()> &block);

    /** The current flags when they equal one of \a candidates, else no modifier. */
    Qt::KeyboardModifiers solitaryModifier(const QList<Qt::KeyboardModifiers> &candidates) const;

private:
    void applyCursor(Qt::KeyboardModifiers flags);

    Qt::KeyboardModifiers m_modifierFlags;
    CursorProvider m_cursorProvider;
    std::unique_ptr<platform::ModifierFlagsObserver> m_observer;
    bool m_hasPushedCursor = false;
};

/** The kit's three cursors, drawn once; hot spots (0, 15), (9, 5) and (8, 8). */
KTUIKIT_EXPORT const QCursor &ktEditCursor();
KTUIKIT_EXPORT const QCursor &ktRevealCursor();
KTUIKIT_EXPORT const QCursor &ktShortcutCursor();

/**
 * Where a status item's menu pops up: under the item (\a itemGeometry's bottom-left) when the item lies strictly
 * inside its screen horizontally; else the screen's top-right corner (top-left for a right-to-left first
 * language). \a screenGeometry empty: under the item.
 */
KTUIKIT_EXPORT QPoint ktStatusItemMenuPosition(const QRect &itemGeometry, const QRect &screenGeometry, bool leftToRight);
/** Pops \a menu up for \a statusItem at ktStatusItemMenuPosition() of the tray icon's geometry. */
KTUIKIT_EXPORT void presentMenu(QSystemTrayIcon *statusItem, QMenu *menu);

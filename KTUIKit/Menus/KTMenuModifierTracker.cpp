/*
 * Tracks modifier keys over a span, draws the kit's cursors and places a status item's menu. A
 * span starts by reading the current flags, then an observer stores each change and asks the
 * cursor provider again. The observer's existence marks the span as running, and a separate flag
 * records whether this tracker has an entry on Qt's override cursor stack, so that pushes and pops
 * stay balanced. The menu functions are independent of the tracker.
 */
#include "KTMenuModifierTracker.h"

#include <Platform/UI/Events/KeyboardModifiers.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

namespace
{

QPixmap cursorCanvas()
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QCursor drawEditCursor()
{
    // A pencil whose point is the hot spot at the bottom left.
    QPixmap pixmap = cursorCanvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pencil;
    pencil.moveTo(0.5, 15.5);
    pencil.lineTo(2, 11);
    pencil.lineTo(12, 1);
    pencil.lineTo(15, 4);
    pencil.lineTo(5, 14);
    pencil.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(pencil);
    painter.drawLine(QPointF(2, 11), QPointF(5, 14));
    return QCursor(pixmap, 0, 15);
}

QCursor drawRevealCursor()
{
    // An eye centred on its hot spot.
    QPixmap pixmap = cursorCanvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath eye;
    eye.moveTo(1, 5.5);
    eye.quadTo(9, -2, 15, 5.5);
    eye.quadTo(9, 13, 1, 5.5);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(eye);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(9, 5.5), 2.5, 2.5);
    return QCursor(pixmap, 9, 5);
}

QCursor drawShortcutCursor()
{
    // A curved arrow around the centre.
    QPixmap pixmap = cursorCanvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same arc is stroked twice: white 4 wide, then black 2 wide, which leaves a white rim of
    // 1 on each side that keeps the arrow visible on dark backgrounds.
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath arc;
    arc.moveTo(3, 13);
    arc.cubicTo(3, 5, 7, 4, 12, 4);
    painter.drawPath(arc);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({QPointF(11, 0.5), QPointF(15.5, 4), QPointF(11, 7.5)}));
    return QCursor(pixmap, 8, 8);
}

} // namespace

KTMenuModifierTracker::KTMenuModifierTracker() = default;

KTMenuModifierTracker::~KTMenuModifierTracker()
{
    // Destroying a tracker in mid-span must still pop its cursor, or the override would stay on
    // the whole application.
    endTracking();
}

void KTMenuModifierTracker::beginTracking()
{
    endTracking();
    m_modifierFlags = platform::currentModifierFlags();
    if (m_cursorProvider)
        applyCursor(m_modifierFlags);
    m_observer = std::make_unique<platform::ModifierFlagsObserver>([this](Qt::KeyboardModifiers flags) {
        m_modifierFlags = flags;
        // Checked at each change because the provider can be replaced or cleared during a span,
        // and calling an empty std::function throws.
        if (m_cursorProvider)
            applyCursor(flags);
    });
}

void KTMenuModifierTracker::endTracking()
{
    // Without a span there is nothing to undo, so repeated calls do no harm.
    if (!m_observer)
        return;
    // The observer goes first, so no further change can push a cursor after the pop below.
    m_observer.reset();
    if (m_hasPushedCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_hasPushedCursor = false;
    }
}

void KTMenuModifierTracker::perform(const std::function<void()> &block)
{
    beginTracking();
    if (block)
        block();
    endTracking();
}

Qt::KeyboardModifiers KTMenuModifierTracker::solitaryModifier(const QList<Qt::KeyboardModifiers> &candidates) const
{
    return platform::solitaryKeyboardModifier(m_modifierFlags, candidates);
}

void KTMenuModifierTracker::applyCursor(Qt::KeyboardModifiers flags)
{
    const std::optional<QCursor> cursor = m_cursorProvider(flags);
    // setOverrideCursor() stacks its cursors, so the previous one is popped before the next is
    // pushed; the tracker holds one entry at most. A provider that answers nullopt leaves none.
    if (m_hasPushedCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_hasPushedCursor = false;
    }
    if (cursor) {
        QGuiApplication::setOverrideCursor(*cursor);
        m_hasPushedCursor = true;
    }
}

const QCursor &ktEditCursor()
{
    // Drawn on the first call rather than at program start, because a QPixmap needs a running
    // QGuiApplication.
    static const QCursor cursor = drawEditCursor();
    return cursor;
}

const QCursor &ktRevealCursor()
{
    static const QCursor cursor = drawRevealCursor();
    return cursor;
}

const QCursor &ktShortcutCursor()
{
    static const QCursor cursor = drawShortcutCursor();
    return cursor;
}

QPoint ktStatusItemMenuPosition(const QRect &itemGeometry, const QRect &screenGeometry, bool leftToRight)
{
    // QRect's bottom is the last row inside it, so one is added: an item with top 0 and height 22
    // has bottom 21 and its menu starts at 22.
    const QPoint underItem = itemGeometry.bottomLeft() + QPoint(0, 1);
    if (screenGeometry.isEmpty())
        return underItem;
    // Touching a side edge counts as outside: on a screen spanning 0 to 1919, an item whose left
    // is 0 gets the corner. So does an item with empty geometry.
    const bool inside = !itemGeometry.isEmpty() && itemGeometry.left() > screenGeometry.left() && itemGeometry.right() < screenGeometry.right();
    if (inside)
        return underItem;
    return leftToRight ? screenGeometry.topRight() : screenGeometry.topLeft();
}

void presentMenu(QSystemTrayIcon *statusItem, QMenu *menu)
{
    if (!statusItem || !menu)
        return;
    const QRect item = statusItem->geometry();
    QScreen *screen = QGuiApplication::screenAt(item.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QStringList languages = QLocale::system().uiLanguages();
    // Only the first interface language decides the direction; an empty list counts as left to
    // right.
    const bool leftToRight = languages.isEmpty() || QLocale(languages.first()).textDirection() != Qt::RightToLeft;
    // Without any screen the empty rectangle selects the point under the item. For a corner at x
    // 1919 and a menu hinted 200 wide, the shift below gives 1719.
    QPoint position = ktStatusItemMenuPosition(item, screen ? screen->geometry() : QRect(), leftToRight);
    // The menu hangs from the right edge at the top-right corner.
    if (screen && position == screen->geometry().topRight())
        position.rx() -= menu->sizeHint().width();
    // popup() returns at once, so the menu must outlive this call.
    menu->popup(position);
}

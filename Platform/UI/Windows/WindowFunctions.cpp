/*
 * Gives any top-level QWidget window behaviour that Qt does not keep itself: levels, floating
 * panels, child windows, hiding on deactivation, a first focus and an undo manager. The extra
 * state lives in a WindowAttributes object parented to the window. Setters create it on demand,
 * while getters only look it up and fall back to a default when it is absent. The topLevel
 * functions and applicationStateChanged act on that state when a window is shown, hidden or moved
 * or the application changes state, so they depend on the application event filter being
 * installed. The free functions below them change the state and, where Qt has a matching flag, the
 * window's flags too.
 */
#include "WindowFunctions.h"

#include "OrderFrontHook_p.h"
#include "ScreenGeometry.h"
#include "Sheets.h"
#include "WindowAttributes_p.h"
#include "WindowDelegate.h"

#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform
{

WindowResizeDelegate::~WindowResizeDelegate() = default;
WindowUndoManagerDelegate::~WindowUndoManagerDelegate() = default;

namespace detail
{

// Being a QObject child of the window, the attributes are destroyed with it, so nobody else may
// own or delete them.
WindowAttributes::WindowAttributes(QWidget *window)
    : QObject(window)
{
    setObjectName(QStringLiteral("_platform_windowAttributes"));
}

// Returns null for a null window even when creation is asked for, which is why the setters test
// the window before using the result.
WindowAttributes *WindowAttributes::of(const QWidget *window, bool create)
{
    if (!window)
        return nullptr;
    // The search goes by type and stays with direct children. A dialog can be a QObject child of
    // another window, and a recursive search from that window could return the dialog's attributes
    // instead of its own.
    if (auto *existing = window->findChild<WindowAttributes *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    if (!create)
        return nullptr;
    // Stored state such as child windows only has an effect when shows, hides and moves are
    // reported, so the filter must be in place before a window gets its attributes.
    ensureApplicationEventFilter();
    return new WindowAttributes(const_cast<QWidget *>(window));
}

// Returns early when nothing changes, because even a repeated QWidget::setWindowFlags() may hide a
// visible window.
void setWindowFlag(QWidget *window, Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(flag, on);
    if (flags == window->windowFlags())
        return;
    // A live window takes new flags without being re-created (which would hide it).
    if (QWindow *handle = window->windowHandle()) {
        // overrideWindowFlags() only changes what the widget reports, and setFlags() changes the
        // native window. Both are needed, or windowFlags() and the real window would disagree.
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

namespace
{

// Replaces the whole type field, since window types are values with shared bits and not separate
// flags. Qt::Tool (0x0b) contains the bit of Qt::Window (0x01), so merely setting Qt::Window on a
// tool window would leave it a tool window; the field has to be masked out first.
void setWindowType(QWidget *window, Qt::WindowType type)
{
    const Qt::WindowFlags current = window->windowFlags();
    const Qt::WindowFlags flags = (current & ~Qt::WindowType_Mask) | type;
    if (flags == current)
        return;
    if (QWindow *handle = window->windowHandle()) {
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

// Derives the flag from both of its sources, so neither setter can undo the other: a floating
// panel set to level 0 stays on top, and so does a window at level 3 that stops being a floating
// panel. Call it after the attributes have been changed.
void updateStaysOnTop(QWidget *window, const WindowAttributes *attributes)
{
    setWindowFlag(window, Qt::WindowStaysOnTopHint, attributes->level > WindowLevel::Normal || attributes->floatingPanel);
}

// Compares the whole type, as the types share bits and a flag test would match the wrong ones.
// Dialogs and tool windows count as ordinary.
bool isOrdinaryWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen;
}

} // namespace

void topLevelShown(QWidget *window)
{
    if (!isOrdinaryWindow(window))
        return;
    // Comes before the attributes lookup so that windows without any attributes get it too.
    runOrderFrontImplementation(window);
    WindowAttributes *attributes = WindowAttributes::of(window, false);
    if (!attributes)
        return;
    if (!attributes->hasBeenShown) {
        attributes->hasBeenShown = true;
        // The responder may have been moved to another window since it was set, and focus must not
        // be pulled there. The first show uses up the chance either way.
        if (attributes->initialFirstResponder && attributes->initialFirstResponder->window() == window)
            attributes->initialFirstResponder->setFocus(Qt::OtherFocusReason);
    }
    // Records where the window appears, so the next move shifts the children only by the distance
    // covered since now.
    attributes->lastPosition = window->pos();
    attributes->positionKnown = true;
    // The list is emptied before any child is shown, so each hide of the parent starts a fresh
    // record and no child is brought back twice.
    const auto hidden = std::exchange(attributes->childrenHiddenWithParent, {});
    for (const auto &child : hidden) {
        if (child)
            child->show();
    }
    // A transient parent links native windows, so both handles must exist. That is why it is set
    // on showing and not when the child is added.
    if (attributes->parentWindow && attributes->parentWindow->windowHandle() && window->windowHandle())
        window->windowHandle()->setTransientParent(attributes->parentWindow->windowHandle());
}

// Only children visible at this moment are remembered. With A visible and B already hidden, the
// list becomes [A], and showing the parent again leaves B hidden.
void topLevelHidden(QWidget *window)
{
    WindowAttributes *attributes = WindowAttributes::of(window, false);
    if (!attributes)
        return;
    for (const auto &child : std::as_const(attributes->childWindows)) {
        if (child && child->isVisible()) {
            attributes->childrenHiddenWithParent.append(child);
            child->hide();
        }
    }
    // A sheet can be hidden without endSheet(), for instance when its dialog is accepted or
    // closed; its session is then ended here with the dialog's result, or Cancel for other
    // widgets. The endingSheet test keeps an end already under way from being started again.
    if (attributes->sheetParent && !attributes->endingSheet) {
        const auto *dialog = qobject_cast<const QDialog *>(window);
        endSheet(window, dialog ? dialog->result() : ModalResponse::Cancel);
    }
}

// Carries the child windows along by the distance moved. From (100, 100) to (130, 90) the delta is
// (30, -10), so a child at (400, 200) goes to (430, 190). Without a known earlier position there
// is no delta, and the call only records the position for next time.
void topLevelMoved(QWidget *window)
{
    WindowAttributes *attributes = WindowAttributes::of(window, false);
    if (!attributes)
        return;
    const QPoint position = window->pos();
    if (attributes->positionKnown) {
        const QPoint delta = position - attributes->lastPosition;
        if (!delta.isNull()) {
            for (const auto &child : std::as_const(attributes->childWindows)) {
                if (child)
                    child->move(child->pos() + delta);
            }
        }
    }
    attributes->lastPosition = position;
    attributes->positionKnown = true;
}

// Any state other than active hides the windows that ask for it. hiddenByDeactivation marks just
// those hidden here, so a window that was already hidden does not appear when the application
// becomes active.
void applicationStateChanged(Qt::ApplicationState state)
{
    const auto windows = QApplication::topLevelWidgets();
    if (state == Qt::ApplicationActive) {
        for (QWidget *window : windows) {
            WindowAttributes *attributes = WindowAttributes::of(window, false);
            if (attributes && attributes->hiddenByDeactivation) {
                attributes->hiddenByDeactivation = false;
                window->show();
            }
        }
        return;
    }
    for (QWidget *window : windows) {
        WindowAttributes *attributes = WindowAttributes::of(window, false);
        if (attributes && attributes->hidesOnDeactivate && window->isVisible()) {
            attributes->hiddenByDeactivation = true;
            window->hide();
        }
    }
}

} // namespace detail

using detail::WindowAttributes;

QRect windowFrame(const QWidget *window)
{
    return window ? window->frameGeometry() : QRect();
}

// QWidget::resize() takes the size without decorations while move() places the outer frame, so the
// decorations are subtracted from the size only. With an outer size of 816x639 around 800x600 they
// take 16x39, and a frame of 1016x739 gives resize(1000, 700). A frame smaller than the
// decorations gives a size of 0, not a negative one.
void setWindowFrame(QWidget *window, const QRect &frame)
{
    checkMainThread("setWindowFrame");
    if (!window)
        return;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QSize decorations(outer.width() - inner.width(), outer.height() - inner.height());
    window->resize(std::max(0, frame.width() - decorations.width()), std::max(0, frame.height() - decorations.height()));
    window->move(frame.topLeft());
}

void setWindowFrameTopLeftPoint(QWidget *window, const QPoint &point)
{
    checkMainThread("setWindowFrameTopLeftPoint");
    if (window)
        window->move(point);
}

// On an area of 1920x1040 at (0, 40), a 600x400 frame goes to x = 1320 / 2 = 660 and y = 40 + 640
// / 3 = 253. Without a screen the window stays where it is.
void centerWindow(QWidget *window)
{
    checkMainThread("centerWindow");
    if (!window)
        return;
    const auto screen = screenGeometry(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry;
    const QRect frame = windowFrame(window);
    // A little above the middle: a third of the free height above the window, two thirds below.
    window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 3);
}

void orderFront(QWidget *window)
{
    checkMainThread("orderFront");
    if (!window)
        return;
    if (window->isVisible()) {
        // A window already visible gets no show event, so the implementation has to be run
        // directly here.
        detail::runOrderFrontImplementation(window);
        window->raise();
    } else {
        // Showing runs the order-front implementation through the application event filter.
        detail::ensureApplicationEventFilter();
        window->show();
        window->raise();
    }
}

// Activation comes last because a hidden window cannot become the active one. orderFront() accepts
// null, hence the test only afterwards.
void makeKeyAndOrderFront(QWidget *window)
{
    orderFront(window);
    if (window)
        window->activateWindow();
}

void orderOut(QWidget *window)
{
    checkMainThread("orderOut");
    if (window)
        window->hide();
}

bool isWindowVisible(const QWidget *window)
{
    return window && window->isVisible();
}

bool isKeyWindow(const QWidget *window)
{
    // The null test matters: with no active window, activeWindow() is null and would equal a null
    // argument.
    return window && QApplication::activeWindow() == window;
}

// At a scale of 2, (10, 5, 100, 50) becomes (20, 10, 200, 100). The origin is scaled along with
// the size.
QRectF convertRectToBacking(const QWidget *window, const QRectF &rect)
{
    const double scale = backingScaleFactor(window);
    return QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale);
}

QRectF convertRectFromBacking(const QWidget *window, const QRectF &rect)
{
    const double scale = backingScaleFactor(window);
    return QRectF(rect.x() / scale, rect.y() / scale, rect.width() / scale, rect.height() / scale);
}

// A stored level wins over the flag, so a floating panel whose level was never set does not report
// Floating. Without attributes, the level is inferred from the stay-on-top flag.
int windowLevel(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    if (attributes)
        return attributes->level;
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? WindowLevel::Floating : WindowLevel::Normal;
}

// The exact number is kept for windowLevel(), but the window itself only learns whether it is
// above Normal: levels 3 and 1000 set the same flag.
void setWindowLevel(QWidget *window, int level)
{
    checkMainThread("setWindowLevel");
    if (!window)
        return;
    auto *attributes = WindowAttributes::of(window);
    attributes->level = level;
    detail::updateStaysOnTop(window, attributes);
}

bool hidesOnDeactivate(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    return attributes && attributes->hidesOnDeactivate;
}

// Read at the next deactivation; nothing is hidden or shown now. A window already hidden by
// deactivation still comes back, since that depends on hiddenByDeactivation alone.
void setHidesOnDeactivate(QWidget *window, bool hides)
{
    if (window)
        WindowAttributes::of(window)->hidesOnDeactivate = hides;
}

bool canHide(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    return !attributes || attributes->canHide;
}

void setCanHide(QWidget *window, bool canHide)
{
    if (window)
        WindowAttributes::of(window)->canHide = canHide;
}

// A plain Qt::Tool window counts without any attributes, and so does a floating panel, which is
// given that type.
bool isPanel(const QWidget *window)
{
    if (!window)
        return false;
    const auto *attributes = WindowAttributes::of(window, false);
    return (attributes && attributes->isPanel) || window->windowType() == Qt::Tool;
}

bool becomesKeyOnlyIfNeeded(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    return attributes && attributes->becomesKeyOnlyIfNeeded;
}

void setBecomesKeyOnlyIfNeeded(QWidget *window, bool onlyIfNeeded)
{
    checkMainThread("setBecomesKeyOnlyIfNeeded");
    if (window)
        WindowAttributes::of(window)->becomesKeyOnlyIfNeeded = onlyIfNeeded;
}

bool isFloatingPanel(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    return attributes && attributes->floatingPanel;
}

void setFloatingPanel(QWidget *window, bool floating)
{
    checkMainThread("setFloatingPanel");
    if (!window)
        return;
    auto *attributes = WindowAttributes::of(window);
    // An unchanged value must not reach setWindowType(): clearing the state on a dialog that never
    // floated would turn it into a plain Qt::Window.
    if (attributes->floatingPanel == floating)
        return;
    attributes->floatingPanel = floating;
    detail::setWindowType(window, floating ? Qt::Tool : Qt::Window);
    detail::updateStaysOnTop(window, attributes);
}

double windowAlpha(const QWidget *window)
{
    return window ? window->windowOpacity() : 1.0;
}

void setWindowAlpha(QWidget *window, double alpha)
{
    checkMainThread("setWindowAlpha");
    if (window)
        window->setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
}

bool ignoresMouseEvents(const QWidget *window)
{
    return window && window->windowFlags().testFlag(Qt::WindowTransparentForInput);
}

void setIgnoresMouseEvents(QWidget *window, bool ignores)
{
    checkMainThread("setIgnoresMouseEvents");
    if (!window)
        return;
    // The attribute first: Qt puts the flag back while the attribute is set.
    window->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    detail::setWindowFlag(window, Qt::WindowTransparentForInput, ignores);
}

void addChildWindow(QWidget *parent, QWidget *child)
{
    checkMainThread("addChildWindow");
    if (!parent || !child || parent == child)
        return;
    // A child has one parent at most. Adding it again to the same parent also passes through here,
    // so it is never listed twice.
    if (QWidget *previous = parentWindow(child))
        removeChildWindow(previous, child);
    auto *parentAttributes = WindowAttributes::of(parent);
    parentAttributes->childWindows.append(child);
    // The parent may have moved before it had attributes; without a fresh position its next move
    // would shift the child by the wrong distance.
    parentAttributes->lastPosition = parent->pos();
    parentAttributes->positionKnown = true;
    WindowAttributes::of(child)->parentWindow = parent;
    if (parent->isVisible() && !child->isVisible())
        child->show();
}

// Leaves the child's visibility as it is. The back link is cleared only if it names this parent,
// so a call with the wrong parent does not detach the child from its real one.
void removeChildWindow(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        return;
    if (auto *attributes = WindowAttributes::of(parent, false)) {
        attributes->childWindows.removeAll(child);
        // Otherwise the parent's next show would bring up a window that is no longer its child.
        attributes->childrenHiddenWithParent.removeAll(child);
    }
    if (auto *attributes = WindowAttributes::of(child, false); attributes && attributes->parentWindow == parent)
        attributes->parentWindow = nullptr;
}

// Builds a new list without the null entries, so callers may add or remove child windows while
// going through it.
QList<QWidget *> childWindows(const QWidget *parent)
{
    QList<QWidget *> result;
    if (const auto *attributes = WindowAttributes::of(parent, false)) {
        for (const auto &child : attributes->childWindows) {
            if (child)
                result.append(child);
        }
    }
    return result;
}

QWidget *parentWindow(const QWidget *child)
{
    const auto *attributes = WindowAttributes::of(child, false);
    return attributes ? attributes->parentWindow.data() : nullptr;
}

QWidget *initialFirstResponder(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    return attributes ? attributes->initialFirstResponder.data() : nullptr;
}

void setInitialFirstResponder(QWidget *window, QWidget *responder)
{
    if (window)
        WindowAttributes::of(window)->initialFirstResponder = responder;
}

QObject *windowDelegate(const QWidget *window)
{
    const auto *attributes = WindowAttributes::of(window, false);
    return attributes ? attributes->delegate.data() : nullptr;
}

// The choice is made afresh on every call, so the answer can change when a delegate or document is
// attached; callers should not hold on to it.
UndoManager *windowUndoManager(QWidget *window)
{
    checkMainThread("windowUndoManager");
    if (!window)
        return nullptr;
    // The delegate is stored as a plain QObject, so the cast finds out whether it also implements
    // this interface. No delegate gives null here, and a delegate returning null passes the choice
    // on to the document.
    if (auto *delegate = dynamic_cast<WindowUndoManagerDelegate *>(windowDelegate(window))) {
        if (UndoManager *manager = delegate->windowWillReturnUndoManager(window))
            return manager;
    }
    // A document's window undoes what was done to the document: its views register with the document's manager.
    if (WindowController *controller = WindowController::forWindow(window))
        if (auto *document = qobject_cast<Document *>(controller->document()))
            return document->undoManager();
    auto *attributes = WindowAttributes::of(window);
    if (!attributes->ownUndoManager)
        attributes->ownUndoManager = std::make_unique<UndoManager>();
    // The attributes keep ownership, so the pointer is valid only as long as the window lives.
    return attributes->ownUndoManager.get();
}

} // namespace platform

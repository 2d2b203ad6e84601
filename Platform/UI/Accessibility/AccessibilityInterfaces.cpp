/*
 * Answers QAccessible's questions about custom-drawn elements, the views that list them, popovers
 * and the application. Qt asks containerFactory() about an object, and it makes one of three
 * interfaces or returns null to leave the object to other factories. Elements are no QObjects, so
 * they bypass the factory: their interface comes from accessibleInterface() and reads its answers
 * from the weakly held element at each call. Container views and the application append their
 * extra children to those Qt lists, so childCount(), child() and indexOfChild() must agree on that
 * order.
 */
#include "AccessibilityInterfaces_p.h"

#include "AccessibilityContainer.h"
#include "AccessibilityCustomAction.h"
#include "AccessibilityElement.h"

#include <Platform/UI/Windows/Popover.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

namespace platform::detail
{

namespace
{

QAccessibleInterface *interfaceOf(const std::shared_ptr<AccessibilityElement> &element)
{
    return element ? element->accessibleInterface() : nullptr;
}

// The first match in list order wins where frames overlap. QRectF::contains() counts edges as
// inside, so a point on the edge shared by two squares goes to the one listed earlier.
template<typename List>
QAccessibleInterface *childContaining(const List &elements, QPoint screenPoint)
{
    for (const auto &element : elements) {
        if (element && element->screenFrame().contains(QPointF(screenPoint)))
            return interfaceOf(element);
    }
    return nullptr;
}

template<typename List>
QAccessibleInterface *focusedChild(const List &elements)
{
    for (const auto &element : elements) {
        if (element && element->isFocused())
            return interfaceOf(element);
    }
    return nullptr;
}

QList<std::shared_ptr<AccessibilityElement>> containerElements(const QWidget *view)
{
    const auto *container = dynamic_cast<const AccessibilityContainer *>(view);
    return container ? container->accessibilityElements() : QList<std::shared_ptr<AccessibilityElement>>();
}

// Qt asks every factory about every object it needs an interface for, including objects of libraries built
// without type information (the Chromium inside Qt WebEngine asks about its own items as they take focus). The
// undefined-behaviour sanitizer cannot check a call on those and would stop the process, so this function asks
// only the non-virtual widget flag, which reads no type information, before a widget's dynamic cast.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QAccessibleInterface *
containerFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className);
    // Comparing addresses first means that qobject_cast, which calls into the object, runs on the
    // application object alone. An application without widgets fails the cast and falls through to
    // null.
    if (object && object == QCoreApplication::instance() && qobject_cast<QApplication *>(object))
        return new ApplicationInterface;
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (dynamic_cast<AccessibilityContainer *>(widget))
        return new ContainerViewInterface(widget);
    if (dynamic_cast<Popover *>(widget))
        return new PopoverInterface(widget);
    return nullptr;
}

/** The attached popovers on screen that take the keyboard, which Qt leaves out of the application's windows. */
QList<QWidget *> shownPopupPopovers()
{
    QList<QWidget *> popovers;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The type is compared whole because Qt::Tool and Qt::ToolTip include the bits of
        // Qt::Popup, and a bit test would let them in.
        if (widget->isVisible() && widget->windowType() == Qt::Popup && dynamic_cast<Popover *>(widget))
            popovers.append(widget);
    }
    return popovers;
}

} // namespace

ElementInterface::ElementInterface(std::weak_ptr<AccessibilityElement> element)
    : m_element(std::move(element))
{
}

bool ElementInterface::isValid() const
{
    return !m_element.expired();
}

QObject *ElementInterface::object() const
{
    return nullptr;
}

QWindow *ElementInterface::window() const
{
    const auto element = m_element.lock();
    const QWidget *view = element ? element->containingView() : nullptr;
    return view && view->window() ? view->window()->windowHandle() : nullptr;
}

// Goes up one level, to the parent element before the parent view. Using containingView() here
// would skip the elements in between, and the result would no longer match the child() that led
// here.
QAccessibleInterface *ElementInterface::parent() const
{
    const auto element = m_element.lock();
    if (!element)
        return nullptr;
    if (const auto parentElement = element->parentElement())
        return parentElement->accessibleInterface();
    if (QWidget *view = element->parentView())
        return QAccessible::queryAccessibleInterface(view);
    return nullptr;
}

QAccessibleInterface *ElementInterface::child(int index) const
{
    const auto element = m_element.lock();
    if (!element)
        return nullptr;
    const auto children = element->children();
    return index >= 0 && index < children.size() ? interfaceOf(children.at(index)) : nullptr;
}

int ElementInterface::childCount() const
{
    const auto element = m_element.lock();
    return element ? int(element->children().size()) : 0;
}

int ElementInterface::indexOfChild(const QAccessibleInterface *child) const
{
    const auto element = m_element.lock();
    if (!element || !child)
        return -1;
    const auto children = element->children();
    for (int i = 0; i < children.size(); ++i) {
        if (children.at(i) && children.at(i)->accessibleInterface() == child)
            return i;
    }
    return -1;
}

QAccessibleInterface *ElementInterface::childAt(int x, int y) const
{
    const auto element = m_element.lock();
    return element ? childContaining(element->children(), QPoint(x, y)) : nullptr;
}

QAccessibleInterface *ElementInterface::focusChild() const
{
    const auto element = m_element.lock();
    return element ? focusedChild(element->children()) : nullptr;
}

QString ElementInterface::text(QAccessible::Text type) const
{
    const auto element = m_element.lock();
    if (!element)
        return {};
    switch (type) {
    case QAccessible::Name:
        return element->label();
    case QAccessible::Value: {
        const QVariant value = element->value();
        return value.isValid() ? value.toString() : QString();
    }
    default:
        return {};
    }
}

void ElementInterface::setText(QAccessible::Text, const QString &) { }

// Rounds outwards so that no part of the frame is cut off: x from 10.4 to 30.6 becomes 10 to 31, a
// width of 21.
QRect ElementInterface::rect() const
{
    const auto element = m_element.lock();
    return element ? element->screenFrame().toAlignedRect() : QRect();
}

QAccessible::Role ElementInterface::role() const
{
    const auto element = m_element.lock();
    return element ? element->role() : QAccessible::NoRole;
}

QAccessible::State ElementInterface::state() const
{
    QAccessible::State state;
    const auto element = m_element.lock();
    if (!element) {
        state.invalid = true;
        return state;
    }
    state.focused = element->isFocused();
    state.focusable = state.focused || element->isFocusable();
    // Else screen readers call a text field the user types into read-only.
    state.editable = element->role() == QAccessible::EditableText;
    // Once a parent element has had a selection set, its unselected children are selectable too:
    // with one of three squares selected, all three are selectable and one is selected. A child
    // directly under a view has no parent element and is selectable only while selected.
    state.selected = element->isSelected();
    const auto parentElement = element->parentElement();
    state.selectable = state.selected || (parentElement && parentElement->tracksSelection());
    return state;
}

void *ElementInterface::interface_cast(QAccessible::InterfaceType type)
{
    // The cast must happen before the pointer becomes void *: each base class sits at its own
    // address within this object, and the caller turns the void * straight back into the interface
    // it asked for.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    if (type == QAccessible::TextInterface) {
        const auto element = m_element.lock();
        // An empty string still counts as content, so an empty text field keeps its text
        // interface; only an element with no content text lacks it.
        if (element && element->contentText())
            return static_cast<QAccessibleTextInterface *>(this);
    }
    return nullptr;
}

QStringList ElementInterface::actionNames() const
{
    QStringList names;
    if (const auto element = m_element.lock()) {
        const auto actions = element->customActions();
        for (const auto &action : actions) {
            if (action)
                names.append(action->name());
        }
    }
    return names;
}

// Runs the first action of that name; a later one with the same name is out of reach. The local
// pointers keep the element and its actions alive even if perform() takes the element out of the
// tree.
void ElementInterface::doAction(const QString &actionName)
{
    const auto element = m_element.lock();
    if (!element)
        return;
    const auto actions = element->customActions();
    for (const auto &action : actions) {
        if (action && action->name() == actionName) {
            action->perform();
            return;
        }
    }
}

QStringList ElementInterface::keyBindingsForAction(const QString &) const
{
    return {};
}

QString ElementInterface::contentText() const
{
    const auto element = m_element.lock();
    return element ? element->contentText().value_or(QString()) : QString();
}

void ElementInterface::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

// Offsets are forced into range, and a negative end means the end of the text. For "Hello", (1, 3)
// gives "el", (2, -1) gives "llo" and (4, 2) gives an empty string. The end is settled first
// because it is the upper bound for the start.
QString ElementInterface::text(int startOffset, int endOffset) const
{
    const QString content = contentText();
    if (endOffset < 0 || endOffset > content.size())
        endOffset = int(content.size());
    startOffset = qBound(0, startOffset, endOffset);
    return content.mid(startOffset, endOffset - startOffset);
}

int ElementInterface::characterCount() const
{
    return int(contentText().size());
}

QRect ElementInterface::characterRect(int) const
{
    return rect();
}

int ElementInterface::offsetAtPoint(const QPoint &point) const
{
    return rect().contains(point) ? 0 : -1;
}

// Reports the whole text as one run without attributes, so a client stepping from run to run is
// done after one call.
QString ElementInterface::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

ContainerViewInterface::ContainerViewInterface(QWidget *view)
    : QAccessibleWidget(view)
{
}

int ContainerViewInterface::childCount() const
{
    return QAccessibleWidget::childCount() + int(containerElements(widget()).size());
}

// Child widgets take the first indexes and elements follow. With 2 widgets and 3 elements, index 3
// gives the element at 1 and index 5 gives null.
QAccessibleInterface *ContainerViewInterface::child(int index) const
{
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets)
        return QAccessibleWidget::child(index);
    const auto elements = containerElements(widget());
    const int elementIndex = index - widgets;
    return elementIndex < elements.size() ? interfaceOf(elements.at(elementIndex)) : nullptr;
}

// The reverse of child(): with 2 child widgets, the element at 1 is found at 3. The base class
// knows widgets only, so elements are looked for after it finds nothing.
int ContainerViewInterface::indexOfChild(const QAccessibleInterface *child) const
{
    const int index = QAccessibleWidget::indexOfChild(child);
    if (index >= 0)
        return index;
    const auto elements = containerElements(widget());
    for (int i = 0; i < elements.size(); ++i) {
        if (elements.at(i) && elements.at(i)->accessibleInterface() == child)
            return QAccessibleWidget::childCount() + i;
    }
    return -1;
}

QAccessibleInterface *ContainerViewInterface::childAt(int x, int y) const
{
    if (QAccessibleInterface *element = childContaining(containerElements(widget()), QPoint(x, y)))
        return element;
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface *ContainerViewInterface::focusChild() const
{
    if (QAccessibleInterface *element = focusedChild(containerElements(widget())))
        return element;
    return QAccessibleWidget::focusChild();
}

QAccessible::Role ContainerViewInterface::role() const
{
    const auto *container = dynamic_cast<const AccessibilityContainer *>(widget());
    if (container) {
        if (const std::optional<QAccessible::Role> role = container->accessibilityContainerRole())
            return *role;
    }
    return QAccessibleWidget::role();
}

QStringList ContainerViewInterface::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (const auto *container = dynamic_cast<const AccessibilityContainer *>(widget())) {
        for (const auto &action : container->accessibilityCustomActions()) {
            if (action)
                names.append(action->name());
        }
    }
    return names;
}

// Custom actions are tried before the built-in ones, so one that shares a built-in name runs in
// its place. Names no custom action has go to the base class.
void ContainerViewInterface::doAction(const QString &actionName)
{
    if (const auto *container = dynamic_cast<const AccessibilityContainer *>(widget())) {
        for (const auto &action : container->accessibilityCustomActions()) {
            if (action && action->name() == actionName) {
                action->perform();
                return;
            }
        }
    }
    QAccessibleWidget::doAction(actionName);
}

int ApplicationInterface::childCount() const
{
    return QAccessibleApplication::childCount() + int(shownPopupPopovers().size());
}

QAccessibleInterface *ApplicationInterface::child(int index) const
{
    const int windows = QAccessibleApplication::childCount();
    if (index < windows)
        return QAccessibleApplication::child(index);
    const QList<QWidget *> popovers = shownPopupPopovers();
    return index - windows < popovers.size() ? QAccessible::queryAccessibleInterface(popovers.at(index - windows)) : nullptr;
}

int ApplicationInterface::indexOfChild(const QAccessibleInterface *child) const
{
    const int index = QAccessibleApplication::indexOfChild(child);
    // The null check must come before child->object() below. A child whose object is no widget
    // becomes null in the cast, which the list never holds, so it gives -1.
    if (index >= 0 || !child)
        return index;
    const int at = int(shownPopupPopovers().indexOf(qobject_cast<QWidget *>(child->object())));
    return at >= 0 ? QAccessibleApplication::childCount() + at : -1;
}

PopoverInterface::PopoverInterface(QWidget *popover)
    : QAccessibleWidget(popover, QAccessible::Window)
{
}

// A pop-up popover may still have a parent widget, which the base class would return.
// ApplicationInterface lists it as its own child, so going up must lead to the application; an
// embedded popover keeps its normal parent.
QAccessibleInterface *PopoverInterface::parent() const
{
    if (widget()->isWindow())
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    return QAccessibleWidget::parent();
}

void installAccessibilityFactory()
{
    // Factories installed later are asked first. QApplication installs its own (which answers every plain
    // QWidget) while it is being constructed, so ours must wait until construction is over.
    static bool installed = false;
    // A call made too early leaves `installed` false, so a later call can still do the work.
    if (installed || !QCoreApplication::instance() || QCoreApplication::startingUp())
        return;
    installed = true;
    QAccessible::installFactory(&containerFactory);
    // An assistive technology may already have asked for the application before the factory was there: the
    // application's interface is made again, through the factory.
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (application && !dynamic_cast<ApplicationInterface *>(application) && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // QAccessible keeps the interface it made for an object and returns it again, so the old
        // one must be deleted before the second query can reach containerFactory().
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
        QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
}

} // namespace platform::detail

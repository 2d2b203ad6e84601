#pragma once

#include <PlatformUI/platformui_export.h>

#include <QAccessible>
#include <QList>

#include <memory>
#include <optional>

namespace platform
{

class AccessibilityElement;
class AccessibilityCustomAction;

/**
 * The ability of a custom-drawn view to show accessibility elements for parts of itself. A QWidget that
 * implements it gets an accessible interface whose children are its child widgets followed by these elements.
 */
class PLATFORMUI_EXPORT AccessibilityContainer
{
public:
    /** The container's interfaces are made by the layer's factory, which is there from now on. */
    AccessibilityContainer();
    virtual ~AccessibilityContainer();
    /** The elements directly inside the view, in reading order. */
    virtual QList<std::shared_ptr<AccessibilityElement>> accessibilityElements() const = 0;
    /** Those of the elements that are selected (reported through their `selected` state). */
    virtual QList<std::shared_ptr<AccessibilityElement>> selectedAccessibilityElements() const { return {}; }
    /** Named actions the view itself offers, after the widget's own (through QAccessibleActionInterface). */
    virtual QList<std::shared_ptr<AccessibilityCustomAction>> accessibilityCustomActions() const { return {}; }
    /** The view's role; Qt's role for the widget when nothing is given. */
    virtual std::optional<QAccessible::Role> accessibilityContainerRole() const { return std::nullopt; }
};

} // namespace platform

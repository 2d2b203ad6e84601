#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Responders/ToolbarItem.h>

#include <optional>

class QToolBar;

/**
 * A toolbar item whose view is a button: validation asks the object that would receive the button's action
 * (sent to the button's target) whether it is possible now, and enables or disables the button and the item
 * together. A button without a target (an action for the first responder) is not validated here. Main thread
 * only.
 */
class KTUIKIT_EXPORT KTToolbarItem : public platform::ToolbarItem
{
    Q_OBJECT
public:
    explicit KTToolbarItem(const QString &identifier, QObject *parent = nullptr);
    ~KTToolbarItem() override;

    /**
     * An item showing a flat toolbar button with the image named \a imageName (ktIconNamed()), sized to its
     * content and at least 38 points wide, sending \a action to \a target. An image whose name ends in
     * "Template" is a template (drawn in the text colour); \a forceTemplateInDarkMode makes any other image one
     * while the button is dark. Without such an image the item has no view. The label is also the palette
     * label.
     */
    static KTToolbarItem *ktTexturedToolbarItemWithIdentifier(const QString &identifier, const QString &label, const QString &imageName,
        bool forceTemplateInDarkMode, const std::optional<QString> &toolTip, QObject *target, const QString &action, QObject *parent = nullptr);

    void validate() override;
};

/** The first item of \a toolbar, in its order, whose identifier is \a identifier; null when none is. */
KTUIKIT_EXPORT platform::ToolbarItem *ktToolbarItemWithIdentifier(const QToolBar *toolbar, const QString &identifier);

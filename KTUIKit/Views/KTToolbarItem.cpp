/*
 * Makes toolbar items that show a button, keeps their enabled state in step with what the action's
 * receiver allows, and finds an item in a toolbar. The factory gives the button its target and
 * action, and validate() later reads both back from the item's view to find whom to ask.
 */
#include "KTToolbarItem.h"

#include <KTUIKit/Extensions/KTControlConveniences.h>
#include <KTUIKit/Views/KTDarkModeAdaptingToolbarButton.h>

#include <Platform/UI/Responders/ActionResponder.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <QtGui/QIcon>
#include <QtWidgets/QToolBar>

using namespace Qt::StringLiterals;

namespace
{

constexpr int MinimumButtonWidth = 38;

} // namespace

KTToolbarItem::KTToolbarItem(const QString &identifier, QObject *parent)
    : platform::ToolbarItem(identifier, parent)
{
}

KTToolbarItem::~KTToolbarItem() = default;

KTToolbarItem *KTToolbarItem::ktTexturedToolbarItemWithIdentifier(const QString &identifier, const QString &label, const QString &imageName,
    bool forceTemplateInDarkMode, const std::optional<QString> &toolTip, QObject *target, const QString &action, QObject *parent)
{
    auto *item = new KTToolbarItem(identifier, parent);
    // QIcon is a value: the button keeps its own, so tinting it never reaches the named image others get.
    const QIcon image = ktIconNamed(imageName);
    // A null icon leaves the item without a view, and validate() then stops after the base class's
    // part.
    if (!image.isNull()) {
        // The suffix test is case-sensitive, so a name ending in "template" does not count.
        auto *button = new KTDarkModeAdaptingToolbarButton(image, imageName.endsWith(u"Template"_s));
        button->setTarget(target);
        button->setAction(action);
        button->setForceTemplateInDarkMode(forceTemplateInDarkMode);
        button->resize(button->sizeHint());
        // A size hint 24 wide is raised to 38, while one of 52 stays. The result also becomes the
        // minimum width, so a layout can't squeeze the button below it.
        if (button->width() < MinimumButtonWidth)
            button->resize(MinimumButtonWidth, button->height());
        button->setMinimumWidth(button->width());
        item->setView(button);
    }
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setToolTip(toolTip.value_or(QString()));
    return item;
}

void KTToolbarItem::validate()
{
    platform::ToolbarItem::validate();
    auto *button = dynamic_cast<platform::Control *>(view());
    if (!button || button->action().isEmpty() || !button->target())
        return;
    // The receiver found may differ from the target, so the question goes to the object that would
    // really get the action. Without a receiver, or with one that can't validate, the enabled
    // state stays as it was.
    QObject *receiver = platform::targetForAction(button->action(), button->target(), this);
    auto *validator = dynamic_cast<platform::UserInterfaceValidations *>(receiver);
    if (!validator)
        return;
    const bool enabled = validator->validateUserInterfaceItem(platform::UserInterfaceItem {button->action(), button->tag(), this});
    button->setControlEnabled(enabled);
    setEnabled(enabled);
}

platform::ToolbarItem *ktToolbarItemWithIdentifier(const QToolBar *toolbar, const QString &identifier)
{
    if (!toolbar)
        return nullptr;
    const auto actions = toolbar->actions();
    for (QAction *action : actions) {
        // Plain actions in the toolbar fail the cast and are passed over.
        auto *item = qobject_cast<platform::ToolbarItem *>(action);
        if (item && item->itemIdentifier() == identifier)
            return item;
    }
    return nullptr;
}

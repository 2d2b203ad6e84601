/*
 * Helpers that set up controls, menu items and toolbar actions in one call.
 * ktConfigureItemWithLabel gets its icon through ktIconNamed, which searches two resource bundles
 * before the icon theme, and ktAddItemWithTitle turns a key equivalent into a QKeySequence before
 * it becomes a shortcut. The functions that take a menu, action or text field by pointer do
 * nothing when it is null.
 */
#include "KTControlConveniences.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{

// A single character is the key pressed with Ctrl, and only an upper-case letter adds Shift: "n"
// gives Ctrl+N, "N" gives Ctrl+Shift+N. Longer text such as "F5" is parsed by Qt as written, with
// no modifier added.
QKeySequence shortcutForKeyEquivalent(const QString &keyEquivalent)
{
    if (keyEquivalent.size() != 1)
        return QKeySequence::fromString(keyEquivalent);
    const QChar c = keyEquivalent.at(0);
    const bool shifted = c.isLetter() && c.isUpper();
    const QKeySequence base = QKeySequence::fromString(QString(c.toUpper()));
    // base[0] is read next, so an empty sequence has to leave here.
    if (base.isEmpty())
        return {};
    const QKeyCombination key = base[0];
    return QKeySequence(Qt::ControlModifier | (shifted ? Qt::ShiftModifier : Qt::NoModifier) | key.key());
}

} // namespace

QIcon ktIconNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    // The application's bundle comes first, so its image wins over one of the same name in the
    // kit; within a bundle PNG wins over SVG.
    for (const platform::Bundle *bundle : {&platform::Bundle::mainBundle(), &KTUIKitBundle()}) {
        for (const QString &extension : {u"png"_s, u"svg"_s}) {
            if (const auto path = bundle->resourcePath(name, extension))
                return QIcon(*path);
        }
    }
    return QIcon::fromTheme(name);
}

void ktSafeSetStringValue(platform::Control &control, const std::optional<QString> &value)
{
    control.setStringValue(value.value_or(QString()));
}

void ktSetBoolValue(platform::Control &control, bool value)
{
    control.setIntegerValue(value ? 1 : 0);
}

QAction *ktAddItemWithTitle(
    QMenu *menu, const QString &title, const QString &action, const std::optional<QString> &keyEquivalent, QObject *target, const QVariant &representedObject)
{
    if (!menu)
        return nullptr;
    QAction *item = menu->addAction(title);
    platform::setItemAction(item, action, target);
    const QString key = keyEquivalent.value_or(QString());
    if (!key.isEmpty())
        item->setShortcut(shortcutForKeyEquivalent(key));
    if (representedObject.isValid())
        item->setData(representedObject);
    return item;
}

void ktSetDrawAsEnabled(QWidget *textField, bool drawAsEnabled)
{
    if (!textField)
        return;
    const platform::Color color
        = platform::Color::system(drawAsEnabled ? platform::Color::SystemColor::ControlText : platform::Color::SystemColor::DisabledControlText);
    // The palette receives a fixed colour, so a later change of appearance needs another call.
    const QColor resolved = color.toQColor(platform::Appearance::effectiveAppearance(textField));
    QPalette palette = textField->palette();
    // The Disabled group is left alone, so a field that really is disabled keeps its own text
    // colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, resolved);
        palette.setColor(group, QPalette::WindowText, resolved);
    }
    textField->setPalette(palette);
}

void ktConfigureItemWithLabel(QAction *item, const QString &label, const QString &imageName, const QString &toolTip, QObject *target, const QString &action)
{
    if (!item)
        return;
    item->setText(label);
    item->setIconText(label);
    item->setIcon(ktIconNamed(imageName));
    item->setToolTip(toolTip);
    platform::setItemTarget(item, target);
    platform::setItemAction(item, action, target);
}

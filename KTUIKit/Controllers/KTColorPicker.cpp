#include "KTColorPicker.h"

#include "KTColorPickerColorWell.h"

#include <KTUIKit/Application/KTBundleResources.h>
#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <QtWidgets/QHBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace Qt::StringLiterals;
using platform::Color;

namespace
{

const QString LayoutName = u"KTColorPicker"_s;

// The picker's parts: the well, then the restore button, in a row that keeps the button's place while it is
// hidden (the well does not jump when the colour returns to its default).
QWidget *buildPickerLayout(QObject *owner)
{
    auto *picker = qobject_cast<KTColorPicker *>(owner);
    if (!picker)
        return nullptr;
    auto *container = new platform::View();
    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *well = new KTColorPickerColorWell(container);
    well->setAction(u"takeColor:"_s);
    well->setTarget(picker);
    auto *button = new KTRestoreDefaultButton(container);
    button->setAction(u"restoreDefaultColor:"_s);
    button->setTarget(picker);
    QSizePolicy keepPlace = button->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    keepPlace.setHorizontalPolicy(QSizePolicy::Fixed);
    keepPlace.setVerticalPolicy(QSizePolicy::Fixed);
    button->setSizePolicy(keepPlace);
    row->addWidget(well, 1);
    row->addWidget(button, 0, Qt::AlignVCenter);
    picker->setContainerView(container);
    picker->setColorWell(well);
    picker->setRestoreDefaultButton(button);
    return container;
}

} // namespace

void KTColorPicker::registerLayout()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTColorPicker::staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), LayoutName, &buildPickerLayout);
    });
}

KTColorPicker::KTColorPicker(QWidget *parent)
    : platform::View(parent)
{
    setActionHandler(u"takeColor:"_s, [this](QObject *sender) { takeColor(qobject_cast<platform::ColorWell *>(sender)); });
    setActionHandler(u"restoreDefaultColor:"_s, [this](QObject *sender) { restoreDefaultColor(sender); });

    registerLayout();
    QList<QWidget *> topLevel;
    if (!ktLoadNibNamed(LayoutName, this, &topLevel) || topLevel.isEmpty() || !m_colorWell) {
        // The layout is built into the kit: its absence is a build fault, not a condition to live with.
        std::fputs("Failed to load nib-based UI for KTColorPicker\n", stderr);
        std::abort();
    }
    // This system's colour wells take the compact (borderless swatch) style.
    m_colorWell->setBordered(false);
    m_containerView->setParent(this);
    ktConstrainToFillSuperview(m_containerView);
    m_containerView->show();
    updateRestoreButton();
}

KTColorPicker::~KTColorPicker() = default;

void KTColorPicker::updateRestoreButton()
{
    if (!m_restoreDefaultButton)
        return;
    const bool hidden = !m_defaultColor || *m_defaultColor == m_color;
    m_restoreDefaultButton->setVisible(!hidden);
}

void KTColorPicker::setColor(const Color &color)
{
    m_color = color;
    m_colorWell->setColor(color);
    updateRestoreButton();
}

void KTColorPicker::setDefaultColor(const std::optional<Color> &color)
{
    m_defaultColor = color;
    updateRestoreButton();
}

bool KTColorPicker::isActive() const
{
    return m_colorWell->isActive();
}

void KTColorPicker::deactivate()
{
    m_colorWell->deactivate();
}

void KTColorPicker::activate(bool exclusive)
{
    m_colorWell->activate(exclusive);
}

void KTColorPicker::takeColor(platform::ColorWell *sender)
{
    if (!sender)
        return;
    // Compared as drawn, in the current appearance: a dynamic colour and the fixed colour it resolves to
    // are the same choice.
    const Color chosen = sender->color();
    if (m_color.rgba() == chosen.rgba())
        return;
    setColor(chosen);
    if (m_target && !m_action.isEmpty())
        platform::sendAction(m_action, m_target, this);
}

void KTColorPicker::restoreDefaultColor(QObject *)
{
    if (!m_defaultColor)
        return;
    m_colorWell->setColor(*m_defaultColor);
    takeColor(m_colorWell);
}

std::optional<platform::Appearance> KTColorPicker::effectiveColorAppearance() const
{
    return m_colorWell->effectiveColorAppearance();
}

void KTColorPicker::setEffectiveColorAppearance(std::optional<platform::Appearance> appearance)
{
    m_colorWell->setEffectiveColorAppearance(appearance);
}

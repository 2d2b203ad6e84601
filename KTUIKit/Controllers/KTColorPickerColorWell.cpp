/*
 * Keeps two colours apart: m_actualColor, which clients read back, and the resolved one passed to
 * the base class, with one flag that makes setColor ignore calls made from inside the base class.
 */
#include "KTColorPickerColorWell.h"

#include <QtWidgets/QColorDialog>

using platform::Appearance;
using platform::Color;

KTColorPickerColorWell::KTColorPickerColorWell(QWidget *parent)
    : platform::ColorWell(parent)
{
}

KTColorPickerColorWell::~KTColorPickerColorWell() = default;

Appearance KTColorPickerColorWell::resolvingAppearance() const
{
    return m_effectiveColorAppearance.value_or(Appearance::effectiveAppearance(this));
}

void KTColorPickerColorWell::setColor(const Color &color)
{
    if (!m_isIntentionalColorSet)
        return;
    m_actualColor = color;
    resolvingAppearance().performAsCurrentDrawingAppearance([&] {
        m_isIntentionalColorSet = false;
        // The well shows a fixed colour; the client's may depend on the appearance.
        platform::ColorWell::setColor(color.resolved());
        m_isIntentionalColorSet = true;
    });
}

void KTColorPickerColorWell::setEffectiveColorAppearance(std::optional<Appearance> appearance)
{
    m_effectiveColorAppearance = appearance;
    // Goes through setColor, which resolves m_actualColor again; while the flag is false only the
    // appearance is stored.
    resolvingAppearance().performAsCurrentDrawingAppearance([&] { setColor(m_actualColor); });
    update();
}

void KTColorPickerColorWell::activate(bool exclusive)
{
    // Calls of setColor made during the base activation return at once, leaving m_actualColor as
    // it was.
    m_isIntentionalColorSet = false;
    platform::ColorWell::activate(exclusive);
    m_isIntentionalColorSet = true;
}

void KTColorPickerColorWell::deactivate()
{
    sharedColorPanel()->hide();
    platform::ColorWell::deactivate();
}

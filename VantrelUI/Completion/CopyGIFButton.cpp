/*
 * Keeps a push button's icon in step with a glow value between 0 and 1. Hovering starts an
 * animation whose steps go through setGlow(), while font, palette, style and scale changes go
 * straight to updateIcon(). That method rebuilds the whole icon from the current state, so callers
 * need not say what changed.
 */
#include "CopyGIFButton.h"

#include <VantrelUI/Completion/CopyGIFIcon.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/UI/Animation/AnimationContext.h>

#include <QEvent>
#include <QIcon>
#include <QPixmap>

using namespace Qt::StringLiterals;

CopyGIFButton::CopyGIFButton(QWidget *parent)
    : QPushButton(VantrelUILocalizedString(u"Copy GIF"_s), parent)
{
    updateIcon();
}

CopyGIFButton::~CopyGIFButton() = default;

CopyGIFIcon CopyGIFButton::copyGIFIcon() const
{
    return CopyGIFIcon(m_glow, CopyGIFIcon::environment(font(), devicePixelRatioF()), palette().color(QPalette::ButtonText));
}

void CopyGIFButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    setHovering(true);
}

void CopyGIFButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    setHovering(false);
}

void CopyGIFButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        updateIcon();
        break;
    default:
        break;
    }
}

void CopyGIFButton::paintEvent(QPaintEvent *event)
{
    // Moving to a screen of another scale tells a widget nothing before it paints there.
    if (devicePixelRatioF() != m_iconScale)
        updateIcon();
    QPushButton::paintEvent(event);
}

void CopyGIFButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // Raising the generation silences the steps of the animation before. The new one starts from
    // the glow reached so far: leaving at 0.6 fades from 0.6 to 0, without a jump.
    const int generation = ++m_glowGeneration;
    const double from = m_glow;
    const double to = hovering ? 1.0 : 0.0;
    platform::AnimationContext::runAnimationGroup([&](platform::AnimationContext &context) {
        context.setDuration(HoverAnimationDuration);
        context.setTimingFunction(platform::AnimationCurve::EaseOut);
        context.animate(this, [this, generation, from, to](double progress) {
            // The last step sets the exact target, so rounding cannot leave a faint glow behind.
            if (generation == m_glowGeneration)
                setGlow(progress >= 1.0 ? to : from + (to - from) * progress);
        });
    });
}

void CopyGIFButton::setGlow(double glow)
{
    if (m_glow == glow)
        return;
    m_glow = glow;
    updateIcon();
}

void CopyGIFButton::updateIcon()
{
    // Recorded for paintEvent(), which would otherwise rebuild the icon on each paint.
    m_iconScale = devicePixelRatioF();
    const CopyGIFIcon current = copyGIFIcon();
    // The icon keeps its size glowing or not, so the button's layout never changes with the pointer.
    setIconSize(current.size().toSize());
    setIcon(QIcon(QPixmap::fromImage(current.image())));
}

/*
 * Shows one QIcon either as given or flattened to the palette's button text colour, and keeps that
 * choice current. The setters store the image, its original template flag and the force flag;
 * updateTemplateState() derives m_template from them and then sets the icon. Layout passes and
 * palette, style or parent changes run the same method again.
 */
#include "KTDarkModeAdaptingToolbarButton.h"

#include <KTUIKit/Extensions/KTDrawingExtensions.h>
#include <KTUIKit/Views/KTAppearanceExtensions.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QtCore/QEvent>

namespace
{

// The image in \a color at the button's icon size, at scales 1 and 2, keeping its alpha.
QIcon templateIcon(const QIcon &image, const QSize &size, const QColor &color)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        const QPixmap pixmap = image.pixmap(size, scale);
        if (pixmap.isNull())
            continue;
        QPixmap tinted = QPixmap::fromImage(ktTintedImageWithColor(pixmap.toImage(), color));
        // Carries the source pixmap's ratio over: at a 16 by 16 icon size, 32 by 32 pixels with
        // ratio 2 count as 16 by 16 points, not as a larger image.
        tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
        icon.addPixmap(tinted);
    }
    return icon;
}

} // namespace

KTDarkModeAdaptingToolbarButton::KTDarkModeAdaptingToolbarButton(QWidget *parent)
    : platform::Button(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
}

KTDarkModeAdaptingToolbarButton::KTDarkModeAdaptingToolbarButton(const QIcon &image, bool imageIsTemplate, QWidget *parent)
    : KTDarkModeAdaptingToolbarButton(parent)
{
    setImage(image, imageIsTemplate);
}

KTDarkModeAdaptingToolbarButton::~KTDarkModeAdaptingToolbarButton() = default;

void KTDarkModeAdaptingToolbarButton::setForceTemplateInDarkMode(bool force)
{
    m_forceTemplateInDarkMode = force;
    updateTemplateState();
}

void KTDarkModeAdaptingToolbarButton::setImage(const QIcon &image, bool isTemplate)
{
    m_image = image;
    m_originalImageTemplateState = isTemplate;
    // updateTemplateState() recomputes this only while forcing is on; with forcing off, the flag
    // passed in here decides.
    m_template = isTemplate;
    const QList<QSize> sizes = image.availableSizes();
    // An icon that reports no sizes leaves the button's current icon size in place, and
    // templateIcon() renders at that size.
    if (!sizes.isEmpty())
        setIconSize(sizes.first());
    updateTemplateState();
}

void KTDarkModeAdaptingToolbarButton::layout()
{
    updateTemplateState();
    platform::LayoutHooks::layout();
}

void KTDarkModeAdaptingToolbarButton::changeEvent(QEvent *event)
{
    platform::Button::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        updateTemplateState();
}

void KTDarkModeAdaptingToolbarButton::updateTemplateState()
{
    if (m_forceTemplateInDarkMode && !m_image.isNull())
        m_template = m_originalImageTemplateState || ktIsDarkMode(platform::Appearance::effectiveAppearance(this));
    if (m_image.isNull())
        setIcon(QIcon());
    else
        setIcon(m_template ? templateIcon(m_image, iconSize(), palette().color(QPalette::ButtonText)) : m_image);
}

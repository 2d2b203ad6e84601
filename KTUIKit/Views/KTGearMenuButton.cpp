#include "KTGearMenuButton.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Resources/Bundle.h>

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

using namespace Qt::StringLiterals;

namespace
{

// The gear drawn at 19 × 11 points in \a color (a template image takes the colour of text), sharp at \a scale.
QPixmap gearPixmap(const QColor &color, double scale)
{
    const QSize points(19, 11);
    QPixmap pixmap(points * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    const std::optional<QByteArray> data = KTUIKitBundle().resourceData(u"GearIcon"_s, u"svg"_s);
    if (!data)
        return pixmap;
    QSvgRenderer renderer(*data);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(), QSizeF(points)));
    // Only the shape counts: fill it with the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), QSizeF(points)), color);
    return pixmap;
}

} // namespace

KTGearMenuButton::KTGearMenuButton(QWidget *parent)
    : KTActionMenuButton(parent)
{
    // The base constructor ran its own configuration; the gear's image needs this class's.
    performPostInstantiationConfiguration();
}

KTGearMenuButton::~KTGearMenuButton() = default;

void KTGearMenuButton::performPostInstantiationConfiguration()
{
    KTActionMenuButton::performPostInstantiationConfiguration();
    setIconSize(QSize(19, 11));
    updateImage();
}

void KTGearMenuButton::changeEvent(QEvent *event)
{
    KTActionMenuButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        updateImage();
}

void KTGearMenuButton::updateImage()
{
    QIcon icon;
    for (const double scale : {1.0, 2.0}) {
        icon.addPixmap(gearPixmap(palette().color(QPalette::Active, QPalette::ButtonText), scale), QIcon::Normal);
        icon.addPixmap(gearPixmap(palette().color(QPalette::Disabled, QPalette::ButtonText), scale), QIcon::Disabled);
    }
    setIcon(icon);
}

/*
 * Shows a small SVG image as a flat button that paints nothing but the image. Both constructors go
 * through commonSetup, which renders the image at the requested size and settles the tool tip;
 * paintEvent and sizeHint then work from the stored icon and icon size. Actions pass through
 * sendAction, which drops the repeats of a multiple click before the base class gets them.
 */
#include "KTRestoreDefaultButton.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Events/CurrentEvent.h>

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

using namespace Qt::StringLiterals;

namespace
{

// The named image of the kit drawn at \a size points, sharp at scales 1 and 2; a null icon when it is missing.
QIcon kitIcon(const QString &name, const QSize &size)
{
    const std::optional<QByteArray> data = KTUIKitBundle().resourceData(name, u"svg"_s);
    if (!data)
        return {};
    QSvgRenderer renderer(*data);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    // The pixmap grows with the scale but the drawing rectangle does not: for a size of 14 × 14
    // the second pass has 28 × 28 pixels, and its device pixel ratio of 2 lets the painter keep
    // working in 14 × 14 units.
    for (const double scale : {1.0, 2.0}) {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined contents, which would show through around the drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(), QSizeF(size)));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

KTRestoreDefaultButton::KTRestoreDefaultButton(QWidget *parent, const QSize &size, const QString &toolTip)
    : platform::Button(parent)
{
    commonSetup(iconResourceName(), defaultToolTip(), size, toolTip);
}

KTRestoreDefaultButton::KTRestoreDefaultButton(const QString &iconName, const QString &tip, QWidget *parent, const QSize &size, const QString &toolTip)
    : platform::Button(parent)
{
    commonSetup(iconName, tip, size, toolTip);
}

KTRestoreDefaultButton::~KTRestoreDefaultButton() = default;

QString KTRestoreDefaultButton::iconResourceName()
{
    return u"KTRestoreDefaultIcon"_s;
}

QString KTRestoreDefaultButton::defaultToolTip()
{
    return KTUIKitLocalizedString(u"Restore default value"_s);
}

void KTRestoreDefaultButton::commonSetup(const QString &iconName, const QString &tip, const QSize &size, const QString &toolTip)
{
    setText(QString());
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    resize(size);
    const QIcon icon = kitIcon(iconName, size);
    if (!icon.isNull()) {
        setIcon(icon);
        setIconSize(size);
    }
    setToolTip(toolTip.isEmpty() ? tip : toolTip);
}

bool KTRestoreDefaultButton::sendAction(const QString &action, QObject *target)
{
    const platform::Event &event = platform::currentEvent();
    const bool isClick = event.type == platform::Event::Type::MouseDown || event.type == platform::Event::Type::MouseUp;
    // A key press or another mouse button goes through whatever its click count; a triple click
    // acts once, since counts 2 and 3 are both refused.
    if (isClick && event.button == Qt::LeftButton && event.clickCount > 1)
        return false;
    return platform::Button::sendAction(action, target);
}

QSize KTRestoreDefaultButton::sizeHint() const
{
    return iconSize();
}

void KTRestoreDefaultButton::paintEvent(QPaintEvent *)
{
    // Borderless: the image alone, dimmed while pressed or disabled.
    QPainter painter(this);
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : isDown() ? QIcon::Selected : QIcon::Normal;
    if (isDown())
        painter.setOpacity(0.6);
    icon().paint(&painter, rect(), Qt::AlignCenter, mode);
}

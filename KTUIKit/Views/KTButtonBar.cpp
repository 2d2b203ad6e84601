#include "KTButtonBar.h"

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Geometry/KTViewGeometry.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// The thumb's picture, read from the kit's resources once and kept for every later draw.
QSvgRenderer *sidebarThumb()
{
    static std::unique_ptr<QSvgRenderer> renderer = [] {
        const std::optional<QByteArray> data = KTUIKitBundle().resourceData(u"SidebarThumb"_s, u"svg"_s);
        return data ? std::make_unique<QSvgRenderer>(*data) : std::unique_ptr<QSvgRenderer>();
    }();
    return renderer && renderer->isValid() ? renderer.get() : nullptr;
}

} // namespace

KTButtonBar::KTButtonBar(QWidget *parent)
    : platform::View(parent)
    , m_buttonSeparatorColor(ktCollectionBorderColor())
{
}

KTButtonBar::~KTButtonBar() = default;

void KTButtonBar::setButtonsFloatLeft(bool floatLeft)
{
    m_buttonsFloatLeft = floatLeft;
    layoutButtons();
}

void KTButtonBar::layoutButtons() { }

QRectF KTButtonBar::rectForResizeThumb(bool forDrawing) const
{
    const QRectF bounds = rect();
    QRectF thumb(m_buttonsFloatLeft ? bounds.x() + bounds.width() - ThumbWidth : bounds.x(), bounds.y(), ThumbWidth, bounds.height());
    if (forDrawing) {
        if (!m_buttonsFloatLeft)
            thumb.moveLeft(thumb.x() + 5);
        // 8 × 11 points, its bottom 5 points above the bar's bottom edge.
        thumb = QRectF(thumb.x(), bounds.bottom() - 5 - 11, 8, 11);
    }
    return thumb;
}

bool KTButtonBar::mouseIsOverResizingThumb(const QPointF &windowPoint) const
{
    const QPointF point = mapFrom(window(), windowPoint);
    const QRectF thumb = rectForHitTestingResizeThumb();
    // Half-open like the platform's mouse-in-rectangle test: the far edges are outside.
    return point.x() >= thumb.left() && point.x() < thumb.right() && point.y() >= thumb.top() && point.y() < thumb.bottom();
}

QRectF KTButtonBar::windowRectForHitTestingResizingThumb() const
{
    const QRectF thumb = rectForHitTestingResizeThumb();
    return thumb.translated(mapTo(window(), QPoint(0, 0)));
}

void KTButtonBar::paintEvent(QPaintEvent *)
{
    platform::DrawingAppearanceScope scope(this);
    QPainter painter(this);
    if (m_showsResizingThumb) {
        // Drawn over what lies below; the bar has no fill of its own for the picture to sit "atop" of.
        if (QSvgRenderer *thumb = sidebarThumb())
            thumb->render(&painter, rectForDrawingResizeThumb());
    }
    const double pixel = ktPixelSizeInPoints(this);
    const QColor separator = m_buttonSeparatorColor.toQColor();
    for (QObject *child : children()) {
        auto *subview = qobject_cast<QWidget *>(child);
        if (!subview || subview->isWindow())
            continue;
        const QRect frame = subview->geometry();
        painter.fillRect(QRectF(frame.x() + frame.width(), 0, pixel, height()), separator);
    }
}

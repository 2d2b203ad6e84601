#include "KTOverlayInputTextFieldCell.h"

#include <QFontMetricsF>

#include <algorithm>

KTOverlayInputTextFieldCell::KTOverlayInputTextFieldCell()
    : KTVerticallyCenteredTextFieldCell()
{
}

KTOverlayInputTextFieldCell::KTOverlayInputTextFieldCell(const QString &text)
    : KTVerticallyCenteredTextFieldCell(text)
{
}

KTOverlayInputTextFieldCell::~KTOverlayInputTextFieldCell() = default;

QRectF KTOverlayInputTextFieldCell::drawingRectForBounds(const QRectF &bounds) const
{
    const QRectF r = KTVerticallyCenteredTextFieldCell::drawingRectForBounds(bounds);
    if (!m_textBaselineOffsetFromCenter)
        return r;
    const QFontMetricsF metrics(font());
    const double baseline = metrics.ascent();
    const double lineHeight = metrics.lineSpacing();
    // The top of the line whose baseline sits at the requested place.
    const double y = *m_textBaselineOffsetFromCenter + bounds.center().y() - baseline;
    double height = std::min(r.bottom() - 2.0 - y, lineHeight);
    // Never so short that the letters themselves are cut: at least the ascent and half the descent.
    const double smallest = baseline + 0.5 * metrics.descent();
    if (height <= smallest)
        height = smallest;
    return {r.x(), y, r.width(), height};
}

#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Cells/Cell.h>

#include <QtGui/QImage>

#include <memory>

/**
 * Draws its value between minValue() and maxValue() as a small pie: an outlined disc with a wedge that grows
 * from the top as the value rises and, once the value reaches the maximum, an optional overlay image over the
 * disc. The disc is filled with backgroundColor() (white unless set). One cell can draw many rows. Setting a property does not redraw: the owner of the control
 * view does.
 *
 * In a flipped view (every Qt view unless it says otherwise) the wedge starts at the top and grows clockwise on
 * screen; in a view that is not flipped it starts at the bottom and grows counter-clockwise. Main thread only.
 */
class KTUIKIT_EXPORT KTRadialProgressCell : public platform::Cell
{
public:
    KTRadialProgressCell();
    ~KTRadialProgressCell() override;

    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    /** The cell's value as a number (NaN when it is not one). */
    double doubleValue() const;
    void setDoubleValue(double value) { setObjectValue(value); }

    /** Width of the disc's and the wedge's outline, in points. */
    double frameWidth() const { return m_frameWidth; }
    void setFrameWidth(double width) { m_frameWidth = width; }
    platform::Color frameColor() const { return m_frameColor; }
    void setFrameColor(const platform::Color &color) { m_frameColor = color; }
    platform::Color wedgeColor() const { return m_wedgeColor; }
    void setWedgeColor(const platform::Color &color) { m_wedgeColor = color; }
    /** Whether an empty disc is drawn while the value is not above minValue() (off: only the overlay can show). */
    bool drawsWhenEmpty() const { return m_drawsWhenEmpty; }
    void setDrawsWhenEmpty(bool draws) { m_drawsWhenEmpty = draws; }
    /** Points added to the disc's y after centring it (negative: up on screen in a flipped view). */
    double verticalPlacementNudgeFactor() const { return m_nudge; }
    void setVerticalPlacementNudgeFactor(double nudge) { m_nudge = nudge; }
    /** The disc's diameter as a fraction of the frame's shorter side. */
    double pieChartCircleSizePercentage() const { return m_sizeFraction; }
    void setPieChartCircleSizePercentage(double fraction) { m_sizeFraction = fraction; }
    /** Drawn over the disc while the value is at or above maxValue() (null: none). */
    QImage progressCompletedOverlayImage() const { return m_overlayImage; }
    void setProgressCompletedOverlayImage(const QImage &image) { m_overlayImage = image; }

    bool isOpaque() const { return false; }

    /** Where the disc goes in \a frame: centred, sized by the fraction, then moved by the nudge. */
    QRectF discRectForFrame(const QRectF &frame) const;
    /**
     * The wedge's angle in degrees, 0 to 360. When maxValue() is not above minValue() or the value is not a
     * number it is 360 for a value at or above maxValue() and 0 otherwise.
     */
    double wedgeAngle() const;

    /**
     * A new cell with the same range, value, overlay image, nudge and size fraction; the colours, the outline
     * width and drawsWhenEmpty() start at their defaults.
     */
    std::unique_ptr<KTRadialProgressCell> copy() const;

    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;
    QSizeF cellSizeForBounds(const QRectF &bounds) const override;

private:
    void drawPie(QPainter &painter, const QRectF &disc, bool flipped) const;

    double m_minValue = 0;
    double m_maxValue = 1;
    double m_frameWidth = 1.5;
    platform::Color m_frameColor = platform::Color::fromWhite(1.0 / 3.0);
    platform::Color m_wedgeColor = platform::Color::fromSRGB(0.506, 0.635, 0.827);
    bool m_drawsWhenEmpty = false;
    double m_nudge = -0.75;
    double m_sizeFraction = 0.9;
    QImage m_overlayImage;
};

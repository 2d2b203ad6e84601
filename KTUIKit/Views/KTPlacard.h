#pragma once

#include <KTUIKit/Geometry/KTFocusRingSupport.h>
#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Views/View.h>

#include <QtCore/QPointer>
#include <QtGui/QGradient>

#include <memory>
#include <optional>

namespace platform
{
class TextFieldCell;
}

/**
 * A container that paints a flat or gradient background and up to four independently sized and coloured edge
 * borders, and hosts one content view inset by exactly the border widths (through four constraints of priority
 * 999). Every border lies inside the bounds, its outer side on its edge; at the corners the left and right
 * borders are drawn last unless borderDrawingPriority() is 0. Widths given to the setters count pixels while
 * treatBorderWidthAsPixelSpecific() is on (the default), converted to points once, when set.
 */
class KTUIKIT_EXPORT KTPlacard : public platform::View, public KTFocusRingOverridingAncestor
{
    Q_OBJECT
public:
    explicit KTPlacard(QWidget *parent = nullptr);
    ~KTPlacard() override;

    QWidget *contentView() const { return m_contentView; }
    /** Replaces (and destroys) the content view; the new one (not null) takes the old one's frame and is owned. */
    void setContentView(QWidget *view);

    double topBorderWidth() const { return m_topWidth; }
    double rightBorderWidth() const { return m_rightWidth; }
    double bottomBorderWidth() const { return m_bottomWidth; }
    double leftBorderWidth() const { return m_leftWidth; }
    void setTopBorderWidth(double width);
    void setRightBorderWidth(double width);
    void setBottomBorderWidth(double width);
    void setLeftBorderWidth(double width);
    /** Sets all four, in the order bottom, right, top, left. */
    void setBorderWidth(double width);

    /** An edge's colour; one never set (or set to none) reads as defaultBorderColor(). */
    platform::Color topBorderColor() const { return m_topColor.value_or(defaultBorderColor()); }
    platform::Color rightBorderColor() const { return m_rightColor.value_or(defaultBorderColor()); }
    platform::Color bottomBorderColor() const { return m_bottomColor.value_or(defaultBorderColor()); }
    platform::Color leftBorderColor() const { return m_leftColor.value_or(defaultBorderColor()); }
    void setTopBorderColor(std::optional<platform::Color> color) { m_topColor = std::move(color); }
    void setRightBorderColor(std::optional<platform::Color> color) { m_rightColor = std::move(color); }
    void setBottomBorderColor(std::optional<platform::Color> color) { m_bottomColor = std::move(color); }
    void setLeftBorderColor(std::optional<platform::Color> color) { m_leftColor = std::move(color); }
    void setBorderColor(const std::optional<platform::Color> &color);
    static platform::Color defaultBorderColor();

    std::optional<platform::Color> fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<platform::Color> color);
    /**
     * The gradient background (its stops; the geometry comes from the angle); wins over the fill colour. Stops
     * make a gradient: an empty list draws none.
     */
    std::optional<QGradientStops> fillGradient() const { return m_fillGradient; }
    void setFillGradient(std::optional<QGradientStops> stops);
    /** Degrees, counter-clockwise from left-to-right on screen: 90 runs from the bottom edge to the top. */
    double fillGradientAngle() const { return m_fillGradientAngle; }
    void setFillGradientAngle(double degrees) { m_fillGradientAngle = degrees; }
    /** Whether the painting covers every pixel: a fill that is opaque, on square corners. */
    virtual bool isOpaque() const { return m_opaque; }

    /**
     * The radius, in points, of the rounded rectangle the fill and the borders are drawn in; outside it the
     * placard draws nothing, so what lies behind shows at the corners. 0 (the default) keeps square corners.
     */
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    bool treatBorderWidthAsPixelSpecific() const { return m_pixelSpecific; }
    void setTreatBorderWidthAsPixelSpecific(bool pixelSpecific) { m_pixelSpecific = pixelSpecific; }
    int borderDrawingPriority() const { return m_borderDrawingPriority; }
    void setBorderDrawingPriority(int priority) { m_borderDrawingPriority = priority; }
    /** Points for \a pixels at the current backing scale. */
    double borderWidthForPixelCount(unsigned pixels) const;

    KTEdgeInsets insetsForOverriddenFocusRingBounds() const override { return m_focusRingInsets; }

    /** The constraints that pin the content view (null until the first constraint update). */
    platform::LayoutConstraintPtr contentViewTopEdgeConstraint() const { return m_edges[Top]; }
    platform::LayoutConstraintPtr contentViewBottomEdgeConstraint() const { return m_edges[Bottom]; }
    platform::LayoutConstraintPtr contentViewLeftEdgeConstraint() const { return m_edges[Left]; }
    platform::LayoutConstraintPtr contentViewRightEdgeConstraint() const { return m_edges[Right]; }

    /**
     * Moves the views a layout builder placed directly in the placard into the content view, together with
     * the constraints that tie them to it (those naming the placard now name the content view; only archived
     * ones are kept). The window's initial first responder is kept.
     */
    void adoptContents();

    void updateConstraints() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    /** Draws the background and the borders. */
    virtual void drawPlacard(QPainter &painter);

private:
    enum Edge { Top = 0, Bottom = 1, Left = 2, Right = 3 };
    bool hasFillGradient() const { return m_fillGradient && !m_fillGradient->isEmpty(); }
    void setWidth(double &stored, double width);
    void adjustContentViewLayoutForBorderConfiguration();
    void recalculateOpacity();
    void setEdgeConstraint(Edge edge, const platform::LayoutConstraintPtr &constraint);
    void drawBorderLine(QPainter &painter, QPointF start, QPointF end, const platform::Color &color, double width);

    QPointer<QWidget> m_contentView;
    platform::LayoutConstraintPtr m_edges[4];
    double m_topWidth = 0, m_rightWidth = 0, m_bottomWidth = 0, m_leftWidth = 0;
    std::optional<platform::Color> m_topColor, m_rightColor, m_bottomColor, m_leftColor;
    std::optional<platform::Color> m_fillColor;
    std::optional<QGradientStops> m_fillGradient;
    double m_fillGradientAngle = 90;
    double m_cornerRadius = 0;
    KTEdgeInsets m_focusRingInsets;
    int m_borderDrawingPriority = 1;
    bool m_opaque = false;
    bool m_pixelSpecific = true;
};

/** A placard that looks like the bezel of a text field: the line-edit frame, no coloured borders. */
class KTUIKIT_EXPORT KTTextFieldStylePlacard : public KTPlacard
{
    Q_OBJECT
public:
    explicit KTTextFieldStylePlacard(QWidget *parent = nullptr);
    ~KTTextFieldStylePlacard() override;

    /** The bezel draws no background of its own. */
    bool isOpaque() const override { return false; }

protected:
    void drawPlacard(QPainter &painter) override;
};

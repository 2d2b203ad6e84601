#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Views/View.h>

/**
 * A strip of buttons (its subviews) with a one-pixel hairline just right of each, and optionally a resize thumb
 * at the end away from the buttons. Rectangles are in the bar's own (top-left) coordinates; the thumb's picture
 * sits 5 points above the bar's bottom edge. Main thread only.
 */
class KTUIKIT_EXPORT KTButtonBar : public platform::View
{
    Q_OBJECT
public:
    static constexpr double ThumbWidth = 13.0;

    explicit KTButtonBar(QWidget *parent = nullptr);
    ~KTButtonBar() override;

    bool buttonsFloatLeft() const { return m_buttonsFloatLeft; }
    /** Stores the flag and runs layoutButtons(). */
    void setButtonsFloatLeft(bool floatLeft);
    bool showsResizingThumb() const { return m_showsResizingThumb; }
    void setShowsResizingThumb(bool shows) { m_showsResizingThumb = shows; }
    platform::Color buttonSeparatorColor() const { return m_buttonSeparatorColor; }
    void setButtonSeparatorColor(const platform::Color &color) { m_buttonSeparatorColor = color; }

    /** The thumb's rectangle for hit testing (false) or for drawing its picture (true). */
    QRectF rectForResizeThumb(bool forDrawing) const;
    QRectF rectForHitTestingResizeThumb() const { return rectForResizeThumb(false); }
    QRectF rectForDrawingResizeThumb() const { return rectForResizeThumb(true); }
    /** Whether \a windowPoint (in the window's coordinates) lies on the thumb. */
    bool mouseIsOverResizingThumb(const QPointF &windowPoint) const;
    /** The hit-testing rectangle in the window's coordinates. */
    QRectF windowRectForHitTestingResizingThumb() const;

protected:
    /** A hook for subclasses that place their buttons; the bar itself leaves them where they are. */
    virtual void layoutButtons();
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_buttonsFloatLeft = true;
    bool m_showsResizingThumb = false;
    platform::Color m_buttonSeparatorColor;
};

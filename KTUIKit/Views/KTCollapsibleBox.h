#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Extensions/KTDynamicSizing.h>

#include <Platform/UI/Controls/Box.h>

#include <QtCore/QPointer>

/** Width of the disclosure triangle's rectangle, points. */
inline constexpr double kDisclosureButtonWidth = 13.0;
inline constexpr double kPaletteDisclosureButtonLeftIndentation = 4.0;
/** How much larger than its drawn title font a palette box lays its title band out for. */
inline constexpr double kPaddingMultiplier = 1.5;
KTUIKIT_EXPORT extern const QString kKTCollapsibleBoxDidCollapseNote;
KTUIKIT_EXPORT extern const QString kKTCollapsibleBoxDidExpandNote;

/**
 * A box whose content folds away behind its title at a click on the disclosure triangle left of the title.
 * Folding shrinks the box to its title band (its top edge stays), may move the views below it along and resize
 * the window, and posts kKTCollapsibleBoxDidCollapseNote (kKTCollapsibleBoxDidExpandNote on unfolding) with
 * the box as sender once the animation is over. While folded, the content view is kept aside in
 * savedContentView(). Main thread only.
 */
class KTUIKIT_EXPORT KTCollapsibleBox : public platform::Box
{
    Q_OBJECT
public:
    explicit KTCollapsibleBox(QWidget *parent = nullptr);
    ~KTCollapsibleBox() override;

    /** Collapsing allowed, expanded, resizes itself and moves its peers, leaves the window; title clipped. */
    void setDefaultAttributes();

    bool allowsCollapsing() const { return m_allowsCollapsing; }
    /** Turning collapsing off on a collapsed box expands it first. */
    void setAllowsCollapsing(bool allows);
    bool isCollapsed() const { return m_isCollapsed; }
    void setIsCollapsed(bool collapsed);

    bool resizesSelf() const { return m_resizesSelf; }
    void setResizesSelf(bool resizes) { m_resizesSelf = resizes; }
    bool adjustsPeerViewLocations() const { return m_adjustsPeerViewLocations; }
    void setAdjustsPeerViewLocations(bool adjusts) { m_adjustsPeerViewLocations = adjusts; }
    bool resizesContaininingWindow() const { return m_resizesContaininingWindow; }
    void setResizesContaininingWindow(bool resizes) { m_resizesContaininingWindow = resizes; }

    double titleAreaHeight() const { return m_titleAreaHeight; }
    QWidget *savedContentView() const { return m_savedContentView; }
    /** The height the last collapse took away. */
    double collapsedHeightDifference() const { return m_collapsedHeightDifference; }

    void setTitleFont(const QFont &font) override;
    /** The title band's height from the title font, whole backing pixels: text height plus a quarter of it above and below. */
    void updateTitleMetrics();

    virtual QRectF rectangleForDisclosureButton() const;
    virtual QRectF rectangleForTitleText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    bool isAnimating() const { return m_animating; }
    virtual void drawContentBackdrop(QPainter &painter);
    virtual void drawTitleBackground(QPainter &painter);
    virtual void drawDisclosureIndicator(QPainter &painter);
    virtual void drawTitleCell(QPainter &painter);
    virtual void drawFrame(QPainter &painter);
    /** The triangle's colour: the text colour of the box. */
    virtual QColor disclosureColor() const;

private:
    bool m_allowsCollapsing = true;
    bool m_isCollapsed = false;
    bool m_animating = false;
    bool m_resizesSelf = true;
    bool m_adjustsPeerViewLocations = true;
    bool m_resizesContaininingWindow = false;
    bool m_trackingDisclosure = false;
    double m_collapsedHeightDifference = 0;
    double m_titleAreaHeight = 0;
    QPointer<QWidget> m_savedContentView;
};

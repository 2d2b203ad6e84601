#pragma once

#include <KTUIKit/ktuikit_export.h>

class QWidget;

/** A size change of a view and its window, packaged to be applied later; the base class changes nothing. */
class KTUIKIT_EXPORT KTLayoutAdjustment
{
public:
    virtual ~KTLayoutAdjustment();

    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }

    virtual void applyToView(QWidget *view);
    virtual void applyToWindow(QWidget *window);

private:
    bool m_animates = false;
};

/**
 * Grows or shrinks a view by widthDelta() and heightDelta(). Options are bits: AnchoredTopLeft keeps the
 * view's top-left corner where it is; AdjustsContainerSize makes its window (or, outside a window, its
 * outermost ancestor) grow or shrink with it. A plain adjustment has the option AnchoredTopLeft.
 */
class KTUIKIT_EXPORT KTLayoutResizeAdjustment : public KTLayoutAdjustment
{
public:
    enum ResizeOption : int { AnchoredTopLeft = 1, AdjustsContainerSize = 2 };

    KTLayoutResizeAdjustment();
    explicit KTLayoutResizeAdjustment(int resizeOptions);
    static KTLayoutResizeAdjustment layoutAdjustmentWithResizeOptions(int resizeOptions) { return KTLayoutResizeAdjustment(resizeOptions); }

    double widthDelta() const { return m_widthDelta; }
    void setWidthDelta(double delta) { m_widthDelta = delta; }
    double heightDelta() const { return m_heightDelta; }
    void setHeightDelta(double delta) { m_heightDelta = delta; }
    int resizeOptions() const { return m_resizeOptions; }
    void setResizeOptions(int options) { m_resizeOptions = options; }
    bool anchoredTopLeft() const { return (m_resizeOptions & AnchoredTopLeft) != 0; }
    bool adjustsContainerSize() const { return (m_resizeOptions & AdjustsContainerSize) != 0; }

    void applyToView(QWidget *view) override;

private:
    double m_widthDelta = 0;
    double m_heightDelta = 0;
    int m_resizeOptions = AnchoredTopLeft;
};

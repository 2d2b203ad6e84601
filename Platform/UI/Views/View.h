#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Views/LayoutHooks.h>

#include <QtWidgets/QWidget>

namespace platform
{

/**
 * The base of the system's own views: a QWidget with the layout hooks of LayoutHooks, whose intrinsic content
 * size is its size hint when it has no layout of its own. A View has no intrinsic size unless a subclass says
 * so, and is flipped (y grows downwards) unless a subclass answers false.
 *
 * \note layout() here is the layout hook; QWidget::layout() still answers the widget's QLayout.
 */
class PLATFORMUI_EXPORT View : public QWidget, public LayoutHooks
{
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);
    ~View() override;

    void updateConstraints() override;
    void layout() override;
    QSizeF intrinsicContentSize() const override;
    QMarginsF alignmentRectInsets() const override;
    bool isFlipped() const override;

    /** The intrinsic content size (with the alignment insets) when the view has no QLayout, else Qt's hint. */
    QSize sizeHint() const override;

    /** Shorthands of the functions in ViewLayout.h for this view. */
    void invalidateIntrinsicContentSize();
    void setNeedsLayout(bool needsLayout = true);
    bool needsLayout() const;
    void layoutSubtreeIfNeeded();
    void setNeedsUpdateConstraints(bool needsUpdate = true);
    bool needsUpdateConstraints() const;
    void updateConstraintsForSubtreeIfNeeded();
    QSize fittingSize();
};

} // namespace platform

#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtWidgets/QLayout>

namespace platform
{

/**
 * The QLayout of a widget whose children are placed by constraints. It holds no layout items: the window's
 * LayoutEngine decides the frames, and this layout applies them when Qt resizes the widget and answers
 * sizeHint(), minimumSize() and maximumSize() from the constraints, so a window's fitting and minimum size
 * follow them. Layout installs it on demand; install it yourself to make a container constraint-based before
 * any constraint exists. Widgets added with addWidget() simply become children for constraints to place.
 *
 * A container whose own frame comes from constraints (its superview is constraint-based too) is laid out as
 * part of its window's pass and reports no size of its own.
 */
class PLATFORMUI_EXPORT ConstraintLayout : public QLayout
{
    Q_OBJECT
public:
    explicit ConstraintLayout(QWidget *parent);
    ~ConstraintLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

    /** Whether the container's own frame is decided by constraints (set by the layout engine). */
    bool isManagedByConstraints() const { return m_managed; }
    void setManagedByConstraints(bool managed);

    /** While alive, invalidations come from the layout engine itself and are not reported back to it. */
    class SelfInvalidation
    {
    public:
        SelfInvalidation();
        ~SelfInvalidation();
        SelfInvalidation(const SelfInvalidation &) = delete;
        SelfInvalidation &operator=(const SelfInvalidation &) = delete;
    };

private:
    QSize measured(int kind) const;

    bool m_managed = false;
};

} // namespace platform

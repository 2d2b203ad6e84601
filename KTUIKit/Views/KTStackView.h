#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Controls/StackView.h>

#include <QtCore/QPointer>

#include <optional>

namespace platform
{
class ViewController;
}

/**
 * Replaces the views of one gravity area of \a stack. Animated, inside an animation group allowing implicit
 * animation, laying the stack out at once, and the window once the group completes.
 */
KTUIKIT_EXPORT void ktSetViews(platform::StackView *stack, const QList<QWidget *> &views, platform::StackView::Gravity gravity, bool animated = false);

/** A stack view that also keeps the view controllers whose views it shows, area by area. */
class KTUIKIT_EXPORT KTStackView : public platform::StackView
{
    Q_OBJECT
public:
    using ViewControllers = QList<QPointer<platform::ViewController>>;

    explicit KTStackView(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    ~KTStackView() override;

    /**
     * Shows the controllers' views in \a gravity and, for gravities 1 to 3, stores a copy of the list for that
     * area; another gravity sets the views (which changes nothing) and stores nothing.
     */
    void ktSetViewControllers(const QList<platform::ViewController *> &controllers, Gravity gravity, bool animated = false);
    /** The stored controllers of gravity 1, 2 or 3; none for another value or an area never set. */
    std::optional<ViewControllers> viewControllersInGravity(Gravity gravity) const;

    std::optional<ViewControllers> topGravityViewControllers() const { return m_controllers[0]; }
    void setTopGravityViewControllers(std::optional<ViewControllers> controllers) { m_controllers[0] = std::move(controllers); }
    std::optional<ViewControllers> centerGravityViewControllers() const { return m_controllers[1]; }
    void setCenterGravityViewControllers(std::optional<ViewControllers> controllers) { m_controllers[1] = std::move(controllers); }
    std::optional<ViewControllers> bottomGravityViewControllers() const { return m_controllers[2]; }
    void setBottomGravityViewControllers(std::optional<ViewControllers> controllers) { m_controllers[2] = std::move(controllers); }

private:
    std::optional<ViewControllers> m_controllers[3];
};

/** The one-point line a separator of \a bounds fills: across the middle, vertical when taller than wide. */
KTUIKIT_EXPORT QRectF ktSeparatorLineRect(const QRectF &bounds);

/** A one-point line centred in its bounds, in color() (dark grey by default), blended over what lies beneath. */
class KTUIKIT_EXPORT KTSeparatorLine : public QWidget
{
    Q_OBJECT
public:
    explicit KTSeparatorLine(QWidget *parent = nullptr);
    ~KTSeparatorLine() override;

    platform::Color color() const { return m_color; }
    void setColor(const platform::Color &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    platform::Color m_color;
};

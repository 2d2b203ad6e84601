/*
 * Shows lists of widgets or view controllers in the gravity areas of a stack view, and paints a
 * thin separator line. Controllers are reduced to their views, which go through the same function
 * that plain widgets use, while weak pointers to the controllers are kept beside them. The
 * separator's geometry is a free function, so painting only has to fill the rectangle it returns.
 */
#include "KTStackView.h"

#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Controllers/ViewController.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtGui/QPainter>

#include <cmath>

void ktSetViews(platform::StackView *stack, const QList<QWidget *> &views, platform::StackView::Gravity gravity, bool animated)
{
    if (!animated) {
        stack->setViews(views, gravity);
        return;
    }
    QPointer<platform::StackView> guard(stack);
    // The first lambda captures by reference, so it relies on running before this call returns.
    // The completion may come later, hence the weak guard, which makes it do nothing once the
    // stack is gone.
    platform::AnimationContext::runAnimationGroup(
        [&](platform::AnimationContext &context) {
            context.setAllowsImplicitAnimation(true);
            stack->setViews(views, gravity);
            platform::layoutSubtreeIfNeeded(stack);
        },
        [guard] {
            if (guard)
                platform::layoutSubtreeIfNeeded(guard->window());
        });
}

KTStackView::KTStackView(Qt::Orientation orientation, QWidget *parent)
    : platform::StackView(orientation, parent)
{
}

KTStackView::~KTStackView() = default;

void KTStackView::ktSetViewControllers(const QList<platform::ViewController *> &controllers, Gravity gravity, bool animated)
{
    QList<QWidget *> views;
    ViewControllers stored;
    for (platform::ViewController *controller : controllers) {
        views.append(controller->view());
        stored.append(controller);
    }
    ktSetViews(this, views, gravity, animated);
    // Gravities 1, 2 and 3 map to slots 0, 1 and 2; another value must not reach the array.
    const int raw = int(gravity);
    if (raw >= 1 && raw <= 3)
        m_controllers[raw - 1] = stored;
    setNeedsUpdateConstraints(true);
}

std::optional<KTStackView::ViewControllers> KTStackView::viewControllersInGravity(Gravity gravity) const
{
    const int raw = int(gravity);
    if (raw < 1 || raw > 3)
        return std::nullopt;
    return m_controllers[raw - 1];
}

QRectF ktSeparatorLineRect(const QRectF &bounds)
{
    if (bounds.height() > bounds.width())
        return {std::floor(bounds.x() + bounds.width() * 0.5), std::ceil(bounds.y()), 1, bounds.height()};
    return {std::ceil(bounds.x()), std::floor(bounds.y() + bounds.height() * 0.5), bounds.width(), 1};
}

KTSeparatorLine::KTSeparatorLine(QWidget *parent)
    : QWidget(parent)
    , m_color(platform::Color::fromWhite(1.0 / 3.0))
{
}

KTSeparatorLine::~KTSeparatorLine() = default;

void KTSeparatorLine::setColor(const platform::Color &color)
{
    m_color = color;
    update();
}

void KTSeparatorLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    platform::DrawingAppearanceScope scope(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(ktSeparatorLineRect(QRectF(rect())), m_color.toQColor());
}

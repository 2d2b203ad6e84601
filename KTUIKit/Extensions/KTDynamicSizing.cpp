/*
 * Moves and resizes widgets and windows, and measures cells and strings. Animated view changes are
 * first described as a start and an end frame, then played together by ktAnimateViewResizings in
 * blocking mode. The functions that resize a window end in the ktAdjustWindowHeight overload with
 * two deltas, which settles the size through ktSizeForRequestedResize, and so through the window's
 * resize delegate, before placing the frame. Y grows downwards throughout, so a sibling with a
 * larger y is lower on the screen.
 */
#include "KTDynamicSizing.h"

#include <Platform/UI/Cells/Cell.h>
#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/WindowDelegate.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QtGui/QTextLayout>
#include <QtWidgets/QWidget>

#include <cmath>
#include <limits>

namespace
{

// The laid-out size of a string: padding inside the text container and spacing after each line.
constexpr double LineFragmentPadding = 2.0;
constexpr double LineSpacing = 1.0;

} // namespace

void ktAnimateViewResizings(const QList<platform::ViewAnimationDescription> &descriptions)
{
    ktAnimateViewResizings(descriptions, kViewResizeDuration);
}

void ktAnimateViewResizings(const QList<platform::ViewAnimationDescription> &descriptions, double duration)
{
    platform::ViewAnimation animation(descriptions);
    // Holding Shift slows the animation thirtyfold: a duration of 0.2 runs as 6.
    if (platform::currentEvent().hasModifier(platform::ModifierShift))
        duration *= 30;
    animation.setDuration(duration);
    animation.setAnimationCurve(platform::AnimationCurve::EaseIn);
    animation.setAnimationBlockingMode(platform::ViewAnimation::BlockingMode::Blocking);
    animation.startAnimation();
}

platform::ViewAnimationDescription ktDictionaryForAnimatingSetFrame(QWidget *view, const QRect &frame)
{
    // The start frame is the geometry at the time of this call, so a description played after the
    // view has moved begins from the old place.
    return {view, view->geometry(), frame};
}

void ktSetFrame(QWidget *view, const QRect &frame, bool animating)
{
    if (animating)
        ktAnimateViewResizings({ktDictionaryForAnimatingSetFrame(view, frame)});
    else
        view->setGeometry(frame);
}

QRect ktFrameForMovingBy(const QWidget *view, int dx, int dy)
{
    return view->geometry().translated(dx, dy);
}

platform::ViewAnimationDescription ktDictionaryForAnimatingMoveBy(QWidget *view, int dx, int dy)
{
    return ktDictionaryForAnimatingSetFrame(view, ktFrameForMovingBy(view, dx, dy));
}

void ktMoveHorizontallyBy(QWidget *view, int delta, bool animating)
{
    ktSetFrame(view, ktFrameForMovingBy(view, delta, 0), animating);
}

void ktMoveVerticallyBy(QWidget *view, int delta, bool animating)
{
    ktSetFrame(view, ktFrameForMovingBy(view, 0, delta), animating);
}

void ktMoveHorizontallyTo(QWidget *view, int x, bool)
{
    QRect frame = view->geometry();
    // moveLeft shifts the whole rectangle; setLeft would keep the right edge and change the width.
    frame.moveLeft(x);
    view->setGeometry(frame);
}

void ktMoveVerticallyTo(QWidget *view, int y, bool)
{
    QRect frame = view->geometry();
    frame.moveTop(y);
    view->setGeometry(frame);
}

namespace
{

// Collects the widgets under the same parent whose bottom edge reaches the view's vertical middle
// or lies below it. For a view at y 100 with height 40 the middle is 120: a sibling ending at 120
// counts, one ending at 119 does not. Widgets beside the view can therefore qualify, and so can
// hidden ones. The view itself and top-level windows are left out, and a view without a parent has
// no peers.
QList<QWidget *> lowerSiblings(QWidget *view)
{
    QList<QWidget *> peers;
    QWidget *superview = view->parentWidget();
    if (!superview)
        return peers;
    const QRect frame = view->geometry();
    const double middle = frame.y() + frame.height() * 0.5;
    for (QObject *child : superview->children()) {
        auto *sibling = qobject_cast<QWidget *>(child);
        if (!sibling || sibling == view || sibling->isWindow())
            continue;
        const QRect siblingFrame = sibling->geometry();
        // Uses y + height because QRect::bottom() is one less than the real edge.
        if (siblingFrame.y() + siblingFrame.height() >= middle)
            peers.append(sibling);
    }
    return peers;
}

} // namespace

QList<platform::ViewAnimationDescription> ktDictionariesForAnimatingMovePeersVerticallyBy(QWidget *view, int delta)
{
    QList<platform::ViewAnimationDescription> descriptions;
    for (QWidget *sibling : lowerSiblings(view))
        descriptions.append(ktDictionaryForAnimatingMoveBy(sibling, 0, delta));
    return descriptions;
}

void ktMovePeersVerticallyBy(QWidget *view, int delta, bool animating)
{
    if (animating) {
        // All peers go into one animation, so they move together rather than one after another.
        ktAnimateViewResizings(ktDictionariesForAnimatingMovePeersVerticallyBy(view, delta));
        return;
    }
    // The list is complete before the first move, so shifting one sibling cannot change which
    // others are chosen.
    for (QWidget *sibling : lowerSiblings(view))
        ktMoveVerticallyBy(sibling, delta);
}

void ktResizeVerticallyBy(QWidget *view, int delta)
{
    QRect frame = view->geometry();
    // The top edge stays, so the view grows or shrinks at its bottom.
    frame.setHeight(frame.height() + delta);
    view->setGeometry(frame);
}

// Works out the size the window would get without resizing it. A delegate that implements
// WindowResizeDelegate has the last word, its answer rounded to whole pixels; with no such
// delegate the request stands.
QSize ktSizeForRequestedResize(QWidget *window, int heightDelta, int widthDelta)
{
    const QRect frame = platform::windowFrame(window);
    const QSize requested(frame.width() + widthDelta, frame.height() + heightDelta);
    if (auto *delegate = dynamic_cast<platform::WindowResizeDelegate *>(platform::windowDelegate(window)))
        return delegate->windowWillResize(window, QSizeF(requested)).toSize();
    return requested;
}

// Applies the agreed size and chooses which edge stays put. With anchoredAtTop the top edge holds
// and the width changes about the centre; without it the bottom and left edges hold.
void ktAdjustWindowHeight(QWidget *window, int heightDelta, int widthDelta, bool, bool anchoredAtTop)
{
    const QSize size = ktSizeForRequestedResize(window, heightDelta, widthDelta);
    QRect frame = platform::windowFrame(window);
    if (anchoredAtTop) {
        // Growing from 400 to 451 wide moves the left edge by floor(25.5) = 25 to the left;
        // shrinking by 51 moves it 26 to the right.
        frame.moveLeft(frame.x() - int(std::floor((size.width() - frame.width()) * 0.5)));
    } else {
        // Growing from 300 to 340 high raises the top by 40, which leaves the bottom where it was.
        frame.moveTop(frame.y() - (size.height() - frame.height()));
    }
    // The size is set last because both offsets above compare it with the old size still held in
    // frame.
    frame.setSize(size);
    platform::setWindowFrame(window, frame);
}

void ktAdjustWindowHeight(QWidget *window, int heightDelta, bool animating, bool anchoredAtTop)
{
    ktAdjustWindowHeight(window, heightDelta, 0, animating, anchoredAtTop);
}

// Widget width and height exclude the window frame, so the wanted content size is turned into
// deltas that can be added to the frame's size: 500 wanted in a window 420 high asks for 80 more.
void ktSetContentHeight(QWidget *window, int height, int width, bool animating, bool anchoredAtTop)
{
    ktAdjustWindowHeight(window, height - window->height(), width - window->width(), animating, anchoredAtTop);
}

void ktSetContentHeight(QWidget *window, int height, bool animating, bool anchoredAtTop)
{
    ktAdjustWindowHeight(window, height - window->height(), 0, animating, anchoredAtTop);
}

void ktResizeWindowVerticallyBy(QWidget *window, int delta)
{
    ktAdjustWindowHeight(window, delta, false, true);
}

void ktResizeWindowVerticallyBy(QWidget *window, int heightDelta, int widthDelta, bool animating)
{
    ktAdjustWindowHeight(window, heightDelta, widthDelta, animating, true);
}

// True as soon as any change gets through: a request for 60 that the delegate cuts to 20 still
// counts.
bool ktCanResizeVerticallyBy(QWidget *window, int heightDelta, int widthDelta)
{
    return ktSizeForRequestedResize(window, heightDelta, widthDelta) != platform::windowFrame(window).size();
}

// Lets the window's direct child that holds the subview absorb the height change while the other
// children keep their distance from the top or the bottom. It does so by replacing the children's
// autoresizing masks for the length of the resize and then putting them back.
void ktAdjustWindowHeightRespectingSubview(QWidget *window, QWidget *subview, int delta, bool animating, bool anchoredAtTop)
{
    // Climbs to the ancestor directly under the window, since only the window's own children get
    // new masks. The climb ends in null when the subview is not inside the window.
    QWidget *branch = subview;
    while (branch && branch->parentWidget() != window)
        branch = branch->parentWidget();
    Q_ASSERT_X(branch, "ktAdjustWindowHeightRespectingSubview", "the subview lies outside the window's content");
    if (!branch)
        return;
    const QRect branchFrame = branch->geometry();
    const double middle = branchFrame.y() + branchFrame.height() * 0.5;
    QHash<QWidget *, platform::AutoresizingMask> saved;
    for (QObject *child : window->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isWindow())
            continue;
        // Each mask is saved before it is replaced, the branch's own included.
        saved.insert(view, platform::autoresizingMask(view));
        if (view == branch) {
            platform::setAutoresizingMask(view, platform::AutoresizingOption::FlexibleHeight);
        } else {
            // Below the branch's middle: keeps its distance from the bottom; above it: from the top.
            const bool below = view->geometry().y() + view->geometry().height() >= middle;
            platform::setAutoresizingMask(view, below ? platform::AutoresizingOption::FlexibleTopMargin : platform::AutoresizingOption::FlexibleBottomMargin);
        }
    }
    // The temporary masks must be in place while the window changes size, so the restoring loop
    // has to stay after this call.
    ktAdjustWindowHeight(window, delta, animating, anchoredAtTop);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        if (it.key())
            platform::setAutoresizingMask(it.key(), it.value());
    }
}

QSizeF ktIdealSize(const platform::Cell &cell, double width, double height)
{
    return cell.cellSizeForBounds(QRectF(0, 0, width, height));
}

QSizeF ktIdealSizeConstrainingWidth(const platform::Cell &cell, double width)
{
    // An infinite height leaves the width as the only limit given to the cell.
    return ktIdealSize(cell, width, std::numeric_limits<double>::infinity());
}

QSizeF ktIdealSizeConstrainingHeight(const platform::Cell &cell, double height)
{
    return ktIdealSize(cell, std::numeric_limits<double>::infinity(), height);
}

QSizeF ktIdealSizeConstrainingWidth(const platform::Control &control)
{
    const platform::Cell *cell = control.cell();
    const auto *widget = dynamic_cast<const QWidget *>(&control);
    // The limit is the widget's current width, so the control must also be a QWidget and have a
    // cell. Otherwise the answer is a default QSizeF, which is −1 by −1 and invalid, not zero.
    if (!cell || !widget)
        return {};
    return ktIdealSizeConstrainingWidth(*cell, widget->width());
}

// Lays the text out line by line, adding up the heights and keeping the widest line. Padding is
// taken off before layout and added back at the end: a width of 100 leaves 96 for text, and a
// widest line of 50 gives 54.
QSizeF ktSizeWithFont(const QString &string, const QFont &font, double width, KTLineBreakMode mode)
{
    const double lineWidth = std::max(0.0, width - 2 * LineFragmentPadding);
    const bool wraps = mode != KTLineBreakMode::clipping;
    double usedWidth = 0;
    double height = 0;
    // Each paragraph is laid out on its own, as a text container does.
    const QStringList paragraphs = string.split(QChar(u'\n'));
    // Splitting keeps empty parts, so a blank line, or an empty string, still lays out one line
    // and adds its height.
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(!wraps                       ? QTextOption::NoWrap
                : mode == KTLineBreakMode::charWrapping ? QTextOption::WrapAnywhere
                                                        : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // When clipping, the line is made far wider than real text, and the next statement
            // cuts the measured width back to lineWidth.
            line.setLineWidth(wraps ? lineWidth : 1.0e7);
            usedWidth = std::max(usedWidth, std::min(line.naturalTextWidth(), lineWidth));
            // The spacing follows the last line too: two lines of height 15 give 32.
            height += line.height() + LineSpacing;
        }
        layout.endLayout();
    }
    return {usedWidth + 2 * LineFragmentPadding, height};
}

/*
 * Insets a content view by its border widths and paints the fill and borders around it. The width
 * setters go through setWidth(), which stores points and requests a constraint update;
 * updateConstraints() then turns those widths into edge offsets. The fill and radius setters
 * recompute the opacity and repaint instead. Painting runs from paintEvent() into the virtual
 * drawPlacard(), which the text-field variant replaces with a style-drawn frame. Layout and border
 * drawing share the stored widths, so the inset and the painted lines agree.
 */
#include "KTPlacard.h"

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Extensions/KTGradientConveniences.h>
#include <KTUIKit/Layout/KTConstraints.h>

#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr platform::LayoutPriority EdgePriority = 999;

} // namespace

KTPlacard::KTPlacard(QWidget *parent)
    : platform::View(parent)
{
    auto *content = new platform::View(this);
    content->setGeometry(rect());
    platform::setTranslatesAutoresizingMaskIntoConstraints(content, false);
    m_contentView = content;
    setBorderWidth(0);
    // The widths already start at 0, so the call above returns early from setWidth() and requests
    // nothing; this asks for the first constraint update.
    adjustContentViewLayoutForBorderConfiguration();
}

KTPlacard::~KTPlacard() = default;

void KTPlacard::setContentView(QWidget *view)
{
    Q_ASSERT(view);
    // Setting the current view again must stop here, or it would be deleted as the old one and
    // then used.
    if (!view || view == m_contentView)
        return;
    QWidget *old = m_contentView;
    // The old geometry has to be read before that view is deleted below.
    view->setGeometry(old ? old->geometry() : QRect());
    // The placard owns its content view: the one replaced goes.
    delete old;
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    platform::setContentHuggingPriority(view, platform::contentHuggingPriority(this, Qt::Vertical), Qt::Vertical);
    platform::setContentHuggingPriority(view, platform::contentHuggingPriority(this, Qt::Horizontal), Qt::Horizontal);
    view->setParent(this);
    // setParent() hides a widget, so it has to be shown again.
    view->show();
    m_contentView = view;
    // The edge constraints still belong to the replaced view; the update makes new ones for this
    // view.
    setNeedsUpdateConstraints(true);
}

double KTPlacard::borderWidthForPixelCount(unsigned pixels) const
{
    // One pixel is 0.5 points at a device pixel ratio of 2.
    return pixels / devicePixelRatioF();
}

void KTPlacard::setWidth(double &stored, double width)
{
    Q_ASSERT(width >= 0);
    // Fractions of a pixel are dropped: 1.7 counts as 1 pixel, or 0.5 points at a ratio of 2. The
    // conversion comes before the comparison because the stored value is in points.
    if (m_pixelSpecific)
        width = borderWidthForPixelCount(unsigned(std::max(0.0, std::trunc(width))));
    if (width == stored)
        return;
    stored = width;
    adjustContentViewLayoutForBorderConfiguration();
    update();
}

void KTPlacard::setTopBorderWidth(double width)
{
    setWidth(m_topWidth, width);
}

void KTPlacard::setRightBorderWidth(double width)
{
    setWidth(m_rightWidth, width);
}

void KTPlacard::setBottomBorderWidth(double width)
{
    setWidth(m_bottomWidth, width);
}

void KTPlacard::setLeftBorderWidth(double width)
{
    setWidth(m_leftWidth, width);
}

void KTPlacard::setBorderWidth(double width)
{
    setBottomBorderWidth(width);
    setRightBorderWidth(width);
    setTopBorderWidth(width);
    setLeftBorderWidth(width);
}

void KTPlacard::setBorderColor(const std::optional<platform::Color> &color)
{
    setBottomBorderColor(color);
    setRightBorderColor(color);
    setTopBorderColor(color);
    setLeftBorderColor(color);
}

platform::Color KTPlacard::defaultBorderColor()
{
    return ktCollectionBorderColor();
}

void KTPlacard::setFillColor(std::optional<platform::Color> color)
{
    m_fillColor = std::move(color);
    recalculateOpacity();
    update();
}

void KTPlacard::setFillGradient(std::optional<QGradientStops> stops)
{
    m_fillGradient = std::move(stops);
    recalculateOpacity();
    update();
}

void KTPlacard::setCornerRadius(double radius)
{
    radius = std::max(0.0, radius);
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    recalculateOpacity();
    update();
}

void KTPlacard::recalculateOpacity()
{
    if (m_cornerRadius > 0) {
        // The corners outside the rounded rectangle stay unpainted.
        m_opaque = false;
    } else if (m_fillColor) {
        m_opaque = m_fillColor->alphaComponent() == 1.0;
    } else if (hasFillGradient()) {
        QLinearGradient gradient;
        gradient.setStops(*m_fillGradient);
        m_opaque = ktIsOpaque(gradient);
    } else {
        m_opaque = false;
    }
    // What the placard says of itself decides, also for a subclass that draws something else: a view that
    // claims opaque painting must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, isOpaque());
}

void KTPlacard::adjustContentViewLayoutForBorderConfiguration()
{
    setNeedsUpdateConstraints(true);
    // Filled in the order top, left, bottom, right, which differs from the order the width fields
    // are declared in.
    m_focusRingInsets = {-m_topWidth, -m_leftWidth, -m_bottomWidth, -m_rightWidth};
}

void KTPlacard::setEdgeConstraint(Edge edge, const platform::LayoutConstraintPtr &constraint)
{
    if (m_edges[edge] == constraint)
        return;
    // The old constraint is removed before its slot is overwritten, while it can still be reached.
    // A null argument just empties the slot.
    if (m_edges[edge])
        platform::removeConstraint(this, m_edges[edge]);
    m_edges[edge] = constraint;
    if (constraint)
        platform::addConstraint(this, constraint);
}

void KTPlacard::updateConstraints()
{
    QWidget *content = m_contentView;
    if (content) {
        using Factory = platform::LayoutConstraintPtr (*)(QWidget *, double);
        const std::pair<Edge, Factory> makers[] = {{Top, &ktConstraintForTopOffsetFromSuperview}, {Bottom, &ktConstraintForBottomOffsetFromSuperview},
            {Left, &ktConstraintForLeftOffsetFromSuperview}, {Right, &ktConstraintForRightOffsetFromSuperview}};
        for (const auto &[edge, make] : makers) {
            // A constraint is rebuilt only when it is absent or names another view; otherwise it
            // is reused and just its constant changes.
            if (!m_edges[edge] || m_edges[edge]->firstItem() != content) {
                platform::LayoutConstraintPtr constraint = make(content, 0);
                constraint->setPriority(EdgePriority);
                setEdgeConstraint(edge, constraint);
            }
        }
        m_edges[Top]->setConstant(m_topWidth);
        // Bottom and right offsets are negated because they run back into the placard: a width of
        // 2 gives −2.
        m_edges[Bottom]->setConstant(-m_bottomWidth);
        m_edges[Left]->setConstant(m_leftWidth);
        m_edges[Right]->setConstant(-m_rightWidth);
    }
    platform::View::updateConstraints();
}

void KTPlacard::adoptContents()
{
    QList<QWidget *> adopted;
    // The views are gathered first, since reparenting them here would change children() during the
    // loop. Separate windows parented to the placard stay where they are.
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (view && view != m_contentView && !view->isWindow())
            adopted.append(view);
    }
    QList<platform::LayoutConstraintPtr> originals;
    QList<platform::LayoutConstraintPtr> kept;
    for (const platform::LayoutConstraintPtr &constraint : platform::constraints(this)) {
        // Constraints that tie only the content view to the placard do not match, so the four edge
        // pins stay in place.
        const bool names
            = adopted.contains(qobject_cast<QWidget *>(constraint->firstItem())) || adopted.contains(qobject_cast<QWidget *>(constraint->secondItem()));
        if (!names)
            continue;
        originals.append(constraint);
        platform::LayoutConstraintPtr moved = constraint;
        // A view pinned to the placard's left edge ends up pinned to the content view's left edge,
        // while a constraint between two adopted views passes through unchanged.
        if (moved->firstItem() == this)
            moved = ktConstraintWithSubstitutedFirstItem(moved, m_contentView);
        if (moved->secondItem() == this)
            moved = ktConstraintWithSubstitutedSecondItem(moved, m_contentView);
        if (moved->shouldBeArchived())
            kept.append(moved);
    }
    platform::removeConstraints(this, originals);
    QWidget *top = window();
    // Noted before the views move and put back afterwards; the guarded pointer turns null if the
    // widget is destroyed meanwhile.
    QPointer<QWidget> initialResponder = platform::initialFirstResponder(top);
    for (QWidget *view : std::as_const(adopted)) {
        const QRect frame = view->geometry();
        // Read before setParent(), which hides the view. isHidden() looks at the view's own state,
        // so a child of a window not yet shown is still shown with it later.
        const bool visible = !view->isHidden();
        view->setParent(m_contentView);
        // Keeps the view's place on screen: at (10, 8), with the content view at (2, 2), it moves
        // to (8, 6).
        view->setGeometry(frame.translated(-m_contentView->pos()));
        view->setVisible(visible);
    }
    if (initialResponder)
        platform::setInitialFirstResponder(top, initialResponder);
    platform::addConstraints(m_contentView, kept);
    platform::setNeedsLayout(m_contentView);
}

void KTPlacard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    platform::DrawingAppearanceScope scope(this);
    drawPlacard(painter);
}

void KTPlacard::drawBorderLine(QPainter &painter, QPointF start, QPointF end, const platform::Color &color, double width)
{
    // The line lies inside the bounds: moved inwards by half its width from the edge it runs along.
    double half = width * 0.5;
    // Top and left lines start at the origin and shift by plus half; bottom and right lines start
    // elsewhere and shift by minus half. With a height of 50 and a width of 4, the bottom line is
    // centred on y = 48 and covers 46 to 50.
    if (start != QPointF(0, 0))
        half = -half;
    if (start.x() == end.x()) {
        start.rx() += half;
        end.rx() += half;
    } else {
        start.ry() += half;
        end.ry() += half;
    }
    QPen pen(color.toQColor(), width);
    // Flat caps end the line exactly at the corners.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(start, end);
}

void KTPlacard::drawPlacard(QPainter &painter)
{
    const double w = width();
    const double h = height();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_cornerRadius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(0, 0, w, h), m_cornerRadius, m_cornerRadius);
        // Set before anything is painted, so that the fill and the borders are both cut to the
        // rounded shape.
        painter.setClipPath(rounded, Qt::IntersectClip);
    }
    if (hasFillGradient()) {
        // On screen: 0 degrees runs left to right, 90 from the bottom edge up to the top.
        const double radians = m_fillGradientAngle * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(radians), -std::sin(radians));
        // Half the extent of the rectangle along the gradient's direction, so the end stops land
        // on its edges or corners. For 200 × 40 at 90 degrees it is 20, and the gradient runs from
        // (100, 40) up to (100, 0).
        const double halfLength = (std::abs(w * direction.x()) + std::abs(h * direction.y())) / 2;
        const QPointF centre(w / 2, h / 2);
        QLinearGradient gradient(centre - direction * halfLength, centre + direction * halfLength);
        gradient.setStops(*m_fillGradient);
        painter.fillRect(QRectF(0, 0, w, h), gradient);
    } else if (m_fillColor) {
        painter.fillRect(QRectF(0, 0, w, h), m_fillColor->toQColor());
    }
    // Points in screen orientation (y down): the top edge is y = 0.
    auto top = [&] {
        if (m_topWidth > 0)
            drawBorderLine(painter, QPointF(0, 0), QPointF(w, 0), topBorderColor(), m_topWidth);
    };
    auto bottom = [&] {
        if (m_bottomWidth > 0)
            drawBorderLine(painter, QPointF(0, h), QPointF(w, h), bottomBorderColor(), m_bottomWidth);
    };
    auto left = [&] {
        if (m_leftWidth > 0)
            drawBorderLine(painter, QPointF(0, 0), QPointF(0, h), leftBorderColor(), m_leftWidth);
    };
    auto right = [&] {
        if (m_rightWidth > 0)
            drawBorderLine(painter, QPointF(w, 0), QPointF(w, h), rightBorderColor(), m_rightWidth);
    };
    // Borders overlap in the corners, where the one drawn later covers the earlier; the order
    // shows when their colours differ.
    if (m_borderDrawingPriority != 0) {
        bottom();
        top();
        left();
        right();
    } else {
        left();
        right();
        bottom();
        top();
    }
}

KTTextFieldStylePlacard::KTTextFieldStylePlacard(QWidget *parent)
    : KTPlacard(parent)
{
    // Within this constructor the virtual call already reaches this class's isOpaque(), so the
    // opaque-paint attribute stays off even for a solid fill.
    setFillColor(platform::Color::system(platform::Color::SystemColor::TextBackground));
    // Counted in pixels, as that mode is on by default: 2 points at a ratio of 2. It only insets
    // the content view, since drawPlacard() below paints no border from it.
    setBorderWidth(4);
}

KTTextFieldStylePlacard::~KTTextFieldStylePlacard() = default;

void KTTextFieldStylePlacard::drawPlacard(QPainter &painter)
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    // Qt's common style draws the frame of a line-edit panel only when this width is above 0.
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.state |= QStyle::State_Sunken;
    // The focus frame shows while anything inside has the keyboard focus.
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf() does not count the placard itself; initFrom() has already covered its own
    // focus.
    if (focus && isAncestorOf(focus))
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

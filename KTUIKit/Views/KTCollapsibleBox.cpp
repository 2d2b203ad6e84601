/*
 * Folds a titled box down to its title and back when its disclosure triangle is clicked. A press
 * on the triangle starts tracking, and a release on it calls setIsCollapsed(), which adjusts the
 * window, the peers and the box as the flags allow, swaps the content view out or in and posts a
 * notification. The height a collapse removes is remembered and given back on expanding. Painting
 * follows the same state.
 */
#include "KTCollapsibleBox.h"

#include <KTUIKit/Extensions/KTDynamicSizing.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <cmath>

using namespace Qt::StringLiterals;

const QString kKTCollapsibleBoxDidCollapseNote = u"kKTCollapsibleBoxDidCollapseNote"_s;
const QString kKTCollapsibleBoxDidExpandNote = u"kKTCollapsibleBoxDidExpandNote"_s;

KTCollapsibleBox::KTCollapsibleBox(QWidget *parent)
    : platform::Box(parent)
{
    setDefaultAttributes();
}

KTCollapsibleBox::~KTCollapsibleBox() = default;

void KTCollapsibleBox::setDefaultAttributes()
{
    m_allowsCollapsing = true;
    m_isCollapsed = false;
    m_resizesSelf = true;
    m_adjustsPeerViewLocations = true;
    m_resizesContaininingWindow = false;
    updateTitleMetrics();
}

void KTCollapsibleBox::setTitleFont(const QFont &font)
{
    // The base class must have the font first, since the metrics are computed from titleFont().
    platform::Box::setTitleFont(font);
    updateTitleMetrics();
}

void KTCollapsibleBox::updateTitleMetrics()
{
    const double scale = devicePixelRatioF();
    const QFontMetricsF metrics(titleFont());
    // Rounds to whole device pixels: at scale 2, a height of 15.3 becomes 31 / 2 = 15.5, the
    // padding 8 / 2 = 4 and the title area 23.5.
    const double textHeight = std::round((metrics.ascent() + metrics.descent()) * scale) / scale;
    const double padding = std::round(0.25 * textHeight * scale) / scale;
    m_titleAreaHeight = textHeight + 2 * padding;
    update();
}

void KTCollapsibleBox::setAllowsCollapsing(bool allows)
{
    if (allows == m_allowsCollapsing)
        return;
    // A folded box is opened first, since without its triangle the person could not open it.
    if (!allows && m_isCollapsed)
        setIsCollapsed(false);
    m_allowsCollapsing = allows;
    update();
}

void KTCollapsibleBox::setIsCollapsed(bool collapsed)
{
    // Collapsing twice would measure the folded box and overwrite the remembered height with about
    // zero.
    if (collapsed == m_isCollapsed)
        return;
    const QRect frame = geometry();
    // Keeps the backdrop and frame in any repaint that comes before the flag is cleared below,
    // though the box already counts as collapsed.
    m_animating = true;
    m_isCollapsed = collapsed;
    int adjustment = 0;
    if (collapsed) {
        // A box 200 high with a title 24 high gives 176: the adjustment is -176 now and +176 on
        // the next expansion.
        m_collapsedHeightDifference = frame.height() - titleRect().height();
        adjustment = -int(std::lround(m_collapsedHeightDifference));
    } else {
        adjustment = int(std::lround(m_collapsedHeightDifference));
        // The content returns before the resizing is started; on collapsing it is taken out only
        // after that call.
        if (m_savedContentView)
            setContentView(m_savedContentView);
        m_savedContentView = nullptr;
    }
    // A box that is itself the window has no containing window to adjust.
    if (m_resizesContaininingWindow && window() != this)
        ktAdjustWindowHeightRespectingSubview(window(), this, adjustment, true, true);
    // Peers and box go into one list so that a single call animates them together.
    QList<platform::ViewAnimationDescription> animations;
    // The box's top edge stays; what lies below it moves by the same amount.
    if (m_adjustsPeerViewLocations)
        animations += ktDictionariesForAnimatingMovePeersVerticallyBy(this, adjustment);
    if (m_resizesSelf)
        animations.append(ktDictionaryForAnimatingSetFrame(this, QRect(frame.x(), frame.y(), frame.width(), frame.height() + adjustment)));
    if (!animations.isEmpty())
        ktAnimateViewResizings(animations, kViewResizeDuration);
    // Keeps what the base class returns for the next expansion; if that is null, expanding
    // restores nothing.
    if (collapsed)
        m_savedContentView = setContentView(nullptr);
    m_animating = false;
    // Posted once the collapsed flag and content view are updated, so observers find the new
    // state.
    platform::NotificationCenter::defaultCenter().post(
        platform::Notification {collapsed ? kKTCollapsibleBoxDidCollapseNote : kKTCollapsibleBoxDidExpandNote, this, {}});
    update();
}

QRectF KTCollapsibleBox::rectangleForDisclosureButton() const
{
    QRectF rect = titleRect();
    rect.setWidth(kDisclosureButtonWidth);
    return rect;
}

QRectF KTCollapsibleBox::rectangleForTitleText() const
{
    QRectF rect = titleRect();
    if (m_allowsCollapsing) {
        rect.moveLeft(rect.x() + kDisclosureButtonWidth);
        rect.setWidth(rect.width() + kDisclosureButtonWidth);
    }
    return rect;
}

void KTCollapsibleBox::paintEvent(QPaintEvent *)
{
    platform::DrawingAppearanceScope scope(this);
    QPainter painter(this);
    const bool showsContent = !m_isCollapsed || m_animating;
    if (showsContent)
        drawContentBackdrop(painter);
    // The title parts are painted after the backdrop and so lie over it; the frame comes last.
    drawTitleBackground(painter);
    if (m_allowsCollapsing)
        drawDisclosureIndicator(painter);
    drawTitleCell(painter);
    if (showsContent)
        drawFrame(painter);
}

void KTCollapsibleBox::drawContentBackdrop(QPainter &painter)
{
    drawBorderAndFill(painter);
}

void KTCollapsibleBox::drawTitleBackground(QPainter &) { }

void KTCollapsibleBox::drawDisclosureIndicator(QPainter &painter)
{
    // A triangle pointing down when open and right (left in right-to-left text) when folded.
    const QRectF rect = rectangleForDisclosureButton();
    const QPointF centre = rect.center();
    // A rectangle 20 by 24 gives 6: the open triangle's upper corners lie 6 to either side and 3.6
    // above the centre, its tip 4.8 below.
    const double half = std::min(rect.width(), rect.height()) * 0.3;
    QPolygonF triangle;
    if (!m_isCollapsed) {
        triangle << QPointF(centre.x() - half, centre.y() - half * 0.6) << QPointF(centre.x() + half, centre.y() - half * 0.6)
                 << QPointF(centre.x(), centre.y() + half * 0.8);
    } else {
        // A direction of -1 mirrors base and tip about the centre.
        const double direction = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        triangle << QPointF(centre.x() - direction * half * 0.6, centre.y() - half) << QPointF(centre.x() - direction * half * 0.6, centre.y() + half)
                 << QPointF(centre.x() + direction * half * 0.8, centre.y());
    }
    // Saving the state keeps the brush, missing pen and antialiasing from affecting the title
    // drawn next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disclosureColor());
    painter.drawPolygon(triangle);
    painter.restore();
}

QColor KTCollapsibleBox::disclosureColor() const
{
    return palette().color(QPalette::WindowText);
}

void KTCollapsibleBox::drawTitleCell(QPainter &painter)
{
    drawTitle(painter, rectangleForTitleText(), palette().color(QPalette::WindowText), titleFont());
}

void KTCollapsibleBox::drawFrame(QPainter &) { }

void KTCollapsibleBox::mousePressEvent(QMouseEvent *event)
{
    // Worked out afresh at each press; a press that does not start tracking goes to the base
    // class.
    m_trackingDisclosure = m_allowsCollapsing && event->button() == Qt::LeftButton && rectangleForDisclosureButton().contains(event->position());
    if (!m_trackingDisclosure)
        platform::Box::mousePressEvent(event);
}

void KTCollapsibleBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Like a button: the click counts when the mouse also goes up on the triangle.
    const bool toggles = m_trackingDisclosure && rectangleForDisclosureButton().contains(event->position());
    // Cleared whether or not the release toggles the box, so one press can toggle it at most once.
    m_trackingDisclosure = false;
    if (toggles)
        setIsCollapsed(!m_isCollapsed);
    else
        platform::Box::mouseReleaseEvent(event);
}

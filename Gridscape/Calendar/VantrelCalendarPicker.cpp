/*
 * Draws the day cells of a month calendar, a number above a small mark for the state of the day's
 * puzzle, and opens a menu on days with several puzzles. The day's user info is read into a
 * Status, and drawStatusIndicator() picks the mark from it. Menu icons go through the same drawing
 * code, so an icon looks like the mark in a cell. A click builds the menu, hands it to the
 * presenter, and the chosen item's index travels through chooseDayPuzzle() to the delegate. Sizes
 * derive from the cell and from puzzleUnit(), so they follow the widget's width.
 */
#include "VantrelCalendarPicker.h"

#include "VantrelCalendarPickerDelegate.h"

#include <KTUIKit/Views/KTAppearanceSensitiveColor.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Fonts/FontManager.h>

#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

using platform::Color;
using namespace Qt::StringLiterals;

VantrelCalendarPickerDelegate::~VantrelCalendarPickerDelegate() = default;

namespace
{
QColor system(Color::SystemColor color)
{
    return Color::system(color).toQColor();
}

// The day is done: green in both appearances, a little brighter in the dark one.
QColor completedGreen()
{
    return KTAppearanceSensitiveColor(Color::fromSRGB(52 / 255.0, 199 / 255.0, 89 / 255.0), Color::fromSRGB(48 / 255.0, 209 / 255.0, 88 / 255.0)).toQColor();
}

// A system font `units` device-independent pixels tall (a QFont point is 1/72 inch).
QFont systemFontOfUnits(const QWidget *view, qreal units, QFont::Weight weight)
{
    // The 12 is only a start value, replaced below. At 96 dpi, 13 units become 13 × 72 / 96 = 9.75
    // points. The floor of 0.5 matters while the widget has no width: Qt refuses a point size of
    // zero.
    QFont font = platform::FontManager::systemFont(12);
    const qreal dpi = view->logicalDpiY() > 0 ? view->logicalDpiY() : 96;
    font.setPointSizeF(std::max<qreal>(units * 72 / dpi, 0.5));
    font.setWeight(weight);
    return font;
}
} // namespace

VantrelCalendarPicker::VantrelCalendarPicker(QWidget *parent)
    : KTCalendarPicker(parent)
    , m_menuPresenter([](QMenu &menu, QPoint position) { menu.exec(position); })
{
}

VantrelCalendarPicker::~VantrelCalendarPicker() = default;

// An empty function brings back QMenu::exec, so m_menuPresenter is never left empty and
// handleMouseDown() can call it unchecked.
void VantrelCalendarPicker::setMenuPresenter(MenuPresenter presenter)
{
    m_menuPresenter = presenter ? std::move(presenter) : MenuPresenter([](QMenu &menu, QPoint position) { menu.exec(position); });
}

// The type is checked because toBool() would also turn a number such as 1 or the string "true"
// into true. An absent key gives an invalid variant, and so false.
bool VantrelCalendarPicker::isKnownMissing(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QString::fromUtf16(PuzzleCalendarUserInfoKey::isKnownMissing));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// canConvert() alone would also accept other types that Qt can convert to this list; comparing the
// meta types admits just the exact one.
QList<PuzzleCalendarDayPuzzle> VantrelCalendarPicker::dayPuzzles(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QString::fromUtf16(PuzzleCalendarUserInfoKey::dayPuzzles));
    return value.canConvert<QList<PuzzleCalendarDayPuzzle>>() && value.metaType() == QMetaType::fromType<QList<PuzzleCalendarDayPuzzle>>()
        ? value.value<QList<PuzzleCalendarDayPuzzle>>()
        : QList<PuzzleCalendarDayPuzzle>();
}

// The order of the tests decides: a day that can't be clicked is unavailable whatever its user
// info says, and a known missing puzzle outranks any progress. Only a double or float counts as
// progress, so an integer 1 reads as not downloaded. 0.4 gives inProgress with 0.4, 1.0 gives
// completed, and 0 or less gives downloaded.
VantrelCalendarPicker::Status VantrelCalendarPicker::dayStatus(const KTCalendarDayDrawingContext &context)
{
    if (!context.isClickable)
        return {Status::Kind::unavailable, 0};
    const QVariantMap &userInfo = context.properties.userInfo;
    const bool missing = isKnownMissing(userInfo);
    const QVariant progress = userInfo.value(QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress));
    const bool isNumber = progress.typeId() == QMetaType::Double || progress.typeId() == QMetaType::Float;
    if (!progress.isValid() || !isNumber || missing)
        return {missing ? Status::Kind::knownMissing : Status::Kind::notDownloaded, 0};
    const double value = progress.toDouble();
    if (value >= 1)
        return {Status::Kind::completed, 0};
    if (value > 0)
        return {Status::Kind::inProgress, value};
    return {Status::Kind::downloaded, 0};
}

// Keeps the same order and limits as dayStatus(), so cell and menu agree, but has no unavailable
// case, as a puzzle knows nothing of its cell.
VantrelCalendarPicker::Status VantrelCalendarPicker::puzzleStatus(const PuzzleCalendarDayPuzzle &puzzle)
{
    if (puzzle.isKnownMissing)
        return {Status::Kind::knownMissing, 0};
    if (!puzzle.completionProgress)
        return {Status::Kind::notDownloaded, 0};
    if (*puzzle.completionProgress >= 1)
        return {Status::Kind::completed, 0};
    if (*puzzle.completionProgress > 0)
        return {Status::Kind::inProgress, *puzzle.completionProgress};
    return {Status::Kind::downloaded, 0};
}

QRectF VantrelCalendarPicker::indicatorRect(const QRectF &r, qreal scale) const
{
    const qreal v = puzzleUnit();
    const qreal k = r.width() * 0.25 * 1.35 * scale;
    const qreal h = r.height() - 2 * k;
    const qreal w = r.width() - 2 * k;
    QRectF result(r.left() + k, r.bottom() - h - (r.height() / 2 - h) / 2 - 2 * v, w, h);
    // When the cell isn't square, the longer side is cut to the shorter one and the rest is split
    // evenly, which keeps the centre in place.
    if (w > h)
        result = QRectF(result.x() + (w - h) / 2, result.y(), h, h);
    else if (h > w)
        result = QRectF(result.x(), result.y() + (h - w) / 2, w, w);
    return result;
}

// Paints from back to front: the selection box, the indicator, then the number.
void VantrelCalendarPicker::drawDay(QPainter &painter, const KTCalendarDayDrawingContext &c)
{
    const qreal v = puzzleUnit();
    painter.setRenderHint(QPainter::Antialiasing);
    if (c.isSelected) {
        QPainterPath box;
        box.addRoundedRect(c.rect.adjusted(v, v, -v, -v), 3 * v, 3 * v);
        painter.fillPath(box, KTAppearanceSensitiveColor(Color::fromWhite(0.86), Color::fromWhite(0.24)).toQColor());
    }
    const bool missing = isKnownMissing(c.properties.userInfo);
    // Weight follows isEnabled while the colour below follows isClickable, so an enabled day that
    // can't be clicked is semi-bold but grey. A known missing puzzle makes the number both thin
    // and grey.
    const QFont font = systemFontOfUnits(this, 13 * v, c.isEnabled && !missing ? QFont::DemiBold : QFont::Thin);
    QColor text = system(Color::SystemColor::Label);
    if (!(c.isClickable && !missing))
        text = system(c.isSelected ? Color::SystemColor::SecondaryLabel : Color::SystemColor::DisabledControlText);

    // No single status can stand for several puzzles, so three dots replace it. A day that can't
    // be clicked takes the other branch even with several puzzles, and there draws nothing.
    if (c.isClickable && dayPuzzles(c.properties.userInfo).size() >= 2)
        drawMultiplePuzzlesIndicator(painter, system(Color::SystemColor::SecondaryLabel), c.rect);
    else
        drawStatusIndicator(painter, dayStatus(c), c.rect);

    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(QRectF(c.rect.left() + v, c.rect.top() + v, c.rect.width() - 2 * v, c.rect.height() * 0.6),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QString::number(c.date.dayOfMonth()));
}

void VantrelCalendarPicker::drawStatusIndicator(QPainter &painter, const Status &status, const QRectF &cell)
{
    switch (status.kind) {
    case Status::Kind::unavailable:
    case Status::Kind::notDownloaded:
        return;
    case Status::Kind::knownMissing:
        drawMissingIndicator(painter, system(Color::SystemColor::TertiaryLabel), cell);
        return;
    // The bare ring uses the same 1.1 scale and pen width as the progress pie, so the ring doesn't
    // move or change size once solving begins.
    case Status::Kind::downloaded: {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(system(Color::SystemColor::SecondaryLabel), puzzleUnit()));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(indicatorRect(cell, 1.1));
        painter.restore();
        return;
    }
    case Status::Kind::inProgress:
        drawProgressIndicator(painter, system(Color::SystemColor::SecondaryLabel), cell, status.progress);
        return;
    case Status::Kind::completed:
        drawCompletedIndicator(painter, completedGreen(), cell);
        return;
    }
}

void VantrelCalendarPicker::drawProgressIndicator(QPainter &painter, const QColor &color, const QRectF &cell, double progress)
{
    const QRectF s = indicatorRect(cell, 1.1);
    const double p = std::max(progress, 0.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From twelve o'clock, clockwise on screen (Qt's angles run anticlockwise).
    QPainterPath pie;
    pie.moveTo(s.center());
    // Negative spans run clockwise: 0.25 gives −90°, a wedge from twelve to three o'clock. Above 1
    // the span stops at a full turn.
    pie.arcTo(s, 90, p > 1 ? -360 : -p * 360);
    pie.closeSubpath();
    pie.setFillRule(Qt::WindingFill);
    painter.fillPath(pie, color);
    painter.setPen(QPen(color, puzzleUnit()));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(s);
    painter.restore();
}

// The font is sized from the square, 1.1 times its height, and the text box is centred on it by
// the measured width and line height.
void VantrelCalendarPicker::drawMissingIndicator(QPainter &painter, const QColor &color, const QRectF &cell)
{
    const QRectF s = indicatorRect(cell, 1);
    const QFont font = systemFontOfUnits(this, s.height() * 1.1, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QString mark = u"?"_s;
    const QSizeF size(metrics.horizontalAdvance(mark), metrics.height());
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Whole backing pixels keep the mark crisp.
    const QPointF origin(std::round((s.center().x() - size.width() / 2) * scale) / scale, std::round((s.center().y() - size.height() / 2) * scale) / scale);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(origin, size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, mark);
    painter.restore();
}

void VantrelCalendarPicker::drawCompletedIndicator(QPainter &painter, const QColor &color, const QRectF &cell)
{
    const qreal v = puzzleUnit();
    const QRectF s = indicatorRect(cell, 1);
    const qreal m = s.center().x();
    // The square only places the tick; its shape is fixed in units of v. With v = 1 and the square
    // of the 28 × 28 cell, m is 14 and b is 19.55, so the stroke runs (10.3, 18.75), (12.9,
    // 21.45), (18, 16.15).
    const qreal b = s.bottom() - 4 * v;
    QPainterPath check;
    check.moveTo(m - 3.7 * v, b - 0.8 * v);
    check.lineTo(m - 1.1 * v, b + 1.9 * v);
    check.lineTo(m + 4 * v, b - 3.4 * v);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.25 * v, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
    painter.restore();
}

void VantrelCalendarPicker::drawMultiplePuzzlesIndicator(QPainter &painter, const QColor &color, const QRectF &cell)
{
    const qreal v = puzzleUnit();
    const QRectF s = indicatorRect(cell, 1);
    // Dots 1.75v wide stand 3.25v apart, which leaves gaps of 1.5v.
    const qreal radius = 1.75 * v / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const qreal dx : {-3.25 * v, 0.0, 3.25 * v})
        painter.drawEllipse(QPointF(s.center().x() + dx, s.center().y()), radius, radius);
    painter.restore();
}

QIcon VantrelCalendarPicker::statusIcon(const Status &status, const QRectF &cell)
{
    const qreal v = puzzleUnit();
    // The margin of v on each side keeps pen strokes that reach past the square from being cut off
    // at the icon's edge.
    const QRectF q = indicatorRect(cell, 1).adjusted(-v, -v, v, v);
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 the pixmap has 28 × 28 pixels but is still painted in 14 × 14 coordinates.
    QPixmap pixmap(QSize(14, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (q.width() > 0 && q.height() > 0) {
        // The cell's indicator region scaled into the icon.
        QPainter painter(&pixmap);
        // The larger side sets one factor for both axes, so the mark isn't distorted: a region
        // 11.1 wide is enlarged about 1.26 times. The translation then brings the region's corner
        // to the icon's origin.
        painter.scale(14 / std::max(q.width(), q.height()), 14 / std::max(q.width(), q.height()));
        painter.translate(-q.left(), -q.top());
        drawStatusIndicator(painter, status, cell);
    }
    return QIcon(pixmap);
}

// Returns false for fewer than two puzzles, leaving the click unhandled here, and true once the
// menu has been shown.
bool VantrelCalendarPicker::handleMouseDown(const KTCalendarDate &day, const KTCalendarDayProperties &properties, const QRectF &rect, QMouseEvent *, int)
{
    const QList<PuzzleCalendarDayPuzzle> puzzles = dayPuzzles(properties.userInfo);
    if (puzzles.size() < 2)
        return false;
    setFocus(Qt::MouseFocusReason);
    QMenu menu(this);
    for (int index = 0; index < puzzles.size(); ++index) {
        QAction *item = menu.addAction(statusIcon(puzzleStatus(puzzles[index]), rect), puzzles[index].title);
        item->setData(index);
        item->setIconVisibleInMenu(true);
        QPointer<VantrelCalendarPicker> self(this);
        // The index and the day are captured by value, so the action doesn't depend on this call's
        // parameters.
        connect(item, &QAction::triggered, this, [self, index, day] {
            if (self)
                self->chooseDayPuzzle(index, day);
        });
    }
    // The menu is a local object that dies when this method returns, so a presenter must not keep
    // it or return while it is still open. It opens at the cell's lower left corner.
    m_menuPresenter(menu, mapToGlobal(QPointF(rect.left(), rect.bottom())).toPoint());
    return true;
}

// The index counts within the day's list as it was at the click. With no delegate, or one that
// isn't a VantrelCalendarPickerDelegate, the cast gives null and the choice is dropped.
void VantrelCalendarPicker::chooseDayPuzzle(int index, const KTCalendarDate &day)
{
    if (auto *puzzleDelegate = dynamic_cast<VantrelCalendarPickerDelegate *>(delegate()))
        puzzleDelegate->calendarPickerChoseDayPuzzleAt(this, index, day);
}

#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Calendar/PuzzleCalendarDayPuzzle.h>

#include <KTUIKit/Calendar/KTCalendarPicker.h>

#include <functional>

class QMenu;

/**
 * The daily-puzzle calendar: a month calendar that draws each day with the state of its puzzle (not
 * available, known missing, not downloaded, downloaded, in progress with a pie, completed) and, on a day with
 * several puzzles, offers them in a menu when the day is clicked. Everything it shows comes from the day
 * properties its delegate returns; new answers show after the owner calls revalidate().
 *
 * Sizes scale with the unit v = width ÷ 200.
 */
class GRIDSCAPE_EXPORT VantrelCalendarPicker : public KTCalendarPicker
{
    Q_OBJECT
public:
    /** The state of one puzzle. */
    struct Status
    {
        enum class Kind { unavailable, knownMissing, notDownloaded, downloaded, inProgress, completed };
        Kind kind = Kind::unavailable;
        /** The completion fraction of an inProgress puzzle. */
        double progress = 0;

        bool operator==(const Status &) const = default;
    };

    explicit VantrelCalendarPicker(QWidget *parent = nullptr);
    ~VantrelCalendarPicker() override;

    /** The value under "isKnownMissing" when it is a bool, else false. */
    static bool isKnownMissing(const QVariantMap &userInfo);
    /** The value under "dayPuzzles" when it is a list of day puzzles, else an empty list. */
    static QList<PuzzleCalendarDayPuzzle> dayPuzzles(const QVariantMap &userInfo);
    /** The status a day cell shows. */
    static Status dayStatus(const KTCalendarDayDrawingContext &context);
    /** The status of one of a day's puzzles, as its menu icon shows it. */
    static Status puzzleStatus(const PuzzleCalendarDayPuzzle &puzzle);

    /** The square in the lower half of a cell where the indicator stands; `scale` grows its inset. */
    virtual QRectF indicatorRect(const QRectF &cell, qreal scale) const;

    /**
     * Shows the day menu at a global position and returns when it closes: QMenu::exec unless replaced. Tests
     * install one that picks an item without a modal loop.
     */
    using MenuPresenter = std::function<void(QMenu &menu, QPoint globalPosition)>;
    void setMenuPresenter(MenuPresenter presenter);

    /** The menu item action: tells a puzzle-calendar delegate which puzzle of the day was chosen. */
    void chooseDayPuzzle(int index, const KTCalendarDate &day);

    /** The drawing unit: width ÷ 200. */
    qreal puzzleUnit() const { return width() / 200.0; }

    virtual void drawStatusIndicator(QPainter &painter, const Status &status, const QRectF &cell);
    virtual void drawMultiplePuzzlesIndicator(QPainter &painter, const QColor &color, const QRectF &cell);
    virtual void drawProgressIndicator(QPainter &painter, const QColor &color, const QRectF &cell, double progress);
    virtual void drawMissingIndicator(QPainter &painter, const QColor &color, const QRectF &cell);
    virtual void drawCompletedIndicator(QPainter &painter, const QColor &color, const QRectF &cell);

protected:
    void drawDay(QPainter &painter, const KTCalendarDayDrawingContext &context) override;
    bool handleMouseDown(const KTCalendarDate &day, const KTCalendarDayProperties &properties, const QRectF &rect, QMouseEvent *event, int clickCount) override;

private:
    QIcon statusIcon(const Status &status, const QRectF &cell);

    MenuPresenter m_menuPresenter;
};

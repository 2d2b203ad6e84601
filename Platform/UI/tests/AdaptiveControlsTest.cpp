// The first arrangement that fits, chosen again as the space changes; segmented controls driven with clicks;
// the spinning indicator on a manual clock.

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Controls/ArrangementContainer.h>
#include <Platform/UI/Controls/SegmentedControl.h>
#include <Platform/UI/Controls/SpinningIndicator.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

/** A box that needs `minimum` and would like `preferred`. */
QWidget *box(QSize minimum, QSize preferred = {})
{
    // The box starts without a parent. Whoever adds it to a layout or container has to take it
    // over, as the layout in threeBoxes does.
    auto *widget = new QWidget;
    widget->setMinimumSize(minimum);
    // A default QSize is -1 by -1 and so not valid, which leaves the widget's size alone when the
    // caller gives no preference.
    if (preferred.isValid())
        widget->resize(preferred);
    return widget;
}

/** Three 100 × 20 boxes side by side (12 apart), or stacked (6 apart). */
QWidget *threeBoxes(Qt::Orientation direction)
{
    auto *arrangement = new QWidget;
    // The cast gives both branches a common type, since a QHBoxLayout pointer and a QVBoxLayout
    // pointer don't convert to each other.
    QBoxLayout *layout = direction == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(arrangement)) : new QVBoxLayout(arrangement);
    layout->setContentsMargins(0, 0, 0, 0);
    // These numbers give the limits the tests check: side by side needs 3 × 100 + 2 × 12 = 324
    // across and 20 down, stacked needs 100 across and 3 × 20 + 2 × 6 = 72 down.
    layout->setSpacing(direction == Qt::Horizontal ? 12 : 6);
    for (int i = 0; i < 3; ++i)
        layout->addWidget(box(QSize(100, 20)));
    return arrangement;
}

} // namespace

TEST(ArrangementContainer, AlongTheWidthTheFirstThatFitsIsShownAndFillsIt)
{
    ArrangementContainer row(Qt::Horizontal);
    QWidget *sideBySide = threeBoxes(Qt::Horizontal);
    QWidget *stacked = threeBoxes(Qt::Vertical);
    row.addArrangement(sideBySide);
    row.addArrangement(stacked);
    QSignalSpy changes(&row, &ArrangementContainer::currentArrangementChanged);

    // The two hints come from different arrangements: the size hint from the first one added, the
    // minimum from the narrow last one.
    EXPECT_EQ(row.sizeHint(), sideBySide->sizeHint()) << "it would like the preferred arrangement";
    EXPECT_EQ(row.minimumSizeHint().width(), 100) << "a layout may narrow it to the stacked arrangement";
    // 324 is an exact fit and still counts as fitting, so the height is one row's 20. One less
    // switches the answer to the stack's 72.
    EXPECT_EQ(row.heightForWidth(324), 20);
    EXPECT_EQ(row.heightForWidth(323), 72) << "narrower, the stacked arrangement's height counts";

    struct Case
    {
        const char *name;
        int width;
        QWidget *shown;
    };
    // The order matters for the signal count below. The first two widths keep the first
    // arrangement, 323 switches, 60 stays on the last one although it doesn't fit, and 400
    // switches back, which makes two changes.
    const Case cases[] = {
        {"room to spare", 500, sideBySide},
        {"an exact fit", 324, sideBySide},
        {"a point short", 323, stacked},
        {"too narrow for either: the last", 60, stacked},
        {"wide again", 400, sideBySide},
    };
    // A child only counts as visible once its ancestors are shown, so the isVisible checks need
    // this first.
    row.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A height of 80 leaves room for the 72 of the stack, so only the width decides.
        row.resize(c.width, 80);
        EXPECT_EQ(row.currentArrangement(), c.shown);
        EXPECT_TRUE(c.shown->isVisible());
        EXPECT_EQ((c.shown == sideBySide ? stacked : sideBySide)->isVisible(), false);
        EXPECT_EQ(c.shown->geometry(), row.rect());
    }
    EXPECT_EQ(changes.count(), 2) << "once to the stacked arrangement and once back, nothing while it stays";

    // Content that grows is measured again: the preferred arrangement no longer fits the same width.
    sideBySide->layout()->itemAt(0)->widget()->setMinimumWidth(200);
    // The row is still 400 wide, but the first arrangement now needs 200 + 100 + 100 + 24 = 424.
    // The changed minimum travels up as a posted layout request, so the row can't react before
    // events are processed.
    QApplication::processEvents();
    EXPECT_EQ(row.currentArrangement(), stacked);
}

TEST(ArrangementContainer, InALayoutTheWindowsMinimumFollowsTheLastArrangement)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new ArrangementContainer(Qt::Horizontal);
    row->addArrangement(threeBoxes(Qt::Horizontal));
    row->addArrangement(threeBoxes(Qt::Vertical));
    layout->addWidget(row);
    window.show();
    // The width is just enough for the stack, while the height is far below its 72. The window has
    // to come out taller than asked for, yet no wider.
    window.resize(100, 10);
    QApplication::processEvents();
    EXPECT_EQ(window.width(), 100);
    EXPECT_EQ(row->currentIndex(), 1);
    EXPECT_GE(window.height(), 72) << "the stacked arrangement gets its height";
}

TEST(ArrangementContainer, AlongTheHeightTheFirstWhoseHeightFitsIsShown)
{
    ArrangementContainer column(Qt::Vertical);
    column.addArrangement(box(QSize(50, 300)));
    column.addArrangement(box(QSize(50, 150)));
    column.addArrangement(box(QSize(50, 60)));
    EXPECT_EQ(column.minimumSizeHint(), QSize(50, 60));
    // Each height pairs with the expected index. 300 and 150 are exact fits, one less moves on to
    // the next arrangement, and 10 fits none of them, so the last stays.
    const std::pair<int, int> cases[] = {{400, 0}, {300, 0}, {299, 1}, {150, 1}, {149, 2}, {10, 2}};
    column.show();
    for (const auto &[height, index] : cases) {
        SCOPED_TRACE(height);
        column.resize(80, height);
        EXPECT_EQ(column.currentIndex(), index);
        // The query for a size must agree with what resizing to that size really showed.
        EXPECT_EQ(column.arrangementIndexForSize(QSize(80, height)), index);
    }
}

TEST(SegmentedControl, ClicksSelectOneSegmentAndReportItsTagWhileCodeSelectsQuietly)
{
    SegmentedControl control;
    control.setToolTip(u"Choose whether the answers show"_s);
    control.setAccessibleName(u"Spoilers"_s);
    // The tags are the booleans false and true, so an unset QVariant can't pass for either of them
    // in the checks below.
    QToolButton *hide = control.addSegment(QIcon(), false, u"Hide Answers"_s);
    QToolButton *show = control.addSegment(QIcon(), true, u"Show Answers"_s);
    control.show();
    QSignalSpy chosen(&control, &SegmentedControl::selectionChanged);

    EXPECT_EQ(control.selectedTag(), QVariant(false)) << "the first segment starts selected";
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(control.selectedTag(), QVariant(true));
    EXPECT_TRUE(show->isChecked());
    EXPECT_FALSE(hide->isChecked()) << "exclusive";
    // Clicking the selected segment neither clears it nor goes unreported: the signal count below
    // is 2, one for each click.
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_TRUE(show->isChecked()) << "a second click keeps it selected";
    // Fatal on purpose, because reading chosen.at(0) from an empty list would abort the whole run.
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).at(0), QVariant(true));

    control.setSelectedTag(false);
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_EQ(chosen.count(), 2) << "selecting from code is not the user's choice";
    // No segment carries this tag, so the selection is cleared and the index becomes -1 instead of
    // keeping the previous segment.
    control.setSelectedTag(u"none"_s);
    EXPECT_EQ(control.selectedSegment(), -1);

    // Screen readers hear the control's name and each segment's.
    QAccessibleInterface *controlAccess = QAccessible::queryAccessibleInterface(&control);
    QAccessibleInterface *segmentAccess = QAccessible::queryAccessibleInterface(show);
    // The checks that follow dereference both interfaces, so a null one has to end the test here.
    ASSERT_TRUE(controlAccess && segmentAccess);
    EXPECT_EQ(controlAccess->text(QAccessible::Name), u"Spoilers"_s);
    EXPECT_EQ(segmentAccess->text(QAccessible::Name), u"Show Answers"_s);
    EXPECT_TRUE(segmentAccess->state().checkable);
    // The control's tool tip is the segments' (the help event travels up to it).
    EXPECT_TRUE(show->toolTip().isEmpty());
    // Sending the help event directly avoids waiting for the hover delay. It carries the position
    // twice, local to the segment and on the screen.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), show->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(show, &help);
    EXPECT_EQ(QToolTip::text(), u"Choose whether the answers show"_s);
    // The tool tip is shared by the whole application and would otherwise stay up into later
    // tests.
    QToolTip::hideText();
}

TEST(SpinningIndicator, TurnsOnTheClockInTheTextColourAndEndsItsTimerWithItself)
{
    // From here on time stands still except where the test advances it, so the step counts are
    // exact.
    auto clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1000));
    ScopedClock scope(clock);
    // Timers may already exist when this test starts, so later counts are compared with this
    // number and not with zero.
    const int timersBefore = Timer::validTimerCount();
    {
        SpinningIndicator small(nullptr, SpinningIndicator::ControlSize::small);
        EXPECT_EQ(small.size(), QSize(16, 16));
        SpinningIndicator spinner;
        EXPECT_EQ(spinner.size(), QSize(32, 32));
        EXPECT_FALSE(spinner.isAnimating());
        clock->advance(1);
        EXPECT_EQ(spinner.step(), 0) << "still until it animates";
        spinner.setAnimating(true);
        // The extra microsecond keeps rounding in the sum of three intervals from leaving the
        // third tick just out of reach.
        clock->advance(SpinningIndicator::StepInterval * 3 + 1e-6);
        EXPECT_EQ(spinner.step(), 3);
        spinner.setAnimating(false);
        clock->advance(1);
        EXPECT_EQ(spinner.step(), 3);
        // Stopping has to give the timer back, not merely ignore its ticks.
        EXPECT_EQ(Timer::validTimerCount(), timersBefore);

        QPalette palette = spinner.palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        spinner.setPalette(palette);
        const QImage image = spinner.grab().toImage();
        // Counting roughly red pixels tolerates blended edges and faded spokes, where an exact
        // colour comparison would not.
        int reddish = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                reddish += pixel.alpha() > 0 && pixel.red() > 100 && pixel.green() < 80 && pixel.blue() < 80;
            }
        EXPECT_GT(reddish, 20) << "the spokes are drawn in the text colour";
        // The spinner is left running on purpose, so that the end of the block destroys it while
        // its timer is still live.
        spinner.setAnimating(true);
        EXPECT_EQ(Timer::validTimerCount(), timersBefore + 1);
    }
    EXPECT_EQ(Timer::validTimerCount(), timersBefore) << "a spinner that goes ends its timer";
}

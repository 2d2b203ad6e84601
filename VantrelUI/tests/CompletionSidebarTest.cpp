// The completion sidebar: its model mirroring the options onto a recording replay, the Copy GIF feedback on a
// manual clock, and the views driven with clicks and keys (arrangements by size, the headline, Escape and
// Return, the spinner, the feedback popover, the hover and the accessible names).

#include "ReplayTestSupport.h"

#include <VantrelUI/Completion/CompletionReplayControlling.h>
#include <VantrelUI/Completion/CompletionSidebarControls.h>
#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/Completion/CompletionSidebarView.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Controls/ArrangementContainer.h>
#include <Platform/UI/Controls/SegmentedControl.h>
#include <Platform/UI/Controls/SpinningIndicator.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Feedback = CompletionSidebarModel::CopyFeedback;

namespace
{

/** A replay that records what the sidebar asks and answers copies when told. */
class RecordingReplay final : public CompletionReplayControlling
{
public:
    // Every setter, copy and save appends its name here in call order, so a test can compare the
    // whole list and catch an unexpected extra call. Flags are written as 0 or 1, as in
    // "setSpoilerFree(0)".
    QStringList calls;
    bool spoilerFree = false;
    bool defaultShowsTime = false;
    // Empty while the user has chosen nothing, which is different from a stored false: the default
    // applies only in the empty state.
    std::optional<bool> chosenShowsTime;
    bool prepared = false;
    // What each way of asking for the animation hands out. Resetting it plays a replay that cannot
    // make a GIF.
    std::optional<QByteArray> gif = QByteArray("GIF89a");
    /** Copies wait here until answer() when set; otherwise they answer at once with whether there is a GIF. */
    bool holdsCopies = false;
    // Held completions, oldest first, so that a test with two overlapping copies can finish them
    // in the order they were started.
    QList<std::function<void(bool)>> pendingCopies;

    void answer(bool copied)
    {
        // Taken out of the list before it runs, so a completion that starts another copy appends
        // to a list that no longer holds this one. At least one copy must be waiting, as
        // takeFirst() needs a non-empty list.
        const auto completion = pendingCopies.takeFirst();
        completion(copied);
    }

    ReplayDuration replayDuration() const override { return ReplayDuration::seconds15; }
    void setReplayDuration(ReplayDuration) override { calls << u"setReplayDuration"_s; }
    bool isSpoilerFree() const override { return spoilerFree; }
    void setSpoilerFree(bool value) override
    {
        calls << u"setSpoilerFree(%1)"_s.arg(value);
        spoilerFree = value;
    }
    // A stored choice wins, even when it is false; without one the default answers. With no choice
    // and a default of true this gives true, and after a choice of false it gives false whatever
    // the default.
    bool showsSolvingTime() const override { return chosenShowsTime.value_or(defaultShowsTime); }
    void setShowsSolvingTime(bool value) override
    {
        calls << u"setShowsSolvingTime(%1)"_s.arg(value);
        chosenShowsTime = value;
    }
    bool defaultShowsSolvingTime() const override { return defaultShowsTime; }
    void setDefaultShowsSolvingTime(bool value) override
    {
        calls << u"setDefaultShowsSolvingTime(%1)"_s.arg(value);
        defaultShowsTime = value;
    }
    bool hasPreparedAnimation() const override { return prepared; }
    QString animationFileName(bool spoilerFree) const override { return spoilerFree ? u"T Replay (Spoiler-Free).gif"_s : u"T Replay.gif"_s; }
    // Answers before returning, so tests can check the result on the next line without running an
    // event loop.
    void animationData(std::function<void(const std::optional<QByteArray> &)> completion) override { completion(gif); }
    std::optional<QByteArray> animationDataNow() override { return gif; }
    void copyAnimationToPasteboard(std::function<void(bool)> completion) override
    {
        calls << u"copy"_s;
        if (holdsCopies)
            pendingCopies.append(completion);
        else
            completion(gif.has_value());
    }
    void saveAnimationToFile() override { calls << u"save"_s; }
};

// Gives each test its own recording replay and a clock that moves only when the test advances it.
// Models and views are locals of the tests, so they are gone before the replay they point to.
class CompletionSidebarTest : public ::testing::Test
{
protected:
    // Drained before and after each test, so a block queued by one test does not run in the middle
    // of the next with its objects already destroyed.
    void SetUp() override { platform::MainQueue::drain(); }
    void TearDown() override { platform::MainQueue::drain(); }

    // The default of 754 seconds is 12 × 60 + 34, the 12:34 the headline tests expect. The model
    // reads the replay's options while it is constructed, so a test sets those on `replay` before
    // calling this.
    std::unique_ptr<CompletionSidebarModel> makeModel(double solvingTime = 754, bool showsTimeByDefault = true)
    {
        auto puzzle = replaytest::makePuzzle(3, 3);
        puzzle->setElapsedSolvingTime(solvingTime);
        auto model = std::make_unique<CompletionSidebarModel>(*puzzle, &replay, showsTimeByDefault);
        // Constructing the model hands the default over to the replay; clearing the log afterwards
        // leaves only the calls the test itself causes.
        replay.calls.clear();
        return model;
    }

    /** The visible widgets of type T named `name` inside `root`. */
    template<typename T>
    static QList<T *> visible(QWidget *root, const QString &name = {})
    {
        // A sidebar holds several arrangements whose widgets share object names, so a plain search
        // also finds hidden twins. Visibility is asked relative to `root`, which leaves out
        // whether `root` itself is on screen. An empty name matches every widget of the type.
        QList<T *> result;
        for (T *widget : root->findChildren<T *>(name))
            if (widget->isVisibleTo(root))
                result.append(widget);
        return result;
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(5000));
    // Must stay below `clock`: members are initialised in the order they are declared, and this
    // one takes the finished pointer.
    platform::ScopedClock scope {clock};
    RecordingReplay replay;
};

} // namespace

TEST_F(CompletionSidebarTest, TheModelStartsFromTheReplaysOptionsWithoutWritingThemBack)
{
    // Spoiler-free and showing spoilers are opposites, so the first two expected columns are
    // inverted: spoilerFree true has to give showsSpoilers false. The solving time is the stored
    // choice if there is one, else the default.
    struct Case
    {
        const char *name;
        bool spoilerFree;
        std::optional<bool> chosen;
        bool byDefault;
        bool showsSpoilers;
        bool showsTime;
    };
    const Case cases[] = {
        {"spoiler-free", true, std::nullopt, true, false, true},
        {"answers shown, the default decides", false, std::nullopt, false, true, false},
        {"a stored choice beats the default", false, true, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        replay.spoilerFree = c.spoilerFree;
        replay.chosenShowsTime = c.chosen;
        // One replay serves all rows, so the previous row's calls have to go before the exact
        // comparison at the end of this one.
        replay.calls.clear();
        auto puzzle = replaytest::makePuzzle(3, 3);
        puzzle->setElapsedSolvingTime(90);
        CompletionSidebarModel model(*puzzle, &replay, c.byDefault);
        EXPECT_EQ(model.showsSpoilers(), c.showsSpoilers);
        EXPECT_EQ(model.replayShowsSolvingTime(), c.showsTime);
        EXPECT_EQ(model.puzzleSolvingTime(), 90);
        EXPECT_FALSE(model.copyFeedback());
        EXPECT_FALSE(model.isOpeningAnotherPuzzle());
        // The whole list is compared: a model that echoed an option through setSpoilerFree or
        // setShowsSolvingTime during construction would add an entry and fail, and such an echo
        // would turn a mere default into a stored choice.
        EXPECT_EQ(replay.calls, QStringList {u"setDefaultShowsSolvingTime(%1)"_s.arg(c.byDefault)}) << "only the default is handed over";
    }
}

TEST_F(CompletionSidebarTest, OptionsAreMirroredOnEveryAssignmentAndReportedOnlyWhenTheyChange)
{
    // Set before the model is made, so the model starts with showsSpoilers true and the first
    // assignment below is one that changes nothing.
    replay.spoilerFree = false;
    auto model = makeModel();
    QSignalSpy spoilers(model.get(), &CompletionSidebarModel::showsSpoilersChanged);
    QSignalSpy times(model.get(), &CompletionSidebarModel::replayShowsSolvingTimeChanged);

    model->setShowsSpoilers(true);
    EXPECT_EQ(replay.calls, QStringList {u"setSpoilerFree(0)"_s}) << "the same value is still mirrored";
    EXPECT_EQ(spoilers.count(), 0) << "but not reported";
    model->setShowsSpoilers(false);
    EXPECT_TRUE(replay.spoilerFree);
    EXPECT_EQ(spoilers.count(), 1);

    // The time is stored only where it differs, so an unchanged default does not become a choice.
    replay.calls.clear();
    // The model already shows the time through its default of true, so this is an assignment
    // without a change. Unlike the spoilers option it must not reach the replay, or the default
    // could no longer move the picker later.
    model->setReplayShowsSolvingTime(true);
    EXPECT_TRUE(replay.calls.isEmpty());
    EXPECT_FALSE(replay.chosenShowsTime);
    model->setReplayShowsSolvingTime(false);
    EXPECT_EQ(replay.calls, QStringList {u"setShowsSolvingTime(0)"_s});
    EXPECT_EQ(times.count(), 1);

    // A new default moves the picker only while the user has made no choice.
    replay.chosenShowsTime.reset();
    // The picker was left at false by the step above, so this call alone proves little; the change
    // to true that follows shows that the default really moves it.
    model->setShowsSolvingTimeByDefault(false);
    EXPECT_FALSE(model->replayShowsSolvingTime());
    model->setShowsSolvingTimeByDefault(true);
    EXPECT_TRUE(model->replayShowsSolvingTime());
    model->setReplayShowsSolvingTime(true);
    // The picker already stood at true, so the assignment above wrote nothing to the replay. The
    // choice is therefore stored by hand, and the default of false that follows has to leave the
    // picker alone.
    replay.chosenShowsTime = true;
    model->setShowsSolvingTimeByDefault(false);
    EXPECT_TRUE(model->replayShowsSolvingTime()) << "the user chose to show it";
    EXPECT_FALSE(model->showsSolvingTimeByDefault());
}

TEST_F(CompletionSidebarTest, CopyFeedbackFollowsTheCopyAndClearsOneAndAHalfSecondsAfterIt)
{
    // `atOnce` is expected right after the click, while the copy is still held; `afterCopy` once
    // it has answered. A prepared GIF is announced as copied without waiting, and a failed copy
    // takes "preparing" away instead of leaving it to a timer.
    struct Case
    {
        const char *name;
        bool prepared;
        bool copies;
        std::optional<Feedback> atOnce;
        std::optional<Feedback> afterCopy;
    };
    const Case cases[] = {
        {"a GIF already made", true, true, Feedback::copied, Feedback::copied},
        {"a GIF still to make", false, true, Feedback::preparing, Feedback::copied},
        {"no GIF can be made", false, false, Feedback::preparing, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each row, so no feedback or pending clearing carries over from the row
        // before.
        auto model = makeModel();
        replay.prepared = c.prepared;
        replay.holdsCopies = true;
        model->copyGIF();
        EXPECT_EQ(model->copyFeedback(), c.atOnce);
        // Three seconds is twice the clearing delay: if the delay were counted from the click
        // instead of from the end of the copy, the feedback would already be gone here.
        clock->advance(3);
        EXPECT_EQ(model->copyFeedback(), c.atOnce) << "nothing changes while the copy runs";
        replay.answer(c.copies);
        EXPECT_EQ(model->copyFeedback(), c.afterCopy);
        // 1.49 and then 0.02 more make 1.51 seconds, so the two checks lie just before and just
        // after the limit of one and a half seconds.
        clock->advance(1.49);
        EXPECT_EQ(model->copyFeedback(), c.afterCopy);
        clock->advance(0.02);
        EXPECT_FALSE(model->copyFeedback());
    }
}

TEST_F(CompletionSidebarTest, ASecondClickASecondLaterKeepsTheFeedbackUntilItsOwnTimeIsUp)
{
    auto model = makeModel();
    replay.prepared = true;
    model->copyGIF();
    // Copies answer at once here, so the first click would clear at 1.5 seconds and the second,
    // made at 1, at 2.5. The checks that follow fall at 1.6, 2.49 and 2.51: past the first limit,
    // then on both sides of the second.
    clock->advance(1);
    model->copyGIF();
    clock->advance(0.6);
    EXPECT_EQ(model->copyFeedback(), Feedback::copied) << "the first click's clearing was cancelled";
    clock->advance(0.89);
    EXPECT_EQ(model->copyFeedback(), Feedback::copied);
    clock->advance(0.02);
    EXPECT_FALSE(model->copyFeedback());

    // A click that is overtaken while its copy still runs shows what its copy did, but clears nothing.
    replay.holdsCopies = true;
    replay.prepared = false;
    model->copyGIF();
    model->copyGIF();
    // Answers the first of the two held copies. Its success is shown, but it must not start the
    // clearing, which belongs to the latest click; two seconds later the feedback is still there.
    replay.answer(true);
    EXPECT_EQ(model->copyFeedback(), Feedback::copied);
    clock->advance(2);
    EXPECT_EQ(model->copyFeedback(), Feedback::copied) << "the second copy has not finished";
    // Now the latest click's copy ends, and the one and a half seconds run from this moment.
    replay.answer(true);
    clock->advance(1.51);
    EXPECT_FALSE(model->copyFeedback());
}

TEST_F(CompletionSidebarTest, TheDragsFileComesFromTheReplayAndFailsWithoutAGIF)
{
    // The transfer is given true while the replay's own spoilerFree stays false. The two file
    // names in this test therefore differ, which shows that the transfer keeps the setting it was
    // made with.
    const ReplayAnimationTransfer transfer(&replay, true);
    EXPECT_EQ(transfer.fileName, u"T Replay (Spoiler-Free).gif"_s) << "named for the setting when the drag began";
    std::optional<QUrl> written;
    // The recording replay hands over its GIF at once, so `written` is expected to be filled as
    // soon as this call returns.
    replay.writeAnimationToTemporaryFile([&](const std::optional<QUrl> &url) { written = url; });
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->toLocalFile().endsWith(u"/T Replay.gif"_s));
    QFile file(written->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("GIF89a"));
    {
        // Made before the drag starts: what the replay would give at the drop no longer matters.
        const std::unique_ptr<QMimeData> made(transfer.makeMimeData());
        // Changed after the mime data was made and put back below: the data must carry the bytes
        // of the moment it was created, not those current when a receiver reads it.
        replay.gif = QByteArray("GIF89a, too late");
        EXPECT_EQ(made->data(u"image/gif"_s), QByteArray("GIF89a"));
        replay.gif = QByteArray("GIF89a");
    }

    replay.gif.reset();
    // An expectation inside a callback that never runs would pass unnoticed, so the flag proves
    // that failure is reported too, with an empty URL.
    bool called = false;
    replay.writeAnimationToTemporaryFile([&](const std::optional<QUrl> &url) {
        called = true;
        EXPECT_FALSE(url);
    });
    EXPECT_TRUE(called);
    // The same transfer asks the replay again each time it makes mime data, so with the GIF gone
    // the result offers no file.
    const std::unique_ptr<QMimeData> data(transfer.makeMimeData());
    EXPECT_TRUE(data->urls().isEmpty()) << "a receiver gets no file";
}

TEST_F(CompletionSidebarTest, TheHeadlineShowsTheTimeOnlyWhenTheReplayDoesAndThereIsOne)
{
    // A time of 0 counts as no time at all. Hours appear only when needed, so 754 gives 12:34 and
    // 3600 gives 1:00:00, and fractions are cut off, not rounded: 59.9 stays 0:59 and does not
    // become 1:00.
    struct Case
    {
        const char *name;
        double time;
        bool shows;
        QString headline;
    };
    const QString solved = u"<b>Congratulations!</b> You solved the puzzle."_s;
    const Case cases[] = {
        {"no time", 0, true, solved},
        {"12:34", 754, true, u"<b>Congratulations!</b> Solved in 12:34."_s},
        {"the time hidden", 754, false, solved},
        {"an hour", 3600, true, u"<b>Congratulations!</b> Solved in 1:00:00."_s},
        {"fractions dropped", 59.9, true, u"<b>Congratulations!</b> Solved in 0:59."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored as the user's choice, since makeModel() passes a default of true that would
        // otherwise show the time in the row that hides it.
        replay.chosenShowsTime = c.shows;
        auto model = makeModel(c.time);
        CompletionSidebarView view(model.get(), CompletionSidebarView::Arrangement::regular, true);
        const auto headlines = view.findChildren<QLabel *>(u"CompletionHeadline"_s);
        ASSERT_EQ(headlines.size(), 1);
        EXPECT_EQ(headlines.constFirst()->text(), c.headline);
    }
    // The header follows the picker.
    replay.chosenShowsTime = true;
    auto model = makeModel(754);
    CompletionSidebarView view(model.get(), CompletionSidebarView::Arrangement::regular, true);
    view.show();
    // Segment 0 hides the time. The click must travel from the picker through the model to both
    // the replay and the headline, and the checks below follow that path.
    visible<platform::SegmentedControl>(&view, u"SolvingTimePicker"_s).constFirst()->segment(0)->click();
    EXPECT_FALSE(model->replayShowsSolvingTime());
    EXPECT_EQ(replay.chosenShowsTime, false);
    EXPECT_EQ(view.findChild<QLabel *>(u"CompletionHeadline"_s)->text(), solved);
    EXPECT_EQ(CompletionHeaderView::headline(std::nullopt), solved);
}

TEST_F(CompletionSidebarTest, NarrowerSidebarsStackTheOptionsAndThenTheButtons)
{
    auto model = makeModel();
    CompletionSidebarView view(model.get(), CompletionSidebarView::Arrangement::regular, true);
    const int natural = view.sizeHint().width();
    // What one options row and the two buttons side by side need at the least, inside the sidebar's margins of 20.
    const auto leastWidth = [&](const QString &name) {
        // The first arrangement is the widest one. Its minimum width plus the left and right
        // margins, 2 × 20 = 40, is the narrowest sidebar that can still use it.
        return view.findChild<platform::ArrangementContainer *>(name)->arrangements().constFirst()->minimumSizeHint().width() + 40;
    };
    const int oneRow = leastWidth(u"ReplayOptionsRow"_s);
    const int sideBySide = leastWidth(u"CompletionActionButtonsArrangements"_s);
    // The table needs this order. If the buttons required as much width as the options row, one
    // point less than that row would stack both, and the third case could not tell them apart.
    ASSERT_LT(sideBySide, oneRow);
    ASSERT_LE(oneRow, natural);
    struct Case
    {
        const char *name;
        int width;
        bool optionsInOneRow;
        bool buttonsSideBySide;
    };
    const Case cases[] = {
        {"its natural width", natural, true, true},
        {"just wide enough for one options row", oneRow, true, true},
        {"narrower than the options row", oneRow - 1, false, true},
        {"narrower than the buttons side by side", sideBySide - 1, false, false},
    };
    view.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.resize(c.width, 600);
        // Lets pending layout requests run, so that the positions read below belong to the new
        // width.
        QApplication::processEvents();
        const auto rows = visible<platform::ArrangementContainer>(&view, u"ReplayOptionsRow"_s);
        ASSERT_EQ(rows.size(), 1);
        // Index 0 is the single row, index 1 the stacked form.
        EXPECT_EQ(rows.constFirst()->currentIndex(), c.optionsInOneRow ? 0 : 1);
        const auto copy = visible<CopyGIFButton>(&view);
        const auto pickers = visible<platform::SegmentedControl>(&view);
        ASSERT_EQ(copy.size(), 1);
        ASSERT_EQ(pickers.size(), 2) << "one of each is shown";
        // Both positions are mapped into the sidebar, because the widgets may sit in different
        // parents. The 10 points of slack below allow for controls of unequal height that are
        // centred in one row; only a real move to another line exceeds them.
        const QPoint copyAt = copy.constFirst()->mapTo(&view, QPoint());
        const QPoint pickerAt = pickers.constFirst()->mapTo(&view, QPoint());
        EXPECT_EQ(copyAt.y() > pickerAt.y() + 10, !c.optionsInOneRow) << "Copy GIF moves below the pickers";

        const auto another = visible<QPushButton>(&view, u"SolveAnotherButton"_s);
        const auto later = visible<QPushButton>(&view, u"MaybeLaterButton"_s);
        ASSERT_EQ(another.size(), 1);
        ASSERT_EQ(later.size(), 1);
        const QPoint anotherAt = another.constFirst()->mapTo(&view, QPoint());
        const QPoint laterAt = later.constFirst()->mapTo(&view, QPoint());
        if (c.buttonsSideBySide) {
            EXPECT_EQ(anotherAt.y(), laterAt.y());
            EXPECT_GT(anotherAt.x(), laterAt.x()) << "Maybe Later on the left";
        } else {
            EXPECT_LT(anotherAt.y(), laterAt.y()) << "Solve Another above";
        }
        EXPECT_GE(later.constFirst()->height(), CompletionActionButtons::LargeButtonHeight) << "large buttons in the regular sidebar";
    }
}

// A word cannot be wrapped: however far a window narrows the sidebar, its layout keeps the headline's widest
// word whole, in either arrangement.
TEST_F(CompletionSidebarTest, TheHeadlineKeepsRoomForItsWidestWord)
{
    auto model = makeModel();
    for (const auto arrangement : {CompletionSidebarView::Arrangement::regular, CompletionSidebarView::Arrangement::compact}) {
        SCOPED_TRACE(int(arrangement));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout gives the view to `window`, which deletes it. The model is declared outside
        // the loop and so outlives every view that points to it.
        layout->addWidget(new CompletionSidebarView(model.get(), arrangement, true));
        window.show();
        // Far narrower than the word: the window has to stop at the layout's minimum width instead
        // of reaching 60.
        window.resize(60, 700);
        QApplication::processEvents();
        const auto headers = visible<CompletionHeaderView>(&window);
        ASSERT_EQ(headers.size(), 1);
        QLabel *headline = headers.constFirst()->headlineLabel();
        // The headline makes this word bold through markup, which the label's own font does not
        // show, so the width has to be measured with a bold copy of that font.
        QFont bold = headline->font();
        bold.setBold(true);
        EXPECT_GE(headline->width(), QFontMetrics(bold).horizontalAdvance(u"Congratulations!"_s));
        // A label that kept its width but ran past the window's edge would pass the check above,
        // so its right edge is checked as well.
        EXPECT_LE(headline->mapTo(&window, QPoint(headline->width(), 0)).x(), window.width()) << "inside the window";
    }
}

TEST_F(CompletionSidebarTest, TheAdaptiveSidebarTakesTheCompactFormsWhenShort)
{
    auto model = makeModel();
    CompletionSidebarView regular(model.get(), CompletionSidebarView::Arrangement::regular, true);
    const int width = regular.sizeHint().width();
    // The text wraps, so the height depends on the width. Both reference heights are taken at the
    // width that the adaptive sidebar is given later.
    const int regularHeight = regular.heightForWidth(width);
    CompletionSidebarView compact(model.get(), CompletionSidebarView::Arrangement::compact, true);
    const int compactHeight = compact.heightForWidth(width);
    ASSERT_LT(compactHeight, regularHeight);

    CompletionSidebarView adaptive(model.get(), CompletionSidebarView::Arrangement::adaptive, true);
    adaptive.show();
    // Each limit is tried at the exact height and one point below. The regular form still fits at
    // regularHeight and gives way at regularHeight - 1; the compact form does the same at
    // compactHeight, after which its options scroll.
    const std::pair<int, QString> cases[] = {
        {regularHeight + 40, u"RegularCompletionSidebar"_s},
        {regularHeight, u"RegularCompletionSidebar"_s},
        {regularHeight - 1, u"CompactCompletionSidebar"_s},
        {compactHeight, u"CompactCompletionSidebar"_s},
        {compactHeight - 1, u"ScrollingCompactCompletionSidebar"_s},
        {100, u"ScrollingCompactCompletionSidebar"_s},
    };
    for (const auto &[height, name] : cases) {
        SCOPED_TRACE(height);
        adaptive.resize(width, height);
        QApplication::processEvents();
        ASSERT_TRUE(adaptive.currentSidebar());
        EXPECT_EQ(adaptive.currentSidebar()->objectName(), name);
        // The action buttons stay in view, the options scroll above them.
        const auto another = visible<QPushButton>(&adaptive, u"SolveAnotherButton"_s);
        ASSERT_EQ(another.size(), 1);
        EXPECT_LE(another.constFirst()->mapTo(&adaptive, QPoint(0, another.constFirst()->height())).y(), std::max(height, regularHeight));
    }
    EXPECT_TRUE(visible<QLabel>(&adaptive).size() == 1) << "the compact form has only the headline, no labels";
}

TEST_F(CompletionSidebarTest, EscapeAndReturnPressTheButtonsAndTheSpinnerIgnoresBoth)
{
    auto model = makeModel();
    QStringList ran;
    // The handlers write into `ran`, so its order shows which button answered each key and whether
    // any answered twice.
    model->setCloseHandler([&] { ran << u"close"_s; });
    model->setSolveAnotherHandler([&] { ran << u"another"_s; });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new CompletionSidebarView(model.get(), CompletionSidebarView::Arrangement::regular, true);
    layout->addWidget(view);
    window.show();
    // Qt delivers window shortcuts only in the active window, so the key presses below depend on
    // this.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();

    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Enter);
    EXPECT_EQ(ran, QStringList({u"close"_s, u"another"_s, u"another"_s})) << "one button each, the hidden arrangement's stay quiet";

    QPushButton *another = visible<QPushButton>(view, u"SolveAnotherButton"_s).constFirst();
    // Size and title are remembered before the busy state, to show afterwards that the spinner
    // neither resized the button nor replaced its text.
    const QSize size = another->size();
    const QString title = another->text();
    model->setOpeningAnotherPuzzle(true);
    QApplication::processEvents();
    // Cleared after the state change, so that an entry found below can come only from the key or
    // the click.
    ran.clear();
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::mouseClick(another, Qt::LeftButton);
    EXPECT_TRUE(ran.isEmpty()) << "neither Return nor a click while another puzzle opens";
    EXPECT_EQ(another->size(), size) << "it keeps its size";
    EXPECT_EQ(another->text(), title);
    // The title is hidden by colour alone: the text stays set, which is why the button can keep
    // its width. The disabled colour group is read because the button takes no input in this
    // state.
    EXPECT_EQ(another->palette().color(QPalette::Disabled, QPalette::ButtonText).alpha(), 0) << "its title is transparent";
    const auto spinners = another->findChildren<platform::SpinningIndicator *>();
    ASSERT_EQ(spinners.size(), 1);
    EXPECT_TRUE(spinners.constFirst()->isVisible());
    EXPECT_TRUE(spinners.constFirst()->isAnimating());
    // The spinner is a child of the button, so both rectangles use the button's coordinates.
    // QRectF keeps half points that the centre of a QRect would round away; one point of
    // difference is tolerated.
    EXPECT_LE((QRectF(spinners.constFirst()->geometry()).center() - QRectF(another->rect()).center()).manhattanLength(), 1.0) << "centred";
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(ran, QStringList {u"close"_s}) << "Maybe Later still answers";

    model->setOpeningAnotherPuzzle(false);
    // Checked without running events first: the spinner has to leave the button as soon as the
    // state ends, not at a later deletion.
    EXPECT_TRUE(another->findChildren<platform::SpinningIndicator *>().isEmpty());
    EXPECT_GT(another->palette().color(QPalette::Active, QPalette::ButtonText).alpha(), 0);
    QTest::mouseClick(another, Qt::LeftButton);
    EXPECT_EQ(ran.constLast(), u"another"_s);
}

TEST_F(CompletionSidebarTest, ScreenReadersHearTheControlsButNotTheSeal)
{
    auto model = makeModel();
    CompletionSidebarView view(model.get(), CompletionSidebarView::Arrangement::regular, true);
    view.show();
    // Gives an empty name when a widget has no accessible element, so a missing element fails the
    // comparison instead of crashing the test.
    const auto accessibleName = [](QWidget *widget) {
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
        return element ? element->text(QAccessible::Name) : QString();
    };
    auto *spoilers = visible<platform::SegmentedControl>(&view, u"SpoilersPicker"_s).constFirst();
    auto *time = visible<platform::SegmentedControl>(&view, u"SolvingTimePicker"_s).constFirst();
    EXPECT_EQ(accessibleName(spoilers), u"Spoilers"_s);
    EXPECT_EQ(accessibleName(spoilers->segment(0)), u"Hide Answers"_s);
    EXPECT_EQ(accessibleName(spoilers->segment(1)), u"Show Answers"_s);
    EXPECT_EQ(spoilers->toolTip(), u"Choose whether the replay shows only which squares you filled, or the answers too."_s);
    EXPECT_EQ(accessibleName(time), u"Solving Time"_s);
    EXPECT_EQ(accessibleName(time->segment(0)), u"Hide Solving Time"_s);
    EXPECT_EQ(accessibleName(time->segment(1)), u"Show Solving Time"_s);
    EXPECT_EQ(time->toolTip(), u"Choose whether the replay ends by showing how long you took to solve the puzzle."_s);
    EXPECT_EQ(accessibleName(visible<CopyGIFButton>(&view).constFirst()), u"Copy GIF"_s);
    EXPECT_EQ(accessibleName(visible<QPushButton>(&view, u"MaybeLaterButton"_s).constFirst()), u"Maybe Later"_s);
    EXPECT_EQ(accessibleName(visible<QPushButton>(&view, u"SolveAnotherButton"_s).constFirst()), u"Solve Another…"_s);

    auto *header = view.findChild<CompletionHeaderView *>();
    ASSERT_TRUE(header);
    QAccessibleInterface *headerElement = QAccessible::queryAccessibleInterface(header);
    ASSERT_EQ(headerElement->childCount(), 1) << "the headline alone; the seal is painted, not an element";
    // The name carries the words without the bold tags of the label's text, and the 12:34 comes
    // from makeModel()'s 754 seconds.
    EXPECT_EQ(headerElement->child(0)->text(QAccessible::Name), u"Congratulations! Solved in 12:34."_s);
    // The seal is there for the eye: green to the left of the headline.
    const QImage image = header->grab().toImage();
    // A grabbed image is measured in device pixels, so the point is scaled by the pixel ratio; on
    // a screen with ratio 2, x = 10 becomes pixel 20.
    const QColor seal = image.pixelColor(QPoint(10, header->height() / 2) * image.devicePixelRatio());
    // The margin of 40 rules out a grey or white background, where green and red are about equal.
    EXPECT_GT(seal.green(), seal.red() + 40);
}

TEST_F(CompletionSidebarTest, ThePickersSetTheReplaysOptions)
{
    // Set before the model is made, so the picker starts at hidden answers and the click on the
    // second segment is a real change.
    replay.spoilerFree = true;
    auto model = makeModel();
    CompletionSidebarView view(model.get(), CompletionSidebarView::Arrangement::regular, true);
    view.show();
    auto *spoilers = visible<platform::SegmentedControl>(&view, u"SpoilersPicker"_s).constFirst();
    // The tag holds whether spoilers show, the inverse of the replay's spoilerFree: false here,
    // while the replay says true.
    EXPECT_EQ(spoilers->selectedTag(), QVariant(false));
    QTest::mouseClick(spoilers->segment(1), Qt::LeftButton);
    EXPECT_TRUE(model->showsSpoilers());
    EXPECT_FALSE(replay.spoilerFree);
    // Every picker of every arrangement follows the model.
    for (auto *picker : view.findChildren<platform::SegmentedControl *>(u"SpoilersPicker"_s))
        EXPECT_EQ(picker->selectedTag(), QVariant(true));
}

TEST_F(CompletionSidebarTest, TheFeedbackPopoverShowsBesideCopyGIFAndDismissingItClearsTheFeedback)
{
    auto model = makeModel();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new CompletionSidebarView(model.get(), CompletionSidebarView::Arrangement::regular, true);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    // Holding the copy keeps "Preparing…" on screen long enough to check; otherwise the click
    // would end in the copied state at once.
    replay.holdsCopies = true;

    CopyGIFButton *copy = visible<CopyGIFButton>(view).constFirst();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(replay.calls.constLast(), u"copy"_s);
    platform::Popover *popover = view->feedbackPopover();
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(popover->positioningView(), copy);
    auto *feedback = qobject_cast<CopyFeedbackView *>(popover->contentWidget());
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->text(), u"Preparing…"_s);
    EXPECT_EQ(QApplication::activeWindow(), &window) << "the popover takes no focus";
    replay.answer(true);
    // The same view is asked again: its text changes in place while the popover stays open.
    EXPECT_EQ(feedback->text(), u"Copied!"_s);
    // 1.6 seconds is just past the clearing delay of one and a half.
    clock->advance(1.6);
    EXPECT_FALSE(popover->isShown()) << "gone with the feedback";

    // Dismissed by a click elsewhere: the feedback goes too.
    replay.prepared = true;
    // Copies are still held, so this one stays unanswered and no clearing is under way. If the
    // feedback vanishes below, the click elsewhere must have done it.
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(popover->isShown());
    // Sent to the native window instead of a widget, so it takes Qt's normal route for mouse
    // input, where a click outside the popover can be noticed.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(model->copyFeedback());
}

TEST_F(CompletionSidebarTest, HoveringCopyGIFRisesWithinAFifteenthOfASecondAndLeavingTurnsItOff)
{
    auto model = makeModel();
    CopyGIFButton button(model.get());
    button.show();
    EXPECT_FALSE(button.isHovering());
    // Built by hand, with the same point as local, window and global position, so the test does
    // not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    clock->advance(0.05);
    // Advancing the clock alone is not enough: work the animation queued on the main queue has to
    // run before the progress is read.
    platform::MainQueue::drain();
    const double partway = button.hoverProgress();
    EXPECT_GT(partway, 0.3) << "ease-out: most of the way early";
    EXPECT_LT(partway, 1.0);
    // Together with the 0.05 seconds above this makes 0.16, by which time the rise must be
    // complete.
    clock->advance(0.11);
    platform::MainQueue::drain();
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1.0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovering());
    clock->advance(0.16);
    platform::MainQueue::drain();
    // The comparison allows only rounding error, so the fade has to finish at its end value and
    // not merely come close to it.
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 0.0);
}

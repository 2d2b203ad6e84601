// The welcome window's calendar against a real library: what each day carries for a single source and for a
// group of two sources publishing the same day, a day known to be missing, the arrow keys at the ends of a
// week row, and what choosing a day opens.

#include "WelcomeTestSupport.h"

#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/Welcome/PuzzleProperties.h>
#include <Vantrel/Welcome/WelcomePuzzleServices.h>
#include <Vantrel/Welcome/WelcomeViewController.h>
#include <Vantrel/Welcome/WelcomeWindowController.h>

#include <Gridscape/Calendar/PuzzleCalendarDayPuzzle.h>
#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Documents/Document.h>

#include "ScriptedDocumentInteraction.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace welcome_test;

namespace
{

// Brings background work to rest. The workers are waited for first, so that what they posted to
// the main queue is there to be drained, and Qt's events come last to deliver what that work
// raised. It makes a single pass: worker jobs started while draining are not waited for.
void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    QCoreApplication::processEvents();
}

// Wednesday 18 March 2026 is "today": the week row runs Sunday 15 to Saturday 21.
const KTCalendarDate saturday14 = dayOf(2026, 3, 14);
// The first column of the current row. Saturday 14 therefore lies in the last column of the row
// before, which the arrow key cases use.
const KTCalendarDate sunday15 = dayOf(2026, 3, 15);
const KTCalendarDate monday16 = dayOf(2026, 3, 16);
const KTCalendarDate tuesday17 = dayOf(2026, 3, 17);
const KTCalendarDate wednesday18 = dayOf(2026, 3, 18);
const KTCalendarDate thursday19 = dayOf(2026, 3, 19);

// Gives each test a fresh library on disk, a clock fixed on Wednesday and two sources with their
// group. A test that needs puzzles calls fillLibrary, then showWindow, then select, because the
// day properties depend on the selected row.
class WelcomeCalendarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before and after each test, since the selected row and the last opened dates are
        // remembered outside the window and would otherwise steer the next test's selection.
        forgetRememberedChoices();
        ASSERT_TRUE(m_dir.isValid());
        alpha = source(u"Alpha"_s);
        // Beta's days overlap Alpha's on Monday but leave Tuesday and Sunday to Alpha alone, which
        // gives the group both shared and unshared days.
        beta = source(u"Beta"_s, PuzzleSource::Monday | PuzzleSource::Wednesday | PuzzleSource::Friday);
        pair = group(u"Pair"_s, {u"Alpha"_s, u"Beta"_s});
        // The library is made for the two real sources only; the group has no puzzles of its own.
        archive = PuzzleArchive::make(QUrl::fromLocalFile(m_dir.filePath(u"Library"_s)), {alpha, beta});
        archive->activateDatabase();
    }
    void TearDown() override
    {
        // The window was handed the library, so it goes first. Work still pending is then run
        // while the temporary folder exists, as m_dir is only destroyed with the fixture.
        controller.reset();
        archive.reset();
        settle();
        forgetRememberedChoices();
    }

    /** Files a fixture puzzle for the source and day and sets its completion. */
    void file(const std::filesystem::path &fixtures, const char *fixture, const Source &to, const KTCalendarDate &day, double progress)
    {
        const auto url = archive->savePuzzle(QUrl::fromLocalFile(QString::fromStdString((fixtures / "puz" / fixture).string())), to, day.date());
        // A failed assertion leaves only this helper: the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(url) << fixture;
        // Completion is stored by content hash, so the record just filed is found by its day
        // first. A progress of 0.5 is stored as unfinished, 1.0 as finished.
        for (const PuzzleRecord &record : archive->puzzleDatabase()->allPuzzles(to->uniqueIdentifier()))
            if (record.publishDate == day.dayOfCommonEra())
                archive->puzzleDatabase()->updatePuzzleCompletion(record.contentHash, progress, progress >= 1.0);
    }

    /** Alpha's puzzle of Monday half done, Beta's finished, Alpha known to have none on Sunday. */
    void fillLibrary(const std::filesystem::path &fixtures)
    {
        // The library's launch-time repair of completion progress reads the files on a worker; let it finish
        // first, or it would put back the files' own progress over what is set here.
        settle();
        file(fixtures, "kotwords__test.puz", alpha, monday16, 0.5);
        file(fixtures, "crossyourheart__Mar2920.puz", beta, monday16, 1.0);
        // No file is saved for Sunday. This record alone sets it apart from a day whose puzzle
        // simply is not in the library yet.
        archive->recordMissingPuzzle(alpha, sunday15, 404);
    }

    // Builds a new window each time and replaces any earlier one, so `view` must not be kept
    // across calls. Passing false leaves the window without the library even when that has been
    // filled.
    void showWindow(bool withArchive = true)
    {
        controller = std::make_unique<WelcomeWindowController>();
        view = controller->welcomeViewController();
        // Replaces the real opening with a record of source name and day number, so choosing a day
        // can be checked without loading a document.
        view->setPuzzleOpener([this](const Source &s, const KTCalendarDate &date) { opened.append({s->displayName(), date.dayOfCommonEra()}); });
        if (withArchive)
            controller->setPuzzleArchive(archive);
        controller->setPuzzleSources({pair, alpha, beta});
        controller->showCentred();
    }

    // Selects the row as a user would, which also points the calendar at its sources. The group is
    // looked for at the top level and a source one level below it; a name that is not found fails
    // the test but does not stop it.
    void select(const QString &name)
    {
        auto *outline = view->puzzleSourcesOutlineView();
        for (int row = 0; row < outline->numberOfRows(); ++row)
            if (view->sourceItem(row)->displayName() == name && outline->levelForRow(row) == (name == u"Pair"_s ? 0 : 1)) {
                outline->selectRowIndexes({row}, false);
                return;
            }
        FAIL() << "no row " << name.toStdString();
    }

    // One hour into Wednesday, so "today" does not depend on when the tests run. The clock members
    // come first, so they exist before the library and window are built and outlive both.
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(wednesday18.timeIntervalSinceReferenceDate() + 3600));
    platform::ScopedClock scopedClock {clock};
    QTemporaryDir m_dir;
    Source alpha;
    Source beta;
    Source pair;
    std::shared_ptr<PuzzleArchive> archive;
    std::unique_ptr<WelcomeWindowController> controller;
    // Belongs to the controller and is valid only as long as that controller.
    WelcomeViewController *view = nullptr;
    QList<std::pair<QString, qint64>> opened;
};

// What dayProperties should give for one day. An absent progress or an empty puzzle list means
// that the value must be missing from the day, not that it is zero or unchecked.
struct DayExpectation
{
    const char *label;
    QString selection;
    KTCalendarDate day;
    bool selectable;
    // When false, the day's dictionary must be empty and the fields after this one are not looked
    // at.
    bool hasFacts;
    bool knownMissing;
    bool unsolved;
    std::optional<double> progress;
    QList<PuzzleCalendarDayPuzzle> dayPuzzles;
};

// Reads the day for whatever row is selected now. It does not apply `selection` itself, so the
// caller must call select first.
void expectDay(WelcomeViewController &view, const DayExpectation &e)
{
    SCOPED_TRACE(e.label);
    const KTCalendarDayProperties properties = view.dayProperties(e.day);
    EXPECT_EQ(properties.selectable, e.selectable);
    if (!e.hasFacts) {
        EXPECT_TRUE(properties.userInfo.isEmpty());
        return;
    }
    const QVariant facts = properties.userInfo.value(WelcomeViewController::puzzlePropertiesKey);
    // Converting some other value would give default properties, which could match an expectation
    // by chance, so the type is asserted first.
    ASSERT_TRUE(facts.canConvert<PuzzleProperties>());
    EXPECT_EQ(facts.value<PuzzleProperties>(), (PuzzleProperties {e.unsolved, e.knownMissing}));
    EXPECT_EQ(VantrelCalendarPicker::isKnownMissing(properties.userInfo), e.knownMissing);
    const QVariant progress = properties.userInfo.value(QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress));
    // Keeps "no progress stored" apart from a stored progress of 0.0.
    EXPECT_EQ(progress.isValid() ? std::optional(progress.toDouble()) : std::nullopt, e.progress);
    // The key itself must be absent when no list is expected; an empty list stored under it would
    // be an error too.
    EXPECT_EQ(properties.userInfo.contains(QString::fromUtf16(PuzzleCalendarUserInfoKey::dayPuzzles)), !e.dayPuzzles.isEmpty());
    EXPECT_EQ(VantrelCalendarPicker::dayPuzzles(properties.userInfo), e.dayPuzzles);
}

// On Sunday only Alpha of the pair publishes, so the group takes over Alpha's missing day. On
// Tuesday it again has one publisher and carries no list of puzzles. Thursday is after the clock's
// Wednesday and carries nothing at all, unlike Beta's Tuesday, which cannot be selected but still
// has facts.
TEST_F(WelcomeCalendarTest, EachDayCarriesTheLibrarysFactsOfTheSourceThatWouldOpen)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    fillLibrary(fixtures);
    showWindow();
    const PuzzleCalendarDayPuzzle alphaMonday {u"Alpha"_s, 0.5, false};
    const PuzzleCalendarDayPuzzle betaMonday {u"Beta"_s, 1.0, false};
    const QList<DayExpectation> table = {
        // Both publish on Monday: the day lists both in member order, and shows the unfinished one's progress.
        {"group, shared day", u"Pair"_s, monday16, true, true, false, false, 0.5, {alphaMonday, betaMonday}},
        {"group, Alpha's day only", u"Pair"_s, tuesday17, true, true, false, true, std::nullopt, {}},
        {"group, known missing", u"Pair"_s, sunday15, true, true, true, false, std::nullopt, {}},
        {"group, after the latest day", u"Pair"_s, thursday19, false, false, false, false, std::nullopt, {}},
        // A missing day stays selectable on a publication day.
        {"single, known missing", u"Alpha"_s, sunday15, true, true, true, false, std::nullopt, {}},
        {"single, not in the library", u"Alpha"_s, saturday14, true, true, false, true, std::nullopt, {}},
        {"single, finished", u"Beta"_s, monday16, true, true, false, false, 1.0, {}},
        // No publication that day: not selectable, but the facts of the source that would open.
        {"single, no publication", u"Beta"_s, tuesday17, false, true, false, true, std::nullopt, {}},
    };
    for (const DayExpectation &e : table) {
        select(e.selection);
        expectDay(*view, e);
    }
}

// The library is filled as in the test above but not given to the window. Monday still lists both
// names, as publication days come from the sources, while the progress and the recorded gap on
// Sunday are unknown.
TEST_F(WelcomeCalendarTest, WithoutALibraryDaysCarryNoProgressAndAreNeverMissing)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    fillLibrary(fixtures);
    showWindow(false);
    select(u"Pair"_s);
    expectDay(
        *view, {"group", u"Pair"_s, monday16, true, true, false, false, std::nullopt, {{u"Alpha"_s, std::nullopt, false}, {u"Beta"_s, std::nullopt, false}}});
    select(u"Alpha"_s);
    expectDay(*view, {"missing", u"Alpha"_s, sunday15, true, true, false, false, std::nullopt, {}});
}

TEST_F(WelcomeCalendarTest, APuzzleFiledWhileTheWindowIsUpShowsOnItsDay)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    showWindow();
    select(u"Alpha"_s);
    expectDay(*view, {"before", u"Alpha"_s, saturday14, true, true, false, true, std::nullopt, {}});
    // Filed behind the open window, with no new selection afterwards. Once settled, the same view
    // must turn the day from unsolved with no progress into one with 0.25.
    file(fixtures, "kotwords__test.puz", alpha, saturday14, 0.25);
    settle();
    expectDay(*view, {"after", u"Alpha"_s, saturday14, true, true, false, false, 0.25, {}});
}

TEST_F(WelcomeCalendarTest, SelectingARowPointsTheCalendarAtItsSourcesAndRemembersTheRow)
{
    showWindow();
    select(u"Beta"_s);
    VantrelCalendarPicker *picker = view->puzzleDatePicker();
    EXPECT_EQ(picker->timeZone().identifier(), u"America/New_York"_s);
    ASSERT_TRUE(picker->maxDate());
    // Wednesday is both the clock's today and one of Beta's days, so the latest date is today
    // itself.
    EXPECT_TRUE(picker->maxDate()->isInSameDayAs(wednesday18)) << "Beta's latest puzzle date";
    EXPECT_TRUE(picker->date().isInSameDayAs(wednesday18)) << "nothing remembered: the newest unfinished puzzle";
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(WelcomeViewController::selectedSourceDefaultsKey), u"ID-Beta"_s);
    // Selecting the row is enough to store the date shown for this source; no puzzle has been
    // opened here.
    const auto context = PuzzleOpeningContext::context(u"ID-Beta"_s);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->lastOpenedDate.isInSameDayAs(wednesday18));
}

TEST_F(WelcomeCalendarTest, ChoosingADayPuzzleOpensThatSourcesPuzzleAndEndsTheWindow)
{
    showWindow();
    select(u"Pair"_s);
    VantrelCalendarPicker *picker = view->puzzleDatePicker();
    // The index counts the day's puzzles in member order: 0 is Alpha and 1 is Beta, so 2 is one
    // past the end and must be ignored without closing the window.
    picker->chooseDayPuzzle(2, monday16);
    EXPECT_TRUE(opened.isEmpty()) << "outside the day's list";
    EXPECT_TRUE(controller->window()->isVisible());
    picker->chooseDayPuzzle(1, monday16);
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], std::pair(u"Beta"_s, monday16.dayOfCommonEra()));
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(PuzzleOpeningContext::context(u"ID-Beta"_s)->lastOpenedDate.isInSameDayAs(monday16));

    // Open on a day the source does not publish still opens that source's puzzle of the day.
    showWindow();
    // This is a new window, as choosing a puzzle ended the first, but `opened` belongs to the
    // fixture and keeps its entry. The second opening therefore makes two.
    select(u"Beta"_s);
    // Tuesday is not selectable for Beta, yet it can be set from code, and opening keeps to that
    // day instead of moving to the nearest publication day.
    view->puzzleDatePicker()->setDate(tuesday17);
    view->openSelectedPuzzle();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], std::pair(u"Beta"_s, tuesday17.dayOfCommonEra()));
}

TEST_F(WelcomeCalendarTest, OpeningADayOfTheLibraryOpensItsPuzzleFileInAWindow)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    fillLibrary(fixtures);
    PuzzleDocumentController documents;
    auto interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
    documents.setInteraction(interaction);
    // Keeps autosaved files inside the test's temporary folder.
    documents.setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
    ASSERT_TRUE(WelcomePuzzleServices::openPuzzle(beta, monday16, archive.get()));
    // A copy of the document list, hiding the fixture's member of the same name. The loop below
    // walks this copy, so it does not depend on the controller's own list while documents close.
    const auto opened = documents.documents();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first()->fileURL(), archive->puzzleURL(*beta, monday16));
    for (platform::Document *document : opened)
        document->close();
    // Lets work left over from closing finish while the document controller still exists.
    settle();
}

// Tries the key decision directly on a table of dates first, then sends real key presses through
// the picker to see that the decision is obeyed.
TEST_F(WelcomeCalendarTest, TheArrowKeysStopAtTheEndsOfTheWeekRow)
{
    showWindow();
    select(u"Beta"_s); // Monday, Wednesday and Friday; the latest day is Wednesday
    VantrelCalendarPicker *picker = view->puzzleDatePicker();
    struct KeyCase
    {
        const char *label;
        KTCalendarDate date;
        char16_t key;
        bool allowed;
        // A refused left arrow hands the focus to the source list; a refused right arrow leaves it
        // where it is.
        bool focusBackToList;
    };
    // Left from Monday finds only Sunday in the row, when Beta does not publish, so it is refused;
    // left from Wednesday finds Monday. Right from Wednesday would reach Friday, but that is after
    // the latest day.
    const QList<KeyCase> table = {
        {"left in the first column", sunday15, platform::KeyCharacter::LeftArrow, false, true},
        {"left with no selectable day before in the row", monday16, platform::KeyCharacter::LeftArrow, false, true},
        {"left with a selectable day before", wednesday18, platform::KeyCharacter::LeftArrow, true, false},
        {"right in the last column", saturday14, platform::KeyCharacter::RightArrow, false, false},
        {"right with a selectable day after", monday16, platform::KeyCharacter::RightArrow, true, false},
        {"right with only days after the latest", wednesday18, platform::KeyCharacter::RightArrow, false, false},
        {"up", wednesday18, platform::KeyCharacter::UpArrow, true, false},
    };
    // A widget only reports focus while its window is active, so without this the focus checks
    // below would mean nothing.
    QApplication::setActiveWindow(controller->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    for (const KeyCase &c : table) {
        SCOPED_TRACE(c.label);
        picker->setDate(c.date);
        // A refused left arrow has moved the focus to the list, so each case has to take it back
        // before asking again.
        picker->setFocus();
        // The question has a side effect: this call is what moves the focus that the next line
        // checks.
        EXPECT_EQ(view->calendarPickerShouldHandleKey(picker, c.key), c.allowed);
        EXPECT_EQ(view->puzzleSourcesOutlineView()->hasFocus(), c.focusBackToList);
    }
    // A real key: from Wednesday the left arrow goes back to Monday, Beta's previous day.
    picker->setDate(wednesday18);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_TRUE(picker->date().isInSameDayAs(monday16));
    // Nothing selectable is left before Monday in this row, so the second press keeps the date and
    // moves the focus to the list.
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_TRUE(picker->date().isInSameDayAs(monday16));
    EXPECT_TRUE(view->puzzleSourcesOutlineView()->hasFocus());
}

TEST_F(WelcomeCalendarTest, DayNumbersAreThinWhenUnavailableAndHeavyWhenNotYetStarted)
{
    showWindow();
    KTCalendarTextAttributes proposed;
    proposed.font = QApplication::font();
    // Asks for the font of a hand-made day, so the rules can be checked one by one without filling
    // the library.
    const auto weight = [&](bool selectable, const QVariantMap &info) {
        return view->calendarPickerAttributesForProperties(view->puzzleDatePicker(), {selectable, info}, proposed).font.weight();
    };
    const QString progressKey = QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress);
    // The order is unsolved, then known missing, so this is a day known to have no puzzle.
    const QVariant missing = QVariant::fromValue(PuzzleProperties {false, true});
    // Both this and the next case also carry progress, to show that being unselectable or missing
    // outweighs it.
    EXPECT_EQ(weight(false, {{progressKey, 0.5}}), QFont::Thin);
    EXPECT_EQ(weight(true, {{WelcomeViewController::puzzlePropertiesKey, missing}, {progressKey, 0.5}}), QFont::Thin);
    EXPECT_EQ(weight(true, {{progressKey, 0.5}}), proposed.font.weight()) << "in the library: unchanged";
    // No progress entry at all counts as not yet started; the case above shows that any stored
    // progress keeps the proposed weight.
    EXPECT_EQ(weight(true, {}), QFont::Black);
}

TEST_F(WelcomeCalendarTest, WithNothingToChooseALineUnderTheListSaysHowToBegin)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    settle();
    // Neither this source nor the one on disk has a web address, so together they still leave a
    // new user with nothing to download.
    auto imported = PuzzleSourceUI::puzzleSourceWithName(u"Imported Puzzles"_s, u"unsorted"_s, 0);
    imported->setUniqueIdentifier(u"ID-Imported"_s);
    auto onDisk = PuzzleSourceUI::puzzleSourceWithName(u"On Disk"_s, u"file:///srv/puzzles/%y%m%d.puz"_s, PuzzleSource::EveryDay);
    onDisk->setUniqueIdentifier(u"ID-OnDisk"_s);
    // The library only grows from one case to the next.
    struct Case
    {
        const char *name;
        QList<Source> sources;
        bool filled;
        bool shown;
    };
    // The order matters: the filled case comes last because a puzzle, once filed, stays in the
    // library for every later case.
    const Case cases[] = {
        {"ANewUsersImportedPuzzles", {imported}, false, true},
        {"NoSourceOnTheWeb", {imported, onDisk}, false, true},
        {"AWebSource", {imported, alpha}, false, false},
        {"APuzzleInTheLibrary", {imported}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.filled) {
            // Filed for Alpha, which this case does not list, and with no progress: a single
            // puzzle anywhere in the library is enough to hide the line.
            file(fixtures, "kotwords__test.puz", alpha, monday16, 0.0);
            settle();
        }
        QStringList sent;
        controller = std::make_unique<WelcomeWindowController>();
        view = controller->welcomeViewController();
        // Records the actions instead of sending them on, so the clicks below open no dialog.
        view->setActionSender([&sent](const QString &action, QObject *) { sent << action; });
        controller->setPuzzleArchive(archive);
        controller->setPuzzleSources(c.sources);
        controller->showCentred();
        // Lets pending work finish before the visibility is read.
        settle();
        EXPECT_EQ(view->gettingStartedBox()->isVisible(), c.shown);
        EXPECT_TRUE(view->puzzleSourcesOutlineView()->isVisible()) << "the list stays";
        EXPECT_TRUE(view->openButton()->isVisible());
        if (!c.shown)
            continue;
        EXPECT_EQ(view->gettingStartedLabel()->text(), u"Open a puzzle file, or add a web source to download puzzles from."_s);
        QTest::mouseClick(view->openFileButton(), Qt::LeftButton);
        QTest::mouseClick(view->addSourceButton(), Qt::LeftButton);
        EXPECT_EQ(sent, (QStringList {WelcomeViewController::OpenDocumentAction, WelcomeViewController::AddPuzzleSourceAction}));
        EXPECT_TRUE(controller->window()->isVisible()) << "the window waits for what they bring";
        // A source added meanwhile (the settings tell the window) ends the line.
        controller->setPuzzleSources(c.sources + QList<Source> {alpha});
        EXPECT_FALSE(view->gettingStartedBox()->isVisible());
    }
}

} // namespace

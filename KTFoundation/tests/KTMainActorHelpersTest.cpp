/*
 * Exercises timers and undo actions whose handlers belong on the main thread. Timers run against a
 * manual clock, so time moves only when a test advances it and no test has to sleep. The undo
 * tests open and close their groups by hand, register a handler for a target, then call undo and
 * look at what reached that target. They cover targets held by shared_ptr, QObject pointers and
 * plain pointers, and end with the process stopping when undo runs on another thread.
 */
#include <KTFoundation/Observers/KTMainActorTimer.h>
#include <KTFoundation/Observers/KTMainActorUndo.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace
{
class KTMainActorTimerTest : public testing::Test
{
protected:
    // Draining before and after each test keeps work left in the main queue from running inside a
    // neighbouring test.
    void SetUp() override { platform::MainQueue::drain(); }
    void TearDown() override { platform::MainQueue::drain(); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(500));
    // Declared after the clock because members are initialised in order and this one is built from
    // it.
    platform::ScopedClock scope {clock};
};

struct Grid
{
    QString letter = u"A"_s;
};

class GridView : public QObject
{
public:
    QString letter = u"A"_s;
};

// Sets a letter with an undo action that restores the old one, the usual shape of an undoable edit.
template<typename Target>
void setLetter(platform::UndoManager &undo, Target target, QString letter)
{
    // Only dereferencing is asked of the target, so a shared_ptr and a raw pointer both fit.
    auto &object = *target;
    // The old letter must be copied before the assignment below, or undo would restore the new
    // one.
    const QString old = object.letter;
    object.letter = letter;
    using Object = std::remove_reference_t<decltype(object)>;
    // The handler goes through setLetter again, which registers the opposite edit while the undo
    // is running. That second registration is what makes redo possible: A to É registers "back to
    // A", and undoing it registers "back to É".
    ktRegisterUndoOnMainActor<Object>(undo, target, [&undo, target, old](Object &) { setLetter(undo, target, old); });
}
} // namespace

TEST_F(KTMainActorTimerTest, RepeatingTimerFiresEachIntervalUntilInvalidated)
{
    int fired = 0;
    const std::shared_ptr<platform::Timer> timer = ktScheduledMainActorTimer(1.0, true, [&](platform::Timer &) { ++fired; });
    EXPECT_TRUE(timer->repeats());
    // Passes the marks at 1.0 and 2.0 but not 3.0, hence two firings.
    clock->advance(2.5);
    EXPECT_EQ(fired, 2);
    timer->invalidate();
    clock->advance(5);
    EXPECT_EQ(fired, 2);
}

TEST_F(KTMainActorTimerTest, OneShotTimerFiresOnce)
{
    int fired = 0;
    (void)ktScheduledMainActorTimer(0.7, false, [&](platform::Timer &timer) {
        ++fired;
        EXPECT_EQ(timer.timeInterval(), 0.7);
    });
    // Just short of the interval, so nothing may fire yet. The later advance of 5 would cover
    // several more intervals and so would expose a timer that repeats.
    clock->advance(0.69);
    EXPECT_EQ(fired, 0);
    clock->advance(5);
    EXPECT_EQ(fired, 1);
}

TEST(KTMainActorUndo, UndoAndRedoRunTheHandlerWithTheTarget)
{
    platform::NotificationCenter center;
    platform::UndoManager undo(&center);
    // With grouping by event switched off, the test decides where a group starts and ends, and
    // registrations must sit between begin and end.
    undo.setGroupsByEvent(false);
    auto grid = std::make_shared<Grid>();

    undo.beginUndoGrouping();
    setLetter(undo, grid, u"É"_s);
    undo.endUndoGrouping();
    EXPECT_EQ(grid->letter, u"É"_s);

    undo.undo();
    EXPECT_EQ(grid->letter, u"A"_s);
    ASSERT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(grid->letter, u"É"_s);
}

TEST(KTMainActorUndo, ActionsOfTargetsThatHaveGoneDoNothing)
{
    platform::NotificationCenter center;
    platform::UndoManager undo(&center);
    undo.setGroupsByEvent(false);

    int calls = 0;
    auto grid = std::make_shared<Grid>();
    auto *view = new GridView;
    undo.beginUndoGrouping();
    ktRegisterUndoOnMainActor<Grid>(undo, grid, [&](Grid &) { ++calls; });
    ktRegisterUndoOnMainActor<GridView>(undo, view, [&](GridView &) { ++calls; });
    undo.endUndoGrouping();
    // The manager never keeps a target alive.
    EXPECT_EQ(grid.use_count(), 1);

    grid.reset();
    // The shared_ptr target and the QObject are both destroyed while their actions are still on
    // the stack, so undo has to notice each loss in its own way.
    delete view;
    undo.undo();
    EXPECT_EQ(calls, 0);
}

TEST(KTMainActorUndo, RawPointerTargetIsPassedThrough)
{
    platform::NotificationCenter center;
    platform::UndoManager undo(&center);
    undo.setGroupsByEvent(false);
    Grid grid;
    Grid *received = nullptr;
    undo.beginUndoGrouping();
    // A plain struct behind a raw pointer gives no sign of its destruction, so here the caller
    // must keep it alive until the action has run.
    ktRegisterUndoOnMainActor<Grid>(undo, &grid, [&](Grid &target) { received = &target; });
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(received, &grid);
}

TEST(KTMainActorUndoDeathTest, UndoOffTheMainThreadStopsTheProcess)
{
    // This style runs the test binary afresh for the child instead of carrying on from a bare
    // fork, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The manager and the grid are built inside the statement, so they exist only in the child
    // process; the parent matches the message against the child's error output.
    EXPECT_DEATH(
        {
            platform::NotificationCenter center;
            platform::UndoManager undo(&center);
            undo.setGroupsByEvent(false);
            auto grid = std::make_shared<Grid>();
            undo.beginUndoGrouping();
            ktRegisterUndoOnMainActor<Grid>(undo, grid, [](Grid &) {});
            undo.endUndoGrouping();
            std::thread([&] { undo.undo(); }).join();
        },
        "An undo action must run on the main thread");
}

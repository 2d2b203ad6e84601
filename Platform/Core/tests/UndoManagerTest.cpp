/*
 * Checks the undo manager with small fields that register the restoring of their old value on each
 * change. Undo runs the actions of a step; they change the fields again, and what they register
 * meanwhile becomes the redo step, and the other way round. By default the changes of one event
 * form one step, closed by a task on the main queue, so MainQueue::drain() plays the end of an
 * event. Some tests turn this off and group by hand.
 */
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Undo/UndoManager.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// A value whose every change registers its own undo, as an edited document does.
struct Field
{
    UndoManager *undo = nullptr;
    QString value;

    void set(const QString &newValue, const QString &actionName = {})
    {
        // Copied before the assignment, because the action needs the value that is about to be
        // replaced.
        const QString old = value;
        value = newValue;
        // The field serves as the target, by which removeAllActions can find the action later. The
        // action holds a plain pointer to it, so the field must live as long as the action may
        // run. It passes no action name, so the manager itself has to carry the name from undo to
        // redo.
        undo->registerUndo(this, [this, old] { set(old); });
        if (!actionName.isEmpty())
            undo->setActionName(actionName);
    }
};

class UndoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MainQueue::drain();
        // NSUndoManager has 13 characters, so NSUndoManagerCheckpointNotification is stored as
        // CheckpointNotification.
        token = center.addObserver({}, &manager, [this](const Notification &n) { posted << n.name.mid(13); });
    }
    void TearDown() override { MainQueue::drain(); }

    // Declared before the manager, which keeps its address: members are destroyed in reverse
    // order, so the center goes last.
    NotificationCenter center;
    UndoManager manager {&center};
    QStringList posted; // names without the "NSUndoManager" prefix
    ObserverToken token;
    Field title {&manager, {}};
    Field author {&manager, {}};
};

} // namespace

TEST_F(UndoManagerTest, OneEventIsOneStepAndUndoRedoRoundTrips)
{
    title.set(u"Grille"_s, u"Typing"_s);
    // Has no name of its own, so the step keeps Typing from the change before.
    author.set(u"Ana"_s);
    EXPECT_TRUE(manager.canUndo()) << "the open step can be undone before the event ends";
    MainQueue::drain(); // the event ends: its step closes
    EXPECT_EQ(manager.groupingLevel(), 0);
    EXPECT_TRUE(posted.contains(u"DidCloseUndoGroupNotification"_s));

    title.set(u"Grille 2"_s, u"Rename"_s);
    MainQueue::drain();
    EXPECT_EQ(manager.undoMenuItemTitle(), u"Undo Rename"_s);

    manager.undo();
    EXPECT_EQ(title.value, u"Grille"_s);
    EXPECT_EQ(manager.redoMenuItemTitle(), u"Redo Rename"_s);
    // One call reverts both fields, since they were changed in the same event.
    manager.undo();
    EXPECT_EQ(title.value, QString());
    EXPECT_EQ(author.value, QString());
    EXPECT_FALSE(manager.canUndo());
    // Without a step to undo, the title falls back to the bare word.
    EXPECT_EQ(manager.undoMenuItemTitle(), u"Undo"_s);
    EXPECT_EQ(manager.redoActionName(), u"Typing"_s);

    manager.redo();
    EXPECT_EQ(title.value, u"Grille"_s);
    EXPECT_EQ(author.value, u"Ana"_s);
    EXPECT_EQ(manager.undoActionName(), u"Typing"_s) << "redoing records the step for undo again";
    manager.redo();
    EXPECT_EQ(title.value, u"Grille 2"_s);
    EXPECT_FALSE(manager.canRedo());

    manager.undo();
    manager.redo();
    manager.undo(); // several round trips keep working
    EXPECT_EQ(title.value, u"Grille"_s);
    EXPECT_TRUE(posted.contains(u"DidUndoChangeNotification"_s));
    EXPECT_TRUE(posted.contains(u"DidRedoChangeNotification"_s));
    EXPECT_TRUE(posted.contains(u"CheckpointNotification"_s));
}

TEST_F(UndoManagerTest, UndoClosesTheOpenEventStepFirst)
{
    title.set(u"A"_s);
    title.set(u"B"_s);
    manager.undo(); // same event: both changes are one step
    // The newest action runs first: the value goes from B to A and then to the null string. In the
    // other order it would end at A.
    EXPECT_EQ(title.value, QString());
    EXPECT_TRUE(manager.canRedo());
    MainQueue::drain(); // the event's end finds nothing left open
    manager.redo();
    EXPECT_EQ(title.value, u"B"_s);
}

TEST_F(UndoManagerTest, ANewChangeClearsRedoAndExplicitGroupsNest)
{
    // From here only explicit groups join changes, so no drain is needed to close a step.
    manager.setGroupsByEvent(false);
    manager.beginUndoGrouping();
    title.set(u"A"_s);
    manager.beginUndoGrouping();
    author.set(u"B"_s);
    manager.endUndoGrouping();
    // The inner group has closed into the outer one and is no step of its own, which is why a
    // single undo reverts both fields.
    EXPECT_EQ(manager.groupingLevel(), 1);
    manager.setActionName(u"Both"_s);
    manager.endUndoGrouping();
    manager.endUndoGrouping(); // unbalanced: ignored

    manager.undo();
    EXPECT_EQ(title.value, QString());
    EXPECT_EQ(author.value, QString());
    EXPECT_EQ(manager.redoActionName(), u"Both"_s);

    title.set(u"C"_s); // without grouping each registration is its own step
    // The new change starts from the undone state. Redoing the old step on top of it would
    // overwrite C.
    EXPECT_FALSE(manager.canRedo());
    EXPECT_TRUE(manager.canUndo());
}

TEST_F(UndoManagerTest, DisabledRegistrationLevelsAndRemovalByTarget)
{
    manager.setGroupsByEvent(false);
    manager.disableUndoRegistration();
    manager.disableUndoRegistration();
    title.set(u"ignored"_s);
    // Disabling is counted: after two calls, one enable still leaves registration off.
    manager.enableUndoRegistration();
    title.set(u"still ignored"_s);
    manager.enableUndoRegistration();
    EXPECT_FALSE(manager.canUndo());

    manager.setLevelsOfUndo(2);
    title.set(u"1"_s);
    title.set(u"2"_s);
    title.set(u"3"_s);
    manager.undo();
    manager.undo();
    // Three steps were registered with a limit of two, so the one leading back from 1 is gone. The
    // undos go from 3 to 2 and from 2 to 1.
    EXPECT_EQ(title.value, u"1"_s);
    EXPECT_FALSE(manager.canUndo()) << "the oldest step was dropped";

    author.set(u"x"_s);
    manager.beginUndoGrouping();
    title.set(u"t"_s);
    author.set(u"y"_s);
    manager.endUndoGrouping();
    // Takes out the step that set x and the author's half of the group. What is left is one step
    // with the title's action.
    manager.removeAllActions(&author);
    manager.undo();
    EXPECT_EQ(title.value, u"1"_s);
    EXPECT_EQ(author.value, u"y"_s) << "the author's actions are gone";
    EXPECT_FALSE(manager.canUndo()) << "a step left empty disappears";

    // Without a target this clears the redo side too, which holds the title change just undone.
    manager.removeAllActions();
    EXPECT_FALSE(manager.canRedo());
}

TEST_F(UndoManagerTest, ThrowingHandlerDoesNotBreakTheManager)
{
    manager.setGroupsByEvent(false);
    bool ranAfter = false;
    manager.beginUndoGrouping();
    // Registered first, so it runs last, after the action that throws. It shows that one failing
    // action does not stop the rest of the step.
    manager.registerUndo(this, [&] { ranAfter = true; });
    manager.registerUndo(this, [&] {
        EXPECT_TRUE(manager.isUndoing());
        throw std::runtime_error("handler failure");
    });
    manager.endUndoGrouping();
    manager.undo();
    EXPECT_TRUE(ranAfter);
    EXPECT_FALSE(manager.isUndoing());
    title.set(u"after"_s);
    // If the manager still took itself to be undoing, this change would be recorded for redo and
    // not for undo.
    EXPECT_TRUE(manager.canUndo());
}

TEST(UndoManagerLifetime, EventGroupOutlivedByItsQueuedClose)
{
    NotificationCenter center;
    {
        UndoManager manager(&center);
        // Opens an event step whose close waits on the main queue, while the manager is destroyed
        // at the end of this scope.
        manager.registerUndo(nullptr, [] {});
    }
    MainQueue::drain(); // the queued close must find the manager gone, not touch freed memory
}

TEST_F(UndoManagerTest, UndoRunsActionsInReverseAndRedoInTheOriginalOrder)
{
    QStringList log;
    // Each action logs itself and registers its opposite, as a real change does.
    std::function<void(QString)> change = [&](const QString &step) {
        // The step is captured by value, since the action runs long after the call has returned.
        // The function is a named std::function so that the action can call it again.
        manager.registerUndo(this, [&, step] {
            log << step;
            change(step);
        });
    };
    change(u"first"_s);
    change(u"second"_s);
    MainQueue::drain();
    manager.undo();
    EXPECT_EQ(log, (QStringList {u"second"_s, u"first"_s}));
    log.clear();
    // The undo registered the opposite actions as second, then first. Running those in reverse too
    // brings back the original order.
    manager.redo();
    EXPECT_EQ(log, (QStringList {u"first"_s, u"second"_s}));
    log.clear();
    manager.undo();
    EXPECT_EQ(log, (QStringList {u"second"_s, u"first"_s}));
}

// The responder chain: where actions go, how items are validated, and first-responder changes.

#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// A focusable widget that handles some actions and records what reached it.
class HandlerWidget : public QLineEdit, public ActionHandlers
{
public:
    explicit HandlerWidget(QWidget *parent = nullptr)
        : QLineEdit(parent)
    {
    }
    // Registers one handler per call, and the action name is captured so one widget can record
    // several actions apart. The `enabled` pointer is read at each validation, so a test can flip
    // its flag later without registering again; the flag must outlive those validations. Null
    // means enabled.
    void handle(const QString &action, bool *enabled = nullptr)
    {
        setActionHandler(
            action,
            [this, action](QObject *sender) {
                received.append({action, sender});
            },
            [enabled](const UserInterfaceItem &) { return !enabled || *enabled; });
    }
    // Action name and sender in order of arrival. The senders are not owned, so compare the
    // pointers while the items still exist.
    QList<QPair<QString, QObject *>> received;
};

// A handler that is no widget, for the links of the chain beyond the window: document, application
// delegate and document controller. Each instance takes its action at construction and counts the
// calls.
class HandlerObject : public QObject, public ActionHandlers
{
public:
    explicit HandlerObject(const QString &action)
    {
        setActionHandler(action, [this](QObject *) { ++count; });
    }
    int count = 0;
};

class HandlerWindow : public Window
{
public:
    explicit HandlerWindow(Kind kind = Kind::Standard)
        : Window(nullptr, kind)
    {
    }
    // The window handles nothing of its own until a test calls this, so it can sit in the chain
    // and let actions pass by.
    void handle(const QString &action)
    {
        setActionHandler(action, [this](QObject *) { ++count; });
    }
    int count = 0;
};

// Refuses to give up first-responder status while `keep` is set.
class StubbornField : public QLineEdit, public FirstResponderHooks
{
public:
    // While `keep` is true this answers false, which makes makeFirstResponder fail and leaves the
    // focus where it was.
    bool resignFirstResponder() override { return !keep; }
    bool keep = true;
};

// Keyboard focus takes effect in the active window, so the helper waits for activation before
// tests rely on setFocus. The ASSERT leaves just this function when it fails: a test body that
// calls it directly runs on.
void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

class ResponderChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The grid sits one level deeper than the field. Focus in the grid gives a chain through
        // `container`; focus in the field gives one that bypasses both grid and container, which
        // the focus tests depend on.
        auto *layout = new QVBoxLayout(window);
        container = new QWidget(window);
        auto *inner = new QVBoxLayout(container);
        grid = new HandlerWidget(container);
        inner->addWidget(grid);
        field = new QLineEdit(window);
        layout->addWidget(container);
        layout->addWidget(field);
        controller = new WindowController(window);
        document = new HandlerObject(u"saveDocument:"_s);
        controller->setDocument(document);
        Application::setDelegate(&appDelegate);
        Application::setDocumentController(&documentController);
        activate(window);
    }

    void TearDown() override
    {
        delete controller; // and its window
        delete document;
        // Both objects are members of the fixture and are destroyed after TearDown, while
        // Application's setters are static. Clearing them here keeps the next test from meeting
        // pointers into a destroyed fixture.
        Application::setDelegate(nullptr);
        Application::setDocumentController(nullptr);
    }

    // Created with the fixture and handed to the controller in SetUp, which deletes it. The
    // container, grid and field belong to the window through Qt's parent links, so none of them is
    // deleted separately.
    HandlerWindow *window = new HandlerWindow;
    QWidget *container = nullptr;
    HandlerWidget *grid = nullptr;
    QLineEdit *field = nullptr;
    WindowController *controller = nullptr;
    HandlerObject *document = nullptr;
    HandlerObject appDelegate {u"showPreferences:"_s};
    HandlerObject documentController {u"newDocument:"_s};
};

TEST_F(ResponderChainTest, WalksFromTheFocusWidgetToTheDocumentController)
{
    grid->setFocus();
    const QList<QObject *> chain = responderChain();
    // Parent widgets come first, up to the window, then its controller and document, then the
    // application object with its delegate and document controller. `container` is listed although
    // it handles no action: the chain holds every link, and whether a link handles an action is a
    // separate question.
    const QList<QObject *> expected {grid, container, window, controller, document, QCoreApplication::instance(), &appDelegate, &documentController};
    EXPECT_EQ(chain, expected);
}

TEST_F(ResponderChainTest, WithoutFocusTheWindowIsFirstResponder)
{
    grid->setFocus();
    ASSERT_TRUE(makeFirstResponder(window, nullptr));
    EXPECT_EQ(firstResponder(window), window);
    EXPECT_EQ(responderChain().value(0), window);
}

TEST_F(ResponderChainTest, AMenuActionReachesTheFirstObjectThatHandlesIt)
{
    // Grid and window both take the action, so the result shows which one is asked first. With the
    // grid focused the counts are grid 1, window 0; with the field focused the chain misses the
    // grid and they become 1 and 1.
    grid->handle(u"checkSquare:"_s);
    window->handle(u"checkSquare:"_s);
    QAction check(u"Check Square"_s);
    setItemAction(&check, u"checkSquare:"_s);

    grid->setFocus();
    EXPECT_EQ(targetForAction(u"checkSquare:"_s), grid);
    check.trigger();
    ASSERT_EQ(grid->received.size(), 1);
    EXPECT_EQ(grid->received.first().second, &check);
    EXPECT_EQ(window->count, 0);

    // With the focus elsewhere the window is the first to handle it.
    field->setFocus();
    EXPECT_EQ(targetForAction(u"checkSquare:"_s), window);
    check.trigger();
    EXPECT_EQ(window->count, 1);
    EXPECT_EQ(grid->received.size(), 1);
}

TEST_F(ResponderChainTest, ActionsFallThroughToTheDocumentTheDelegateAndTheDocumentController)
{
    // No focus is set because these handlers all lie beyond the window, where the chain is the
    // same whichever of its widgets has the focus.
    EXPECT_EQ(targetForAction(u"saveDocument:"_s), document);
    EXPECT_TRUE(sendAction(u"saveDocument:"_s));
    EXPECT_EQ(document->count, 1);
    EXPECT_EQ(targetForAction(u"showPreferences:"_s), &appDelegate);
    EXPECT_EQ(targetForAction(u"newDocument:"_s), &documentController);
    EXPECT_EQ(targetForAction(u"nobodyHandlesThis:"_s), nullptr);
    EXPECT_FALSE(sendAction(u"nobodyHandlesThis:"_s));
}

TEST_F(ResponderChainTest, ValidationFollowsTheFocus)
{
    grid->handle(u"checkSquare:"_s);
    QToolBar toolbar(window);
    QAction *check = toolbar.addAction(u"Check"_s);
    setItemAction(check, u"checkSquare:"_s);

    // No events are processed between setFocus and the checks, so the toolbar's items must be
    // validated by the time setFocus returns.
    grid->setFocus();
    EXPECT_TRUE(check->isEnabled());
    field->setFocus();
    EXPECT_FALSE(check->isEnabled()) << "nothing in the chain handles the action any more";
    grid->setFocus();
    EXPECT_TRUE(check->isEnabled());
}

TEST_F(ResponderChainTest, TheReceiverDecidesWhetherItsItemsAreEnabled)
{
    bool allowed = false;
    grid->handle(u"checkSquare:"_s, &allowed);
    QMenu menu(window);
    QAction *check = menu.addAction(u"Check Square"_s);
    setItemAction(check, u"checkSquare:"_s);
    QAction *plain = menu.addAction(u"Plain"_s);
    // Disabled beforehand, so a validation that enabled every item in the menu would be noticed.
    plain->setEnabled(false);
    grid->setFocus();

    // Showing the menu validates its items; items without an action keep their state.
    menu.popup(window->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(plain->isEnabled());
    menu.hide();
    allowed = true;
    menu.popup(window->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(check->isEnabled());
    menu.hide();
}

TEST_F(ResponderChainTest, AnExplicitTargetReceivesTheActionWhateverHasTheFocus)
{
    // This object is in no chain, so the action can reach it through the explicit target alone. It
    // is on the heap because the test deletes it while the item still refers to it.
    auto *target = new HandlerObject(u"takeColor:"_s);
    QAction item(u"Take Colour"_s);
    setItemAction(&item, u"takeColor:"_s, target);
    setItemTag(&item, 7);
    EXPECT_EQ(itemTarget(&item), target);
    EXPECT_EQ(tagOfSender(&item), 7);
    EXPECT_TRUE(validateItem(&item));
    item.trigger();
    EXPECT_EQ(target->count, 1);
    EXPECT_EQ(targetForAction(u"takeColor:"_s, target), target);
    EXPECT_EQ(targetForAction(u"checkSquare:"_s, target), nullptr) << "a target that does not handle the action receives nothing";

    delete target;
    EXPECT_FALSE(validateItem(&item)) << "the target is gone";
}

TEST_F(ResponderChainTest, AShortcutIsValidatedBeforeItFires)
{
    grid->handle(u"checkSquare:"_s);
    auto *check = new QAction(u"Check"_s, window);
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    window->addAction(check);
    setItemAction(check, u"checkSquare:"_s);
    // Set by hand so that the disabled state found below must come from a validation after this
    // line.
    check->setEnabled(true);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(grid->received.isEmpty());
    EXPECT_FALSE(check->isEnabled());

    // The action is disabled at this point, and Qt does not fire the shortcut of a disabled
    // action. It therefore has to be validated and enabled again before the key press is matched.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(grid->received.size(), 1);
    EXPECT_EQ(grid->received.first().first, u"checkSquare:"_s);
}

TEST_F(ResponderChainTest, TextFieldsHandleTheEditingActions)
{
    QAction copy(u"Copy"_s);
    setItemAction(&copy, u"copy:"_s);
    QAction paste(u"Paste"_s);
    setItemAction(&paste, u"paste:"_s);
    field->setFocus();
    field->setText(u"crossword"_s);
    field->deselect();
    EXPECT_FALSE(validateItem(&copy)) << "nothing selected";

    // The field is a plain QLineEdit without any ActionHandlers, so the chain itself must supply
    // the editing actions for it.
    EXPECT_TRUE(sendAction(u"selectAll:"_s));
    EXPECT_EQ(field->selectedText(), u"crossword"_s);
    EXPECT_TRUE(validateItem(&copy));
    copy.trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"crossword"_s);

    // The clipboard still holds the word copied above, so the read-only state is the one thing
    // that differs between the two paste checks.
    field->setReadOnly(true);
    EXPECT_FALSE(validateItem(&paste));
    field->setReadOnly(false);
    EXPECT_TRUE(validateItem(&paste));
}

TEST_F(ResponderChainTest, WindowsUndoWithTheirUndoManager)
{
    // Puts the window at the head of the chain, so no text field comes before it when undo is
    // looked up.
    ASSERT_TRUE(makeFirstResponder(window, nullptr));
    QAction undo(u"Undo"_s);
    setItemAction(&undo, u"undo:"_s);
    EXPECT_FALSE(validateItem(&undo));

    UndoManager *manager = window->undoManager();
    int undone = 0;
    manager->beginUndoGrouping();
    manager->registerUndo(window, [&undone] { ++undone; });
    manager->setActionName(u"Typing"_s);
    manager->endUndoGrouping();
    EXPECT_TRUE(validateItem(&undo));
    // The item's title is built from the name given to the undo group: "Undo" and "Typing" make
    // "Undo Typing".
    EXPECT_EQ(undo.text(), u"Undo Typing"_s);
    undo.trigger();
    EXPECT_EQ(undone, 1);
}

TEST_F(ResponderChainTest, MakingTheWindowFirstResponderCommitsAnEdit)
{
    field->setFocus();
    QTest::keyClicks(field, u"abc"_s);
    // QLineEdit emits editingFinished when it loses the focus. The spy is attached after the
    // typing, so the one signal it counts comes from the change of responder.
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    ASSERT_TRUE(makeFirstResponder(window, window));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(firstResponder(window), window);
}

TEST_F(ResponderChainTest, AResponderMayRefuseToResign)
{
    auto *stubborn = new StubbornField;
    window->layout()->addWidget(stubborn);
    // A widget added to a window already on screen starts hidden, and a hidden widget does not
    // take the focus at once.
    stubborn->show();
    stubborn->setFocus();
    EXPECT_FALSE(makeFirstResponder(window, field));
    EXPECT_EQ(firstResponder(window), stubborn);
    EXPECT_FALSE(makeFirstResponder(window, nullptr));
    EXPECT_EQ(firstResponder(window), stubborn);
    // Ending editing does not ask.
    endEditing(window);
    EXPECT_EQ(firstResponder(window), window);
    stubborn->keep = false;
    // endEditing moved the status to the window, so the field has to take it back before its
    // consent can be tested.
    stubborn->setFocus();
    EXPECT_TRUE(makeFirstResponder(window, field));
    EXPECT_EQ(firstResponder(window), field);
}

TEST_F(ResponderChainTest, APanelsChainContinuesWithTheMainWindow)
{
    HandlerWindow panel(Window::Kind::Panel);
    panel.handle(u"panelAction:"_s);
    auto *panelField = new QLineEdit(&panel);
    activate(&panel);
    panelField->setFocus();
    EXPECT_EQ(Application::keyWindow(), &panel);
    EXPECT_EQ(Application::mainWindow(), window) << "a panel never becomes the main window";

    const QList<QObject *> chain = responderChain();
    // Stops the test here if the chain is too short, since at() requires a valid index.
    ASSERT_GE(chain.size(), 4);
    EXPECT_EQ(chain.at(0), panelField);
    EXPECT_EQ(chain.at(1), &panel);
    EXPECT_TRUE(chain.contains(window));
    // Checks relative order, leaving room for other links between the panel and the main window.
    EXPECT_LT(chain.indexOf(&panel), chain.indexOf(window));
    // The document behind the panel still receives its actions.
    EXPECT_EQ(targetForAction(u"saveDocument:"_s), document);
}

// A minimal control: values in one variant, the protocol's target and action.
class TestControl : public QWidget, public Control
{
public:
    QVariant objectValue() const override { return m_value; }
    void setObjectValue(const QVariant &value) override { m_value = value; }
    int tag() const override { return m_tag; }
    void setTag(int tag) override { m_tag = tag; }
    QString action() const override { return m_action; }
    void setAction(const QString &action) override { m_action = action; }
    QObject *target() const override { return m_target; }
    void setTarget(QObject *target) override { m_target = target; }
    bool isControlEnabled() const override { return isEnabled(); }
    void setControlEnabled(bool enabled) override { setEnabled(enabled); }

private:
    QVariant m_value;
    int m_tag = 0;
    QString m_action;
    // Becomes null when the target is deleted, so the control is not left with a dangling pointer.
    QPointer<QObject> m_target;
};

TEST_F(ResponderChainTest, AControlSendsItsActionWithItsTag)
{
    // Neither the default tag 0 nor the expected 12, so a handler that did not run cannot pass for
    // one that did.
    int receivedTag = -1;
    HandlerObject target(u"unused:"_s);
    target.setActionHandler(u"pickDay:"_s, [&receivedTag](QObject *sender) { receivedTag = tagOfSender(sender); });
    TestControl control;
    control.setTag(12);
    control.setAction(u"pickDay:"_s);
    control.setTarget(&target);
    // The control passes itself as sender, and the handler reads the tag back from that sender:
    // 12.
    EXPECT_TRUE(control.sendAction(&control));
    EXPECT_EQ(receivedTag, 12);

    // The typed accessors come from Control and share the one stored variant. The string "42"
    // reads as integer 42 and as true; writing the integer 0 replaces it, and the same value then
    // reads as false.
    control.setStringValue(u"42"_s);
    EXPECT_EQ(control.integerValue(), 42);
    EXPECT_TRUE(control.boolValue());
    control.setIntegerValue(0);
    EXPECT_FALSE(control.boolValue());
}

} // namespace

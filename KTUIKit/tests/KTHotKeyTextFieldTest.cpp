// The keyboard-shortcut recorder: its accessory buttons, its width and drawing rectangle, recording started by a
// click and ended by a key, the confirm and restore actions, the window's key changes, the shared editor, menu
// shortcuts while recording, and the global hot keys suspended meanwhile.

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Text/KTHotKeyFieldEditor.h>
#include <KTUIKit/Text/KTHotKeyTextField.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/UI/Controls/TextFieldCell.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// Simulated clicks and key presses drive KTHotKeyTextField inside an active dialog. A click puts
// the shared field editor into the field and starts recording; keys are then sent to that editor,
// and the result is read back from the field, the action counter and the default button's count.
// Because the editor and the global hot key controller are shared by the whole process, tests end
// the recording they start. The last tests need no window and check the field's measurements and
// its cell. Expected values are built from a key character, with Ctrl unless stated otherwise.
std::shared_ptr<KTHotKeyCombo> combo(const QString &key, ModifierFlags modifiers = ModifierCommand)
{
    return KTHotKeyCombo::hotKeyComboWithKeyCharacter(key, modifiers);
}

class ActionCounter : public QObject, public ActionResponder
{
public:
    // Answers for this one action name, so the count would stay 0 if the field sent a different
    // one.
    bool respondsToAction(const QString &action) const override { return action == u"shortcutChanged:"_s; }
    void performAction(const QString &, QObject *) override { ++count; }
    int count = 0;
};

// A dialog with two recorders and a default button, activated.
class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&dialog);
        first = new KTHotKeyTextField;
        second = new KTHotKeyTextField;
        defaultButton = new QPushButton(u"OK"_s);
        // A dialog passes an unhandled Return to its default button, so the press count reveals a
        // Return that escaped from the recorder.
        defaultButton->setDefault(true);
        QObject::connect(defaultButton, &QPushButton::clicked, [this] { ++defaultPresses; });
        // The casts give the braced list a single element type, which the loop needs in order to
        // deduce it.
        for (QWidget *widget : {static_cast<QWidget *>(first), static_cast<QWidget *>(second), static_cast<QWidget *>(defaultButton)})
            layout->addWidget(widget);
        first->setAction(u"shortcutChanged:"_s);
        first->setTarget(&counter);
        dialog.resize(300, 140);
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        // Recording depends on the window being active, so a test cannot usefully go on without
        // this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    void startRecording(KTHotKeyTextField *field)
    {
        // The middle of the field lies well away from the button at its right edge.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(field->isRecording());
    }
    KTHotKeyFieldEditor *editor() const { return KTHotKeyTextFieldCell::sharedFieldEditor(); }

    QDialog dialog;
    KTHotKeyTextField *first = nullptr;
    KTHotKeyTextField *second = nullptr;
    QPushButton *defaultButton = nullptr;
    ActionCounter counter;
    int defaultPresses = 0;
};

TEST_F(RecorderTest, AClickRecordsTheNextCombinationWithoutSendingTheAction)
{
    first->setHotKey(nullptr);
    EXPECT_EQ(first->stringValue(), u"(none)"_s);
    EXPECT_EQ(first->focusPolicy(), Qt::ClickFocus) << "never focused by Tab or by the window on its own";
    // Attached before the click so that it sees both changes: one signal for the start and one for
    // the end make the expected 2.
    QSignalSpy recording(first, &KTHotKeyTextField::isRecordingChanged);
    startRecording(first);
    EXPECT_EQ(first->currentEditor(), editor());
    // The key goes to the shared editor, which has the focus while recording, and not to the field
    // itself.
    QTest::keyClick(editor(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(first->isRecording());
    ASSERT_NE(first->hotKey(), nullptr);
    EXPECT_EQ(*first->hotKey(), *combo(u"k"_s, ModifierCommand | ModifierShift));
    EXPECT_EQ(first->stringValue(), first->hotKey()->characters());
    EXPECT_EQ(recording.count(), 2);
    EXPECT_EQ(counter.count, 0) << "recording never sends the field's action";
    EXPECT_EQ(defaultPresses, 0);
}

TEST_F(RecorderTest, ReturnEndsRecordingAsAnotherMovement)
{
    first->setHotKey(combo(u"j"_s));
    startRecording(first);
    // Return leaves the value alone and must be consumed completely: neither the field's action
    // nor the dialog's default button may react.
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(*first->hotKey(), *combo(u"j"_s)) << "kept";
    EXPECT_EQ(counter.count, 0) << "no action sent";
    EXPECT_EQ(defaultPresses, 0) << "no default button pressed";
    startRecording(first);
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(first->hotKey(), nullptr) << "Backspace clears";
    EXPECT_EQ(first->stringValue(), u"(none)"_s);
}

TEST_F(RecorderTest, CtrlQIsRecordedWhileAMenuItemHoldsIt)
{
    QMenuBar bar(&dialog);
    QMenu *menu = bar.addMenu(u"File"_s);
    QAction *quit = menu->addAction(u"Quit"_s);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    dialog.addAction(quit); // the window's shortcut, as a main menu bar's items are
    int quits = 0;
    QObject::connect(quit, &QAction::triggered, [&quits] { ++quits; });
    startRecording(first);
    // keyClick offers the press to Qt's shortcut handling before delivering it, so the menu item
    // would win here if the editor did not claim the key first.
    QTest::keyClick(editor(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 0);
    ASSERT_NE(first->hotKey(), nullptr);
    EXPECT_EQ(*first->hotKey(), *combo(u"q"_s));
    // The counter-check: it proves that the shortcut is live, without which a count of 0 during
    // recording would say nothing.
    QTest::keyClick(defaultButton, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "outside recording the shortcut works";
}

TEST_F(RecorderTest, TwoFieldsShareOneEditorWithTheirOwnRuleForUnmodifiedKeys)
{
    second->setAllowsUnmodifiedKeyboardShortuts(true);
    EXPECT_TRUE(second->allowsUnmodifiedKeyboardShortuts());
    EXPECT_FALSE(first->allowsUnmodifiedKeyboardShortuts());
    startRecording(second);
    // The rule belongs to the field and is handed to the editor when recording starts, so it has
    // to be replaced each time the editor moves to another field.
    EXPECT_TRUE(editor()->allowsUnmodifiedKeystrokes());
    QTest::keyClick(editor(), Qt::Key_M);
    ASSERT_NE(second->hotKey(), nullptr);
    EXPECT_EQ(*second->hotKey(), *combo(u"m"_s, 0));

    startRecording(first);
    EXPECT_EQ(first->currentEditor(), editor()) << "one editor, now in the first field";
    EXPECT_EQ(second->currentEditor(), nullptr);
    EXPECT_FALSE(editor()->allowsUnmodifiedKeystrokes());
    // The same key that the second field has just recorded is refused here, which shows that its
    // permission did not linger in the shared editor.
    QTest::keyClick(editor(), Qt::Key_M);
    EXPECT_TRUE(first->isRecording()) << "an unmodified key is swallowed";
    // Nothing was recorded, so stopping leaves the field with its initial null combination.
    first->stopRecording();
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(first->hotKey(), nullptr);
}

TEST_F(RecorderTest, AValueSetWhileRecordingShowsAtOnce)
{
    startRecording(first);
    // Must reach the editor's text as well as the field, because the editor covers the field while
    // recording.
    first->setHotKey(combo(u"p"_s));
    EXPECT_EQ(editor()->text(), combo(u"p"_s)->characters());
    first->confirmHotKey(nullptr);
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(*first->hotKey(), *combo(u"p"_s));
}

TEST_F(RecorderTest, ConfirmAndStopDoNothingWhenIdleAndRestoreAlwaysSendsTheAction)
{
    first->setHotKey(combo(u"a"_s));
    first->confirmHotKey(nullptr);
    first->stopRecording();
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(*first->hotKey(), *combo(u"a"_s));
    first->setDefaultHotKey(combo(u"d"_s));
    first->restoreDefaultHotKey(nullptr);
    EXPECT_EQ(*first->hotKey(), *combo(u"d"_s));
    first->restoreDefaultHotKey(nullptr);
    // Both restore calls count, the second without any change of value. Setting the values, and
    // confirming or stopping while idle, added nothing.
    EXPECT_EQ(counter.count, 2) << "also when the value already was the default";
}

TEST_F(RecorderTest, ResigningKeyEndsRecordingAndBecomingKeyResumesIt)
{
    first->setHotKey(combo(u"r"_s));
    startRecording(first);
    // A second top-level window, needed to take the active state away from the dialog.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(*first->hotKey(), *combo(u"r"_s)) << "the value is kept";
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // No click happens here: becoming active again is enough to resume, with the kept value shown
    // in the editor.
    EXPECT_TRUE(first->isRecording());
    EXPECT_EQ(editor()->text(), combo(u"r"_s)->characters());
    first->stopRecording();
}

TEST_F(RecorderTest, GlobalHotKeysAreSuspendedWhileRecording)
{
    // This controller outlives the test, so the action registered on it is unregistered at the
    // end.
    KTHotKeyController *controller = KTHotKeyController::sharedHotKeyController();
    auto action = std::make_shared<KTHotKeyAction>(combo(u"g"_s, ModifierCommand | ModifierOption));
    controller->registerHotKeyAction(action);
    // Establishes that no earlier recording left the handlers suspended; otherwise the check after
    // the click would prove nothing.
    EXPECT_FALSE(controller->hotKeyHandlersSuspended());
    startRecording(first);
    EXPECT_TRUE(controller->hotKeyHandlersSuspended());
    EXPECT_TRUE(controller->suspendedSets().contains(kDefaultHotKeySet));
    // A recorded key ends recording, and that end must lift the suspension without any further
    // call.
    QTest::keyClick(editor(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(controller->hotKeyHandlersSuspended());
    EXPECT_TRUE(controller->isSetEnabled(kDefaultHotKeySet));
    controller->unregisterHotKeyAction(action);
}

// One state of the recorder and the button expected in it. No row expects both buttons, as they
// share one place.
struct AccessoryCase
{
    const char *name;
    bool bezeled;
    bool recording;
    bool hasDefault;
    bool valueEqualsDefault;
    bool confirmShown;
    bool restoreShown;
};

// Joins the dialog fixture with a parameter source, so each row gets a newly built dialog.
class RecorderAccessories : public RecorderTest, public ::testing::WithParamInterface<AccessoryCase>
{
};

TEST_P(RecorderAccessories, ShowConfirmWhileRecordingAndRestoreWhileDifferent)
{
    const AccessoryCase &c = GetParam();
    first->setBezeled(c.bezeled);
    if (c.hasDefault)
        first->setDefaultHotKey(combo(u"d"_s));
    // The default, where there is one, is "d"; "e" stands for a value that differs from it.
    first->setHotKey(c.valueEqualsDefault ? combo(u"d"_s) : combo(u"e"_s));
    if (c.recording)
        startRecording(first);
    EXPECT_EQ(first->confirmButton()->isVisible(), c.confirmShown);
    EXPECT_EQ(first->restoreButton()->isVisible(), c.restoreShown);
    const QRect buttons = first->confirmButton()->geometry();
    EXPECT_EQ(buttons, first->restoreButton()->geometry());
    EXPECT_EQ(buttons.size(), QSize(14, 14));
    // QRect::right() is the last pixel inside, hence the + 1. In a field 200 wide the 14-pixel
    // button covers 182 to 195, and 196 leaves the margin of 4.
    EXPECT_EQ(buttons.right() + 1, first->width() - 4);
    if (c.recording)
        first->stopRecording();
}

// Recording takes precedence: a value that differs from the default still shows confirm and not
// restore. Without a default there is nothing to restore, and without a bezel neither button
// appears in any state.
INSTANTIATE_TEST_SUITE_P(States, RecorderAccessories,
    ::testing::Values(AccessoryCase {"IdleDifferent", true, false, true, false, false, true},
        AccessoryCase {"IdleEqual", true, false, true, true, false, false}, AccessoryCase {"IdleNoDefault", true, false, false, false, false, false},
        AccessoryCase {"RecordingDifferent", true, true, true, false, true, false}, AccessoryCase {"RecordingNoDefault", true, true, false, false, true, false},
        AccessoryCase {"UnbezeledIdleDifferent", false, false, true, false, false, false},
        AccessoryCase {"UnbezeledRecording", false, true, true, false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTHotKeyTextField, WidthIsTheWidestDisplayStringPlusTheButtonsRoom)
{
    KTHotKeyTextField field;
    // A plain cell with the same font and bezel measures the text independently of the field's own
    // calculation.
    TextFieldCell measure;
    measure.setFont(field.font());
    measure.setBezeled(true);
    double widest = 0;
    QStringList strings = KTHotKeyCombo::allPossibleDisplayStrings();
    strings.append(u"(none)"_s);
    for (const QString &string : std::as_const(strings)) {
        measure.setStringValue(string);
        // The practically unlimited width keeps the text from being constrained, so its natural
        // width is measured.
        widest = std::max(widest, measure.cellSizeForBounds(QRectF(0, 0, std::numeric_limits<float>::max(), 22)).width());
    }
    // 36 is 18 on each side, the 14-pixel button plus its margin of 4. A widest text of 61.3 would
    // give 97.3, rounded up to 98.
    EXPECT_EQ(field.intrinsicContentSize().width(), std::ceil(widest + 36));

    QFont bigger = field.font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    field.setFont(bigger);
    // The margin of 20 rules out a width that moved by mere rounding; a cached measurement would
    // fail here.
    EXPECT_GT(field.intrinsicContentSize().width(), std::ceil(widest + 36) + 20) << "measured again after a font change";
    const double bezeledWidth = field.intrinsicContentSize().width();
    field.setBezeled(false);
    // Dropping the bezel must give back the whole 36; the + 1 allows for rounding up.
    EXPECT_LT(field.intrinsicContentSize().width(), bezeledWidth - 36 + 1) << "no room for buttons";
}

TEST(KTHotKeyTextField, TheDrawingRectangleStaysClearOfTheButtons)
{
    KTHotKeyTextField field;
    field.resize(200, 24);
    auto *cell = static_cast<KTHotKeyTextFieldCell *>(field.cell());
    const QRectF bounds(0, 0, 200, 24);
    // The qualified call bypasses the override and gives the base class's rectangle to compare
    // with.
    const QRectF plain = cell->KTVerticallyCenteredTextFieldCell::drawingRectForBounds(bounds);
    const QRectF inset = cell->drawingRectForBounds(bounds);
    // Both sides move in by the same 18, although the button is on the right, so the text's centre
    // stays where it was.
    EXPECT_DOUBLE_EQ(inset.left(), plain.left() + 18);
    EXPECT_DOUBLE_EQ(inset.right(), plain.right() - 18);
    EXPECT_DOUBLE_EQ(inset.top(), plain.top());
    EXPECT_DOUBLE_EQ(inset.height(), plain.height());
    // At 20 wide, taking 18 from each side would leave -16, so the inset has to be limited.
    const QRectF narrow = cell->drawingRectForBounds(QRectF(0, 0, 20, 24));
    EXPECT_GE(narrow.width(), 0) << "never inset past its middle";
    field.setBezeled(false);
    EXPECT_EQ(cell->drawingRectForBounds(bounds), cell->KTVerticallyCenteredTextFieldCell::drawingRectForBounds(bounds));
}

TEST(KTHotKeyTextField, AnyOtherCellIsAProgrammingError)
{
    // The field relies on its cell being a KTHotKeyTextFieldCell, so a plain one is rejected on
    // construction.
    EXPECT_THROW(KTHotKeyTextField(std::make_unique<TextFieldCell>()), KTException);
}

} // namespace

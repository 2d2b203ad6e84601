// The prompt base: return codes by sender, ownership of a sheet prompt, modal and modeless runs, the icon
// switch, and the panel a subclass names.

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>
#include <KTUIKit/Prompts/KTAuthenticationViewController.h>
#include <KTUIKit/Prompts/KTChooseFromListPrompt.h>
#include <KTUIKit/Prompts/KTProgressPanelController.h>
#include <KTUIKit/Prompts/KTPrompt.h>
#include <KTUIKit/Prompts/KTTextInputPrompt.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Windows/Sheets.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

/** Panels of prompts that are gone are deleted on a later turn of the event loop: let them go before exit. */
class DeferredDeletions : public ::testing::Environment
{
public:
    // A null receiver with the DeferredDelete type delivers the pending deletions of every object.
    // No event loop runs after the last test, so without this call those deletions would never
    // happen.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};
// The initializer runs before main(), which registers the environment before the tests start.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto *const deferredDeletions = ::testing::AddGlobalTestEnvironment(new DeferredDeletions);

/** A content controller whose view is one text field. */
class FieldContent : public KTViewController
{
public:
    // Null until loadView() has run. It is a child of the view, so it lives no longer than that
    // view.
    platform::TextField *field = nullptr;

protected:
    // Builds the view by hand and has to do both closing steps itself: hand the view over, then
    // mark it as loaded.
    void loadView() override
    {
        auto *view = new QWidget;
        field = new platform::TextField(view);
        field->setGeometry(0, 0, 200, 22);
        // A child placed with setGeometry() gives its parent no size hint. The minimum size, equal
        // to the field's, keeps a surrounding layout from squeezing the view to nothing.
        view->setMinimumSize(200, 22);
        setView(view);
        setViewIsLoaded(true);
    }
};

/** Runs \a action once the modal loop that is about to start is running. */
void whenModal(std::function<void()> action)
{
    // A zero timer fires on the first pass of an event loop, so it has to be armed before the
    // blocking call. Callers may capture locals by reference, because the modal run blocks inside
    // the scope that owns them.
    QTimer::singleShot(0, qApp, std::move(action));
}

// One row of the return-code table: who dismisses the prompt, and the code the modal run must then
// answer.
struct SenderCase
{
    const char *name;
    // Builds or picks the sender once the loop is running. Objects made for the case are tied to
    // the keeper, which outlives the modal run, so the sender is still alive when its tag is read.
    std::function<QObject *(KTPrompt &, QObject &keeper)> sender;
    int expected;
};

class PromptReturnCodeTest : public ::testing::TestWithParam<SenderCase>
{
};

// Dismisses the prompt from inside its own modal loop and checks that the code travels back as the
// return value of presentModally(). The panel must be hidden by then, although the prompt itself
// is still held.
TEST_P(PromptReturnCodeTest, ModalRunAnswersTheSendersTag)
{
    auto prompt = KTPrompt::promptWithDefaultPanelForContent(new FieldContent);
    ASSERT_NE(prompt->promptPanel(), nullptr);
    QObject keeper;
    whenModal([&] { prompt->dismissPrompt(GetParam().sender(*prompt, keeper)); });
    EXPECT_EQ(prompt->presentModally(), GetParam().expected);
    EXPECT_FALSE(prompt->promptPanel()->isVisible());
}

// The prompt's own buttons answer 1 and 0, and any other tagged sender answers its tag unchanged,
// as 1001 and 7 show. A null sender and an object without a tag both fall back to -1000.
INSTANTIATE_TEST_SUITE_P(Senders, PromptReturnCodeTest,
    ::testing::Values(SenderCase {"FirstButton", [](KTPrompt &p, QObject &) -> QObject * { return p.firstButton(); }, 1},
        SenderCase {"SecondButton", [](KTPrompt &p, QObject &) -> QObject * { return p.secondButton(); }, 0},
        SenderCase {"ButtonTagged1001",
            [](KTPrompt &, QObject &keeper) -> QObject * {
                auto *button = new platform::Button(u"Third"_s);
                button->setParent(nullptr);
                // The button has no parent to delete it, so the keeper's destruction does. The
                // button is also the context object of the connection, so the lambda cannot run
                // for a button that is already gone.
                QObject::connect(&keeper, &QObject::destroyed, button, [button] { delete button; });
                // The constant carries the value 1001 that the case expects. It differs from the 0
                // that the prompt's own second button answers.
                button->setTag(KTModalResponse::SecondButton);
                return button;
            },
            1001},
        SenderCase {"MenuItemTagged7",
            [](KTPrompt &, QObject &keeper) -> QObject * {
                auto *item = new QAction(u"Item"_s, &keeper);
                // QAction has no tag property of its own, so the platform helper attaches the
                // number that the prompt later reads back.
                platform::setItemTag(item, 7);
                return item;
            },
            7},
        SenderCase {"NoSender", [](KTPrompt &, QObject &) -> QObject * { return nullptr; }, -1000},
        SenderCase {"UntaggedObject", [](KTPrompt &, QObject &keeper) -> QObject * { return &keeper; }, -1000}),
    [](const ::testing::TestParamInfo<SenderCase> &info) { return std::string(info.param.name); });

// Goes through a real mouse click instead of calling dismissPrompt(), so it also covers the wiring
// from the button to the prompt.
TEST(PromptTest, ClickingTheDefaultButtonEndsAModalRunWithOne)
{
    auto prompt = KTPrompt::promptWithDefaultPanelForContent(new FieldContent);
    whenModal([&] { QTest::mouseClick(prompt->firstButton(), Qt::LeftButton); });
    EXPECT_EQ(prompt->presentModally(), 1);
}

TEST(PromptTest, ASheetPromptNobodyKeepsLivesUntilItsSheetEndsAndItsHandlerRunsOnce)
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    // Watches the prompt's lifetime without extending it. A second shared pointer here would make
    // the ownership checks below meaningless.
    std::weak_ptr<KTPrompt> weak;
    QList<int> codes;
    bool panelHiddenInHandler = false, windowClearedInHandler = false;
    QString committed;
    auto *content = new FieldContent;
    {
        // The one strong reference the test holds ends with this block. From then on the prompt
        // survives through whatever the sheet presentation keeps.
        auto prompt = KTPrompt::promptWithDefaultPanelForContent(content);
        weak = prompt;
        // The handler captures a raw pointer on purpose: a captured shared pointer would let the
        // prompt's own handler keep it alive, and it would never expire. The values are copied
        // into locals during the call, because the prompt and its content may be gone afterwards.
        prompt->presentAsModalSheet(&window, [&, raw = prompt.get()](int code) {
            codes.append(code);
            panelHiddenInHandler = !raw->promptPanel()->isVisible();
            windowClearedInHandler = raw->sheetPresentationWindow() == nullptr;
            committed = content->field->stringValue();
        });
        EXPECT_EQ(prompt->sheetPresentationWindow(), &window);
    }
    ASSERT_FALSE(weak.expired()) << "the sheet keeps its prompt";
    EXPECT_TRUE(KTPrompt::presentedPrompts().contains(weak.lock()));

    // Typing into the content field, then ending with the default button.
    content->field->beginEditing();
    // keyClicks() needs a live editor, which exists here because editing has just begun. A fatal
    // assertion stops the test before a null pointer is used.
    ASSERT_NE(content->field->currentEditor(), nullptr);
    // Editing is not ended before the click that follows. Finding "hello" in the handler therefore
    // proves that dismissing commits the open edit before the handler is called.
    QTest::keyClicks(content->field->currentEditor(), u"hello"_s);
    // The temporary from lock() lives to the end of the full expression, so the prompt cannot
    // disappear in the middle of the click. It is released right after, and so does not disturb
    // the expiry check.
    QTest::mouseClick(weak.lock()->firstButton(), Qt::LeftButton);
    // Lets events posted while the sheet was ending run before the results and the prompt's
    // lifetime are checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(codes, QList<int> {1});
    EXPECT_TRUE(panelHiddenInHandler);
    EXPECT_TRUE(windowClearedInHandler);
    EXPECT_EQ(committed, u"hello"_s);
    EXPECT_TRUE(weak.expired()) << "no longer presented, nobody holds it";
    EXPECT_TRUE(KTPrompt::presentedPrompts().isEmpty());
}

// A modeless run has no return value, so its codes arrive through the handler as QVariant. The
// handler stays in place after the first dismissal: the second button gives 0, and dismiss(5) on
// the already hidden panel still adds 5.
TEST(PromptTest, AModelessPromptReportsEachDismissalBoxed)
{
    auto prompt = KTPrompt::promptWithDefaultPanelForContent(new FieldContent);
    QVariantList codes;
    prompt->presentModelessly([&](const QVariant &code) { codes.append(code); });
    EXPECT_TRUE(prompt->isModeless());
    EXPECT_TRUE(prompt->promptPanel()->isVisible());
    prompt->dismissPrompt(prompt->secondButton());
    EXPECT_FALSE(prompt->promptPanel()->isVisible());
    prompt->dismiss(5);
    EXPECT_EQ(codes, (QVariantList {QVariant(0), QVariant(5)}));
    // QVariant comparison may convert between numeric types, so equality alone would also accept
    // another number type. This pins the boxed type to int.
    EXPECT_EQ(codes.first().typeId(), QMetaType::Int);
}

TEST(PromptTest, TheIconSwitchTogglesTheConstraintAndTheIcon)
{
    auto prompt = KTPrompt::promptWithDefaultPanelForContent(new FieldContent);
    // Fatal, because the constraint is dereferenced in the checks that follow.
    ASSERT_TRUE(prompt->contentViewToIconConstraint());
    EXPECT_FALSE(prompt->showsIcon());
    EXPECT_FALSE(prompt->contentViewToIconConstraint()->isActive());
    EXPECT_TRUE(prompt->imageView()->isHidden());
    prompt->setShowsIcon(true);
    EXPECT_TRUE(prompt->contentViewToIconConstraint()->isActive());
    EXPECT_FALSE(prompt->imageView()->isHidden());
    // Widget positions mean something only after a layout pass, so the prompt is shown before its
    // geometry is compared. A null handler is accepted.
    prompt->presentModelessly(nullptr);
    // QRect::right() is x + width - 1, the last pixel inside the icon. Being greater than it means
    // the content starts at the icon's edge or beyond.
    EXPECT_GT(prompt->contentContainerView()->x(), prompt->imageView()->geometry().right()) << "the content sits beside the icon";
    // The + 1 turns the last pixel inside the container into its outer edge: a container at x 60
    // and 200 wide has right() 259 and needs a panel at least 260 wide.
    EXPECT_GE(prompt->promptPanel()->width(), prompt->contentContainerView()->geometry().right() + 1) << "the panel holds its content";
    prompt->dismiss(0);
    prompt->setShowsIcon(false);
    EXPECT_FALSE(prompt->contentViewToIconConstraint()->isActive());
    EXPECT_TRUE(prompt->imageView()->isHidden());
    prompt->presentModelessly(nullptr);
    // A hidden widget keeps its last geometry, so the icon's old rectangle can still serve as the
    // reference for the content having moved over it.
    EXPECT_LT(prompt->contentContainerView()->x(), prompt->imageView()->geometry().right()) << "the content takes the icon's place";
}

/** A prompt of its own panel: a dialog with only a content container (no icon, no constraint). */
class OwnPanelPrompt : public KTPrompt
{
public:
    // The name and the library below together form the key under which the tests register their
    // layout. Both must match the registerLayout() calls, or the prompt would not find its panel.
    QString promptPanelNibName() const override { return u"OwnPanelPrompt"_s; }
    QString promptPanelNibLibrary() const override { return platform::Bundle::MainBundleName; }
};

TEST(PromptTest, ASubclassLoadsThePanelItNamesAndThePlainFactoryStaysPlain)
{
    // The layout function receives the prompt as owner and fills in its outlets itself. Here it
    // sets the panel and the content container and leaves out the icon and its constraint, so
    // those stay null.
    platform::LayoutRegistry::registerLayout(platform::Bundle::MainBundleName, u"OwnPanelPrompt"_s, [](QObject *owner) -> QWidget * {
        auto *panel = new QDialog;
        panel->setObjectName(u"own"_s);
        auto *container = new QWidget(panel);
        // The owner arrives as a plain QObject, so the cast both checks the type and gives access
        // to the outlet setters.
        if (auto *prompt = dynamic_cast<KTPrompt *>(owner)) {
            prompt->setPromptPanel(panel);
            prompt->setContentContainerView(container);
        }
        return panel;
    });
    // The template argument decides which class is created, and that class's overrides decide
    // which panel is loaded.
    auto own = KTPrompt::withDefaultPanelForContent<OwnPanelPrompt>(new FieldContent);
    ASSERT_NE(own->promptPanel(), nullptr);
    EXPECT_EQ(own->promptPanel()->objectName(), u"own"_s);
    own->setShowsIcon(true); // no icon outlets: nothing happens
    EXPECT_EQ(own->imageView(), nullptr);

    // A static function called through the subclass name is still the base's function. It does not
    // know the subclass, so it creates a plain KTPrompt with the standard panel.
    auto plain = OwnPanelPrompt::promptWithDefaultPanelForContent(new FieldContent);
    EXPECT_EQ(dynamic_cast<OwnPanelPrompt *>(plain.get()), nullptr);
    EXPECT_NE(plain->promptPanel()->objectName(), u"own"_s);

    EXPECT_EQ(KTPrompt::withoutPanel()->promptPanel(), nullptr);
    // The next test registers a different layout under the same name, so the entry is removed
    // instead of being left behind for later tests.
    platform::LayoutRegistry::unregisterLayout(platform::Bundle::MainBundleName, u"OwnPanelPrompt"_s);
}

TEST(PromptTest, AStandardPanelWithoutAContentContainerIsAProgrammingError)
{
    // The same name as in the test above, but this layout sets the panel and deliberately no
    // content container, which the factory must reject.
    platform::LayoutRegistry::registerLayout(platform::Bundle::MainBundleName, u"OwnPanelPrompt"_s, [](QObject *owner) -> QWidget * {
        auto *panel = new QDialog;
        if (auto *prompt = dynamic_cast<KTPrompt *>(owner))
            prompt->setPromptPanel(panel);
        return panel;
    });
    try {
        (void)KTPrompt::withDefaultPanelForContent<OwnPanelPrompt>(new FieldContent);
        // A non-fatal failure does not leave the function, so the layout is still unregistered
        // below when the expected exception does not come.
        ADD_FAILURE() << "no exception";
    } catch (const KTException &exception) {
        EXPECT_EQ(exception.reason(), u"The prompt xib must reference a content container view"_s);
    }
    platform::LayoutRegistry::unregisterLayout(platform::Bundle::MainBundleName, u"OwnPanelPrompt"_s);
}

} // namespace

// ---- The progress panel ----------------------------------------------------------------------------------

namespace
{

struct ProgressStyleCase
{
    const char *name;
    // A plain unsigned instead of an enumerator, so that the table can also pass a value that
    // names no style.
    unsigned style;
    const char *nibName;
};

class ProgressPanelTest : public ::testing::TestWithParam<ProgressStyleCase>
{
};

// Follows one panel through two starts and two stops. The first start opens the run and fixes its
// handler; the second updates the texts and the spacing, and its handler is dropped.
TEST_P(ProgressPanelTest, SpacingFollowsTheDetailAndASecondStartOnlyChangesTheTexts)
{
    auto panel = std::make_shared<KTProgressPanelController>(GetParam().style);
    EXPECT_EQ(panel->configuredPanelNibName(), QString::fromLatin1(GetParam().nibName));
    QList<int> first, second;
    // An empty detail text makes the indicator hang from the title. Exactly one of the two
    // vertical constraints is active at a time, and the second start swaps them.
    panel->startProgressPanel(u"Downloading"_s, QString(), [&](int code) { first.append(code); });
    ASSERT_NE(panel->progressPanel(), nullptr);
    EXPECT_TRUE(panel->isShowingProgressPanel());
    EXPECT_TRUE(panel->progressToTitleVerticalConstraint()->isActive());
    EXPECT_FALSE(panel->progressToDetailVerticalConstraint()->isActive());

    panel->startProgressPanel(u"Downloading puzzles"_s, u"3 of 12"_s, [&](int code) { second.append(code); });
    EXPECT_EQ(panel->panelTitleTextField()->stringValue(), u"Downloading puzzles"_s);
    EXPECT_EQ(panel->panelDetailTextField()->stringValue(), u"3 of 12"_s);
    EXPECT_FALSE(panel->progressToTitleVerticalConstraint()->isActive());
    EXPECT_TRUE(panel->progressToDetailVerticalConstraint()->isActive());
    // The swapped constraint moves widgets only when the layout is next processed, so pending
    // events run before positions are measured.
    QCoreApplication::processEvents();
    EXPECT_GT(panel->progressIndicator()->y(), panel->panelDetailTextField()->geometry().bottom()) << "the indicator sits below the detail";
    // QRect::bottom() is the last pixel inside, hence the + 1. With a panel 120 high and an
    // indicator whose bottom() is 99, the margin is 120 - 100 = 20.
    EXPECT_EQ(panel->progressPanel()->height() - (panel->progressIndicator()->geometry().bottom() + 1), 20) << "the panel grew to hold the detail";

    panel->stopProgressSheet();
    // The first stop answers its default code 0 and ends the run. This one finds nothing running,
    // so its 7 must reach neither handler.
    panel->stopProgressSheet(7);
    EXPECT_EQ(first, QList<int> {0}) << "the first start's handler, once";
    EXPECT_TRUE(second.isEmpty());
    EXPECT_FALSE(panel->isShowingProgressPanel());
    EXPECT_FALSE(panel->progressPanel()->isVisible());
}

// The value 7 matches neither named style and must load the same panel as Spinning, which makes
// spinning the fallback.
INSTANTIATE_TEST_SUITE_P(Styles, ProgressPanelTest,
    ::testing::Values(ProgressStyleCase {"Bar", KTProgressPanelController::Bar, "KTBarProgressPanel"},
        ProgressStyleCase {"Spinning", KTProgressPanelController::Spinning, "KTCircularProgressPanel"},
        ProgressStyleCase {"AnyOtherStyleSpins", 7, "KTCircularProgressPanel"}),
    [](const ::testing::TestParamInfo<ProgressStyleCase> &info) { return std::string(info.param.name); });

TEST(ProgressPanelCancelTest, WithoutCancelTheIndicatorSitsTwentyAboveTheBottomAndCancelEndsWithOne)
{
    auto plain = std::make_shared<KTProgressPanelController>();
    plain->startProgressPanel(u"Working"_s, QString(), nullptr);
    EXPECT_EQ(plain->cancelButton(), nullptr);
    // The same margin of 20 as in the styles test, here measured from the lowest element that is
    // not a button, since there is no cancel button below it.
    EXPECT_EQ(plain->progressPanel()->height() - (plain->bottomNonButtonElement()->geometry().bottom() + 1), 20);
    plain->stopProgressSheet();

    QWidget window;
    window.resize(500, 400);
    window.show();
    std::weak_ptr<KTProgressPanelController> weak;
    QList<int> codes;
    {
        auto cancellable = std::make_shared<KTProgressPanelController>(KTProgressPanelController::Spinning);
        weak = cancellable;
        // Set before the start, so that the panel comes up with its cancel button. The
        // uncancellable run above shows that the button is null otherwise.
        cancellable->setUserCancellable(true);
        cancellable->startProgressPanel(u"Working"_s, u"Step one"_s, &window, [&](int code) { codes.append(code); });
        EXPECT_EQ(cancellable->parentWindow(), &window);
    }
    ASSERT_FALSE(weak.expired()) << "the sheet keeps its controller";
    ASSERT_NE(weak.lock()->cancelButton(), nullptr);
    QTest::mouseClick(weak.lock()->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(codes, QList<int> {1});
    EXPECT_TRUE(weak.expired());
    // The window is declared outside the controller's scope and outlives it, so it can be asked
    // whether a sheet is still attached.
    EXPECT_EQ(platform::attachedSheet(&window), nullptr);
}

// Escape and the close box, as a sheet and as a free-standing panel: a panel the person may cancel ends with
// the cancel code through its controller; one they may not stays up.
struct ProgressDismissalCase
{
    const char *name;
    bool asSheet;
    bool cancellable;
    bool closeBox; // else Escape
};

class ProgressPanelDismissalTest : public ::testing::TestWithParam<ProgressDismissalCase>
{
};

// Sends Escape or a close request to the panel and checks that the controller, not the dialog
// alone, decides what happens. Hiding the dialog without ending the run would leave the controller
// believing that it is still showing.
TEST_P(ProgressPanelDismissalTest, GoesThroughTheController)
{
    const ProgressDismissalCase &c = GetParam();
    QWidget window;
    window.resize(500, 400);
    window.show();
    auto controller = std::make_shared<KTProgressPanelController>();
    controller->setUserCancellable(c.cancellable);
    QList<int> codes;
    // A null window selects the free-standing panel. The window is created in every case, so the
    // check for an attached sheet below works for both kinds.
    controller->startProgressPanel(u"Working"_s, QString(), c.asSheet ? &window : nullptr, [&](int code) { codes.append(code); });
    QDialog *panel = controller->progressPanel();
    // Fatal, because the key press or close below needs a panel that exists and is showing.
    ASSERT_TRUE(panel && panel->isVisible());
    if (c.closeBox)
        panel->close();
    else
        QTest::keyClick(panel, Qt::Key_Escape);
    QCoreApplication::processEvents();

    if (c.cancellable) {
        EXPECT_EQ(codes, QList<int> {1});
        EXPECT_FALSE(controller->isShowingProgressPanel());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(platform::attachedSheet(&window), nullptr);
    } else {
        EXPECT_TRUE(codes.isEmpty());
        EXPECT_TRUE(controller->isShowingProgressPanel());
        EXPECT_TRUE(panel->isVisible()) << "nothing to cancel: the panel stays";
    }

    // A later start shows the panel again with its new handler, and only that handler hears the end.
    controller->stopProgressSheet();
    // The stop just above acts differently per case. A cancelled run is already over and gains no
    // code, while an uncancellable panel is still up and now ends with 0.
    QList<int> later;
    controller->startProgressPanel(u"Again"_s, QString(), c.asSheet ? &window : nullptr, [&](int code) { later.append(code); });
    controller->stopProgressSheet();
    // One code in either case: 1 from the cancellation, or 0 from the stop. The second run adds
    // nothing here, because its codes go to its own handler.
    EXPECT_EQ(codes, c.cancellable ? QList<int> {1} : QList<int> {0});
    EXPECT_EQ(later, QList<int> {0});
}

INSTANTIATE_TEST_SUITE_P(Dismissals, ProgressPanelDismissalTest,
    ::testing::Values(ProgressDismissalCase {"EscapeOnACancellableSheet", true, true, false},
        ProgressDismissalCase {"CloseBoxOfACancellablePanel", false, true, true}, ProgressDismissalCase {"EscapeOnACancellablePanel", false, true, false},
        ProgressDismissalCase {"EscapeOnASheetWithoutCancel", true, false, false}, ProgressDismissalCase {"CloseBoxOfAPanelWithoutCancel", false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// ---- The authentication prompt ----------------------------------------------------------------------------

namespace
{

struct LabelCase
{
    const char *name;
    QString usernameLabel;
    QString passwordLabel;
    // Which label should set the common width. It is false for a tie, where both widths are equal
    // and either choice gives the same result.
    bool passwordIsWider;
};

class AuthenticationLabelsTest : public ::testing::TestWithParam<LabelCase>
{
};

// Measures the text in practically unlimited bounds, so that it neither wraps nor is cut. Rounding
// up keeps a fractional width whole: 100.2 becomes 101, as 100 would clip the last glyph.
double naturalWidth(const platform::TextField *label)
{
    return std::ceil(label->cell()->cellSizeForBounds(QRectF(0, 0, 1e9, 1e9)).width());
}

TEST_P(AuthenticationLabelsTest, BothLabelsTakeTheWiderFittedWidthAndTheFieldsKeepTheirTrailingEdges)
{
    auto prompt = KTAuthenticationPrompt::make(u"Sign In"_s, u"Short."_s, GetParam().usernameLabel, QString(), GetParam().passwordLabel);
    KTAuthenticationViewController *content = prompt->authViewController();
    ASSERT_NE(content, nullptr);
    // The panel is sized, shown and given an event pass before measuring, because label widths and
    // field positions are settled by the layout.
    prompt->promptPanel()->adjustSize();
    prompt->promptPanel()->show();
    QCoreApplication::processEvents();

    const double expected = std::max(naturalWidth(content->usernameLabel()), naturalWidth(content->passwordLabel()));
    // Checks the case itself: the label the table calls wider really is the wider one in the
    // current font.
    EXPECT_EQ(naturalWidth(GetParam().passwordIsWider ? content->passwordLabel() : content->usernameLabel()), expected);
    EXPECT_EQ(content->usernameLabel()->width(), int(expected));
    EXPECT_EQ(content->passwordLabel()->width(), int(expected));
    const int trailing = content->view()->width();
    for (platform::TextField *field : {content->usernameTextField(), content->passwordTextField()}) {
        EXPECT_EQ(field->geometry().right() + 1, trailing);
        // The fields start 8 past the common label width, so labels fitted to 120 put both fields
        // at x 128. With the right edges fixed to the view, wider labels make the fields narrower.
        EXPECT_EQ(field->x(), int(expected) + 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Labels, AuthenticationLabelsTest,
    ::testing::Values(LabelCase {"UserNameWider", u"Subscriber e-mail address:"_s, u"Password:"_s, false},
        LabelCase {"PasswordWider", u"Name:"_s, u"Subscription passphrase:"_s, true}, LabelCase {"TieGoesToTheUserName", u"Secret:"_s, u"Secret:"_s, false}),
    [](const ::testing::TestParamInfo<LabelCase> &info) { return std::string(info.param.name); });

// Both prompts share title and labels and differ only in the explanation, so any difference in
// panel height has to come from it. If the text grows from 16 to 48, the panel must be exactly 32
// higher.
TEST(AuthenticationPromptTest, TheExplanationGrowsThePanelByItsOwnGrowth)
{
    const QString longText = u"This puzzle source needs the user name and password of your subscription. They are kept in "
                             "the system keyring and sent only to the source's own site, over an encrypted connection."_s;
    auto shortPrompt = KTAuthenticationPrompt::make(u"Sign In"_s, u"Short."_s, std::nullopt, std::nullopt, std::nullopt);
    auto longPrompt = KTAuthenticationPrompt::make(u"Sign In"_s, longText, std::nullopt, std::nullopt, std::nullopt);
    for (const auto &prompt : {shortPrompt, longPrompt}) {
        prompt->promptPanel()->adjustSize();
        prompt->promptPanel()->show();
        QCoreApplication::processEvents();
    }
    const int shortExplanation = shortPrompt->authViewController()->explanationTextField()->height();
    const int longExplanation = longPrompt->authViewController()->explanationTextField()->height();
    EXPECT_GT(longExplanation, shortExplanation);
    EXPECT_EQ(longPrompt->promptPanel()->height() - shortPrompt->promptPanel()->height(), longExplanation - shortExplanation);
    EXPECT_TRUE(longPrompt->showsIcon());
    EXPECT_FALSE(longPrompt->imageView()->isHidden());
    EXPECT_FALSE(longPrompt->imageView()->pixmap().isNull()) << "an icon shows also for a program without its own";
    // Labels not given keep the layout's own texts.
    EXPECT_EQ(longPrompt->authViewController()->usernameLabel()->stringValue(), u"Username:"_s);
    EXPECT_EQ(longPrompt->authViewController()->passwordLabel()->stringValue(), u"Password:"_s);
}

// Also pins the default title and explanation that make() uses without arguments. Spaces and tabs
// around the name and the password are dropped when they are read back.
TEST(AuthenticationPromptTest, CredentialsAreTrimmedAndThePasswordIsHidden)
{
    auto prompt = KTAuthenticationPrompt::make();
    KTAuthenticationViewController *content = prompt->authViewController();
    EXPECT_EQ(content->promptTitleField()->stringValue(), u"Please Log In…"_s);
    EXPECT_EQ(content->explanationTextField()->stringValue(), u"Enter your user name and password to continue."_s);
    content->usernameTextField()->setStringValue(u"  alice\t"_s);
    content->passwordTextField()->beginEditing();
    ASSERT_NE(content->passwordTextField()->currentEditor(), nullptr);
    // The echo mode is read from the live editor, since that is the widget that shows the
    // characters while they are typed.
    EXPECT_EQ(content->passwordTextField()->currentEditor()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(content->passwordTextField()->currentEditor(), u" s3cret "_s);
    // Commits the typed text into the field. The user name needs no such step, as it was set
    // directly.
    content->passwordTextField()->endEditing();
    EXPECT_EQ(prompt->userSuppliedName(), u"alice"_s);
    EXPECT_EQ(prompt->userSuppliedPassword(), u"s3cret"_s);
}

struct FocusCase
{
    const char *name;
    QString preset;
    bool passwordFocused;
};

class AuthenticationFocusTest : public ::testing::TestWithParam<FocusCase>
{
};

TEST_P(AuthenticationFocusTest, AModalRunFocusesTheFieldStillToFill)
{
    auto prompt = KTAuthenticationPrompt::make(std::nullopt, std::nullopt, std::nullopt, GetParam().preset, std::nullopt);
    KTAuthenticationViewController *content = prompt->authViewController();
    // Whether a field is being edited can be seen only while the modal loop runs, so the flags are
    // recorded in there and compared afterwards.
    bool passwordEditing = false, usernameEditing = false;
    whenModal([&] {
        passwordEditing = content->passwordTextField()->isEditing();
        usernameEditing = content->usernameTextField()->isEditing();
        prompt->dismissPrompt(prompt->firstButton());
    });
    // A start value that no button answers, so that a callback which never ran cannot pass for a
    // real code.
    int answered = -5;
    // The global context belongs to no window, so present() runs the prompt modally and blocks
    // until it is dismissed.
    const KTGlobalAlertContext global;
    prompt->present(&global, [&](int code) { answered = code; });
    EXPECT_EQ(answered, 1) << "the callback ran before present() returned";
    EXPECT_EQ(passwordEditing, GetParam().passwordFocused);
    EXPECT_EQ(usernameEditing, !GetParam().passwordFocused);
}

// An empty user name leaves the focus there. With a name already filled in, the password is what
// is still missing and gets the focus.
INSTANTIATE_TEST_SUITE_P(Presets, AuthenticationFocusTest,
    ::testing::Values(FocusCase {"EmptyUserName", QString(), false}, FocusCase {"PresetUserName", u"alice"_s, true}),
    [](const ::testing::TestParamInfo<FocusCase> &info) { return std::string(info.param.name); });

// With a window as context, present() does not block: the list of codes is still empty right after
// it. The code 0 arrives when the second button is clicked.
TEST(AuthenticationPromptTest, AWindowContextShowsASheetAndReturnsAtOnce)
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    auto prompt = KTAuthenticationPrompt::make(std::nullopt, std::nullopt, std::nullopt, u"alice"_s, std::nullopt);
    QList<int> codes;
    const KTPresentationContext context(&window);
    prompt->present(&context, [&](int code) { codes.append(code); });
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(platform::attachedSheet(&window), prompt->promptPanel());
    // Unlike the modal run above, a sheet does not move the focus to the password, even with the
    // user name preset.
    EXPECT_FALSE(prompt->authViewController()->passwordTextField()->isEditing()) << "a sheet keeps the panel's own first key view";
    QTest::mouseClick(prompt->secondButton(), Qt::LeftButton);
    EXPECT_EQ(codes, QList<int> {0});
}

} // namespace

// ---- Text-input and choose-from-list prompts -------------------------------------------------------------

namespace
{

// The order matters, since tests address items by row, with Banana at row 2. Two items share the
// beginning "ap" and one stands alone under "b", which the filter and commit cases rely on.
const QStringList Fruit {u"Apple"_s, u"Apricot"_s, u"Banana"_s};

class ChooseFromListTest : public ::testing::Test
{
protected:
    // Opens the prompt modelessly, so that the test can go on typing while it is up. A fatal
    // assertion in here leaves only this helper, not the calling test.
    void open(bool allowNewItem, bool showList = true, const std::optional<QString> &defaultItem = std::nullopt, const QString &promptText = u"Pick a fruit:"_s)
    {
        prompt = KTChooseFromListPrompt::make(promptText, u"ignored"_s, Fruit, defaultItem, showList, allowNewItem, u"Fruit"_s);
        content = prompt->contentController();
        ASSERT_NE(content, nullptr);
        prompt->presentModelessly([this](const QVariant &code) { codes.append(code.toInt()); });
        field = content->autocompletingField();
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        // type() and clearField() use the editor without a check, so every test depends on editing
        // having begun here.
        field->beginEditing();
        ASSERT_NE(field->currentEditor(), nullptr);
    }
    void type(const QString &text) { QTest::keyClicks(field->currentEditor(), text); }
    // Empties the field by key press, so that the deletion takes the same path as a person's
    // typing and the list follows.
    void clearField()
    {
        field->currentEditor()->selectAll();
        QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    }
    void pressReturn()
    {
        // The editor may already be gone when editing has ended, so the key then goes to the field
        // itself.
        QTest::keyClick(field->currentEditor() ? static_cast<QWidget *>(field->currentEditor()) : field, Qt::Key_Return);
        // Runs work queued on the main queue, so that the effects of Return are complete when the
        // caller checks them.
        platform::MainQueue::drain();
    }

    std::shared_ptr<KTChooseFromListPrompt> prompt;
    KTChooseFromListViewController *content = nullptr;
    KTAutocompletingTextField *field = nullptr;
    QList<int> codes;
};

TEST_F(ChooseFromListTest, TheListNarrowsAsTheTextIsTypedAndWidensWhenItIsDeleted)
{
    open(false);
    EXPECT_EQ(prompt->promptPanel()->windowTitle(), u"Fruit"_s);
    EXPECT_TRUE(field->stringValue().isEmpty()) << "the input text given is not used";
    // A selected row alone does not enable the button: row 0 is selected, but the text is empty.
    EXPECT_EQ(content->selectedRow(), 0);
    EXPECT_FALSE(prompt->firstButton()->isEnabled()) << "an empty field has nothing to commit";

    type(u"ap"_s);
    // The lower-case "ap" finds both capitalized items, so matching ignores case.
    EXPECT_EQ(content->filteredItems(), (QStringList {u"Apple"_s, u"Apricot"_s}));
    EXPECT_EQ(content->selectedRow(), 0);
    EXPECT_TRUE(prompt->firstButton()->isEnabled());
    type(u"x"_s);
    EXPECT_TRUE(content->filteredItems().isEmpty());
    // With "apx" in the field no item is left, so no row can be selected and the button is
    // disabled again.
    EXPECT_EQ(content->selectedRow(), -1);
    EXPECT_FALSE(prompt->firstButton()->isEnabled());
    clearField();
    EXPECT_EQ(content->filteredItems(), Fruit);
}

struct CommitCase
{
    const char *name;
    bool allowNewItem;
    QString typed;
    /** Whether the commit uses the first button (else Return in the field). */
    bool byButton;
    // No value means that the commit is refused: the panel stays up and no code is reported.
    std::optional<QString> committed;
};

class ChooseFromListCommitTest : public ChooseFromListTest, public ::testing::WithParamInterface<CommitCase>
{
};

// Checks the three results together, so a refused commit cannot close the panel and an accepted
// one cannot leave it open.
TEST_P(ChooseFromListCommitTest, CommitsWhatTheRulesAllow)
{
    open(GetParam().allowNewItem);
    type(GetParam().typed);
    // The action is run by name with the button as sender, without a click, so the refusal cases
    // do not depend on whether the button is enabled.
    if (GetParam().byButton)
        prompt->performAction(u"handleFirstButton:"_s, prompt->firstButton());
    else
        pressReturn();
    EXPECT_EQ(prompt->selectedItem(), GetParam().committed);
    EXPECT_EQ(codes, GetParam().committed ? QList<int> {1} : QList<int> {});
    EXPECT_EQ(prompt->promptPanel()->isVisible(), !GetParam().committed.has_value());
}

// For a listed item the two ways differ: typing "apple", the button commits the list's "Apple" and
// Return keeps "apple". Typing "b" leaves Banana as the one match and selects it, so Return
// commits it although the text is incomplete.
INSTANTIATE_TEST_SUITE_P(Rules, ChooseFromListCommitTest,
    ::testing::Values(CommitCase {"ButtonCommitsTheListsForm", false, u"apple"_s, true, u"Apple"_s},
        CommitCase {"ReturnCommitsAsTyped", false, u"apple"_s, false, u"apple"_s},
        CommitCase {"ButtonRefusesAnUnknownItem", false, u"Cherry"_s, true, std::nullopt},
        CommitCase {"ReturnBeepsAtAnUnknownItem", false, u"Cherry"_s, false, std::nullopt},
        CommitCase {"ButtonAcceptsANewItem", true, u"Cherry"_s, true, u"Cherry"_s}, CommitCase {"ReturnAcceptsANewItem", true, u"Cherry"_s, false, u"Cherry"_s},
        CommitCase {"ReturnOnAPartialTextPressesTheDefaultButton", false, u"b"_s, false, u"Banana"_s}),
    [](const ::testing::TestParamInfo<CommitCase> &info) { return std::string(info.param.name); });

TEST_F(ChooseFromListTest, ADoubleClickCommitsTheRowAndMovingThroughTheListFillsTheField)
{
    open(false, true, u"Cherry"_s);
    EXPECT_EQ(content->selectedRow(), 0) << "a default item that is not listed selects the first row";
    QListView *list = content->tableView();
    list->setFocus(Qt::OtherFocusReason);
    // Row 0 is selected on opening, so one Down moves to row 1, Apricot. Moving fills the field
    // but must not commit.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(field->stringValue(), u"Apricot"_s);
    EXPECT_TRUE(prompt->firstButton()->isEnabled());
    EXPECT_TRUE(codes.isEmpty());

    // A double click arrives as a click followed by the double-click event at the same place.
    const QRect bananaRow = list->visualRect(list->model()->index(2, 0));
    // Mouse events go to the viewport, because visualRect() answers in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bananaRow.center());
    EXPECT_EQ(field->stringValue(), u"Banana"_s) << "a single click puts the row's item into the field";
    EXPECT_TRUE(codes.isEmpty()) << "and commits nothing";
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, bananaRow.center());
    EXPECT_EQ(prompt->selectedItem(), u"Banana"_s);
    EXPECT_EQ(codes, QList<int> {1});
}

class ChooseFromListKeyTest : public ChooseFromListTest, public ::testing::WithParamInterface<Qt::Key>
{
};

TEST_P(ChooseFromListKeyTest, ReturnOrEnterInTheListCommitsTheSelectedRow)
{
    open(false);
    QListView *list = content->tableView();
    list->setFocus(Qt::OtherFocusReason);
    // Two steps down from the initially selected row 0 reach row 2, Banana.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, GetParam());
    EXPECT_EQ(prompt->selectedItem(), u"Banana"_s);
    EXPECT_EQ(codes, QList<int> {1});
}

// Qt reports the main Return key and the keypad's Enter as different keys, so both are covered.
INSTANTIATE_TEST_SUITE_P(Keys, ChooseFromListKeyTest, ::testing::Values(Qt::Key_Return, Qt::Key_Enter),
    [](const ::testing::TestParamInfo<Qt::Key> &info) { return std::string(info.param == Qt::Key_Return ? "Return" : "Enter"); });

TEST_F(ChooseFromListTest, ADefaultItemInTheListIsSelected)
{
    open(false, true, u"Banana"_s);
    EXPECT_EQ(content->selectedRow(), 2);
}

TEST_F(ChooseFromListTest, WithoutTheListValidityFollowsTheTextAlone)
{
    // Without a list there are no rows to select, so a valid choice is one whose whole text names
    // an item. "ban" is only a beginning and fails, while "BANANA" matches, ignoring case.
    open(false, false, std::nullopt, QString());
    EXPECT_EQ(content->tableView(), nullptr);
    EXPECT_EQ(content->promptTextField(), nullptr) << "an empty prompt text takes the prompt field away";
    EXPECT_EQ(content->numberOfRows(), 0);
    type(u"ban"_s);
    EXPECT_EQ(content->filteredItems(), Fruit) << "nothing filters a hidden list";
    EXPECT_FALSE(content->hasValidSelection());
    clearField();
    type(u"BANANA"_s);
    EXPECT_TRUE(content->hasValidSelection());
    prompt->dismissPrompt(prompt->secondButton());
    EXPECT_EQ(codes, QList<int> {0});
    // The field still holds a valid item here. Leaving by the second button must nevertheless
    // answer no selection.
    EXPECT_FALSE(prompt->selectedItem().has_value());
}

TEST(TextInputPromptTest, ShowsItsTextsAndAnswersTheTypedLine)
{
    auto prompt = KTTextInputPrompt::make(u"Name of the new folder:"_s, u"Puzzles"_s);
    EXPECT_EQ(prompt->promptText(), u"Name of the new folder:"_s);
    EXPECT_EQ(prompt->inputText(), u"Puzzles"_s);
    platform::TextField *input = prompt->textInputViewController()->inputTextField();
    whenModal([&] {
        input->beginEditing();
        // Typing replaces the selected text. Without this step the preset "Puzzles" would remain
        // beside the new name.
        input->currentEditor()->selectAll();
        QTest::keyClicks(input->currentEditor(), u"Sundays"_s);
        // The edit is still open at this point, so reading "Sundays" after the run shows that
        // dismissing the prompt commits it.
        prompt->dismissPrompt(prompt->firstButton());
    });
    EXPECT_EQ(prompt->presentModally(), 1);
    EXPECT_EQ(prompt->inputText(), u"Sundays"_s);
}

} // namespace

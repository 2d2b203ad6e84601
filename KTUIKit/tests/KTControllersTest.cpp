// The kit's view-controller base with load-on-access properties, its accessibility element and custom
// actions, and its bundle.

#include <KTUIKit/Controllers/KTAccessibilityElement.h>
#include <KTUIKit/Controllers/KTLoadOnAccess.h>
#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace
{

// A find bar whose field comes from its layout and is read through a load-on-access property.
class FindBarController : public KTViewController
{
    Q_OBJECT
public:
    using KTViewController::KTViewController;
    // get needs the controller because a read may have to load that controller's view first. set
    // and hasValue are not given it, and so have no means to load anything.
    QLineEdit *field() { return m_field.get(*this); }
    // Called by the layout's builder while the view is still being loaded, so it must only store;
    // a read at that point would ask for the very view under construction.
    void setField(QLineEdit *field) { m_field.set(field); }
    bool fieldIsSet() const { return m_field.hasValue(); }

private:
    KTMagicViewLoading<QLineEdit *> m_field;
};

// Registers the FindBar layout before each test and removes it afterwards, because the registry is
// reached through static calls and would carry the entry into later tests.
class KTViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::LayoutRegistry::registerLayout(u"KTUIKit"_s, u"FindBar"_s, [](QObject *owner) {
            auto *view = new QWidget;
            auto *field = new QLineEdit(view);
            // The owner is the controller whose view is being loaded. For a plain
            // KTViewController, which one test gives this same layout, the cast yields null and
            // the field is just a child of the view.
            if (auto *controller = qobject_cast<FindBarController *>(owner))
                controller->setField(field);
            return view;
        });
    }
    void TearDown() override { platform::LayoutRegistry::unregisterLayout(u"KTUIKit"_s, u"FindBar"_s); }
};

TEST_F(KTViewControllerTest, WithoutALayoutTheViewIsAnEmptyPlainWidget)
{
    KTViewController controller;
    // Has to be asked before view(), which creates the widget on first use.
    EXPECT_FALSE(controller.viewIsLoaded());
    QWidget *view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->children().isEmpty());
    EXPECT_TRUE(controller.viewIsLoaded());
}

TEST_F(KTViewControllerTest, AskingForTheWindowNeverLoadsTheView)
{
    KTViewController controller(u"FindBar"_s, u"KTUIKit"_s);
    // Asking for the window must answer null by itself; going through view() to find it would load
    // the layout as a side effect.
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_FALSE(controller.viewIsLoaded());
    EXPECT_FALSE(controller.isViewLoaded());

    QWidget *view = controller.view();
    EXPECT_EQ(controller.window(), nullptr) << "a loaded view in no window";
    QWidget window;
    // A parentless widget counts as a window even when it is not shown, so changing the view's
    // parent is enough to give the controller one.
    view->setParent(&window);
    EXPECT_EQ(controller.window(), &window);
}

TEST_F(KTViewControllerTest, TheFactoryMakesTheClassItIsAskedFor)
{
    // The caller owns what the factory returns, hence the unique_ptr.
    std::unique_ptr<FindBarController> controller(KTViewController::viewControllerWithNibName<FindBarController>(u"FindBar"_s, u"KTUIKit"_s));
    EXPECT_NE(qobject_cast<FindBarController *>(controller.get()), nullptr);
    EXPECT_EQ(controller->nibName(), u"FindBar"_s);
    EXPECT_EQ(controller->nibLibrary(), u"KTUIKit"_s);
}

TEST_F(KTViewControllerTest, ReadingAnOutletLoadsTheViewFirst)
{
    FindBarController controller(u"FindBar"_s, u"KTUIKit"_s);
    EXPECT_FALSE(controller.fieldIsSet());
    // This read sets off the whole chain: field() calls get, get loads the view, the layout's
    // builder calls setField, and only then is the stored pointer returned.
    QLineEdit *field = controller.field();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(controller.viewIsLoaded());
    EXPECT_EQ(field->parentWidget(), controller.view());
}

TEST_F(KTViewControllerTest, WritingAnOutletLoadsNothing)
{
    FindBarController controller(u"FindBar"_s, u"KTUIKit"_s);
    QLineEdit replacement;
    // The builder would store its own field over this one if the view were loaded, so a write must
    // leave loading alone.
    controller.setField(&replacement);
    EXPECT_FALSE(controller.viewIsLoaded());
    EXPECT_FALSE(controller.isViewLoaded());
}

TEST(KTMagicWindowLoading, AReadBuildsTheWindowFirst)
{
    int builds = 0;
    // The controller below is given only a layout name, and it finds the layout under this library
    // name.
    platform::LayoutRegistry::registerLayout(u"Vantrel"_s, u"Sheet"_s, [&builds](QObject *) {
        ++builds;
        return new QWidget;
    });
    platform::WindowController controller(u"Sheet"_s);
    // Holds a plain number to show that the property works for values which do not come from the
    // layout.
    KTMagicWindowLoading<int> answer;
    answer.set(7);
    EXPECT_EQ(builds, 0);
    // The 7 was stored before any window existed, yet the read still builds the window before it
    // answers; the count goes from 0 to 1.
    EXPECT_EQ(answer.get(controller), 7);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(controller.isWindowLoaded());
    // The builder holds a reference to the local counter, so it must leave the registry before
    // this function returns.
    platform::LayoutRegistry::unregisterLayout(u"Vantrel"_s, u"Sheet"_s);
}

// An element whose value is a number put there by other code.
class NumberValuedElement : public KTAccessibilityElement
{
public:
    QVariant value() const override { return 42; }
};

TEST(KTAccessibilityElementTest, ANewElementIsAnElementWithAnEmptyIdentifier)
{
    auto element = std::make_shared<KTAccessibilityElement>();
    EXPECT_TRUE(element->isAccessibilityElement());
    EXPECT_EQ(element->accessibilityIdentifier(), u""_s);
    // QString treats a null and an empty string as equal, so the comparison above cannot tell them
    // apart and isNull has to be asked as well.
    EXPECT_FALSE(element->accessibilityIdentifier().isNull());
    element->setIdentifier(u"square-3-4"_s);
    EXPECT_EQ(element->accessibilityIdentifier(), u"square-3-4"_s);
}

TEST(KTAccessibilityElementTest, StringValuesReadBackAndOtherKindsReadAsNone)
{
    auto element = std::make_shared<KTAccessibilityElement>();
    element->setAccessibilityValue(u"B"_s);
    EXPECT_EQ(element->accessibilityValue(), u"B"_s);
    // A number is not turned into text: 3.5 reads as no value, not as "3.5".
    element->setValue(3.5);
    EXPECT_EQ(element->accessibilityValue(), std::nullopt);
    NumberValuedElement overridden;
    EXPECT_EQ(overridden.accessibilityValue(), std::nullopt) << "the override is seen through the property";
}

TEST(KTAccessibilityElementTest, WritingNoneClearsEachAttribute)
{
    QWidget view;
    auto parent = std::make_shared<KTAccessibilityElement>();
    auto element = std::make_shared<KTAccessibilityElement>();
    auto child = std::make_shared<KTAccessibilityElement>();
    // Each attribute is given a value first, so that the empty answers at the end show clearing
    // and not just the starting state.
    element->setAccessibilityLabel(u"12 Across"_s);
    element->setAccessibilityRole(QAccessible::Row);
    element->setAccessibilityParent(&view);
    // The parent is a variant of widget, element or nothing. std::get throws when another kind is
    // held, so this checks the kind as well as the pointer.
    EXPECT_EQ(std::get<QWidget *>(element->accessibilityParent()), &view);
    element->setAccessibilityParent(std::shared_ptr<platform::AccessibilityElement>(parent));
    EXPECT_EQ(std::get<std::shared_ptr<platform::AccessibilityElement>>(element->accessibilityParent()), parent);
    element->setAccessibilityChildren(KTAccessibilityElements {child});
    element->setAccessibilitySelectedChildren(KTAccessibilityElements {child});
    EXPECT_EQ(element->accessibilityChildren()->size(), 1);
    EXPECT_EQ(element->accessibilitySelectedChildren()->size(), 1);

    element->setAccessibilityLabel(std::nullopt);
    element->setAccessibilityRole(std::nullopt);
    // The parent is no optional, so its "none" is the variant's empty alternative.
    element->setAccessibilityParent(std::monostate());
    element->setAccessibilityChildren(std::nullopt);
    element->setAccessibilitySelectedChildren(std::nullopt);
    EXPECT_EQ(element->accessibilityLabel(), std::nullopt);
    EXPECT_EQ(element->accessibilityRole(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(element->accessibilityParent()));
    EXPECT_EQ(element->accessibilityChildren(), std::nullopt);
    EXPECT_EQ(element->accessibilitySelectedChildren(), std::nullopt);
}

TEST(KTAccessibilityElementTest, FramesReadBackAndFocusIsKept)
{
    auto element = std::make_shared<KTAccessibilityElement>();
    // The fractions show that a frame is not rounded to whole units.
    element->setAccessibilityFrameInContainerSpace(QRectF(1.5, 2, 30, 40.25));
    EXPECT_EQ(element->accessibilityFrameInContainerSpace(), QRectF(1.5, 2, 30, 40.25));
    element->setAccessibilityFrame(QRectF(100, 200, 30, 40));
    EXPECT_EQ(element->accessibilityFrame(), QRectF(100, 200, 30, 40));
    element->setKtIsAccessibilityFocused(true);
    EXPECT_TRUE(element->ktIsAccessibilityFocused());
    // Focus set on the element must also come out of the Qt accessibility interface, not only out
    // of its own getter.
    EXPECT_TRUE(element->accessibleInterface()->state().focused);
}

TEST(KTAccessibilityCustomAction, TheHandlerGetsTheActionWhileItLivesAndNothingAfterwards)
{
    int calls = 0;
    platform::AccessibilityCustomAction *seen = nullptr;
    // Answers false so that perform() is seen to pass on the handler's result; a fixed true would
    // be noticed.
    auto action = ktAccessibilityCustomAction(u"Reveal Square"_s, [&](platform::AccessibilityCustomAction &performed) {
        ++calls;
        seen = &performed;
        return false;
    });
    EXPECT_EQ(action->name(), u"Reveal Square"_s);
    EXPECT_FALSE(action->perform()) << "the handler's answer";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, action.get());

    // A copy of the handler that outlives the action, as a caller might keep one. The weak pointer
    // has to be taken before the reset, while the action still exists.
    const platform::AccessibilityCustomAction::Handler kept = action->handler();
    std::weak_ptr<platform::AccessibilityCustomAction> watch = action;
    action.reset();
    EXPECT_TRUE(watch.expired()) << "the handler does not keep its action alive";
    // False is also what the lambda answers, so it is the unchanged count on the next line that
    // shows the lambda was not reached.
    EXPECT_FALSE(kept());
    EXPECT_EQ(calls, 1);
}

TEST(KTUIKitBundleTest, TheKitsStringsFallBackToTheirKey)
{
    EXPECT_EQ(KTUIKitBundleName(), u"KTUIKit"_s);
    // Equal addresses mean that repeated calls answer with one shared bundle and not a fresh one
    // each time.
    EXPECT_EQ(&KTUIKitBundle(), &KTUIKitBundle());
    EXPECT_EQ(KTUIKitLocalizedString(u"Restore default value"_s), u"Restore default value"_s);
}

TEST(KTUIKitBundleTest, TheWebContentStringsComeFromTheKitsDefaultTable)
{
    // With a fallback value given, only a key the table holds comes back as its own text.
    for (const QString &key : {u"Loading…"_s, u"Image description: %@"_s})
        EXPECT_EQ(KTUIKitBundle().localizedString(key, u"(not in the table)"_s), key) << key.toStdString();
}

} // namespace

#include "KTControllersTest.moc"

// The title-bar button accessory: its layout, what is written before and after the view loads, a title widening
// it, its action going through the responder chain, and where it is placed in windows with and without a menu bar.

#include <KTUIKit/Controllers/KTWindowTitleButtonViewController.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Drives a title-bar button controller from outside: a test writes title, target or action,
// usually adds the controller to a window, and then inspects the resulting button. Values written
// before the view is loaded are only stored; loading it creates the button and applies them, while
// a later title reaches the button that exists. ShareHandler plays a window that the responder
// chain leads to and records who sent the action. Windows are shown and events processed before
// sizes or positions are read, since layouts settle only then.
class ShareHandler : public QWidget, public platform::ActionResponder
{
public:
    bool respondsToAction(const QString &action) const override { return action == u"share:"_s; }
    void performAction(const QString &, QObject *sender) override { senders.append(sender); }
    // Each delivery is appended, so an action that arrived twice would show as two entries.
    QList<QObject *> senders;
};

TEST(KTWindowTitleButtonViewController, LoadsItsOwnLayoutAndAppliesWhatWasWrittenBefore)
{
    // The names passed here do not change which layout is used: nibName() still gives the
    // controller's own.
    KTWindowTitleButtonViewController controller(u"Other"_s, u"Elsewhere"_s);
    EXPECT_EQ(controller.nibName(), u"KTWindowTitleButtonViewController"_s);
    EXPECT_TRUE(platform::LayoutRegistry::hasLayout(u"KTUIKit"_s, u"KTWindowTitleButtonViewController"_s));
    QObject target;
    controller.setButtonTitle(u"Share"_s);
    controller.setButtonTarget(&target);
    controller.setButtonAction(u"share:"_s);
    EXPECT_EQ(controller.button(), nullptr) << "stored only";
    QWidget *view = controller.view();
    ASSERT_NE(controller.button(), nullptr);
    EXPECT_EQ(controller.button()->parentWidget(), view);
    EXPECT_EQ(controller.button()->text(), u"Share"_s);
    EXPECT_EQ(controller.button()->target(), &target);
    EXPECT_EQ(controller.button()->action(), u"share:"_s);
}

TEST(KTWindowTitleButtonViewController, ALongerTitleWidensTheAccessory)
{
    QMainWindow window;
    window.menuBar()->addMenu(u"File"_s);
    window.setCentralWidget(new QLabel(u"Content"_s));
    KTWindowTitleButtonViewController controller;
    controller.setButtonTitle(u"Go"_s);
    ASSERT_TRUE(ktAddTitlebarAccessoryViewController(&window, &controller));
    window.resize(500, 200);
    window.show();
    QApplication::processEvents();
    // Read only after the first layout pass; the window's width of 500 leaves room for the button
    // to grow.
    const int narrow = controller.view()->width();
    controller.setButtonTitle(u"Share this puzzle with a friend"_s);
    QApplication::processEvents();
    EXPECT_GT(controller.view()->width(), narrow + 50);
    EXPECT_EQ(controller.button()->text(), u"Share this puzzle with a friend"_s);
}

TEST(KTWindowTitleButtonViewController, AnActionWithoutTargetGoesThroughTheResponderChain)
{
    ShareHandler window;
    // A layout is needed here: adding the accessory to a bare widget returns false, as the last
    // test shows.
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(u"Content"_s));
    KTWindowTitleButtonViewController controller;
    controller.setButtonTitle(u"Share"_s);
    controller.setButtonAction(u"share:"_s);
    ASSERT_TRUE(ktAddTitlebarAccessoryViewController(&window, &controller));
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // No target is set, so the click has to find its receiver by going from the button up to the
    // window.
    EXPECT_EQ(controller.button()->target(), nullptr);
    QTest::mouseClick(controller.button(), Qt::LeftButton);
    EXPECT_EQ(window.senders, QList<QObject *> {controller.button()});
}

TEST(KTWindowTitleButtonViewController, SitsAtTheRightOfTheMenuBarOrOfAStripOfItsOwn)
{
    QWidget withBar;
    auto *barLayout = new QVBoxLayout(&withBar);
    auto *bar = new QMenuBar(&withBar);
    bar->addMenu(u"File"_s);
    barLayout->setMenuBar(bar);
    barLayout->addWidget(new QLabel(u"Content"_s));
    KTWindowTitleButtonViewController inBar;
    inBar.setButtonTitle(u"Share"_s);
    ASSERT_TRUE(ktAddTitlebarAccessoryViewController(&withBar, &inBar));
    EXPECT_EQ(bar->cornerWidget(Qt::TopRightCorner), inBar.view());

    QWidget withoutBar;
    auto *plainLayout = new QVBoxLayout(&withoutBar);
    auto *content = new QLabel(u"Content"_s);
    plainLayout->addWidget(content);
    KTWindowTitleButtonViewController inStrip;
    inStrip.setButtonTitle(u"Share"_s);
    ASSERT_TRUE(ktAddTitlebarAccessoryViewController(&withoutBar, &inStrip));
    withoutBar.resize(400, 200);
    withoutBar.show();
    QApplication::processEvents();
    // mapTo() brings the accessory into window coordinates, since its own geometry is relative to
    // whatever parent it was placed in.
    const QRect placed(inStrip.view()->mapTo(&withoutBar, QPoint()), inStrip.view()->size());
    EXPECT_LE(placed.bottom(), content->geometry().top()) << "above the content";
    EXPECT_GT(placed.left(), withoutBar.width() / 2) << "at the right end";

    // With neither a layout nor a menu bar there is nowhere to put the view, so adding it fails.
    QWidget noLayout;
    KTWindowTitleButtonViewController nowhere;
    EXPECT_FALSE(ktAddTitlebarAccessoryViewController(&noLayout, &nowhere));
    EXPECT_NE(nowhere.view(), nullptr) << "the view stays the controller's";
}

} // namespace

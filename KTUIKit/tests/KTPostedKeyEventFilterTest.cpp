// The posted-key event filter over a real open menu: keys typed through the window system reach the filters in
// creation order before the menu or its field, and a removed key goes nowhere, not even to a shortcut.

#include "SearchMenuTestSupport.h"

#include <KTUIKit/Menus/KTPostedKeyEventFilter.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

using RecordingDelegate = vantrel::test::RecordingKeyDelegate;

// An open menu whose first item is a field with the keyboard, so that what the filters let through shows as text.
class PostedKeyFilterTest : public vantrel::test::OpenMenuTest
{
protected:
    void SetUp() override
    {
        field = new QLineEdit;
        auto *item = new QWidgetAction(&menu);
        item->setDefaultWidget(field);
        menu.addAction(item);
        menu.addAction(u"Other"_s);
        openMenu();
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }

    QLineEdit *field = nullptr;
    QStringList log;
};

struct OrderCase
{
    const char *name;
    bool firstPasses;
    QStringList expectedLog;
    QString expectedText;
};

class FilterOrder : public PostedKeyFilterTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(FilterOrder, FiltersAreAskedInCreationOrderUntilOneRemovesTheKey)
{
    RecordingDelegate first(u"first"_s, &log), second(u"second"_s, &log);
    first.passes = GetParam().firstPasses;
    const auto firstFilter = KTPostedKeyEventFilter::make(&first);
    const auto secondFilter = KTPostedKeyEventFilter::make(&second);
    ASSERT_TRUE(firstFilter && secondFilter);
    typeKey(Qt::Key_K);
    EXPECT_EQ(log, GetParam().expectedLog);
    EXPECT_EQ(field->text(), GetParam().expectedText);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterOrder,
    ::testing::Values(OrderCase {"BothLetTheKeyThrough", true, {u"first down K"_s, u"second down K"_s, u"first up K"_s, u"second up K"_s}, u"k"_s},
        OrderCase {"TheFirstRemovesIt", false, {u"first down K"_s, u"first up K"_s}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PostedKeyFilterTest, AReleasedFilterIsNoLongerAskedBeforeOrAfterItsEntryIsPruned)
{
    RecordingDelegate first(u"first"_s, &log), second(u"second"_s, &log);
    auto firstFilter = KTPostedKeyEventFilter::make(&first);
    const auto secondFilter = KTPostedKeyEventFilter::make(&second);
    QApplication::processEvents(); // entries of earlier tests' filters are pruned
    const int registered = KTPostedKeyEventFilter::registeredFilterCount();
    firstFilter.reset();
    ASSERT_EQ(KTPostedKeyEventFilter::registeredFilterCount(), registered) << "not pruned yet";
    // QTest's window-system path runs the event loop after each event, which prunes: press by hand first.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(log, QStringList {u"second down A"_s});
    ASSERT_EQ(KTPostedKeyEventFilter::registeredFilterCount(), registered) << "still not pruned";
    QApplication::processEvents();
    EXPECT_EQ(KTPostedKeyEventFilter::registeredFilterCount(), registered - 1);
    log.clear();
    typeKey(Qt::Key_B);
    EXPECT_EQ(log, (QStringList {u"second down B"_s, u"second up B"_s}));
    EXPECT_EQ(field->text(), u"ab"_s);
}

TEST_F(PostedKeyFilterTest, AFilterWhoseDelegateIsGoneLetsEveryKeyThrough)
{
    auto *delegate = new RecordingDelegate(u"gone"_s, &log);
    delegate->passes = false;
    const auto filter = KTPostedKeyEventFilter::make(delegate);
    delete delegate;
    typeKey(Qt::Key_C);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(field->text(), u"c"_s);
}

TEST_F(PostedKeyFilterTest, MouseEventsNeverReachADelegate)
{
    RecordingDelegate delegate(u"filter"_s, &log);
    const auto filter = KTPostedKeyEventFilter::make(&delegate);
    QWindow *window = menu.windowHandle();
    const QPoint onItem = menu.actionGeometry(menu.actions().last()).center();
    QTest::mouseMove(window, onItem);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onItem);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onItem);
    EXPECT_TRUE(log.isEmpty());
}

class ShortcutOfTheOpenMenu : public PostedKeyFilterTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ShortcutOfTheOpenMenu, FiresOnlyWhenTheFilterLetsItsKeyThrough)
{
    const bool passes = GetParam();
    RecordingDelegate delegate(u"filter"_s, &log);
    delegate.passes = passes;
    const auto filter = KTPostedKeyEventFilter::make(&delegate);
    QSignalSpy triggered(selectAllShortcut, &QAction::triggered);
    // The menu itself has the keyboard: a field would take Ctrl+A for its own editing before any shortcut.
    menu.setFocus();
    typeKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), passes ? 1 : 0);
    EXPECT_EQ(log.value(0), u"filter down A"_s);
}

INSTANTIATE_TEST_SUITE_P(Filters, ShortcutOfTheOpenMenu, ::testing::Bool(), [](const auto &info) { return info.param ? "Passed" : "Removed"; });

} // namespace

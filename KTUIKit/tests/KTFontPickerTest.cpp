// The font picker: its preview's size in a laid-out window, what it posts, its restore button, the shared font manager it takes over and gives back, and
// the font panel closing when its window stops being the main window.

#include <KTUIKit/Controllers/KTFontPicker.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Fonts/SharedFontManager.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDialog>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::SharedFontManager;

namespace
{

// Sets the size separately because QFont's constructor takes whole points only, and tests need
// sizes such as 0.5.
QFont font(const QString &family, double size)
{
    QFont f(family);
    f.setPointSizeF(size);
    return f;
}

// Stands for whatever held the shared font manager before any picker. Only its address is
// compared, so it needs no members.
class EarlierTarget : public QObject
{
};

// Records each value-changed post. The font manager and its panel are shared by the whole process,
// so TearDown puts them back for the next test.
class KTFontPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names no sender, so posts from pickers created later in the test are caught too.
        observation = platform::NotificationCenter::defaultCenter().addObserver(
            KTFontPickerValueChangedNotification, nullptr, [this](const platform::Notification &note) { posts.append(note.sender); });
    }
    void TearDown() override
    {
        // The panel may not exist if the test never opened it, hence the check for null.
        if (QFontDialog *panel = SharedFontManager::shared().fontPanel(false))
            panel->hide();
        // The test's pickers are gone or going, so none may stay behind as target.
        SharedFontManager::shared().setTarget(nullptr);
    }

    /** The user picking \a picked in the open panel. */
    static void pickInPanel(const QFont &picked) { SharedFontManager::shared().fontPanel(true)->setCurrentFont(picked); }

    // Senders in the order they posted, compared by address only.
    QList<const void *> posts;
    platform::ObserverToken observation;
};

TEST_F(KTFontPickerTest, OnlyTheUsersChangesArePostedAndTheRestoreButtonFollowsTheDefault)
{
    KTFontPicker picker;
    ASSERT_TRUE(picker.fontPreviewField() && picker.fontChooserButton() && picker.restoreDefaultButton());
    EXPECT_TRUE(picker.restoreDefaultButton()->isHidden()) << "no default, nothing to restore";

    const QFont serif = font(u"DejaVu Serif"_s, 15);
    const QFont sans = font(u"DejaVu Sans"_s, 12);
    picker.setFontValue(serif);
    EXPECT_EQ(picker.fontPreviewField()->font(), serif);
    EXPECT_TRUE(posts.isEmpty()) << "a change in code posts nothing";
    picker.setDefaultFontValue(serif);
    EXPECT_TRUE(picker.restoreDefaultButton()->isHidden()) << "the default is the font";
    picker.setDefaultFontValue(sans);
    EXPECT_FALSE(picker.restoreDefaultButton()->isHidden());

    // Restoring through the button counts as the user's change. It gives the first post, as the
    // setters above made none.
    picker.restoreDefaultButton()->performClick();
    EXPECT_EQ(picker.fontValue(), sans);
    EXPECT_TRUE(picker.restoreDefaultButton()->isHidden());
    EXPECT_EQ(posts, (QList<const void *> {&picker}));

    picker.fontChooserButton()->performClick();
    ASSERT_TRUE(SharedFontManager::shared().fontPanel(false));
    EXPECT_TRUE(SharedFontManager::shared().fontPanel(false)->isVisible());
    EXPECT_EQ(posts.size(), 1) << "opening the panel on the picker's font is no change";
    // The open panel's change reaches the picker at once, without a further call, and brings the
    // posts to two.
    pickInPanel(font(u"DejaVu Sans Mono"_s, 20));
    EXPECT_EQ(picker.fontValue().family(), u"DejaVu Sans Mono"_s);
    EXPECT_EQ(picker.fontValue().pointSizeF(), 20);
    EXPECT_FALSE(picker.restoreDefaultButton()->isHidden());
    EXPECT_EQ(posts.size(), 2) << "one post per panel change";

    // Removes the default, so the restore below has nothing to apply and the count stays at two.
    picker.setDefaultFontValue(std::nullopt);
    picker.restoreDefaultFont();
    EXPECT_EQ(posts.size(), 2) << "without a default, restoring does nothing";
}

TEST_F(KTFontPickerTest, ThePreviewKeepsItsHeightWhenItsWindowIsLaidOut)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *picker = new KTFontPicker;
    picker->setFontValue(font(u"DejaVu Serif"_s, 14));
    picker->setDefaultFontValue(font(u"DejaVu Sans"_s, 12));
    column->addWidget(picker);
    // Height 0 leaves it to the layouts to claim the room they need, which is where a preview
    // without a firm height would be squeezed.
    window.resize(380, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // The layouts settle over several passes (a pass may post another); then the window's own layout once more.
    for (int pass = 0; pass < 5; ++pass)
        QApplication::processEvents();
    column->activate();
    const QRect preview = picker->fontPreviewField()->geometry();
    const int chooserHeight = picker->fontChooserButton()->sizeHint().height();
    // The preview's height follows the chooser button, 5 more than its size hint, and not the size
    // of the previewed font.
    EXPECT_EQ(preview.height(), chooserHeight + 5);
    EXPECT_GE(preview.width(), 120);
    EXPECT_GE(picker->height(), chooserHeight + 5) << "the picker makes room for it";
    EXPECT_LT(preview.right(), picker->fontChooserButton()->geometry().left());
}

TEST_F(KTFontPickerTest, AFontBelowOnePointIsRaisedToOne)
{
    KTFontPicker picker;
    // Makes the picker the font manager's target; otherwise the panel's change would not reach it.
    picker.chooseNewFont();
    pickInPanel(font(u"DejaVu Sans"_s, 0.5));
    // The panel may round the size itself, so the expected value starts from what the manager
    // reports. If 0.5 survives, the result is max(1.0, 0.5) = 1; if the panel already gives 1, it
    // is 1 as well.
    const double panelSize = SharedFontManager::shared().convertFont(picker.fontValue()).pointSizeF();
    EXPECT_EQ(picker.fontValue().pointSizeF(), std::max(1.0, panelSize));
    // However the panel rounds, the picker never holds a font below one point.
    SharedFontManager::shared().fontPanel(true)->setCurrentFont(font(u"DejaVu Sans"_s, 0.25));
    // Calls the second way a panel change can arrive directly, to check that it keeps the same
    // lower limit.
    picker.changeAttributes(nullptr);
    EXPECT_GE(picker.fontValue().pointSizeF(), 1.0);
}

TEST_F(KTFontPickerTest, TakesTheFontManagerOverAndGivesItBackToTheEarlierTarget)
{
    SharedFontManager &manager = SharedFontManager::shared();
    EarlierTarget earlier;
    // Set before any picker acts, because this target and action are what must come back at the
    // end.
    manager.setTarget(&earlier);
    manager.setAction(u"changeTextFont:"_s);
    QWidget window;
    auto *first = new KTFontPicker(&window);
    auto *second = new KTFontPicker(&window);
    window.show();

    first->chooseNewFont();
    EXPECT_EQ(manager.target(), first);
    EXPECT_EQ(manager.action(), u"changeFont:"_s);
    // The first picker is still the target here. The second must not take it for the earlier
    // target, or stopping would give the manager back to a picker.
    second->chooseNewFont();
    EXPECT_EQ(manager.target(), second) << "a second picker takes over from the first";
    pickInPanel(font(u"DejaVu Serif"_s, 17));
    EXPECT_EQ(second->fontValue().pointSizeF(), 17);
    EXPECT_NE(first->fontValue().pointSizeF(), 17) << "only the target adopts the panel's font";

    // Gives back the target and the action together and closes the panel. The later steps rely on
    // this, as the first picker then takes over from the earlier target again.
    second->stopPickingFont();
    EXPECT_EQ(manager.target(), &earlier) << "given back to the target from before any picker";
    EXPECT_EQ(manager.action(), u"changeTextFont:"_s);
    EXPECT_FALSE(manager.fontPanel(false)->isVisible());

    // The window no longer main: picking stops as if asked.
    first->chooseNewFont();
    EXPECT_TRUE(manager.fontPanel(false)->isVisible());
    // Posted by hand with the window as sender, so the test does not depend on the desktop really
    // changing the main window.
    platform::NotificationCenter::defaultCenter().post(platform::WindowDidResignMainNotification, &window);
    EXPECT_FALSE(manager.fontPanel(false)->isVisible());
    EXPECT_EQ(manager.target(), &earlier);
    // Another window's change is not this picker's business.
    QWidget other;
    first->chooseNewFont();
    // The same notification from a window that does not hold the picker must leave both the panel
    // and the target alone.
    platform::NotificationCenter::defaultCenter().post(platform::WindowDidResignMainNotification, &other);
    EXPECT_TRUE(manager.fontPanel(false)->isVisible());
    EXPECT_EQ(manager.target(), first);
}

} // namespace

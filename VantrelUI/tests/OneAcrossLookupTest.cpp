// The clue look-up sheet driven with clicks and keys on a shown window: the address it opens, the search
// count, the sheet's width and how it ends; and the command's availability while the service is unset.

#include <VantrelUI/Lookup/OneAcrossLookupWindowController.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Windows/Sheets.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// The trailing slash matters: the expected addresses are made by appending relative paths, such as
// crosswords/searchhelp.html, directly to this string.
const QString base = u"https://clues.example.org/"_s;
const QString searchPrefix = base + u"cgi-bin/search_banner.cgi?"_s;

// The base address, the URL opener and the search count live outside the controller and outlast a
// test, so SetUp puts each into a known state. The window is declared before the controller and is
// therefore destroyed after it.
class OneAcrossLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VantrelUISettings::setOneAcrossLookupBaseAddress(base);
        // Addresses are recorded here in place of being opened. The lambda captures this fixture,
        // so TearDown has to replace it before the fixture is gone.
        OneAcrossLookupWindowController::setURLOpener([this](const QUrl &url) { opened.append(url); });
        // The count is kept in the user defaults, so without this removal a test would start from
        // the previous test's number and checks such as a count of 1 would fail.
        platform::UserDefaults::standard().removeObject(OneAcrossLookupWindowController::NumOneAcrossLookupsKey);
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        OneAcrossLookupWindowController::setURLOpener({});
        VantrelUISettings::setOneAcrossLookupBaseAddress({});
    }
    static qint64 lookups() { return platform::UserDefaults::standard().integerForKey(OneAcrossLookupWindowController::NumOneAcrossLookupsKey); }
    void show(const QString &clue, const QString &pattern)
    {
        controller.populate(clue, pattern);
        controller.beginSheetModalForWindow(&window);
        // Events posted while the sheet opens are delivered here, before a test clicks in it or
        // measures it.
        QApplication::processEvents();
    }
    bool sheetIsUp() { return platform::attachedSheet(&window) == controller.window(); }

    QWidget window;
    OneAcrossLookupWindowController controller;
    QList<QUrl> opened;
};

TEST_F(OneAcrossLookupTest, TheSheetIsSeventyPercentOfTheWindowsContentWideAndAsTallAsItsContent)
{
    show(u"Opera set in Egypt"_s, u"A??A"_s);
    ASSERT_TRUE(sheetIsUp());
    EXPECT_EQ(controller.documentWindow(), &window);
    // Seventy percent of the 800 set in SetUp: 800 × 0.7 = 560.
    EXPECT_EQ(controller.window()->width(), 560);
    EXPECT_EQ(controller.window()->height(), controller.window()->sizeHint().height());
    controller.cancel();

    // Shown again on a wider window, it follows that window.
    window.resize(1000, 600);
    // The same controller is used again, so the width has to be worked out at each showing: 1000 ×
    // 0.7 = 700, where a remembered width would still be 560.
    show(u"Opera set in Egypt"_s, u"A??A"_s);
    EXPECT_EQ(controller.window()->width(), 700);
}

TEST_F(OneAcrossLookupTest, LookUpOpensTheSearchCountsItAndEndsTheSheet)
{
    show(u"Opera set in Egypt"_s, u"A??A"_s);
    EXPECT_EQ(controller.clueTF()->text(), u"Opera set in Egypt"_s);
    EXPECT_EQ(controller.patternTF()->text(), u"A??A"_s);
    QTest::mouseClick(controller.lookupButton(), Qt::LeftButton);

    ASSERT_EQ(opened.size(), 1);
    // Spaces become plus signs, the question marks of the pattern stay as they are and the
    // exclamation mark becomes %21. The fully encoded form is compared because a decoded one could
    // hide a wrong escape.
    EXPECT_EQ(opened.constFirst().toString(QUrl::FullyEncoded), searchPrefix + u"c0=Opera+set+in+Egypt&p0=A??A&s=+Go%21+"_s);
    EXPECT_EQ(lookups(), 1);
    EXPECT_FALSE(sheetIsUp());
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(controller.documentWindow(), nullptr);

    show(u"Rock & roll"_s, QString());
    QTest::mouseClick(controller.lookupButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    // The ampersand in the clue has to be sent as %26, or it would end the c0 parameter early. An
    // empty pattern still sends p0 with no value.
    EXPECT_EQ(opened.constLast().toString(QUrl::FullyEncoded), searchPrefix + u"c0=Rock+%26+roll&p0=&s=+Go%21+"_s);
    EXPECT_EQ(lookups(), 2);
}

TEST_F(OneAcrossLookupTest, WhatTheUserTypesIsWhatIsSearched)
{
    show(u"Opera set in Egypt"_s, u"A??A"_s);
    controller.patternTF()->selectAll();
    QTest::keyClicks(controller.patternTF(), u"AI?A"_s);
    // Return in the pattern field does the work of a click on the look-up button.
    QTest::keyClick(controller.patternTF(), Qt::Key_Return);

    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.constFirst().toString(QUrl::FullyEncoded), searchPrefix + u"c0=Opera+set+in+Egypt&p0=AI?A&s=+Go%21+"_s);
    // The pattern comes from the argument while the clue is still taken from the sheet, even after
    // it has ended. A literal plus must become %2B, since a bare one stands for a space here.
    EXPECT_EQ(controller.buildSearchStringForPattern(u"A+B"_s), searchPrefix + u"c0=Opera+set+in+Egypt&p0=A%2BB&s=+Go%21+"_s);
    EXPECT_EQ(controller.searchStringForClue(), u"Opera+set+in+Egypt"_s);
}

TEST_F(OneAcrossLookupTest, CancelAndEscapeEndTheSheetWithoutSearching)
{
    show(u"Opera set in Egypt"_s, u"A??A"_s);
    QTest::mouseClick(controller.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheetIsUp());
    EXPECT_EQ(controller.documentWindow(), nullptr);

    show(u"Opera set in Egypt"_s, u"A??A"_s);
    ASSERT_TRUE(sheetIsUp());
    // The key goes to the text field, so this also shows that the field lets Escape through to the
    // sheet.
    QTest::keyClick(controller.clueTF(), Qt::Key_Escape);
    EXPECT_FALSE(sheetIsUp());
    EXPECT_EQ(controller.documentWindow(), nullptr);

    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(lookups(), 0);
}

TEST_F(OneAcrossLookupTest, SearchTipsOpenTheHelpPageAndKeepTheSheet)
{
    show(u"Opera set in Egypt"_s, u"A??A"_s);
    QTest::mouseClick(controller.hintsButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.constFirst().toString(), base + u"crosswords/searchhelp.html"_s);
    // Unlike a search, opening the help page neither ends the sheet nor adds to the count.
    EXPECT_TRUE(sheetIsUp());
    EXPECT_EQ(lookups(), 0);
    controller.cancel();
}

TEST_F(OneAcrossLookupTest, WithoutABaseAddressTheLookUpIsOffAndASearchOpensNothing)
{
    EXPECT_TRUE(OneAcrossLookupWindowController::isAvailable());
    VantrelUISettings::setOneAcrossLookupBaseAddress({});
    // The build carries no address for the service: the command is off.
    EXPECT_FALSE(OneAcrossLookupWindowController::isAvailable());
    // Being non-empty is not enough: text that is no address also leaves the command unavailable.
    VantrelUISettings::setOneAcrossLookupBaseAddress(u"not an address"_s);
    EXPECT_FALSE(OneAcrossLookupWindowController::isAvailable());

    show(u"Opera set in Egypt"_s, u"A??A"_s);
    QTest::mouseClick(controller.lookupButton(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    // Showing the sheet directly does not depend on isAvailable. The click is counted and ends the
    // sheet although no address is opened.
    EXPECT_EQ(lookups(), 1);
    EXPECT_FALSE(sheetIsUp());
}

TEST_F(OneAcrossLookupTest, WithoutAWindowNothingIsShown)
{
    controller.populate(u"Opera set in Egypt"_s, u"A??A"_s);
    // With no window to attach to, the call must leave the sheet hidden and record no document
    // window.
    controller.beginSheetModalForWindow(nullptr);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(controller.documentWindow(), nullptr);
}

} // namespace

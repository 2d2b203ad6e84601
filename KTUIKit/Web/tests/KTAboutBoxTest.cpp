// The About window and the application delegate's two web windows: the credits' placeholders, links and
// escaping, which content the credits area shows, the filled-in labels, the default styles, the sizing of the
// credits area, Escape, and the acknowledgements window shown for the application's own URL.

#include "WebTestSupport.h"

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/Web/KTAboutBoxController.h>
#include <KTUIKit/Web/KTAboutBoxViewController.h>
#include <KTUIKit/Web/KTWebWindowController.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct SubstitutionCase
{
    const char *name;
    QString text;
    QMap<QString, QString> strings;
    QString expected;
};

class CreditsPlaceholders : public ::testing::TestWithParam<SubstitutionCase>
{
};

// The substitution is a static function from text and strings to text, so these cases run without
// a window or a web page.
TEST_P(CreditsPlaceholders, AreReplacedEscapedAndLinked)
{
    const SubstitutionCase &c = GetParam();
    EXPECT_EQ(KTAboutBoxViewController::stringBySubstitutingPlaceholders(c.text, c.strings), c.expected);
}

// A key with no entry stands in for its own value and is escaped like one. Replacement is one pass
// over the original text: with a = "{{b}}" and b = "B", "{{a}}{{b}}" gives "{{b}}B", because
// inserted text is not scanned. A match ends at the nearest closing braces: "{{a}} }} {{b}}" gives
// "1 }} 2", where a greedy match would take everything up to the last braces as one key.
INSTANTIATE_TEST_SUITE_P(Texts, CreditsPlaceholders,
    ::testing::Values(SubstitutionCase {"KnownKey", u"<p>{{maker}}</p>"_s, {{u"maker"_s, u"Fenwary"_s}}, u"<p>Fenwary</p>"_s},
        SubstitutionCase {"UnknownKeyShowsItselfEscaped", u"<p>{{Tom & Jerry's}}</p>"_s, {}, u"<p>Tom &amp; Jerry&apos;s</p>"_s},
        SubstitutionCase {
            "MarkupInAValueIsShownLiterally", u"{{v}}"_s, {{u"v"_s, u"<b>bold</b> & \"quoted\""_s}}, u"&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"_s},
        SubstitutionCase {"LinkNotationBecomesAnAnchor", u"By {{v}}."_s, {{u"v"_s, u"[the Fenwary team](https://www.fenwary.com/about?x=1&y=2)"_s}},
            u"By <a href=\"https://www.fenwary.com/about?x=1&amp;y=2\">the Fenwary team</a>."_s},
        SubstitutionCase {"TwoLinksAndTextBetween", u"{{v}}"_s, {{u"v"_s, u"[A](https://a.example/) and [B](https://b.example/)"_s}},
            u"<a href=\"https://a.example/\">A</a> and <a href=\"https://b.example/\">B</a>"_s},
        SubstitutionCase {"AnAddressWithSpacesIsNoLink", u"{{v}}"_s, {{u"v"_s, u"[A](not a link)"_s}}, u"[A](not a link)"_s},
        SubstitutionCase {"TwoPlaceholdersOnOneLine", u"{{a}} and {{b}}"_s, {{u"a"_s, u"one"_s}, {u"b"_s, u"two"_s}}, u"one and two"_s},
        SubstitutionCase {"APlaceholderAcrossALineBreak", u"<p>{{first\nsecond}}</p>"_s, {{u"first\nsecond"_s, u"joined"_s}}, u"<p>joined</p>"_s},
        SubstitutionCase {"AValueIsNotSearchedAgain", u"{{a}}{{b}}"_s, {{u"a"_s, u"{{b}}"_s}, {u"b"_s, u"B"_s}}, u"{{b}}B"_s},
        SubstitutionCase {"EachMatchIsTheShortest", u"{{a}} }} {{b}}"_s, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}, u"1 }} 2"_s},
        SubstitutionCase {"NoPlaceholder", u"<p>{single} braces</p>"_s, {{u"single"_s, u"x"_s}}, u"<p>{single} braces</p>"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CreditsContent, DependsOnWhetherTheFileExistsIsTextAndHasPlaceholders)
{
    // Without a URL the result is a fixed page that says so, not an empty one.
    const KTWebContent missing = KTAboutBoxViewController::creditsWebContent(std::nullopt, {});
    EXPECT_EQ(missing, KTWebContent::htmlContent(u"<body>Credits.html could not be located in app bundle</body>"_s));

    QTemporaryDir folder;
    // Writes one file and returns its URL. The QFile closes when the lambda returns, so the bytes
    // are on disk before the content is read.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl plain = write(u"plain.html"_s, "<p>No placeholders here.</p>");
    // With nothing to fill in, the page is shown from its own URL instead of from a string.
    EXPECT_EQ(KTAboutBoxViewController::creditsWebContent(plain, {}), KTWebContent::localWebContent(plain));

    const QUrl filled = write(u"filled.html"_s, "<p>{{who}}</p>");
    // Filled text becomes HTML content that still carries the file's URL beside it. The ampersand
    // of "Ann & Bo" arrives escaped, as in the table above.
    EXPECT_EQ(KTAboutBoxViewController::creditsWebContent(filled, {{u"who"_s, u"Ann & Bo"_s}}), KTWebContent::htmlContent(u"<p>Ann &amp; Bo</p>"_s, filled));

    // Not UTF-8: shown unchanged, placeholders and all.
    const QUrl latin1 = write(u"latin1.html"_s, "<p>{{who}} \xe9t\xe9</p>");
    // The byte E9 announces a three-byte UTF-8 sequence, but a plain "t" follows, so decoding
    // fails. The escape in the literal ends at that "t" because it is no hexadecimal digit; a
    // letter from a to f there would be read as part of it.
    EXPECT_EQ(KTAboutBoxViewController::creditsWebContent(latin1, {{u"who"_s, u"x"_s}}), KTWebContent::localWebContent(latin1));

    // The test program's own resources hold a credits page with placeholders.
    const std::optional<QUrl> own = KTAboutBoxViewController::creditsURL();
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, QUrl(u"qrc:/Vantrel/Credits.html"_s));
    // Only the kind is compared: it shows that placeholders were found, without tying the test to
    // the wording of the page.
    EXPECT_EQ(KTAboutBoxViewController::creditsWebContent(own, {}).kind, KTWebContent::Kind::htmlContent);
}

// Tests on a real about box. Most start from shownAboutBox(), which returns once the credits have
// been measured, and then look at the page through evaluate() or at the widgets directly.
class AboutBox : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The about box is expected to show an icon that is not null, so the application gets one
        // before the first test makes a window.
        QPixmap icon(64, 64);
        icon.fill(Qt::darkCyan);
        QApplication::setWindowIcon(QIcon(icon));
    }

    /**
     * An about box whose credits hold \a longText, shown and sized; \a reshown closes it once sized and shows
     * it again.
     */
    std::unique_ptr<KTAboutBoxController> shownAboutBox(const QString &longText, bool reshown = false)
    {
        // The keys match placeholders in the credits page of the test resources: one value with a
        // link, one with markup to escape, and one whose length decides the height.
        auto controller = std::make_unique<KTAboutBoxController>(nullptr,
            QMap<QString, QString> {{u"maker"_s, u"[Fenwary](https://www.fenwary.com/)"_s}, {u"thanks"_s, u"<everyone> & more"_s}, {u"long"_s, longText}});
        KTAboutBoxViewController *about = controller->aboutBoxViewController();
        // The spy is connected before the window is shown, so that a signal sent during
        // showAboutBox() is counted too.
        QSignalSpy sized(about, &KTAboutBoxViewController::creditsSized);
        controller->showAboutBox();
        // A non-fatal check, since the fatal ones return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(webtest::waitUntil([&] { return !sized.isEmpty(); }));
        // The second showing does not wait for creditsSized again. Handling the pending events is
        // enough for the layout to settle, and the sizes must already be right then.
        if (reshown) {
            controller->window()->close();
            controller->showAboutBox();
            QApplication::processEvents();
        }
        return controller;
    }

    // Works only after the first showing, because the web content controller is null until then.
    static std::optional<QVariant> evaluate(KTAboutBoxController &controller, const QString &script)
    {
        return webtest::evaluate(controller.aboutBoxViewController()->webContentViewController()->webView()->page(), script);
    }
};

TEST_F(AboutBox, ShowsTheApplicationsNameVersionCopyrightAndIcon)
{
    KTAboutBoxController controller;
    ASSERT_TRUE(controller.isWindowLoaded()) << "the window exists from the start";
    KTAboutBoxViewController *about = controller.aboutBoxViewController();
    EXPECT_EQ(about->appNameTextField()->text(), ktApplicationName());
    EXPECT_EQ(about->appVersionTextField()->text(), u"Version 2.1 (2104)"_s);
    EXPECT_EQ(about->copyrightTextField()->text(), u"Copyright © 2026 Test Makers"_s);
    EXPECT_FALSE(about->iconImageView()->pixmap().isNull());
    EXPECT_FALSE(controller.isWindowVisible());
    // The web engine starts for the credits only once the window shows, not when the application makes it.
    EXPECT_EQ(about->webContentViewController(), nullptr);
    // The null check above has to come before this call, which creates the web content controller.
    controller.showAboutBox();
    ASSERT_NE(about->webContentViewController(), nullptr);
    // The web view must sit inside the container, since the sizing of the credits area works on
    // that container.
    EXPECT_EQ(about->webContentViewController()->view()->parentWidget(), about->webContentContainerView());
    EXPECT_TRUE(about->webContentViewController()->view()->isVisible());
}

TEST_F(AboutBox, FillsTheCreditsAndPutsTheDefaultStylesFirst)
{
    const auto controller = shownAboutBox(u"Short."_s);
    // Placeholders filled, the link made, markup of a value shown as text.
    EXPECT_EQ(evaluate(*controller, u"document.querySelector('#maker a').getAttribute('href')"_s), QVariant(u"https://www.fenwary.com/"_s));
    EXPECT_EQ(evaluate(*controller, u"document.querySelector('#maker a').textContent"_s), QVariant(u"Fenwary"_s));
    EXPECT_EQ(evaluate(*controller, u"document.getElementById('thanks').textContent"_s), QVariant(u"<everyone> & more"_s));
    // No child elements means that "<everyone>" stayed text. Had it been parsed as a tag, an
    // element would be counted here.
    EXPECT_EQ(evaluate(*controller, u"document.getElementById('thanks').children.length"_s), QVariant(0));
    // The default styles come before the page's own, which win where both set a rule.
    EXPECT_EQ(evaluate(*controller,
                  u"var children = Array.from(document.head.children); "
                  "children.indexOf(document.getElementById('defaultStyles')) < children.indexOf(document.querySelector('head > style:not([id])'))"_s),
        QVariant(true));
    // Exactly one element: the default styles are not inserted twice.
    EXPECT_EQ(evaluate(*controller, u"document.querySelectorAll('style#defaultStyles').length"_s), QVariant(1));
    // Here the page's own rule for this class decides, while the centred body on the next line
    // shows that the default styles are in force.
    EXPECT_EQ(evaluate(*controller, u"getComputedStyle(document.querySelector('dt.own')).marginBottom"_s), QVariant(u"3px"_s));
    EXPECT_EQ(evaluate(*controller, u"getComputedStyle(document.body).textAlign"_s), QVariant(u"center"_s));
    // "1.1em" of the body's 13 pixels: a rule the engine keeps.
    EXPECT_EQ(evaluate(*controller, u"getComputedStyle(document.querySelectorAll('dt')[1]).fontSize"_s), QVariant(u"14.3px"_s));
}

// One row of the sizing table: how many words the credits hold, whether the window is closed and
// shown again before measuring, and whether the height limit is expected to apply.
struct SizingCase
{
    const char *name;
    int words;
    bool reshown;
    bool tall;
};

class AboutBoxSizing : public AboutBox, public ::testing::WithParamInterface<SizingCase>
{
};

// The width is 360 in each case and only the height varies. Three words need less than the
// minimum, so the area is 200 high; 3000 words need more than the limit, so it stops at 400 and
// the page scrolls.
TEST_P(AboutBoxSizing, FitsTheCreditsBetween360By200AndTheHeightLimit)
{
    QStringList words;
    // 3000 words of 12 letters with single spaces between them make 38,999 characters, far more
    // than an area of 360 by 400 can show.
    for (int i = 0; i < GetParam().words; ++i)
        words << u"acknowledged"_s;
    const auto controller = shownAboutBox(words.join(u' '), GetParam().reshown);
    KTAboutBoxViewController *about = controller->aboutBoxViewController();
    const int height = GetParam().tall ? 400 : 200;
    EXPECT_EQ(about->webContentWidthConstraint(), 360);
    EXPECT_EQ(about->webContentHeightConstraint(), height);
    // The constraints, the container and the web view are checked separately, because a constraint
    // can hold the right number while the widgets have not been laid out to it.
    EXPECT_EQ(about->webContentContainerView()->size(), QSize(360, height));
    EXPECT_EQ(about->webContentViewController()->webView()->size(), QSize(360, height));
    // Only a page taller than its area scrolls.
    EXPECT_EQ(about->webContentViewController()->webView()->scrollEnabled(), GetParam().tall);
    // The window follows its content.
    EXPECT_GE(controller->window()->height(), height + about->iconImageView()->height());
}

// The cases shown again expect the same sizes as the first showing, so closing the window must not
// lose or change the measured height.
INSTANTIATE_TEST_SUITE_P(Credits, AboutBoxSizing,
    ::testing::Values(SizingCase {"Short", 3, false, false}, SizingCase {"Long", 3000, false, true}, SizingCase {"ShortShownAgain", 3, true, false},
        SizingCase {"LongShownAgain", 3000, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AboutBox, EscapeClosesTheWindowAndShowingAgainReusesIt)
{
    const auto controller = shownAboutBox(u"Short."_s);
    // Kept to compare with later. Closing must hide the window and not delete it, or this pointer
    // would dangle in the checks below.
    QWidget *window = controller->window();
    ASSERT_TRUE(window->isVisible());
    QApplication::setActiveWindow(window);
    // Activation is reported by the window system and may arrive later, so the key is sent only
    // once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    controller->showAboutBox();
    EXPECT_EQ(controller->window(), window);
    EXPECT_TRUE(controller->isWindowVisible());
}

TEST_F(AboutBox, TheDelegateShowsTheRealWindowsOnceInstalled)
{
    // Installed before the delegate makes anything, so that createAboutBox() already finds the
    // real factory. The casts below yield null for a window of another class.
    KTInstallWebWindowFactories();
    KTApplicationDelegate delegate;
    delegate.createAboutBox();
    auto *about = dynamic_cast<KTAboutBoxController *>(delegate.aboutBoxController());
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isWindowLoaded());
    delegate.showAboutBox();
    EXPECT_TRUE(about->isWindowVisible());

    const QString scheme = KTUserInterfaceApplicationDelegate::ktApplicationSpecificURLScheme();
    // With a slash after the host the address does not match: the request is declined and no
    // controller is made.
    EXPECT_FALSE(delegate.handleEventRequestToOpenURL(QUrl(scheme + u"://acknowledgements/"_s)));
    EXPECT_EQ(delegate.acknowledgementsController(), nullptr);
    ASSERT_TRUE(delegate.handleEventRequestToOpenURL(QUrl(scheme + u"://acknowledgements"_s)));
    auto *acknowledgements = dynamic_cast<KTWebWindowController *>(delegate.acknowledgementsController());
    ASSERT_TRUE(acknowledgements);
    EXPECT_TRUE(acknowledgements->isWindowVisible());
    // Showing the window waits for the load only for a limited time, so the test waits again
    // before it reads the title and the page.
    ASSERT_TRUE(webtest::waitUntil([&] { return !acknowledgements->isWaitingForFirstLoad(); }));
    EXPECT_EQ(acknowledgements->window()->windowTitle(), u"Acknowledgements"_s);
    // The result is an optional that is empty when the script could not be evaluated, hence the
    // check before it is read.
    const auto listed = webtest::evaluate(acknowledgements->webContentViewController()->webView()->page(), u"document.querySelectorAll('dt').length"_s);
    ASSERT_TRUE(listed);
    EXPECT_GT(listed->toInt(), 0) << "the page lists the acknowledged libraries";

    // Closed and asked for again (without "//"): the same window comes back.
    acknowledgements->window()->close();
    // Closing hides the window while the delegate keeps its controller, which is why the next
    // request can return the same pointer.
    EXPECT_FALSE(acknowledgements->isWindowVisible());
    ASSERT_TRUE(delegate.handleEventRequestToOpenURL(QUrl(scheme + u":acknowledgements"_s)));
    EXPECT_EQ(delegate.acknowledgementsController(), acknowledgements);
    EXPECT_TRUE(acknowledgements->isWindowVisible());
}

} // namespace

// The sign-in prompt of subscription sources: its panel (the application's own, with the icon, "Sign In",
// "Cancel" and the subscription button), the button shown only with a subscription page, what the button
// opens, the entered credentials, and that the prompt writes them nowhere.

#include <Vantrel/App/PuzzleSourceAuthenticationPrompt.h>
#include <Vantrel/App/PuzzleSourceAuthenticationViewController.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{

// Checks the sign-in prompt partly by reading its panel without presenting it and partly by
// running it modally. The modal tests queue the user's typing and clicks on a zero-delay timer
// before they present the prompt, because presenting blocks until a button ends it. Where a test
// could open a web page, OpenedURLs stands between the prompt and the desktop and records the
// address. The credentials test compares the defaults before and after signing in and searches the
// files of the test's home for what was typed.
std::shared_ptr<PuzzleSourceAuthenticationPrompt> makePrompt(const std::optional<QString> &preset = QString())
{
    return PuzzleSourceAuthenticationPrompt::make(
        u"Sign In to The Daily Grid"_s, u"The Daily Grid needs the e-mail address and password of your subscription."_s, u"E-mail:"_s, preset, u"Password:"_s);
}

/** Receives the addresses the prompt hands to the desktop's default handler. */
class OpenedURLs : public QObject
{
    Q_OBJECT
public:
    OpenedURLs()
    {
        // The handlers apply to the whole process and are called by slot name, so "open" must
        // remain a slot that takes a QUrl; renaming it would still compile.
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
    }
    // Takes the handlers back, or Qt would keep directing addresses to an object that no longer
    // exists.
    ~OpenedURLs() override
    {
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"http"_s);
    }
    // Kept in order and with duplicates, so a page opened twice would show up.
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

/** The panels of prompts that went are deleted later: each test lets them go before the next. */
class PuzzleSourceAuthenticationPromptTest : public ::testing::Test
{
protected:
    // The prompts are locals of the test bodies and have gone by now. A null receiver means the
    // pending deletions of all objects are carried out, not those of one.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(PuzzleSourceAuthenticationPromptTest, ItsPanelIsTheApplicationsOwnWithTheIconAndTheKitsFields)
{
    const auto prompt = makePrompt();
    EXPECT_EQ(prompt->promptPanelNibName(), u"PuzzleSourceAuthenticationPrompt"_s);
    EXPECT_EQ(prompt->promptPanelNibLibrary(), platform::LayoutRegistry::libraryForClass(PuzzleSourceAuthenticationPrompt::staticMetaObject));
    EXPECT_TRUE(platform::LayoutRegistry::hasLayout(prompt->promptPanelNibLibrary(), u"PuzzleSourceAuthenticationPrompt"_s));
    ASSERT_NE(prompt->promptPanel(), nullptr);
    EXPECT_TRUE(prompt->showsIcon());
    EXPECT_FALSE(prompt->imageView()->isHidden());

    EXPECT_EQ(prompt->firstButton()->text(), u"Sign In"_s);
    EXPECT_EQ(prompt->secondButton()->text(), u"Cancel"_s);
    ASSERT_NE(prompt->subscriptionInfoButton(), nullptr);
    EXPECT_EQ(prompt->subscriptionInfoButton()->window(), prompt->promptPanel());
    // isHidden asks whether the button itself was hidden. isVisible would not do here, as it is
    // false for everything in a panel that has not been shown.
    EXPECT_TRUE(prompt->subscriptionInfoButton()->isHidden()) << "no subscription page yet";
    EXPECT_FALSE(prompt->subscriptionInfoURL().has_value());

    auto *content = qobject_cast<PuzzleSourceAuthenticationViewController *>(prompt->promptContentController());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->promptTitleField()->stringValue(), u"Sign In to The Daily Grid"_s);
    EXPECT_EQ(content->explanationTextField()->stringValue(), u"The Daily Grid needs the e-mail address and password of your subscription."_s);
    EXPECT_EQ(content->usernameLabel()->stringValue(), u"E-mail:"_s);
    EXPECT_EQ(content->passwordLabel()->stringValue(), u"Password:"_s);
    // The echo mode belongs to the editor in use, so the field has to be in editing before it can
    // be read.
    content->passwordTextField()->beginEditing();
    ASSERT_NE(content->passwordTextField()->currentEditor(), nullptr);
    EXPECT_EQ(content->passwordTextField()->currentEditor()->echoMode(), QLineEdit::Password);
    content->passwordTextField()->endEditing();

    // The buttons of the panel sit in one row, the subscription button at the left.
    prompt->setSubscriptionInfoURL(QUrl(u"https://example.com/subscribe"_s));
    // Comes after the page is set, so that the panel is sized with the subscription button
    // showing.
    prompt->promptPanel()->adjustSize();
    prompt->promptPanel()->show();
    QCoreApplication::processEvents();
    QPushButton *subscription = prompt->subscriptionInfoButton();
    EXPECT_EQ(subscription->y(), prompt->secondButton()->y());
    EXPECT_EQ(subscription->x(), 20);
    // right() is the last pixel inside the button. A button at 20 that is 100 wide ends at 119, so
    // Cancel may start at 131 or later.
    EXPECT_LE(subscription->geometry().right() + 12, prompt->secondButton()->x());
    prompt->promptPanel()->hide();
}

struct SubscriptionCase
{
    const char *name;
    // No value and an empty address are separate cases: both hide the button, but each must be
    // read back as it was set.
    std::optional<QUrl> url;
    bool shown;
};

// Takes the clean-up of deleted panels from the fixture and the case from GoogleTest's parameter
// interface.
class SubscriptionButton : public PuzzleSourceAuthenticationPromptTest, public ::testing::WithParamInterface<SubscriptionCase>
{
};

TEST_P(SubscriptionButton, ShowsOnlyWithASubscriptionPage)
{
    const auto prompt = makePrompt();
    prompt->setSubscriptionInfoURL(GetParam().url);
    // An empty address is kept as an empty address and not turned into "no value"; only the button
    // treats the two alike.
    EXPECT_EQ(prompt->subscriptionInfoURL(), GetParam().url);
    EXPECT_EQ(!prompt->subscriptionInfoButton()->isHidden(), GetParam().shown);
    // Clearing the page after it was set hides the button again.
    prompt->setSubscriptionInfoURL(QUrl(u"https://example.com/subscribe"_s));
    EXPECT_FALSE(prompt->subscriptionInfoButton()->isHidden());
    prompt->setSubscriptionInfoURL(std::nullopt);
    EXPECT_TRUE(prompt->subscriptionInfoButton()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Pages, SubscriptionButton,
    ::testing::Values(SubscriptionCase {"APage", QUrl(u"https://example.com/subscribe"_s), true}, SubscriptionCase {"NoPage", std::nullopt, false},
        SubscriptionCase {"AnEmptyAddress", QUrl(), false}, SubscriptionCase {"AnEmptyString", QUrl(QString()), false}),
    [](const ::testing::TestParamInfo<SubscriptionCase> &info) { return std::string(info.param.name); });

TEST_F(PuzzleSourceAuthenticationPromptTest, TheSubscriptionButtonOpensThePageInTheBrowser)
{
    // In place before the click, which would otherwise open a real browser.
    OpenedURLs opened;
    const auto prompt = makePrompt();
    const QUrl page(u"https://example.com/subscribe?source=daily"_s);
    prompt->setSubscriptionInfoURL(page);
    // The accessor's type does not offer the action or performClick, so the cast also proves that
    // the layout made the kit's own button.
    auto *button = dynamic_cast<platform::Button *>(prompt->subscriptionInfoButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->action(), PuzzleSourceAuthenticationPrompt::ShowSubscriptionInfoAction);
    button->performClick();
    EXPECT_EQ(opened.urls, QList<QUrl> {page});
    EXPECT_FALSE(prompt->promptPanel()->isVisible()) << "the prompt stays as it was";
}

// The button is hidden without a page, so only a direct call gets here. It must throw before any
// address is handed to the desktop.
TEST_F(PuzzleSourceAuthenticationPromptTest, ShowingSubscriptionInfoWithoutAPageIsAProgrammingError)
{
    OpenedURLs opened;
    const auto prompt = makePrompt();
    try {
        prompt->showSubscriptionInfo();
        ADD_FAILURE() << "no exception";
    } catch (const KTException &error) {
        EXPECT_EQ(error.name(), KTProgrammerErrorExceptionName);
        EXPECT_EQ(error.reason(), u"Show subscription info reached without subscription URL set"_s);
    }
    EXPECT_TRUE(opened.urls.isEmpty());
}

/** Every file under the test's home whose bytes contain \a needle. */
QStringList filesContaining(const QByteArray &needle)
{
    QStringList found;
    // Hidden files and subfolders are included, since settings are often kept in them.
    QDirIterator files(QString::fromStdString(vantrel::test::isolatedHome().string()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened is passed over without a failure.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

TEST_F(PuzzleSourceAuthenticationPromptTest, SigningInAnswersTheCredentialsAndWritesThemNowhere)
{
    const QString password = u"Kr¥pt!c-Pa55 9e4f"_s;
    // Taken before the prompt is made, so that whatever it writes at any stage counts as a change.
    const QVariantMap defaultsBefore = platform::UserDefaults::standard().dictionaryRepresentation();
    const auto prompt = makePrompt(QString());
    auto *content = qobject_cast<PuzzleSourceAuthenticationViewController *>(prompt->promptContentController());
    ASSERT_NE(content, nullptr);

    // Queued ahead of presentModally, whose event loop then runs it. The prompt is the context, so
    // the call is dropped if the prompt goes first.
    QTimer::singleShot(0, prompt.get(), [&] {
        // The empty user name is edited first.
        EXPECT_TRUE(content->usernameTextField()->isEditing());
        ASSERT_NE(content->usernameTextField()->currentEditor(), nullptr);
        // Typed with a space at either end, while the name is expected back without them. The
        // password is compared exactly as typed.
        QTest::keyClicks(content->usernameTextField()->currentEditor(), u" solver@example.com "_s);
        content->passwordTextField()->beginEditing();
        QTest::keyClicks(content->passwordTextField()->currentEditor(), password);
        // Ends the modal loop, and presentModally then answers 1.
        QTest::mouseClick(prompt->firstButton(), Qt::LeftButton);
    });
    EXPECT_EQ(prompt->presentModally(), 1) << "Sign In";
    EXPECT_EQ(prompt->userSuppliedName(), u"solver@example.com"_s);
    EXPECT_EQ(prompt->userSuppliedPassword(), password);

    // The prompt keeps what was typed to itself: no default and no file of the user's holds the password.
    // (Other defaults may change meanwhile: work an earlier test left on the main queue runs in the prompt's loop.)
    platform::UserDefaults::standard().synchronize();
    const QVariantMap defaultsAfter = platform::UserDefaults::standard().dictionaryRepresentation();
    for (auto it = defaultsAfter.cbegin(); it != defaultsAfter.cend(); ++it) {
        // Unchanged defaults are skipped. A key that is new has no earlier value, so it compares
        // as different and is searched.
        if (defaultsBefore.value(it.key()) == it.value())
            continue;
        // The pair is wrapped in an object because a JSON document needs an object or an array at
        // its top; this also brings nested values into the text that is searched.
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap({{it.key(), it.value()}})).toJson();
        EXPECT_FALSE(text.contains(password.toUtf8())) << qPrintable(it.key());
        EXPECT_FALSE(text.contains("solver@example.com")) << qPrintable(it.key());
    }
    EXPECT_EQ(filesContaining(password.toUtf8()), QStringList());
    EXPECT_EQ(filesContaining(u"solver@example.com"_s.toUtf8()), QStringList());
}

// Zero tells the caller that the user gave up, against 1 for signing in. The name is preset here,
// which must not change the answer.
TEST_F(PuzzleSourceAuthenticationPromptTest, CancelAnswersZero)
{
    const auto prompt = makePrompt(u"known@example.com"_s);
    QTimer::singleShot(0, prompt.get(), [&] { QTest::mouseClick(prompt->secondButton(), Qt::LeftButton); });
    EXPECT_EQ(prompt->presentModally(), 0);
}

} // namespace

#include "PuzzleSourceAuthenticationPromptTest.moc"

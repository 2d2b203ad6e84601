// The puzzle sources through a real launch, with a factory list of four sources of the loopback server (a daily
// Across Lite source, a Uclick source, the AV Club with its user name and password in the address and a posted
// form, and the New York Times with its web sign-in) and the factory-source service on the same server: the first
// launch's Sources menu and settings, downloads filed and opened, a page that is no puzzle, the sign-in prompt and
// the keyring, the web sign-in on a loopback page, the library started again, a reset link handed over through the
// single-instance socket as a second launch does, and an hourly update of the factory list, all on a clock that moves only when told.

#include "LaunchTestSupport.h"

#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/PuzzleOpeningActions.h>
#include <Vantrel/App/SingleInstance.h>
#include <Vantrel/App/SourcesMenu.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>
#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <KTFoundation/Security/KTKeychain.h>
#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>
#include <KTUIKit/Prompts/KTAuthenticationViewController.h>
#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/Security/SecretStore.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Tables/IndexSet.h>
#include <Platform/Web/WebProfiles.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/NewYorkNoon.h>
#include <tests/support/PublisherSignInScript.h>
#include <tests/support/ScopedDefault.h>

#include <gtest/gtest.h>

#include <future>

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QUrlQuery>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;
using launchtest::AlertAnswerer;
using launchtest::rowOfSource;
using launchtest::settle;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::newYorkNoon;
using vantrel::test::RecordedRequest;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

namespace
{

constexpr int PageWait = 60000;
const QString AVClubName = u"AV Club"_s;
const QString AVClubUser = u"solver one@example.com"_s;
const QString AVClubPassword = u"p&ss=1 +%"_s;

QByteArray fixture(const QString &relativePath)
{
    QFile file(launchtest::fixturesFolder() + u'/' + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** An icon as a menu draws it: 16 pixels square, at a pixel density of 1. */
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

/** The sign-in page: its button signs in (the server sets the session cookie) and then tells the detection script. */
const QByteArray SignInPage = R"html(<!DOCTYPE html><html><head><title>Publisher Sign In</title>
<script>
function signIn() {
    fetch('/auth/session', { method: 'POST' }).then(function () {
        document.body.setAttribute('data-post', '{"action":"loginCompleted"}');
    });
}
</script></head>
<body style="margin:0;font-family:sans-serif">
<button id="signin" style="position:absolute;left:0;top:0;width:200px;height:50px" onclick="signIn()">Sign In</button>
</body></html>)html";
const QByteArray SessionCookie = "NYT-S=e2e-session";

class SourcesLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (fixture(u"puz/kotwords__test.puz"_s).isEmpty())
            GTEST_SKIP() << "outside puzzle fixtures not found (set VANTREL_FIXTURES_DIR)";
        platform::SecretStore::setShared(m_keyring);
        NewYorkTimesAuthenticationViewController::setPublisherDomainSuffix(u".publisher.localhost"_s);
        platform::WebProfiles::persistentProfile()->cookieStore()->deleteAllCookies();
        PuzzleAggregator::setShippedDefaultPuzzleSourcesData(factoryList(1, factorySources()));
        PuzzleAggregator::setFactorySourcesServiceAddress(m_server.url().toString(QUrl::RemovePath | QUrl::StripTrailingSlash));
        m_server.setResponder("GET", "/vantrel/puzzles/current.php", [this](const RecordedRequest &) {
            QVariantList sources = factorySources();
            if (m_serviceVersion > 1)
                sources.insert(1, factorySource(u"Evening Grid"_s, u"e2e-evening"_s, u"/evening/%Y%m%d.puz"_s));
            return ScriptedResponse::text(200, factoryList(m_serviceVersion, sources), "application/xml");
        });
        platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    }
    void TearDown() override
    {
        for (auto *document : VantrelApp::shared()->documentController()->documents())
            document->close();
        settle();
        PuzzleAggregator::setShippedDefaultPuzzleSourcesData(std::nullopt);
        PuzzleAggregator::setFactorySourcesServiceAddress(std::nullopt);
        NewYorkTimesAuthenticationViewController::setPublisherDomainSuffix(std::nullopt);
    }

    /** A factory source of the loopback server; its icon is named, and this build has no image of that name. */
    QVariantMap factorySource(const QString &name, const QString &identifier, const QString &pathTemplate) const
    {
        return {{kPuzzleSourceNameKey, name}, {kPuzzleSourceUniqueIdentifer, identifier},
            {kPuzzleSourceURLKey, QString(m_server.url().toString() + pathTemplate.mid(1))}, {kPuzzleSourceAvailableDaysKey, qint64(127)},
            {kPuzzlePublicationTimeZoneKey, u"America/New_York"_s}, {kPuzzleSourceFaviconNameKey, QString(identifier + u"-favicon"_s)}};
    }
    QVariantList factorySources() const
    {
        QVariantMap uclick = factorySource(u"Uclick Daily"_s, u"e2e-uclick"_s, u"/uclick/%Y%m%d.xml"_s);
        uclick.insert(kPuzzleFileFormatKey, 1);
        QVariantMap avClub = factorySource(AVClubName, PuzzleSource::kAVClubClassicUniqueID, u"/avc/%Y%m%d.puz?u=%user%&p=%pass%"_s);
        avClub.insert(kPuzzleAuthenticationPOSTTemplate, u"user=%@&pass=%@"_s);
        QVariantMap times = factorySource(u"The Daily Times"_s, PuzzleSource::kNewYorkTimesUniqueID, u"/nyt/%Y-%m-%d.json"_s);
        times.insert(kPuzzleAuthenticationPageURLKey, u"http://signin.publisher.localhost:%1/auth/login"_s.arg(m_server.port()));
        times.insert(kPuzzleAuthenticationPageScriptKey, vantrel::test::PublisherDetectionScript);
        return {factorySource(u"Daily Grid"_s, u"e2e-daily"_s, u"/daily/%Y%m%d.puz"_s), uclick, avClub, times};
    }
    static QByteArray factoryList(int version, const QVariantList &sources)
    {
        return *platform::PropertyList::toData(
            QVariantMap {{u"DefaultSourcesVersion"_s, version}, {u"PuzzleSources"_s, sources}}, platform::PropertyList::Format::XML);
    }

    static const std::shared_ptr<PuzzleAggregator> &aggregator() { return VantrelApp::shared()->puzzleAggregator(); }
    static PuzzleOpeningActions &actions() { return *VantrelApp::shared()->puzzleOpeningActions(); }
    static std::shared_ptr<PuzzleSourceUI> source(const QString &identifier) { return aggregator()->puzzleSource(identifier); }
    /** The Sources menu's titles, "-" for a separator. */
    static QStringList menuTitles()
    {
        QStringList titles;
        for (QAction *item : vantrelSourcesMenu()->actions())
            titles << (item->isSeparator() ? u"-"_s : item->text());
        return titles;
    }
    static QAction *menuItem(const QString &title)
    {
        for (QAction *item : vantrelSourcesMenu()->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
    /** Chooses the source's item of the Sources menu and waits until its download has ended. */
    static bool pick(const QString &title)
    {
        QAction *item = menuItem(title);
        if (!item)
            return false;
        item->trigger();
        return waitUntilDownloadEnds();
    }
    static bool waitUntilDownloadEnds()
    {
        const bool ended = waitUntil([] { return !actions().sourceBeingDownloaded(); }, PageWait);
        settle();
        return ended;
    }
    static std::optional<QUrl> filedURL(const QString &identifier, int day)
    {
        return aggregator()->puzzleArchive()->puzzleURL(*source(identifier), newYorkNoon(day));
    }
    static bool isFiled(const QString &identifier, int day) { return aggregator()->puzzleArchive()->puzzleExists(*source(identifier), newYorkNoon(day)); }
    /** Every file in the library folder. */
    static QStringList libraryFiles()
    {
        QStringList files;
        QDirIterator it(PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }
    static PuzzleDocument *openDocumentAt(const QUrl &url)
    {
        for (auto *document : VantrelApp::shared()->documentController()->documents())
            if (document->fileURL() == url)
                return qobject_cast<PuzzleDocument *>(document);
        return nullptr;
    }
    static void closeDocuments()
    {
        for (auto *document : VantrelApp::shared()->documentController()->documents())
            document->close();
        settle();
    }
    QList<RecordedRequest> requestsUnder(const QByteArray &prefix) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : m_server.requests())
            if (request.path().startsWith(prefix))
                found << request;
        return found;
    }
    int serviceRequests() const { return int(m_server.requestsFor("/vantrel/puzzles/current.php").size()); }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(newYorkNoon(7).date());
    platform::ScopedClock m_scopedClock {m_clock};
    // Only the chains' own attempts are counted: the HTTP layer retries nothing by itself.
    ScopedDefault m_noRetries {u"KTNetworkingMaximumRequestRetryCount"_s, 0};
    std::shared_ptr<platform::MemorySecretStore> m_keyring = std::make_shared<platform::MemorySecretStore>();
    LoopbackHTTPServer m_server;
    int m_serviceVersion = 1;
};

/**
 * Answers the sign-in prompt once it shows: the user name and password typed into its fields and OK clicked, or
 * Cancel. Keeps the title and the user name the prompt showed.
 */
class PromptTyper : public QObject
{
public:
    explicit PromptTyper(std::optional<std::pair<QString, QString>> answer)
        : m_answer(std::move(answer))
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            const auto &aggregator = VantrelApp::shared()->puzzleAggregator();
            const auto prompt = aggregator ? aggregator->activePasswordPrompt() : nullptr;
            if (!prompt || !prompt->promptPanel() || !prompt->promptPanel()->isVisible() || prompt.get() == m_answered)
                return;
            m_answered = prompt.get();
            KTAuthenticationViewController *content = prompt->authViewController();
            titles << content->promptTitleField()->stringValue();
            presets << content->usernameTextField()->stringValue();
            if (!m_answer) {
                QTest::mouseClick(prompt->secondButton(), Qt::LeftButton);
                return;
            }
            type(content->usernameTextField(), m_answer->first);
            type(content->passwordTextField(), m_answer->second);
            typed = {content->usernameTextField()->stringValue(), content->passwordTextField()->stringValue()};
            QTest::mouseClick(prompt->firstButton(), Qt::LeftButton);
        });
        m_poll.start();
    }
    QStringList titles;
    QStringList presets;
    std::pair<QString, QString> typed;

private:
    /** Types into the field's editor, as a person who clicked into it and cleared it would. */
    static void type(platform::TextField *field, const QString &text)
    {
        field->beginEditing();
        if (QLineEdit *editor = field->currentEditor()) {
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, text);
        }
        field->endEditing();
    }

    std::optional<std::pair<QString, QString>> m_answer;
    KTAuthenticationPrompt *m_answered = nullptr;
    QTimer m_poll;
};

/** The user name and the password the server received, from the address's query and from the posted form. */
struct SeenCredentials
{
    QString queryUser;
    QString queryPassword;
    QString formUser;
    QString formPassword;
};

SeenCredentials seenCredentials(const RecordedRequest &request)
{
    const QUrlQuery query(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1)));
    const QUrlQuery form(QString::fromLatin1(request.body));
    return {query.queryItemValue(u"u"_s, QUrl::FullyDecoded), query.queryItemValue(u"p"_s, QUrl::FullyDecoded),
        form.queryItemValue(u"user"_s, QUrl::FullyDecoded), form.queryItemValue(u"pass"_s, QUrl::FullyDecoded)};
}

/** The web sign-in's window while it shows, found by its web view. */
QWidget *signInWebView()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            if (auto *view = window->findChild<KTAppearanceSensitiveWKWebView *>(); view && view->isVisible())
                return view;
    return nullptr;
}

} // namespace

TEST_F(SourcesLaunch, FourFactorySourcesDownloadSignInAndStayCurrentThroughTheRunningProgram)
{
    const QByteArray puz = fixture(u"puz/kotwords__test.puz"_s);
    const QByteArray uclickXML = fixture(u"uclick-xml/shortyz__usatodaytest.xml"_s);
    const QByteArray timesJSON = fixture(u"nyt-json/lin313__crosswords_2023_01_05.json"_s);
    ASSERT_FALSE(uclickXML.isEmpty());
    ASSERT_FALSE(timesJSON.isEmpty());
    m_server.setResponse("GET", "/daily/20240307.puz", ScriptedResponse::text(200, puz, "application/x-crossword"));

    // The first launch: the factory sources, then Imported Puzzles, in the menu and the settings, and saved.
    VantrelApp::shared()->launch({});
    settle();
    ASSERT_TRUE(waitUntil([&] { return serviceRequests() == 1; })) << "the service is asked at launch";
    settle();
    EXPECT_EQ(menuTitles(),
        (QStringList {u"Daily Grid"_s, u"Uclick Daily"_s, AVClubName, u"The Daily Times"_s, u"Imported Puzzles"_s, u"-"_s, u"Show Welcome Window"_s,
            u"Edit Sources…"_s}));
    // A name this build lacks gives the generic icon; Imported Puzzles has its own.
    const QImage generic = iconImage(PuzzleSourceUI::namedImage(u"GenericFavicon"_s));
    const QImage imported = iconImage(PuzzleSourceUI::namedImage(u"ImportedItems"_s));
    ASSERT_FALSE(generic.isNull());
    ASSERT_NE(generic, imported);
    for (const QString &title : {u"Daily Grid"_s, u"Uclick Daily"_s, AVClubName, u"The Daily Times"_s})
        EXPECT_EQ(iconImage(menuItem(title)->icon()), generic) << title.toStdString();
    EXPECT_EQ(iconImage(menuItem(u"Imported Puzzles"_s)->icon()), imported);
    PreferenceWindowController &preferences = PreferenceWindowController::sharedInstance();
    preferences.window(); // the settings window's views, its sources outline among them
    PuzzleSourcesOutlineModel *outline = preferences.sourcesModel();
    ASSERT_NE(outline, nullptr);
    QStringList outlineNames;
    for (int row = 0; row < outline->rowCount(); ++row) {
        const QModelIndex index = outline->index(row, PuzzleSourcesOutlineModel::SourceColumn);
        outlineNames << index.data().toString();
        const QImage icon = iconImage(index.data(Qt::DecorationRole).value<QIcon>());
        EXPECT_EQ(icon, row == outline->rowCount() - 1 ? imported : generic) << index.data().toString().toStdString();
    }
    EXPECT_EQ(outlineNames, (QStringList {u"Daily Grid"_s, u"Uclick Daily"_s, AVClubName, u"The Daily Times"_s, u"Imported Puzzles"_s}));
    ASSERT_TRUE(platform::UserDefaults::standard().existsInPersistentDomain(u"PuzzleSources"_s)) << "the merged list is stored";
    EXPECT_EQ(platform::UserDefaults::standard().arrayForKey(u"PuzzleSources"_s).value_or(QVariantList()).size(), 5);

    AlertAnswerer alerts;

    // The Across Lite source: filed (file and row), opened in a window, the panel closed.
    ASSERT_TRUE(pick(u"Daily Grid"_s));
    const std::optional<QUrl> daily = filedURL(u"e2e-daily"_s, 7);
    ASSERT_TRUE(daily.has_value());
    EXPECT_TRUE(QFileInfo(daily->toLocalFile()).isFile());
    EXPECT_NE(openDocumentAt(*daily), nullptr) << "its window opened";
    EXPECT_FALSE(actions().downloadPanel()->isVisible());
    EXPECT_TRUE(alerts.headlines.isEmpty()) << alerts.headlines.join(u" | "_s).toStdString();
    closeDocuments();

    // The Uclick source answers with an HTML error page: the failure is told and nothing is filed.
    m_server.setResponses("GET", "/uclick/20240307.xml",
        {ScriptedResponse::text(200, "<html><body><h1>Service Unavailable</h1></body></html>", "text/html"),
            ScriptedResponse::text(200, uclickXML, "text/xml")});
    const QStringList filesBefore = libraryFiles();
    ASSERT_TRUE(pick(u"Uclick Daily"_s));
    EXPECT_EQ(alerts.headlines, QStringList {u"Puzzle Download Failed"_s});
    EXPECT_FALSE(isFiled(u"e2e-uclick"_s, 7)) << "no row";
    EXPECT_EQ(libraryFiles(), filesBefore) << "no file";
    EXPECT_TRUE(VantrelApp::shared()->documentController()->documents().isEmpty());
    // Later the same day downloads.
    ASSERT_TRUE(pick(u"Uclick Daily"_s));
    EXPECT_TRUE(isFiled(u"e2e-uclick"_s, 7));
    EXPECT_EQ(alerts.headlines.size(), 1) << alerts.messages.join(u" | "_s).toStdString();

    closeDocuments();

    // The AV Club refuses a download without its sign-in: the prompt, the keyring and the defaults, the values
    // encoded in the address and in the form, the puzzle filed.
    const auto avClubResponder = [&](const RecordedRequest &request) {
        const SeenCredentials seen = seenCredentials(request);
        return seen.queryUser == AVClubUser && seen.queryPassword == AVClubPassword && seen.formUser == AVClubUser && seen.formPassword == AVClubPassword
            ? ScriptedResponse::text(200, puz, "application/x-crossword")
            : ScriptedResponse::text(401, "Sign in first");
    };
    for (const QByteArray day : {"20240307", "20240306", "20240305"})
        m_server.setResponder("*", "/avc/" + day + ".puz", avClubResponder);
    {
        PromptTyper typer({{AVClubUser, AVClubPassword}});
        ASSERT_TRUE(pick(AVClubName));
        EXPECT_EQ(typer.titles, QStringList {u"Link Existing Account…"_s});
        EXPECT_EQ(typer.typed, std::make_pair(AVClubUser, AVClubPassword)) << "typed with keys";
    }
    const QList<RecordedRequest> avClubRequests = requestsUnder("/avc/");
    ASSERT_EQ(avClubRequests.size(), 2) << "refused once, then signed in";
    const SeenCredentials seen = seenCredentials(avClubRequests.last());
    EXPECT_EQ(seen.queryUser, AVClubUser);
    EXPECT_EQ(seen.queryPassword, AVClubPassword);
    EXPECT_EQ(seen.formUser, AVClubUser);
    EXPECT_EQ(seen.formPassword, AVClubPassword);
    EXPECT_EQ(avClubRequests.last().method, "POST");
    EXPECT_TRUE(avClubRequests.last().target.contains("p=p%26ss%3D1%20%2B%25")) << avClubRequests.last().target.toStdString();
    EXPECT_TRUE(isFiled(PuzzleSource::kAVClubClassicUniqueID, 7));
    const PuzzleSourceCredentials &avClub = PuzzleSourceCredentials::avClub();
    EXPECT_EQ(KTKeychain::secureStringForItemName(avClub.keychainItemName, AVClubUser), AVClubPassword);
    EXPECT_TRUE(platform::UserDefaults::standard().existsInPersistentDomain(*avClub.usernameDefaultsKey));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(*avClub.usernameDefaultsKey), AVClubUser);
    EXPECT_EQ(alerts.headlines.size(), 1);
    closeDocuments();

    // The New York Times answers its puzzle's address with its sign-in page until a request carries the cookie.
    m_server.setResponse("GET", "/auth/login", ScriptedResponse::text(200, SignInPage, "text/html; charset=utf-8"));
    m_server.setResponse("POST", "/auth/session", ScriptedResponse::text(200, "signed in").withHeader("Set-Cookie", SessionCookie + "; Path=/; HttpOnly"));
    m_server.setResponder("GET", "/nyt/2024-03-07.json", [&](const RecordedRequest &request) {
        return request.header("Cookie").value_or(QByteArray()).contains(SessionCookie) ? ScriptedResponse::text(200, timesJSON, "application/json")
                                                                                       : ScriptedResponse::text(200, SignInPage, "text/html");
    });
    // The sign-in window runs its own modal loop: the page is clicked from a timer, again until the click lands
    // (a click before the engine has put the page on screen goes nowhere).
    int signInClicks = 0;
    bool signInShown = false;
    QTimer signInClicker;
    signInClicker.setInterval(500);
    QObject::connect(&signInClicker, &QTimer::timeout, [&] {
        QWidget *view = signInWebView();
        signInShown |= view != nullptr;
        if (view && view->focusProxy() && signInClicks < 120) {
            ++signInClicks;
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(60, 25));
        }
    });
    signInClicker.start();
    ASSERT_TRUE(pick(u"The Daily Times"_s));
    signInClicker.stop();
    EXPECT_TRUE(signInShown) << "the sign-in window showed";
    EXPECT_EQ(signInWebView(), nullptr) << "and closed";
    const QList<RecordedRequest> timesRequests = requestsUnder("/nyt/");
    ASSERT_EQ(timesRequests.size(), 2) << "the sign-in page, then exactly one request with the cookie";
    EXPECT_FALSE(timesRequests.first().header("Cookie").has_value());
    EXPECT_TRUE(timesRequests.last().header("Cookie").value_or(QByteArray()).contains(SessionCookie));
    EXPECT_EQ(KTKeychain::secureStringForItemName(PuzzleSourceCredentials::newYorkTimes().keychainItemName, u"AuthenticationCookies"_s),
        QString::fromLatin1(SessionCookie));
    EXPECT_TRUE(isFiled(PuzzleSource::kNewYorkTimesUniqueID, 7));
    EXPECT_EQ(alerts.headlines.size(), 1) << alerts.headlines.join(u" | "_s).toStdString();
    closeDocuments();

    // The library starts again, as a new launch makes it, over the same keyring, defaults and library: the AV
    // Club's next download signs in with what was kept, without a prompt.
    std::weak_ptr<PuzzleAggregator> firstAggregator = aggregator();
    // As a quit leaves it: the library's background passes stopped and waited for.
    VantrelApp::shared()->puzzleArchive()->stopBackgroundWork();
    settle();
    VantrelApp::shared()->startLibrary();
    settle();
    EXPECT_TRUE(firstAggregator.expired()) << "the first library's aggregator is gone";
    ASSERT_TRUE(waitUntil([&] { return serviceRequests() == 2; })) << "the new aggregator asks the service";
    {
        PromptTyper typer(std::nullopt);
        actions().openPuzzleForSource(source(PuzzleSource::kAVClubClassicUniqueID), newYorkNoon(6));
        ASSERT_TRUE(waitUntilDownloadEnds());
        EXPECT_TRUE(typer.titles.isEmpty()) << "no prompt";
    }
    EXPECT_TRUE(isFiled(PuzzleSource::kAVClubClassicUniqueID, 6));
    EXPECT_EQ(requestsUnder("/avc/").size(), 3);
    closeDocuments();

    // The Across Lite source's day in the welcome calendar opens the library's copy without asking the server. (After
    // the library's new start: a welcome window lives on with the archive it was made with.)
    const qsizetype requestsBefore = m_server.requests().size();
    bool pickedInCalendar = false;
    recordingDelegate().whileWelcomeWindowShows = [&](WelcomeWindowController &controller) {
        WelcomeViewController &view = *controller.welcomeViewController();
        if (pickedInCalendar) {
            view.stopModalAndCancel();
            return;
        }
        pickedInCalendar = true;
        const int row = rowOfSource(view, u"Daily Grid"_s);
        ASSERT_GE(row, 0);
        view.puzzleSourcesOutlineView()->selectRowIndexes(platform::IndexSet {row}, false);
        view.puzzleDatePicker()->setDate(newYorkNoon(7));
        view.openButton()->click();
    };
    recordingDelegate().showWelcomeWindow();
    recordingDelegate().whileWelcomeWindowShows = nullptr;
    settle();
    EXPECT_TRUE(pickedInCalendar);
    EXPECT_NE(openDocumentAt(*daily), nullptr) << "the library's copy opened";
    EXPECT_EQ(m_server.requests().size(), requestsBefore) << "no request";
    closeDocuments();

    // A second launch of the program with a reset link hands it over: the confirmation deletes the keyring item
    // and the user name, "Saved Password Deleted" shows, and the next download asks again.
    ASSERT_TRUE(VantrelApp::shared()->singleInstance().listen());
    VantrelApp::shared()->singleInstance().setRequestHandler([](const LaunchRequest &forwarded) { VantrelApp::shared()->openForwardedRequest(forwarded); });
    // What a second launch does before it ends: it hands its link to the running launch through the socket.
    auto forwarded = std::async(
        std::launch::async, [] { return SingleInstance::forward(LaunchRequest::fromArguments({u"vantrel://reset-auth?source=AV%20Club"_s}, QString())); });
    ASSERT_TRUE(waitUntil([&] { return alerts.headlines.size() == 3; }, PageWait)) << alerts.headlines.join(u" | "_s).toStdString();
    EXPECT_TRUE(forwarded.get()) << "the running launch took the link";
    EXPECT_EQ(alerts.headlines.mid(1), (QStringList {u"Delete saved password for AV Club?"_s, u"Saved Password Deleted"_s}));
    EXPECT_FALSE(KTKeychain::secureStringForItemName(avClub.keychainItemName, AVClubUser).has_value());
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(*avClub.usernameDefaultsKey).isValid());
    {
        PromptTyper typer(std::nullopt);
        actions().openPuzzleForSource(source(PuzzleSource::kAVClubClassicUniqueID), newYorkNoon(5));
        ASSERT_TRUE(waitUntilDownloadEnds());
        EXPECT_EQ(typer.titles, QStringList {u"Link Existing Account…"_s}) << "asked again";
        EXPECT_EQ(typer.presets, QStringList {QString()}) << "no name kept";
    }
    EXPECT_FALSE(isFiled(PuzzleSource::kAVClubClassicUniqueID, 5));
    EXPECT_EQ(alerts.headlines.size(), 3) << "a cancelled sign-in tells nothing";

    // An hour later the service is asked again; its newer list puts a source into the Sources menu at once.
    m_serviceVersion = 2;
    m_clock->advance(3600);
    ASSERT_TRUE(waitUntil([&] { return serviceRequests() == 3; })) << "one request an hour, from the one aggregator";
    ASSERT_TRUE(waitUntil([] { return menuItem(u"Evening Grid"_s) != nullptr; }));
    EXPECT_EQ(menuTitles().mid(0, 2), (QStringList {u"Daily Grid"_s, u"Evening Grid"_s}));
    EXPECT_EQ(menuTitles().at(5), u"Imported Puzzles"_s);
}

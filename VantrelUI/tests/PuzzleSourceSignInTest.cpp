// Sign-ins of subscription sources: the form and cookie the authentications put into a download's request (as
// the loopback server receives them); the aggregator's answers to a refused download: the keyring and user
// defaults, the sign-in prompt, what was typed offered once more, and cancelling; and the reset links that
// forget a saved sign-in.

#include "AggregatorDownloadSupport.h"

#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>
#include <VantrelUI/Sources/PuzzleSourceAuthentication.h>
#include <VantrelUI/Sources/PuzzleSourceCredentialReset.h>

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>
#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/Security/KTKeychain.h>
#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>
#include <KTUIKit/Prompts/KTAuthenticationViewController.h>

#include <QPushButton>

#include <condition_variable>
#include <mutex>

namespace
{

// One template and the exact bytes the server must receive for it. The test compares the whole
// body, so the order of the fields and the form of each escape count as well as the values.
struct FormCase
{
    const char *name;
    QString postTemplate;
    /** Nothing: the request stays a GET without a body. */
    std::optional<QByteArray> body;
};

class PuzzleSourceAuthenticationForm : public AggregatorDownloadTest, public ::testing::WithParamInterface<FormCase>
{
};

} // namespace

// Runs one download through PuzzleDownloader itself, with no aggregator in between, and reads back
// what the server recorded. A template that can't be filled must leave the request a plain GET,
// not send a half-filled form.
TEST_P(PuzzleSourceAuthenticationForm, PostsTheTwoValuesEncodedOrNothing)
{
    m_source->setAuthenticationPOSTTemplate(GetParam().postTemplate);
    const auto authentication = PuzzleSourceAuthentication::make();
    authentication->setAuthenticationUsername(u"solver one"_s);
    authentication->setAuthenticationPassword(u"a&b=c+d%\u00e9"_s);
    const auto downloader = PuzzleDownloader::make(m_source, 0, newYorkNoon(5));
    downloader->setAuthentication(authentication);
    // The link is needed both ways: the downloader asks the authentication to fill in the request,
    // and the authentication reaches the source's template through its downloader. Without this
    // line no form would be sent.
    authentication->setPuzzleDownloader(downloader);
    downloader->beginThreadedDownloadNotifying({});
    // An ASSERT, because first() below needs a list that isn't empty.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return !m_server.requests().isEmpty(); }));
    settle();

    const auto &request = m_server.requests().first();
    EXPECT_EQ(request.target, dayPath(5));
    if (GetParam().body) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, *GetParam().body);
        // A missing header turns into an empty value here, so it fails the comparison instead of
        // reading an empty optional.
        EXPECT_EQ(request.header("Content-Type").value_or(QByteArray()), "application/x-www-form-urlencoded");
    } else {
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.body.isEmpty());
    }
    downloader->cancel();
}

// The user name is argument 1 and the password argument 2. Plain %@ takes them in turn, %2$@ and
// %1$@ pick by number, so "p=%2$@&u=%1$@" puts the password first, and %% gives one percent sign.
// A template may leave an argument out, but one that asks for a third value, for another type such
// as %s or %d, or that ends in a single % gives no body at all.
INSTANTIATE_TEST_SUITE_P(Templates, PuzzleSourceAuthenticationForm,
    ::testing::Values(FormCase {"InTurn", u"user=%@&pass=%@"_s, QByteArray("user=solver%20one&pass=a%26b%3Dc%2Bd%25%C3%A9")},
        FormCase {"ByPosition", u"p=%2$@&u=%1$@"_s, QByteArray("p=a%26b%3Dc%2Bd%25%C3%A9&u=solver%20one")},
        FormCase {"APercentSign", u"u=%@&p=%@&share=100%%"_s, QByteArray("u=solver%20one&p=a%26b%3Dc%2Bd%25%C3%A9&share=100%")},
        FormCase {"OneValueOnly", u"token=%2$@"_s, QByteArray("token=a%26b%3Dc%2Bd%25%C3%A9")},
        FormCase {"AThirdConversion", u"u=%@&p=%@&x=%@"_s, std::nullopt}, FormCase {"AFormatOfCStrings", u"u=%s&p=%s"_s, std::nullopt},
        FormCase {"AnInteger", u"u=%@&n=%d"_s, std::nullopt}, FormCase {"ALonePercentAtTheEnd", u"u=%@&p=%@%"_s, std::nullopt},
        FormCase {"NoTemplate", QString(), std::nullopt}),
    [](const ::testing::TestParamInfo<FormCase> &info) { return std::string(info.param.name); });

TEST(PuzzleSourceAuthenticationRequest, TakesTheCredentialAndPutsTheCookieIntoTheRequest)
{
    // Without its downloader the form is not sent, but the credential's values are taken.
    const auto released = PuzzleSourceAuthentication::make();
    released->setCurrentCredential(KTAuthenticationCredential::usernamePassword(u"kim"_s, u"pw"_s));
    // The downloader is a temporary with no other owner here, so it is destroyed at the end of
    // this statement. The test thereby also requires that the authentication doesn't keep its
    // downloader alive; an owning pointer there would make a cycle with the downloader, which
    // holds its authentication.
    released->setPuzzleDownloader(PuzzleDownloader::make(PuzzleSource::puzzleSourceWithName(u"X"_s, u"https://127.0.0.1/x"_s, 127), 0));
    // Never sent: the test looks only at the method and headers that applyAuthentication leaves on
    // it. The same object then serves the cookie checks.
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"http://127.0.0.1/p.puz"_s));
    EXPECT_FALSE(released->applyAuthentication(*request)) << "the downloader is gone and the source has no form";
    EXPECT_EQ(released->authenticationUsername(), u"kim"_s);
    EXPECT_EQ(released->authenticationPassword(), u"pw"_s);
    EXPECT_EQ(request->httpMethod(), u"GET"_s);

    const auto times = NewYorkTimesAuthentication::make();
    // With no credential yet, applying must report false and add no header, not an empty Cookie
    // header.
    EXPECT_FALSE(times->applyAuthentication(*request));
    EXPECT_FALSE(request->requestHeaders().contains(u"Cookie"_s));
    // The cookie text travels as the password of an ordinary credential. The user name part
    // doesn't show up in the header.
    times->setCurrentCredential(KTAuthenticationCredential::usernamePassword(u"AuthenticationCookies"_s, u"NYT-S=abc; other=1"_s));
    EXPECT_TRUE(times->applyAuthentication(*request));
    EXPECT_EQ(request->requestHeaders().value(u"Cookie"_s).toString(), u"NYT-S=abc; other=1"_s);
    EXPECT_EQ(times->authenticationPersistenceToken(), u"NYT-S=abc; other=1"_s) << "kept for the retries";
    EXPECT_EQ(request->httpMethod(), u"GET"_s);
}

namespace
{

/** What one sign-in prompt showed; the answer is typed by the test. */
struct PromptSeen
{
    QString title;
    QString explanation;
    QString usernameLabel;
    // The text found in the name field before the answer is typed over it.
    QString usernamePreset;
};

/** Answers each sign-in prompt in turn with a user name and password, or cancels it when there is none. */
class PromptAnswerer
{
public:
    // The answers are typed from a timer because the test body is by then inside runUntilLogged
    // and can't act on the prompt itself.
    explicit PromptAnswerer(QList<std::optional<std::pair<QString, QString>>> answers)
        : m_answers(std::move(answers))
    {
        m_poll.setInterval(5);
        // The timer is a member, so the connection ends with this object and the captured pointer
        // can't outlive it.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *panel = platform::modalWindow();
            const auto prompt = m_aggregator ? m_aggregator->activePasswordPrompt() : nullptr;
            // Most ticks find nothing to do: no modal window, no prompt of the watched aggregator,
            // or a prompt already answered that hasn't gone away yet. Without the last check, one
            // prompt that stays up for two ticks would use up two answers.
            if (!panel || !prompt || prompt.get() == m_lastPrompt)
                return;
            // Noted before any click, so a tick that arrives while the click is being handled
            // passes this prompt over.
            m_lastPrompt = prompt.get();
            KTAuthenticationViewController *content = prompt->authViewController();
            // Recorded before typing, so the preset is what the aggregator put in the field and
            // not the answer.
            seen << PromptSeen {content->promptTitleField()->stringValue(), content->explanationTextField()->stringValue(),
                content->usernameLabel()->stringValue(), content->usernameTextField()->stringValue()};
            // Once the answers run out, each further prompt is cancelled. An unexpected prompt
            // therefore doesn't block the test, and it still shows up as an extra entry in `seen`.
            const auto answer = m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
            if (!answer) {
                QTest::mouseClick(prompt->secondButton(), Qt::LeftButton);
                return;
            }
            content->usernameTextField()->setStringValue(answer->first);
            content->passwordTextField()->setStringValue(answer->second);
            QTest::mouseClick(prompt->firstButton(), Qt::LeftButton);
        });
        m_poll.start();
    }
    // Must be called before the download starts: until then the timer has no aggregator to ask and
    // leaves every prompt unanswered.
    void watch(const std::shared_ptr<PuzzleAggregator> &aggregator) { m_aggregator = aggregator; }
    QList<PromptSeen> seen;

private:
    QList<std::optional<std::pair<QString, QString>>> m_answers;
    QTimer m_poll;
    std::shared_ptr<PuzzleAggregator> m_aggregator;
    // Compared as an address only and never followed, so it may outlast the prompt it came from.
    const void *m_lastPrompt = nullptr;
};

class SourceSignInTest : public AggregatorDownloadTest
{
protected:
    // The source carries the sign-in twice, in the address through %user% and %pass% and in the
    // form through the POST template, so one recorded request shows both ways of filling it in.
    QVariantList extraSources() const override
    {
        QVariantMap avClub = sourceDictionary(u"AV Club Classic"_s, PuzzleSource::kAVClubClassicUniqueID, u"/avc/%Y%m%d.puz?u=%user%&p=%pass%"_s);
        avClub.insert(kPuzzleAuthenticationPOSTTemplate, u"login=%@&password=%@"_s);
        return {avClub};
    }
    std::shared_ptr<PuzzleSourceUI> avClub() const { return m_aggregator->puzzleSource(PuzzleSource::kAVClubClassicUniqueID); }
    /** "GET target" or "POST target body" of each request for the AV Club's day. */
    QStringList avClubRequests() const
    {
        // The body is added after a space only when there is one, so a GET line has no trailing
        // space.
        QStringList lines;
        for (const auto &request : m_server.requests())
            lines << QString::fromLatin1(request.method + ' ' + request.target + (request.body.isEmpty() ? QByteArray() : ' ' + request.body));
        return lines;
    }
    // Swaps the first three characters of the common day path for this source's folder: day 5
    // gives "/avc/20240305.puz". The query is left out, so the scripted answers apply whatever
    // name and password the address carries.
    static QByteArray avClubPath(int day) { return QByteArray("/avc/") + dayPath(day).mid(3); }
    const PuzzleSourceCredentials &avClubCredentials() const { return PuzzleSourceCredentials::avClub(); }
};

} // namespace

// The whole course of a first sign-in: an empty attempt, a 401, the prompt, a retry with what was
// typed, and then a second download that finds the saved values by itself.
TEST_F(SourceSignInTest, ARefusalAsksOnceKeepsWhatWasTypedAndTheNextDownloadUsesIt)
{
    // Refused until the request carries the subscriber's name and password.
    m_server.setResponses("*", avClubPath(5), {ScriptedResponse::text(401, "Sign in"), m_puz});
    PromptAnswerer prompts({std::pair {u"solver one@example.com"_s, u"p&ss=1"_s}});
    prompts.watch(m_aggregator);
    m_aggregator->downloadPuzzle(avClub(), newYorkNoon(5));
    runUntilLogged(1);

    ASSERT_EQ(prompts.seen.size(), 1);
    EXPECT_EQ(prompts.seen.at(0).title, u"Link Existing Account\u2026"_s);
    EXPECT_EQ(prompts.seen.at(0).explanation, u"An existing account with AV Club Classic is required to download puzzles from this source."_s);
    EXPECT_EQ(prompts.seen.at(0).usernameLabel, u"Email Address"_s);
    EXPECT_EQ(prompts.seen.at(0).usernamePreset, QString());
    EXPECT_EQ(m_log.lines, QStringList {finishedDay(5)});
    // The name and password went into the address and the form, encoded.
    EXPECT_EQ(avClubRequests(),
        (QStringList {u"POST /avc/20240305.puz?u=&p= login=&password="_s,
            u"POST /avc/20240305.puz?u=solver%20one%40example.com&p=p%26ss%3D1 login=solver%20one%40example.com&password=p%26ss%3D1"_s}));
    // The two halves are kept apart: the password goes into the keyring under the typed name as
    // its account, and the name alone goes into the user defaults. Both are needed to sign in
    // again.
    EXPECT_EQ(KTKeychain::secureStringForItemName(avClubCredentials().keychainItemName, u"solver one@example.com"_s), u"p&ss=1"_s);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(*avClubCredentials().usernameDefaultsKey), u"solver one@example.com"_s);

    // The next download signs in from the keyring without asking.
    m_server.setResponse("*", avClubPath(4), m_puz);
    m_aggregator->downloadPuzzle(avClub(), newYorkNoon(4));
    runUntilLogged(2);
    // Still one. The answerer has no answers left, so a second prompt would have been cancelled
    // and counted here.
    EXPECT_EQ(prompts.seen.size(), 1);
    EXPECT_EQ(m_log.lines.last(), finishedDay(4));
    EXPECT_TRUE(avClubRequests().last().contains(u"?u=solver%20one%40example.com&p=p%26ss%3D1"_s));
    platform::UserDefaults::standard().removeObject(*avClubCredentials().usernameDefaultsKey);
}

TEST_F(SourceSignInTest, CredentialsGivenWithTheRequestAreOfferedOnceThenTheUserIsAskedWithTheNamePreset)
{
    // Three refusals are scripted though only two requests are expected, so that a retry made
    // after cancelling would be refused again and show up in the request count.
    m_server.setResponses("*", avClubPath(5), {ScriptedResponse::text(401), ScriptedResponse::text(401), ScriptedResponse::text(401)});
    PromptAnswerer prompts({std::nullopt});
    prompts.watch(m_aggregator);
    m_aggregator->downloadPuzzle(avClub(), newYorkNoon(5), u"given"_s, u"secret"_s);
    runUntilLogged(1);

    // The first refusal is answered with the given credentials, the second asks the user, who cancels.
    ASSERT_EQ(prompts.seen.size(), 1);
    EXPECT_EQ(prompts.seen.at(0).usernamePreset, u"given"_s);
    EXPECT_EQ(m_log.lines, QStringList {u"error 2"_s}) << "a cancelled sign-in shows no alert";
    // One request without a sign-in being accepted and one after the first refusal; cancelling the
    // prompt sends no third.
    EXPECT_EQ(avClubRequests().size(), 2);
    EXPECT_TRUE(avClubRequests().last().contains(u"u=given&p=secret"_s));
    EXPECT_FALSE(m_aggregator->isDownloading(*avClub()));
    EXPECT_EQ(m_aggregator->activePasswordPrompt(), nullptr);
    EXPECT_TRUE(KTKeychain::accountNamesForItemName(avClubCredentials().keychainItemName).isEmpty()) << "nothing typed, nothing kept";
}

TEST_F(SourceSignInTest, AStartingDownloadTakesTheStoredSignInAndMovesAnOldCookie)
{
    // These sources differ only in their identifier, so the kind of sign-in each one gets below
    // can depend on nothing else.
    const auto downloaderOf = [&](const QString &identifier) {
        auto source = PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(sourceDictionary(u"S"_s, identifier, u"/s/%Y%m%d.puz"_s));
        return PuzzleDownloader::make(source, 0);
    };
    // The answer may come later, since reading the keyring needn't finish within the call. The
    // optional around the pointer tells "no answer yet" from "answered with null", which is the
    // right answer for a source without sign-in.
    const auto authenticationOf = [&](const std::shared_ptr<PuzzleDownloader> &downloader) {
        std::optional<std::shared_ptr<KTAuthentication>> given;
        m_aggregator->prepareAuthentication(downloader, [&given](std::shared_ptr<KTAuthentication> authentication) { given = std::move(authentication); });
        // An EXPECT, because ASSERT returns without a value and can't be used in a function that
        // gives one back.
        EXPECT_TRUE(vantrel::test::waitUntil([&] { return given.has_value(); })) << "no answer";
        return given.value_or(nullptr);
    };
    EXPECT_EQ(authenticationOf(downloaderOf(u"morning"_s)), nullptr) << "a source without sign-in keeps the downloader's own";

    // Nothing stored: an empty sign-in that asks the aggregator.
    const auto avClubDownloader = downloaderOf(PuzzleSource::kAVClubClassicUniqueID);
    // The cast gives null for a missing answer as well as for another kind of authentication, so
    // the ASSERT below covers both.
    auto plain = std::dynamic_pointer_cast<PuzzleSourceAuthentication>(authenticationOf(avClubDownloader));
    ASSERT_NE(plain, nullptr);
    // Absent, not an empty string: nothing was stored for this source.
    EXPECT_EQ(plain->authenticationUsername(), std::nullopt);
    // The cast takes the address of the aggregator's delegate base, which needn't be the address
    // of the aggregator itself.
    EXPECT_EQ(plain->delegate().get(), static_cast<KTAuthenticationDelegate *>(m_aggregator.get()));
    EXPECT_EQ(plain->puzzleDownloader(), avClubDownloader);

    // A user name in the defaults and its password in the keyring.
    platform::UserDefaults::standard().setValue(*avClubCredentials().usernameDefaultsKey, u"kim"_s);
    KTKeychain::setSecureString(u"pw"_s, avClubCredentials().keychainItemName, u"kim"_s);
    plain = std::dynamic_pointer_cast<PuzzleSourceAuthentication>(authenticationOf(downloaderOf(PuzzleSource::kAVClubClassicUniqueID)));
    EXPECT_EQ(plain->authenticationUsername(), u"kim"_s);
    EXPECT_EQ(plain->authenticationPassword(), u"pw"_s);
    platform::UserDefaults::standard().removeObject(*avClubCredentials().usernameDefaultsKey);

    // An old cookie in the defaults moves into the keyring; the old copy goes only once the keyring holds it.
    const PuzzleSourceCredentials &times = PuzzleSourceCredentials::newYorkTimes();
    struct Case
    {
        const char *name;
        bool keyringRefuses;
    };
    // The refusal has to come first. After a successful move the cookie would already be in the
    // keyring, and the refused round could no longer show that it stays out.
    for (const Case &c : {Case {"the keyring refuses the cookie", true}, Case {"the keyring takes the cookie", false}}) {
        // Only adding fails; searches still work. The empty optional in the second round clears
        // the failure set in the first.
        m_keyring->setFailure(
            platform::MemorySecretStore::Operation::Add, c.keyringRefuses ? std::optional(platform::SecretStore::Status::Failure) : std::nullopt);
        platform::UserDefaults::standard().setValue(u"NewYorkTimesCookie"_s, u"NYT-S=old"_s);
        const auto cookie = std::dynamic_pointer_cast<NewYorkTimesAuthentication>(authenticationOf(downloaderOf(PuzzleSource::kNewYorkTimesUniqueID)));
        ASSERT_NE(cookie, nullptr) << c.name;
        // The download gets the cookie in both rounds: a keyring that won't store it must not cost
        // the user the sign-in.
        EXPECT_EQ(cookie->authenticationPersistenceToken(), u"NYT-S=old"_s) << c.name;
        // A cookie has no user name of its own, so it is filed under a fixed account name.
        const auto kept = KTKeychain::secureStringForItemName(times.keychainItemName, *times.fixedAccountName);
        EXPECT_EQ(kept, c.keyringRefuses ? std::nullopt : std::optional(u"NYT-S=old"_s)) << c.name;
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(u"NewYorkTimesCookie"_s), c.keyringRefuses ? std::optional(u"NYT-S=old"_s) : std::nullopt)
            << c.name << ": the cookie must be in the keyring or in the defaults";
    }
}

namespace
{

/**
 * The tests' keyring, except that a search waits until the test opens it, as a locked keyring waits for its
 * password. The wait is bounded, so a search made on the main thread ends the test instead of hanging it.
 */
class LockedKeyring : public platform::SecretStore
{
public:
    explicit LockedKeyring(std::shared_ptr<platform::SecretStore> inner)
        : m_inner(std::move(inner))
    {
    }
    Status search(
        const QString &itemName, const std::optional<QString> &account, std::optional<int> store, const QString &keychain, std::vector<Item> *matches) override
    {
        {
            // The inner block lets go of the mutex before the real search, so that search never
            // runs under this lock.
            std::unique_lock lock(m_mutex);
            if (platform::MainQueue::isMainThread())
                m_askedOnMainThread = true;
            ++m_waiting;
            // The wait releases the mutex, so waiting() and open() can be called meanwhile. The
            // condition covers a keyring opened before the search began as well as wake-ups
            // without cause. After five seconds the search goes on as if the keyring were open.
            m_opened.wait_for(lock, std::chrono::seconds(5), [this] { return m_open; });
            --m_waiting;
        }
        return m_inner->search(itemName, account, store, keychain, matches);
    }
    // Writes aren't held back: adding, updating and removing pass straight to the inner store, and
    // only searches wait.
    Status add(const Identity &identity, const QByteArray &secret, const QString &label) override { return m_inner->add(identity, secret, label); }
    Status update(const Identity &identity, const QByteArray &secret, const QString &label) override { return m_inner->update(identity, secret, label); }
    Status remove(const Identity &identity) override { return m_inner->remove(identity); }

    // The flag is set under the mutex so that a search between checking it and falling asleep
    // can't miss the wake-up. There is no way to lock again, so later searches pass at once.
    void open()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    int waiting() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_waiting;
    }
    bool askedOnMainThread() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_askedOnMainThread;
    }

private:
    std::shared_ptr<platform::SecretStore> m_inner;
    // Mutable so that the const getters can lock it; they are called on the main thread while a
    // search waits on another.
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_waiting = 0;
    bool m_askedOnMainThread = false;
};

} // namespace

TEST_F(SourceSignInTest, ALockedKeyringHoldsTheDownloadButNotTheWindow)
{
    // The sign-in is stored before the locked keyring takes over; that one wraps the same store,
    // so the password is found once it opens.
    platform::UserDefaults::standard().setValue(*avClubCredentials().usernameDefaultsKey, u"kim"_s);
    KTKeychain::setSecureString(u"pw"_s, avClubCredentials().keychainItemName, u"kim"_s);
    const auto locked = std::make_shared<LockedKeyring>(m_keyring);
    platform::SecretStore::setShared(locked);
    m_server.setResponse("*", avClubPath(5), m_puz);
    m_aggregator->downloadPuzzle(avClub(), newYorkNoon(5));

    // The window's events keep coming while the keyring waits for its password; the download waits.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start();
    // Both must hold at the same time. `turns` grows only while the main thread handles its
    // events, and waiting() is above zero only while a search is held, so a search on the main
    // thread could never satisfy this.
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return locked->waiting() > 0 && turns >= 5; }, 4000)) << "the main thread waited for the keyring";
    EXPECT_TRUE(m_server.requests().isEmpty()) << "the download went on without its sign-in";

    locked->open();
    runUntilLogged(1);
    EXPECT_FALSE(locked->askedOnMainThread());
    EXPECT_EQ(m_log.lines, QStringList {finishedDay(5)});
    ASSERT_FALSE(avClubRequests().isEmpty());
    // The very first request already has the name and password, so the download waited for the
    // keyring instead of trying without them and being refused.
    EXPECT_TRUE(avClubRequests().first().contains(u"?u=kim&p=pw"_s)) << avClubRequests().first().toStdString();
    // Puts the plain store back, as the shared one would otherwise remain the wrapper.
    platform::SecretStore::setShared(m_keyring);
    platform::UserDefaults::standard().removeObject(*avClubCredentials().usernameDefaultsKey);
}

namespace
{

struct WebSignInCase
{
    const char *name;
    QString pageURL;
    /** What the sign-in gives (nothing: cancelled); given twice, as a sign-in that reports again. */
    std::optional<QString> cookie;
    // Whether the sign-in page may be presented at all; where it may not, the cookie above must
    // never be used.
    bool shown;
    QStringList log;
};

class NewYorkTimesWebSignIn : public SourceSignInTest, public ::testing::WithParamInterface<WebSignInCase>
{
protected:
    // Replaces the AV Club source of the base class rather than adding to it. The entry has a page
    // address and a page script in place of a POST template.
    QVariantList extraSources() const override
    {
        QVariantMap times = sourceDictionary(u"The Daily"_s, PuzzleSource::kNewYorkTimesUniqueID, u"/nyt/%Y%m%d.json"_s);
        times.insert(kPuzzleAuthenticationPageURLKey, GetParam().pageURL);
        times.insert(kPuzzleAuthenticationPageScriptKey, u"detect();"_s);
        return {times};
    }
    void TearDown() override
    {
        // The presenter and the domain suffix are static and would carry over into other tests.
        // The presenter also refers to local variables of the test that set it, so it must not be
        // called after that test has ended.
        PuzzleAggregator::setNewYorkTimesSignInPresenter({});
        NewYorkTimesAuthenticationViewController::setPublisherDomainSuffix(std::nullopt);
        SourceSignInTest::TearDown();
    }
};

} // namespace

TEST_P(NewYorkTimesWebSignIn, ShowsOnlyThePublishersPageAndAnswersOnce)
{
    const WebSignInCase &c = GetParam();
    const auto fixtures = vantrel::test::fixturesDir();
    NewYorkTimesAuthenticationViewController::setPublisherDomainSuffix(u".publisher.example"_s);
    // The newest day is in the library, so the download asks for the day before (the publisher refuses only
    // older days for want of a sign-in): refused with a 403 until the request carries the session cookie.
    const auto times = m_aggregator->puzzleSource(PuzzleSource::kNewYorkTimesUniqueID);
    ASSERT_TRUE(m_aggregator->puzzleArchive()->savePuzzle(m_puzFile, times, newYorkNoon(7).date()).has_value());
    const QByteArray path = "/nyt/20240306.json";
    m_server.setResponse("GET", path, ScriptedResponse::text(403, "<html>Sign in</html>", "text/html"));
    QStringList shown;
    // Takes the place of the web page. The server doesn't check the cookie itself: its answer
    // changes from 403 to 200 when this is called, whatever the outcome, and the recorded headers
    // further down show whether the cookie was sent.
    PuzzleAggregator::setNewYorkTimesSignInPresenter(
        [&](const PuzzleSource &definition, const std::optional<KTPresentationContext> &, std::function<void(bool, const QString &)> done) {
            shown << definition.authenticationPageURL().value_or(QUrl()).toString();
            m_server.setResponse("GET", path,
                ScriptedResponse::text(200, vantrel::test::readFileBytes(*fixtures / "nyt-json" / "lin313__crosswords_2023_01_05.json"), "application/json"));
            // Reports after the presenter has returned, as a page the user works through would.
            // The cookie and the callback are captured by value because this call's locals are
            // gone by then.
            platform::MainQueue::async([done, cookie = c.cookie] {
                done(cookie.has_value(), cookie.value_or(QString()));
                // The repeated report must change nothing. If it were acted on, a further request
                // would appear among the cookies compared below.
                done(cookie.has_value(), cookie.value_or(QString()));
            });
        });
    m_aggregator->downloadPuzzle(times, std::nullopt);
    runUntilLogged(1);

    EXPECT_EQ(shown, c.shown ? QStringList {c.pageURL} : QStringList {});
    EXPECT_EQ(m_log.lines, c.log);
    const PuzzleSourceCredentials &credentials = PuzzleSourceCredentials::newYorkTimes();
    // A sign-in never shown keeps nothing.
    const std::optional<QString> kept = c.shown ? c.cookie : std::nullopt;
    EXPECT_EQ(KTKeychain::secureStringForItemName(credentials.keychainItemName, *credentials.fixedAccountName), kept);
    // One request before the sign-in, and exactly one after it carrying the cookie.
    QList<std::optional<QByteArray>> cookies;
    // A request without the header adds an empty optional, which differs from an empty cookie. A
    // successful sign-in gives two entries, nothing and then the cookie; the other cases give only
    // the first.
    for (const auto &request : m_server.requestsFor(path))
        cookies << request.header("Cookie");
    QList<std::optional<QByteArray>> expected {std::nullopt};
    if (kept)
        expected << kept->toUtf8();
    EXPECT_EQ(cookies, expected);
}

// The cookie with two NYT-S entries must be stored and sent exactly as given. A page over http or
// on a foreign host ends with the same log line as a cancelled sign-in, but without the page being
// presented.
INSTANTIATE_TEST_SUITE_P(Pages, NewYorkTimesWebSignIn,
    ::testing::Values(WebSignInCase {"SignedIn", u"https://www.publisher.example/auth/login"_s, u"NYT-S=abc; NYT-S=def"_s, true, {finishedDay(6)}},
        WebSignInCase {"Cancelled", u"https://www.publisher.example/auth/login"_s, std::nullopt, true, {u"error 2"_s}},
        WebSignInCase {"PageOverHttp", u"http://www.publisher.example/auth/login"_s, u"NYT-S=abc"_s, false, {u"error 2"_s}},
        WebSignInCase {"PageOnAnotherHost", u"https://www.publisher.example.net/auth/login"_s, u"NYT-S=abc"_s, false, {u"error 2"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

namespace
{

struct ResetCase
{
    const char *name;
    QString link;
    /** A saved AV Club sign-in before the link. */
    bool stored = false;
    // The buttons to press in the alerts; only the confirmation needs one here.
    QStringList buttons {};
    // Whether the link was recognised as a reset link, not whether anything was deleted: a link
    // with no name or an unknown one is still handled, with an alert.
    bool handled = true;
    QStringList alerts {};
    /** The saved sign-in afterwards. */
    bool storedAfter = false;
};

class CredentialResetLink : public SourceSignInTest, public ::testing::WithParamInterface<ResetCase>
{
};

// The log's line for the confirmation, in the form "alert title: text". The Deleted and Cancelled
// cases both expect it, and only Deleted expects a second alert after it.
const QString confirmation
    = u"alert Delete saved password for AV Club Classic?: You\u2019ll be asked to sign in again the next time you download a puzzle from this source."_s;

} // namespace

TEST_P(CredentialResetLink, ConfirmsAndForgetsTheSavedSignIn)
{
    const ResetCase &reset = GetParam();
    const PuzzleSourceCredentials &credentials = avClubCredentials();
    // Stores both halves of a sign-in, as a successful prompt would leave them.
    if (reset.stored) {
        KTKeychain::setSecureString(u"pw"_s, credentials.keychainItemName, u"kim"_s);
        platform::UserDefaults::standard().setValue(*credentials.usernameDefaultsKey, u"kim"_s);
    }
    m_log.buttonsToPress = reset.buttons;
    EXPECT_EQ(PuzzleSourceCredentialReset::handleURL(QUrl(reset.link), *m_aggregator, std::nullopt), reset.handled);
    settle();
    EXPECT_EQ(m_log.lines, reset.alerts);
    // Password and name must go or stay together; a name left behind in the defaults would be a
    // sign-in without its password.
    EXPECT_EQ(KTKeychain::secureStringForItemName(credentials.keychainItemName, u"kim"_s).has_value(), reset.storedAfter);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(*credentials.usernameDefaultsKey).has_value(), reset.storedAfter);
    platform::UserDefaults::standard().removeObject(*credentials.usernameDefaultsKey);
}

// "AV Club" in a link finds the source shown as AV Club Classic. An unknown name is decoded and
// shown literally, so %3Cb%3Ex%3C/b%3E appears as <b>x</b> and not as a bold x. The last case
// takes its expected name from the credentials' own list, since the alert must be able to name the
// publication without a source for it.
INSTANTIATE_TEST_SUITE_P(Links, CredentialResetLink,
    ::testing::Values(ResetCase {.name = "NotAResetLink", .link = u"vantrel://open?source=AV%20Club"_s, .stored = true, .handled = false, .storedAfter = true},
        ResetCase {
            .name = "NoName", .link = u"vantrel://reset-auth"_s, .alerts = {u"alert Can\u2019t Reset Password: The link doesn\u2019t name a puzzle source."_s}},
        ResetCase {.name = "AnUnknownNameShownAsItIs",
            .link = u"vantrel://reset-auth?source=%3Cb%3Ex%3C/b%3E"_s,
            .alerts = {u"alert Can\u2019t Reset Password: Vantrel doesn\u2019t save passwords for a puzzle source named \u201c<b>x</b>\u201d."_s}},
        ResetCase {.name = "NothingStored",
            .link = u"vantrel://reset-auth?source=AV%20Club"_s,
            .alerts = {u"alert No Saved Password: There is no saved password for AV Club Classic."_s}},
        ResetCase {.name = "Deleted",
            .link = u"vantrel://reset-auth?source=AV%20Club"_s,
            .stored = true,
            .buttons = {u"Delete"_s},
            .alerts = {confirmation, u"alert Saved Password Deleted: The saved password for AV Club Classic has been deleted."_s}},
        ResetCase {.name = "Cancelled",
            .link = u"vantrel://reset-auth?source=AV%20Club"_s,
            .stored = true,
            .buttons = {u"Cancel"_s},
            .alerts = {confirmation},
            .storedAfter = true},
        ResetCase {.name = "ARemovedSourceByItsPublicationsFirstName",
            .link = u"vantrel://reset-auth?source=Crossword%20Nation"_s,
            .alerts = {u"alert No Saved Password: There is no saved password for "_s + PuzzleSourceCredentials::crosswordNation().names.value(0) + u"."_s}}),
    [](const ::testing::TestParamInfo<ResetCase> &info) { return std::string(info.param.name); });

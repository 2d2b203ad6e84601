// The aggregator's part in sign-ins: the authentication each subscription download starts with, filled from the
// keyring and the user defaults, and the answers to a download's request for credentials, from what was typed
// for it or from the user.

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>
#include <VantrelUI/Sources/PuzzleSourceAuthentication.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTFoundation/Security/KTKeychain.h>
#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSourceCredentials, "vantrel.ui.sourcecredentials")

namespace
{

/**
 * Where the aggregator's keyring calls run: a locked keyring waits for the user to unlock it, which must not
 * stop the window. One queue, so a sign-in kept is read back by the next download. Never destroyed: a call still
 * waiting at exit must not find its queue gone.
 */
platform::SerialQueue &keyringQueue()
{
    static auto *queue = new platform::SerialQueue(u"com.fenwary.vantrel.sourcecredentials.keyring"_s);
    return *queue;
}

/** Hands `handler` over once: a second answer to one request would start a second download. */
KTAuthenticationDelegate::ResponseHandler answeredOnce(KTAuthenticationDelegate::ResponseHandler handler)
{
    auto pending = std::make_shared<KTAuthenticationDelegate::ResponseHandler>(std::move(handler));
    return [pending](std::shared_ptr<KTAuthenticationCredential> credential, bool canceled) {
        if (!*pending) {
            qCWarning(lcSourceCredentials, "A credential request was answered again; the later answer is ignored");
            return;
        }
        const auto handler = std::exchange(*pending, nullptr);
        handler(std::move(credential), canceled);
    };
}

} // namespace

void PuzzleAggregator::prepareAuthentication(const std::shared_ptr<PuzzleDownloader> &downloader, AuthenticationHandler handler)
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    const auto &source = downloader->puzzleSource();
    if (!source->requiresAuthentication()) {
        handler(nullptr);
        return;
    }
    // The user defaults are read here; only the keyring is asked on its queue.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const bool newYorkTimes = PuzzleSource::isNYTSource(*source);
    const std::optional<PuzzleSourceCredentials> credentials
        = newYorkTimes ? PuzzleSourceCredentials::newYorkTimes() : PuzzleSourceCredentials::forSource(*source);
    std::optional<QString> legacyKey;
    std::optional<QString> legacyToken;
    std::optional<QString> username;
    if (newYorkTimes && !credentials->legacyDefaultsKeys.isEmpty()) {
        legacyKey = credentials->legacyDefaultsKeys.first();
        if (const QVariant stored = defaults.objectForKey(*legacyKey); stored.typeId() == QMetaType::QString)
            legacyToken = stored.toString();
    } else if (!newYorkTimes && credentials && credentials->usernameDefaultsKey) {
        username = defaults.stringForKey(*credentials->usernameDefaultsKey);
    }
    // What the main thread's objects hold moves on to the main thread, so none of them is let go on the queue.
    keyringQueue().async([weakSelf = weak_from_this(), downloader, handler = std::move(handler), newYorkTimes, credentials, legacyKey, legacyToken,
                             username]() mutable {
        StoredSignIn stored;
        stored.username = username;
        bool legacyMoved = false;
        if (newYorkTimes) {
            const QString account = credentials->fixedAccountName.value_or(QString());
            stored.token = KTKeychain::secureStringForItemName(credentials->keychainItemName, account);
            // Earlier versions kept the cookie in the user defaults: it moves into the keyring on first use, and
            // the old copy goes only once the keyring has taken the cookie.
            if (!stored.token && legacyToken) {
                stored.token = legacyToken;
                legacyMoved = KTKeychain::setSecureBytes(legacyToken->toUtf8(), credentials->keychainItemName, account, KTKeychainStoreFileBased, std::nullopt);
            }
        } else if (username) {
            stored.password = credentials->storedPassword(*username);
        }
        platform::MainQueue::async(
            [weakSelf = std::move(weakSelf), downloader = std::move(downloader), handler = std::move(handler), stored, legacyKey, legacyMoved] {
                if (legacyMoved)
                    platform::UserDefaults::standard().removeObject(*legacyKey);
                if (const auto self = weakSelf.lock())
                    handler(self->makeAuthentication(downloader, stored));
            });
    });
}

std::shared_ptr<KTAuthentication> PuzzleAggregator::makeAuthentication(const std::shared_ptr<PuzzleDownloader> &downloader, const StoredSignIn &stored)
{
    std::shared_ptr<PuzzleSourceAuthentication> authentication;
    if (PuzzleSource::isNYTSource(*downloader->puzzleSource())) {
        authentication = NewYorkTimesAuthentication::make();
        if (stored.token)
            authentication->setAuthenticationPersistenceToken(*stored.token);
    } else {
        authentication = PuzzleSourceAuthentication::make();
        if (stored.username) {
            authentication->setAuthenticationUsername(stored.username);
            authentication->setAuthenticationPassword(stored.password);
        }
    }
    authentication->setPuzzleDownloader(downloader);
    authentication->setDelegate(std::weak_ptr<KTAuthenticationDelegate>(shared_from_this()));
    return authentication;
}

void PuzzleAggregator::authenticationStatusDidChange(const std::shared_ptr<KTAuthentication> &) { }

void PuzzleAggregator::authenticationCredentialNeeded(
    KTAuthenticationCredential::Kind, const std::shared_ptr<KTAuthenticationCredential> &existingCredential, ResponseHandler responseHandler)
{
    const ResponseHandler answer = answeredOnce(std::move(responseHandler));
    if (!platform::checkMainThread("PuzzleAggregator::authenticationCredentialNeeded")) {
        answer(nullptr, true);
        return;
    }
    // The asking download is the one whose authentication waits with a retry (downloads are made one at a time).
    Downloader asking;
    for (const Downloader &downloader : m_activePuzzleDownloaders) {
        if (downloader->authentication() && downloader->authentication()->retryHandler()) {
            asking = downloader;
            break;
        }
    }
    const auto source = asking ? std::dynamic_pointer_cast<PuzzleSourceUI>(asking->puzzleSource()) : nullptr;
    if (!source) {
        qCWarning(lcSourceCredentials, "A credential request matches no download under way; it is answered as cancelled");
        answer(nullptr, true);
        return;
    }
    const auto recorded = m_downloaderCredentials.find(asking.get());
    if (!holdsRejectedCredentials(asking.get()) && recorded != m_downloaderCredentials.end() && recorded->second.username && recorded->second.password) {
        // What was typed for this download is offered once more before the user is asked again.
        m_downloadersWithRejectedCredentials.push_back(asking.get());
        answer(KTAuthenticationCredential::usernamePassword(*recorded->second.username, *recorded->second.password), false);
        return;
    }
    const QString preset = existingCredential ? existingCredential->username().value_or(QString()) : QString();
    presentPasswordPrompt(source, preset,
        [weakSelf = weak_from_this(), weakAsking = std::weak_ptr<PuzzleDownloader>(asking), answer](
            const std::optional<QString> &username, const std::optional<QString> &password) {
            if (!username || !password) {
                answer(nullptr, true);
                return;
            }
            const auto self = weakSelf.lock();
            const auto downloader = weakAsking.lock();
            if (self && downloader
                && std::find(self->m_activePuzzleDownloaders.begin(), self->m_activePuzzleDownloaders.end(), downloader)
                    != self->m_activePuzzleDownloaders.end())
                self->m_downloaderCredentials[downloader.get()] = Credentials {username, password};
            answer(KTAuthenticationCredential::usernamePassword(*username, *password), false);
        });
}

bool PuzzleAggregator::holdsRejectedCredentials(const PuzzleDownloader *downloader) const
{
    return std::find(m_downloadersWithRejectedCredentials.begin(), m_downloadersWithRejectedCredentials.end(), downloader)
        != m_downloadersWithRejectedCredentials.end();
}

void PuzzleAggregator::presentPasswordPrompt(const std::shared_ptr<PuzzleSourceUI> &source, const QString &usernamePreset, const PromptCompletion &completion)
{
    if (PuzzleSource::isNYTSource(*source)) {
        presentNewYorkTimesSignIn(source, completion);
        return;
    }
    if (m_activePasswordPrompt) {
        qCCritical(lcSourceCredentials, "Didn't expect to try presenting another password prompt while one is still active");
        Q_ASSERT_X(false, "PuzzleAggregator::presentPasswordPrompt", "a second sign-in prompt");
        completion(std::nullopt, std::nullopt);
        return;
    }
    const auto group = source->parentGroupSource();
    const QString title = VantrelUILocalizedString(u"Link Existing Account\u2026"_s);
    const QString explanation = VantrelUILocalizedString(u"An existing account with %@ is required to download puzzles from this source."_s)
                                    .replace(u"%@"_s, (group ? group->displayName() : source->displayName()));
    const std::optional<PuzzleSourceCredentials> credentials = PuzzleSourceCredentials::forSource(*source);
    const QString usernameLabel
        = credentials == PuzzleSourceCredentials::orluneCrosswords() ? VantrelUILocalizedString(u"User ID"_s) : VantrelUILocalizedString(u"Email Address"_s);
    const auto prompt = KTAuthenticationPrompt::make(title, explanation, usernameLabel, usernamePreset, std::nullopt);
    m_activePasswordPrompt = prompt;
    const auto callback = [weakSelf = weak_from_this(), prompt, credentials, completion](int response) {
        const auto self = weakSelf.lock();
        std::optional<QString> username;
        std::optional<QString> password;
        if (response == 1 && self && self->m_activePasswordPrompt == prompt) {
            username = prompt->userSuppliedName();
            password = prompt->userSuppliedPassword();
        }
        if (self && self->m_activePasswordPrompt == prompt)
            self->m_activePasswordPrompt.reset();
        // Kept before the download goes on, so the next download signs in without asking. A source of no known
        // publication has no place to keep them.
        if (!username || !credentials || !credentials->usernameDefaultsKey) {
            completion(username, password);
            return;
        }
        platform::UserDefaults::standard().setValue(*credentials->usernameDefaultsKey, *username);
        keyringQueue().async([credentials, completion, username, password]() mutable {
            KTKeychain::setSecureString(password, credentials->keychainItemName, *username);
            platform::MainQueue::async([completion = std::move(completion), username, password] { completion(username, password); });
        });
    };
    const KTPresentationContext context = m_presentationContext.value_or(KTPresentationContext());
    prompt->present(&context, callback);
}

void PuzzleAggregator::presentNewYorkTimesSignIn(const std::shared_ptr<PuzzleSourceUI> &source, const PromptCompletion &completion)
{
    if (!s_newYorkTimesSignInPresenter) {
        qCWarning(lcSourceCredentials, "No web sign-in is available for %ls; the download is cancelled", qUtf16Printable(source->displayName()));
        completion(std::nullopt, std::nullopt);
        return;
    }
    // The sign-in page and its script are the factory definition's, which the user cannot edit.
    std::shared_ptr<PuzzleSource> definition = source;
    for (const QVariant &dictionary : defaultPuzzleSourceDicts()) {
        const QVariant identifier = dictionary.toMap().value(kPuzzleSourceUniqueIdentifer);
        if (identifier.typeId() == QMetaType::QString && identifier.toString() == PuzzleSource::kNewYorkTimesUniqueID) {
            if (auto factory = PuzzleSource::puzzleSourceWithPropertyListDictionary(dictionary.toMap()))
                definition = std::move(factory);
            break;
        }
    }
    // The page and its script come with the factory list, which the maker's service may replace: the subscriber
    // types their password only into a page of the publisher's, over https.
    const QUrl page = definition->authenticationPageURL().value_or(QUrl());
    if (!NewYorkTimesAuthenticationViewController::isAcceptableLoginPage(page)) {
        qCWarning(lcSourceCredentials, "The sign-in page of %ls is not an https page of the publisher (%ls); the download is cancelled",
            qUtf16Printable(source->displayName()), qUtf16Printable(NewYorkTimesAuthenticationViewController::publisherDomainSuffix()));
        completion(std::nullopt, std::nullopt);
        return;
    }
    auto answered = std::make_shared<bool>(false);
    s_newYorkTimesSignInPresenter(*definition, m_presentationContext, [completion, answered](bool ok, const QString &cookie) {
        // One sign-in, one answer: a second call would store the cookie again and start a second download.
        if (std::exchange(*answered, true)) {
            qCWarning(lcSourceCredentials, "The web sign-in answered again; the later answer is ignored");
            return;
        }
        if (!ok || cookie.isEmpty()) {
            completion(std::nullopt, std::nullopt);
            return;
        }
        const PuzzleSourceCredentials &times = PuzzleSourceCredentials::newYorkTimes();
        const QString account = times.fixedAccountName.value_or(QString());
        keyringQueue().async([itemName = times.keychainItemName, account, cookie, completion]() mutable {
            KTKeychain::setSecureString(cookie, itemName, account);
            platform::MainQueue::async([account, cookie, completion = std::move(completion)] { completion(account, cookie); });
        });
    });
}

void PuzzleAggregator::setNewYorkTimesSignInPresenter(NewYorkTimesSignInPresenter presenter)
{
    s_newYorkTimesSignInPresenter = std::move(presenter);
}

// How a KTHTTPRequest answers a server's challenge: from the credentials it holds, else by asking its
// authentication delegate.

#include "KTHTTPRequest.h"

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/URLOrigin.h>

using namespace Qt::StringLiterals;

using Disposition = platform::URLSessionAuthChallengeDisposition;

// Decides on three facts: where the request was aimed, where the challenge came from, and the
// method. The origin check comes first, so a loopback host that differs from the request's origin
// is refused too.
bool KTHTTPRequest::challengeMayReceiveCredentials(const QUrl &requestURL, const QUrl &challengeURL, const QString &authenticationMethod)
{
    // A redirect (or a forged one on plain http) must not hand the subscriber's password to another server, and
    // Basic over plain http would send it in the clear to anything but this machine.
    if (!platform::isSameOrigin(requestURL, challengeURL))
        return false;
    if (authenticationMethod == platform::URLAuthenticationMethodHTTPBasic && challengeURL.scheme().toLower() != u"https"_s)
        return platform::isLoopbackHost(challengeURL.host());
    return true;
}

// Every credential built in this class takes its persistence from here, so an override changes
// stored and newly entered passwords alike.
platform::URLCredentialPersistence KTHTTPRequest::urlCredentialPersistence() const
{
    return platform::URLCredentialPersistence::ForSession;
}

void KTHTTPRequest::sessionManagerDidReceiveChallenge(KTHTTPSessionManager &, const std::shared_ptr<platform::URLSessionDataTask> &task,
    const platform::URLAuthenticationChallenge &challenge, ChallengeResponseHandler completion)
{
    // The task can differ once didFinishReading() has cleared it or a restart has replaced it.
    // Each refusal here still answers the completion, because the challenge waits on it.
    if (task != sessionDataTask()) {
        completion(Disposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    const QString &method = challenge.protectionSpace.authenticationMethod;
    if (method != platform::URLAuthenticationMethodDefault && method != platform::URLAuthenticationMethodHTTPBasic) {
        completion(Disposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    // The URL is taken from the response that raised the challenge, not from the request, so a
    // redirect to another origin shows up here.
    if (!challengeMayReceiveCredentials(URL(), challenge.failureResponse.url(), method)) {
        completion(Disposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    // Stored credentials are offered only on the first attempt. With a failure count of 1 they
    // have already been turned down, so control goes straight to the delegate instead of repeating
    // them.
    if (challenge.previousFailureCount == 0) {
        const auto credential = authenticationCredential();
        if (credential && credential->credentialKind == KTAuthenticationCredential::Kind::authenticationKindUsernamePasswordPair) {
            const auto user = credential->username();
            const auto password = credential->password();
            // An empty password is accepted from a credential object, whereas the Basic fields
            // below need both parts to be non-empty.
            if (user && !user->isEmpty() && password) {
                completion(Disposition::UseCredential, platform::URLCredential {*user, *password, urlCredentialPersistence()});
                return;
            }
        }
        const auto user = usernameForBasicHTTPAuth();
        const auto password = passwordForBasicHTTPAuth();
        if (user && password && !user->isEmpty() && !password->isEmpty()) {
            completion(Disposition::UseCredential, platform::URLCredential {*user, *password, urlCredentialPersistence()});
            return;
        }
    }
    const auto delegate = authenticationDelegate();
    if (!delegate) {
        completion(Disposition::UseCredential, std::nullopt);
        return;
    }
    // The closure holds the delegate strongly but the request weakly, so a waiting prompt does not
    // by itself prolong the request's life.
    platform::MainQueue::async([weak = weak_from_this(), delegate, completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self) {
            completion(Disposition::PerformDefaultHandling, std::nullopt);
            return;
        }
        delegate->authenticationCredentialNeeded(KTAuthenticationCredential::Kind::authenticationKindUsernamePasswordPair, self->authenticationCredential(),
            [weak, completion](std::shared_ptr<KTAuthenticationCredential> credential, bool userCanceled) {
                if (const auto request = weak.lock())
                    request->continueWithCredential(credential, userCanceled, completion);
            });
    });
}

// Serves two situations: with a response handler a challenge is still open and gets the answer;
// without one the exchange is over, so a new credential means sending again through
// restartRequest().
void KTHTTPRequest::continueWithCredential(
    const std::shared_ptr<KTAuthenticationCredential> &credential, bool userCanceled, ChallengeResponseHandler responseHandler)
{
    if (userCanceled) {
        if (responseHandler) {
            // The completion handler is not called here, since the cancelled task reports its own
            // end and a second call would break the rule of one completion per exchange.
            setStatus(KTHTTPRequestStatus::canceled);
            responseHandler(Disposition::CancelAuthenticationChallenge, std::nullopt);
        } else {
            setNetworkingError(KTNetworkingError::userCancelledError());
            callCompletionHandler();
        }
        return;
    }
    if (credential) {
        // Stored before answering, so a restarted request finds it at its first challenge.
        setAuthenticationCredential(credential);
        // Stays empty for any other kind of credential, or when the user name or password is
        // absent; the challenge is then answered without one.
        std::optional<platform::URLCredential> platformCredential;
        if (credential->credentialKind == KTAuthenticationCredential::Kind::authenticationKindUsernamePasswordPair) {
            const auto user = credential->username();
            const auto password = credential->password();
            if (user && password) {
                setUsernameForBasicHTTPAuth(user);
                setPasswordForBasicHTTPAuth(password);
                platformCredential = platform::URLCredential {*user, *password, urlCredentialPersistence()};
            }
        }
        if (responseHandler)
            responseHandler(Disposition::UseCredential, platformCredential);
        else
            restartRequest();
        return;
    }
    if (responseHandler)
        responseHandler(Disposition::UseCredential, std::nullopt);
}

void KTHTTPRequest::continueWithAuthenticationInfo(const KTPasswordRequestInfo &info, ChallengeResponseHandler responseHandler)
{
    // Both fields are set before any branch because restartRequest() sends later and reads them at
    // the next challenge. A user name and password pair in authenticationCredential() is left as
    // it is and still takes precedence there.
    setUsernameForBasicHTTPAuth(info.userName);
    setPasswordForBasicHTTPAuth(info.password);
    if (!responseHandler) {
        if (info.userCanceled) {
            setNetworkingError(KTNetworkingError::userCancelledError());
            callCompletionHandler();
        } else {
            restartRequest();
        }
        return;
    }
    // Cancellation is tested before the name, so a name typed before cancelling is never sent as
    // an answer.
    if (info.userCanceled) {
        setStatus(KTHTTPRequestStatus::canceled);
        responseHandler(Disposition::CancelAuthenticationChallenge, std::nullopt);
    } else if (info.userName.isEmpty()) {
        responseHandler(Disposition::UseCredential, std::nullopt);
    } else {
        responseHandler(Disposition::UseCredential, platform::URLCredential {info.userName, info.password, urlCredentialPersistence()});
    }
}

/*
 * Checks how an authentication object changes status, asks for credentials and describes itself in
 * log events. A recording delegate turns its callbacks into strings in call order, so a test can
 * compare a whole sequence at once. Status changes reach the delegate through the main queue, so
 * tests drain it or poll with waitUntil before looking, whereas credential requests are answered
 * inside the call unless the delegate is told to hold the answer back. The last test lets workers
 * write while the main thread reads.
 */
#include "HTTPTestSupport.h"

#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <gtest/gtest.h>

using namespace httptest;
using namespace Qt::StringLiterals;

namespace
{

// Entries don't name the object they came from, so a delegate shared by two objects collects both
// in one list. The credential answer is given at once, or kept in `pending` for the test to
// deliver.
class RecordingDelegate : public KTAuthenticationDelegate
{
public:
    QStringList events;
    std::shared_ptr<KTAuthenticationCredential> answer;
    bool cancel = false;
    bool answerLater = false;
    ResponseHandler pending;

    void authenticationStatusDidChange(const std::shared_ptr<KTAuthentication> &authentication) override
    {
        events.append(u"status %1"_s.arg(qint64(authentication->authenticationStatus())));
        // Sticky on purpose of the check: one callback off the main thread leaves this false,
        // whatever follows.
        statusOnMainThread = statusOnMainThread && platform::MainQueue::isMainThread();
    }
    void authenticationCredentialNeeded(KTAuthenticationCredential::Kind, const std::shared_ptr<KTAuthenticationCredential> &, ResponseHandler handler) override
    {
        events.append(u"asked"_s);
        if (answerLater)
            pending = std::move(handler);
        else
            handler(answer, cancel);
    }
    bool statusOnMainThread = true;
};

} // namespace

TEST(KTAuthentication, NewObjectsAndTheOpenOne)
{
    const auto authentication = KTAuthentication::make();
    EXPECT_EQ(authentication->authenticationStatus(), KTAuthenticationStatus::undecided);
    EXPECT_FALSE(authentication->succeeded());
    EXPECT_EQ(authentication->authenticationPersistenceToken(), QString());
    EXPECT_FALSE(authentication->currentCredential());
    auto request = KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/"_s));
    EXPECT_FALSE(authentication->applyAuthentication(*request));
    // Compares pointers: both calls must return the same shared object.
    EXPECT_EQ(KTAuthentication::openAuthentication(), KTAuthentication::openAuthentication());
    EXPECT_EQ(KTAuthentication::openAuthentication()->authenticationStatus(), KTAuthenticationStatus::granted);
    // Known values form two ranges, 0 to 3 and 100 to 102; the second loop tries the numbers just
    // outside them.
    for (qint64 raw : {0, 1, 2, 3, 100, 101, 102})
        EXPECT_TRUE(ktAuthenticationStatus(raw)) << raw;
    for (qint64 raw : {4, 99, 103, -1})
        EXPECT_FALSE(ktAuthenticationStatus(raw)) << raw;
}

TEST(KTAuthentication, StatusChangesReachTheDelegateLaterOnTheMainThread)
{
    const auto authentication = KTAuthentication::make();
    auto delegate = std::make_shared<RecordingDelegate>();
    authentication->setDelegate(delegate);
    authentication->setAuthenticationStatus(KTAuthenticationStatus::granted);
    // Repeating the current status must not queue a second notice, so the drain below yields
    // exactly one event.
    authentication->setAuthenticationStatus(KTAuthenticationStatus::granted);
    EXPECT_TRUE(delegate->events.isEmpty()) << "told later, not inside the write";
    platform::MainQueue::drain();
    EXPECT_EQ(delegate->events, QStringList {u"status 1"_s});

    const auto other = KTAuthentication::make();
    other->setDelegate(delegate);
    other->initiateAuthentication();
    // The list already holds the first object's event, so a size of 2 means the second object's
    // notice has arrived.
    ASSERT_TRUE(waitUntil([&] { return delegate->events.size() == 2; }));
    EXPECT_EQ(other->authenticationStatus(), KTAuthenticationStatus::granted);
    EXPECT_TRUE(delegate->statusOnMainThread);
}

TEST(KTAuthentication, CredentialRequests)
{
    struct Case
    {
        const char *name;
        bool withDelegate;
        bool cancel;
        bool credential;
        KTAuthenticationStatus status;
        QStringList events;
    };
    // A row gives the outcome and the full event order. An accepted credential runs the retry
    // handler before the completion. A missing delegate ends like a cancel, denied and with true,
    // but without "asked".
    const Case cases[] = {
        {"a credential", true, false, true, KTAuthenticationStatus::granted, {u"asked"_s, u"retry"_s, u"completion false"_s}},
        {"cancelled", true, true, false, KTAuthenticationStatus::denied, {u"asked"_s, u"completion true"_s}},
        {"neither", true, false, false, KTAuthenticationStatus::undecided, {u"asked"_s, u"completion false"_s}},
        {"no delegate", false, false, false, KTAuthenticationStatus::denied, {u"completion true"_s}},
    };
    for (const Case &c : cases) {
        const auto authentication = KTAuthentication::make();
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->cancel = c.cancel;
        if (c.credential)
            delegate->answer = KTAuthenticationCredential::usernamePassword(u"ann"_s, u"pw"_s);
        if (c.withDelegate)
            authentication->setDelegate(delegate);
        // A marker value: only an accepted credential may replace it with "ann".
        authentication->setAuthenticationUsername(u"old"_s);
        // Both lambdas write to the local delegate's list directly, so the row without an attached
        // delegate still records its completion.
        authentication->setRetryHandler([&] { delegate->events.append(u"retry"_s); });
        authentication->requestUsernamePasswordCredential(nullptr, [&](std::shared_ptr<KTAuthenticationCredential> received, bool canceled) {
            delegate->events.append(u"completion %1"_s.arg(canceled ? u"true"_s : u"false"_s));
            EXPECT_EQ(received, delegate->answer) << c.name;
        });
        // Compared before the drain: the sequence must be finished when the request call returns,
        // and the queued status notices would add entries of their own.
        EXPECT_EQ(delegate->events, c.events) << c.name;
        EXPECT_EQ(authentication->authenticationStatus(), c.status) << c.name;
        EXPECT_EQ(authentication->authenticationUsername(), c.credential ? u"ann"_s : u"old"_s) << c.name;
        platform::MainQueue::drain();
    }

    // An object released while the prompt is open hears nothing of the answer.
    auto delegate = std::make_shared<RecordingDelegate>();
    // Keeps the handler beyond the block below, where the test's only reference to the
    // authentication object ends.
    delegate->answerLater = true;
    bool completed = false;
    {
        const auto authentication = KTAuthentication::make();
        authentication->setDelegate(delegate);
        authentication->requestUsernamePasswordCredential(nullptr, [&](auto, bool) { completed = true; });
    }
    delegate->pending(KTAuthenticationCredential::usernamePassword(u"ann"_s, u"pw"_s), false);
    EXPECT_FALSE(completed);
}

TEST(KTAuthentication, LogEventsHideTheSecrets)
{
    const auto authentication = KTAuthentication::simpleAuthentication(u"ann"_s, u"secret"_s);
    authentication->setAuthenticationStatus(KTAuthenticationStatus::denied);
    const auto response = authentication->eventForLoggingResponse();
    EXPECT_EQ(response->eventContent, u"Authentication Failed"_s);
    EXPECT_TRUE(response->diagnostics.isEmpty());
    const auto request = authentication->eventForLoggingRequest();
    ASSERT_EQ(request->diagnostics.size(), 1);
    EXPECT_EQ(request->diagnostic(KTNetworkLoggingDiagnosticName::rpcMethodName)->stringValue(), u"Authentication"_s);
    EXPECT_FALSE(request->eventContent->contains(u"secret"_s));
    EXPECT_TRUE(KTSecretsInUse::all().contains(u"secret"_s));
    // The endpoint URL depends on the attached request: the earlier event held just the method
    // name, and a newly built one now carries the URL as well.
    authentication->setCurrentHTTPRequest(KTHTTPRequest::requestWithURL(QUrl(u"https://api.example/sign-in"_s)));
    EXPECT_EQ(
        authentication->eventForLoggingRequest()->diagnostic(KTNetworkLoggingDiagnosticName::rpcEndpointURL)->stringValue(), u"https://api.example/sign-in"_s);
}

TEST(KTAuthentication, InitiationRacesWithReaders)
{
    // Under ThreadSanitizer: workers write the status and the texts while the main thread reads them.
    std::vector<std::shared_ptr<KTAuthentication>> objects;
    for (int i = 0; i < 20; ++i)
        objects.push_back(KTAuthentication::simpleAuthentication(u"user"_s, u"pw"_s));
    for (const auto &object : objects) {
        // Initiation and the password change overlap on each object, while the loop below reads.
        object->initiateAuthentication();
        // The platform's pool marks its hand-over, which the sanitizer cannot see inside Qt's own pool.
        platform::WorkerPool::shared().run([object](std::stop_token) { object->setAuthenticationPassword(u"changed"_s); });
    }
    ASSERT_TRUE(waitUntil([&] {
        bool all = true;
        // There is no early exit: once `all` is false the status check is skipped, but the texts
        // of each object are still read, which keeps reads running against the writes.
        for (const auto &object : objects) {
            all = all && object->succeeded();
            (void)object->authenticationPassword();
            (void)object->authenticationUsername();
        }
        return all;
    }));
    // Success says nothing about the password jobs, which may still be running; wait for them
    // before the test ends.
    platform::WorkerPool::shared().waitForAll();
}

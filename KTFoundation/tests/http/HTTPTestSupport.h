#pragma once

// Helpers of the HTTP layer's tests: sending a request to its end, counting notifications, settings.

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTNetworkLogging.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/ScopedDefault.h>

#include <memory>

namespace httptest
{

using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

/** Counts the completions of a request; the handler holds nothing strongly. */
struct Completions
{
    std::shared_ptr<int> count = std::make_shared<int>(0);
    KTHTTPRequest::CompletionHandler handler() const
    {
        return [count = count] { ++*count; };
    }
    int operator*() const { return *count; }
};

/** Sends `request` and waits (bounded) for its completion; answers how many completions ran. */
inline int sendAndWait(const std::shared_ptr<KTHTTPRequest> &request, int milliseconds = 10000)
{
    Completions completions;
    request->send(completions.handler());
    waitUntil([&] { return *completions > 0; }, milliseconds);
    // Anything that would complete a second time has had its chance.
    waitUntil([] { return false; }, 50);
    return *completions;
}

/** Counts the two network-log notifications of one object, or of every object when `sender` is null. */
struct NotificationCounter
{
    int sent = 0;
    int received = 0;
    platform::ObserverToken sentToken;
    platform::ObserverToken receivedToken;

    explicit NotificationCounter(const void *sender = nullptr)
    {
        auto &center = platform::NotificationCenter::defaultCenter();
        sentToken = center.addObserver(KTNetworkRequestSentNotification, sender, [this](const platform::Notification &) { ++sent; });
        receivedToken = center.addObserver(KTNetworkResponseReceivedNotification, sender, [this](const platform::Notification &) { ++received; });
    }
};

} // namespace httptest

#pragma once

#include <Platform/Core/Files/FileCoordinator.h>

#include <QUrl>

#include <future>
#include <thread>

namespace vantrel::test
{

/** A coordinated claim on a path, held by another thread of this process from construction until release(). */
class HeldClaim
{
public:
    HeldClaim(const QUrl &url, bool writes)
    {
        std::promise<void> held;
        std::future<void> isHeld = held.get_future();
        m_thread = std::thread([this, url, writes, held = std::move(held)]() mutable {
            platform::FileCoordinator coordinator;
            const auto hold = [&](const QUrl &) {
                held.set_value();
                m_release.get_future().wait();
            };
            (void)(writes ? coordinator.coordinateWriting(url, hold) : coordinator.coordinateReading(url, hold));
        });
        isHeld.wait();
    }
    ~HeldClaim() { release(); }
    HeldClaim(const HeldClaim &) = delete;
    HeldClaim &operator=(const HeldClaim &) = delete;

    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::thread m_thread;
    std::promise<void> m_release;
};

/** Waits (without sleeping) until \a count claims of this process are blocked. */
inline void waitForWaitingClaims(int count)
{
    while (platform::FileCoordinator::waitingClaimCount() < count)
        std::this_thread::yield();
}

} // namespace vantrel::test

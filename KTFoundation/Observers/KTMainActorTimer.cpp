/*
 * Wraps the caller's block so that a firing off the main thread stops the process before the block
 * can run.
 */
#include <KTFoundation/Observers/KTMainActorTimer.h>

#include <KTFoundation/Observers/KTMainActor.h>

std::shared_ptr<platform::Timer> ktScheduledMainActorTimer(double interval, bool repeats, std::function<void(platform::Timer &)> block)
{
    return platform::Timer::scheduledTimer(interval, repeats, [block = std::move(block)](platform::Timer &timer) {
        ktAssertOnMainActor("A main-actor timer");
        block(timer);
    });
}

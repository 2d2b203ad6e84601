#include "MainThreadRelease.h"

#include "MainQueue.h"

#include <QtGlobal>

#include <map>
#include <mutex>

namespace platform
{

namespace
{

struct KeptForTheMainThread
{
    std::mutex lock;
    std::map<quint64, std::shared_ptr<void>> objects;
    quint64 nextKey = 0;
};

// Never destroyed: what is still kept when the process ends is not taken down among what the process takes down.
KeptForTheMainThread &keptForTheMainThread()
{
    static auto *const kept = new KeptForTheMainThread;
    return *kept;
}

} // namespace

void releaseLaterOnMainThread(std::shared_ptr<void> object)
{
    if (!object)
        return;
    KeptForTheMainThread &kept = keptForTheMainThread();
    quint64 key = 0;
    {
        std::lock_guard lock(kept.lock);
        key = kept.nextKey++;
        kept.objects.emplace(key, std::move(object));
    }
    MainQueue::async([key] {
        std::shared_ptr<void> last;
        {
            KeptForTheMainThread &kept = keptForTheMainThread();
            std::lock_guard lock(kept.lock);
            if (const auto found = kept.objects.find(key); found != kept.objects.end()) {
                last = std::move(found->second);
                kept.objects.erase(found);
            }
        }
        // `last` goes here, on the main thread, after the lock.
    });
}

void releaseOnMainThread(std::shared_ptr<void> object)
{
    if (MainQueue::isMainThread())
        object.reset();
    else
        releaseLaterOnMainThread(std::move(object));
}

} // namespace platform

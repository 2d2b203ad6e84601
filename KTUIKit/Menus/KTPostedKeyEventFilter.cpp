/*
 * Runs key events past a process-wide list of filters before the application handles them. The
 * first successful make() installs one monitor; for each event it collects the living filters and
 * asks their delegates in turn until one refuses. The list holds weak references, so callers own
 * the filters and dropping the last reference ends the filtering.
 */
#include "KTPostedKeyEventFilter.h"

#include <KTUIKit/Logging.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Events/EventMonitor.h>
#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QApplication>
#include <QKeyEvent>

#include <vector>

namespace
{

// Every filter made, in creation order; entries of filters that are gone wait for the next pruning.
std::vector<std::weak_ptr<KTPostedKeyEventFilter>> &livePostedKeyFilters()
{
    static std::vector<std::weak_ptr<KTPostedKeyEventFilter>> filters;
    return filters;
}

bool s_postedKeyObserverInstalled = false;

bool deliverPostedKeyEvent(QKeyEvent &qtEvent)
{
    const platform::KeyEvent event = platform::KeyEvent::fromQKeyEvent(qtEvent);
    // Changes of modifier keys alone pass without any delegate being asked.
    if (event.type == platform::KeyEvent::Type::FlagsChanged)
        return true;
    // A snapshot: a delegate may make or drop filters while it is asked.
    std::vector<std::shared_ptr<KTPostedKeyEventFilter>> snapshot;
    // The locked pointers keep each filter alive until the loop is done, even if a delegate drops
    // the last outside reference. A filter made meanwhile first sees the next event.
    for (const auto &entry : livePostedKeyFilters())
        if (auto filter = entry.lock())
            snapshot.push_back(std::move(filter));
    for (const auto &filter : snapshot) {
        // The cast gives null for a delegate that is gone or does not implement the interface;
        // that filter then has no say.
        auto *delegate = dynamic_cast<KTPostedKeyEventFilterDelegate *>(filter->delegate());
        if (delegate && !delegate->eventFilterWillDeliverEvent(*filter, event))
            return false;
    }
    return true;
}

bool installPostedKeyObserver()
{
    if (s_postedKeyObserverInstalled)
        return true;
    // The installed flag stays false on failure, so a later make() tries again.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(lcKTUIKit, "Failed to locate _InstallEventLoopObserver");
        return false;
    }
    platform::addLocalKeyEventMonitor(&deliverPostedKeyEvent);
    s_postedKeyObserverInstalled = true;
    return true;
}

} // namespace

KTPostedKeyEventFilterDelegate::~KTPostedKeyEventFilterDelegate() = default;

std::shared_ptr<KTPostedKeyEventFilter> KTPostedKeyEventFilter::make(QObject *delegate)
{
    platform::checkMainThread("KTPostedKeyEventFilter::make");
    if (!installPostedKeyObserver())
        return nullptr;
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<KTPostedKeyEventFilter> filter(new KTPostedKeyEventFilter(delegate));
    livePostedKeyFilters().push_back(filter);
    return filter;
}

int KTPostedKeyEventFilter::registeredFilterCount()
{
    return int(livePostedKeyFilters().size());
}

KTPostedKeyEventFilter::KTPostedKeyEventFilter(QObject *delegate)
    : m_delegate(delegate)
{
}

KTPostedKeyEventFilter::~KTPostedKeyEventFilter()
{
    // The lambda captures nothing, so it can run after this filter is gone. One run removes all
    // entries expired by then, and further queued runs may find nothing left.
    platform::MainQueue::async(
        [] { std::erase_if(livePostedKeyFilters(), [](const std::weak_ptr<KTPostedKeyEventFilter> &entry) { return entry.expired(); }); });
}

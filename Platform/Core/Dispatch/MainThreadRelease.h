#pragma once

#include <PlatformCore/platformcore_export.h>

#include <memory>

namespace platform
{

/**
 * Lets the last reference to an object bound to the main thread go there: at once when called on that thread, else
 * at the main queue's next turn. Until then the object is kept here and the queued task holds only a key to it: a
 * task dropped unrun as the application ends is destroyed under Qt's own lock, where no destructor that posts events
 * may run. Once the application object is gone, whatever is still kept stays until the process ends, rather than
 * going on a thread it does not belong to. Thread-safe.
 */
PLATFORMCORE_EXPORT void releaseOnMainThread(std::shared_ptr<void> object);

/** As releaseOnMainThread(), but never at once: on the main thread too, the reference goes at the queue's next turn. */
PLATFORMCORE_EXPORT void releaseLaterOnMainThread(std::shared_ptr<void> object);

} // namespace platform

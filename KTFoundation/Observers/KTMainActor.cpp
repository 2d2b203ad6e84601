/*
 * Ends the process through qFatal when the caller is off the main thread.
 */
#include <KTFoundation/Observers/KTMainActor.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QtGlobal>

void ktAssertOnMainActor(const char *where)
{
    if (!platform::MainQueue::isMainThread())
        qFatal("%s must run on the main thread", where);
}

#pragma once

#include <VantrelApp/vantrelapp_export.h>

class QObject;

/**
 * The network log window, shown from the Window menu's "Network Log" item. Without a presenter installed there
 * is none, and the item is not added.
 */
class VANTRELAPP_EXPORT NetworkLogPresenter
{
public:
    virtual ~NetworkLogPresenter();

    /** Brings the log window to the front. */
    virtual void showWindow(QObject *sender) = 0;

    /** The one presenter of the process, or null when none is installed. */
    static NetworkLogPresenter *shared();
    /** Installs the presenter (not owned; null removes it). */
    static void setShared(NetworkLogPresenter *presenter);
    /**
     * Makes the kit's shared network log, which records every exchange from now on, and installs the presenter
     * that shows it (key and in front). Does nothing when a presenter is installed already.
     */
    static void installKitNetworkLog();
};

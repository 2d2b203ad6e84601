#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <KTUIKit/Alerts/KTPresentationContext.h>
#include <Platform/UI/Application/URLEventDispatcher.h>

#include <functional>
#include <memory>

class KTNewsPresenter;
class QPluginLoader;

/** Something that may handle a request to open one of the application's URLs. */
class KTUIKIT_EXPORT KTOpenURLEventHandler
{
public:
    virtual ~KTOpenURLEventHandler();
    /** Answers whether it handled \a url. */
    virtual bool handleEventRequestToOpenURL(const QUrl &url) = 0;
};

/**
 * Runs \a block once launching has finished: queued until then, afterwards on the main queue's next turn.
 * Dropped when the application's delegate is no kit delegate.
 */
KTUIKIT_EXPORT void runAfterAppDidFinishLaunching(std::function<void()> block);

/**
 * The base of every application delegate built on the kit: plug-in loading, and (with KTApplicationDelegate)
 * the launch sequence. Constructing one makes it sharedController(). Main thread only.
 */
class KTUIKIT_EXPORT KTUserInterfaceApplicationDelegate : public QObject, public KTOpenURLEventHandler
{
    Q_OBJECT

public:
    explicit KTUserInterfaceApplicationDelegate(QObject *parent = nullptr);
    ~KTUserInterfaceApplicationDelegate() override;

    /** The delegate constructed last (while it exists), or null. */
    static KTUserInterfaceApplicationDelegate *sharedController();
    static void setSharedController(KTUserInterfaceApplicationDelegate *controller);

    /** User-defaults key of the news check's switch ("KTEnableFenwaryNewsChecks"), registered as true. */
    static QString KTEnableNewsChecksKey();

    /** @name Launching
     * @{ */
    /** Will-finish-launching: registers for URL requests. Subclasses do their own work, then call this. */
    virtual void applicationWillFinishLaunching();
    /** Did-finish-launching: runs the queued actions, handles URLs itself from now on, starts the news check. */
    virtual void applicationDidFinishLaunching();
    void commonApplicationWillFinishLaunching();
    void commonApplicationDidFinishLaunching();
    bool applicationHasFinishedLaunching() const { return m_applicationHasFinishedLaunching; }
    qsizetype queuedLaunchActionCount() const { return m_actionsToRunAfterFinishedLaunching.size(); }
    /** @} */

    /** @name URL requests
     * @{ */
    /** Puts \a handler first among the URL handlers (once; registering again does not move it). Weakly held. */
    void registerOpenURLEventHandler(QObject *handler);
    void unregisterOpenURLEventHandler(QObject *handler);
    /** The handlers that still exist, newest first. */
    QList<QObject *> openURLEventHandlers() const;
    /** Asks the handlers in order; answers whether one took \a url. */
    bool sendURLToOpenEventHandlers(const QUrl &url);
    /** No in this class: the override point for the application's own URLs. */
    bool handleEventRequestToOpenURL(const QUrl &url) override;
    /** Installs the delegate as the URL-request handler, keeping the previous one for requests nobody takes. */
    void registerForGetURLEvent();
    /** A request to open \a urlText: handlers, then the delegate, then the previous handler. */
    void handleGetURLEvent(const QString &urlText);
    /** The application's scheme: its name without white space, lower case ("vantrel"). */
    static QString ktApplicationSpecificURLScheme();
    /** "<scheme>://<relative>", or an invalid URL. */
    static QUrl ktApplicationSpecificURLWithRelativeString(const QString &relative);
    /** Brings the application forward (after a URL request was handled, and at the end of launching). */
    virtual void activateIgnoringOtherApps();
    /** @} */

    /** Opens \a url in the default browser. */
    void openURLInBrowser(const QUrl &url);
    void openURLStringInBrowser(const QString &text);

    /** @name News
     * @{ */
    /** Starts the news check when enabled (KTEnableNewsChecksKey()) and the address is valid. */
    void initializeNewsPresenter(const KTPresentationContext &context);
    void checkForNews(QObject *sender = nullptr);
    virtual void newsPresenterFinishedChecking(KTNewsPresenter &presenter);
    std::shared_ptr<KTNewsPresenter> newsPresenter() const { return m_newsPresenter; }
    /** @} */

    /** @name Plug-ins
     * @{ */
    /** The root objects of the loaded plug-ins, in load order; kept for the life of the process. */
    QList<QObject *> loadedPluginInstances() const { return m_loadedPluginInstances; }
    /** Loads every plug-in of the built-in folder, then of the user's "Plug-Ins" folder. */
    virtual void ktLoadPlugIns();
    void loadPlugIns() { ktLoadPlugIns(); }
    /**
     * Loads the plug-in at \a url and keeps its root object; answers its loader, or null. A file that is no
     * plug-in of the kit (no plug-in metadata naming the kit's interface) is skipped without a log line;
     * failures to load or set up a plug-in are logged. A plug-in already loaded from that path is not set up
     * again: its loader is the answer (a file replaced since would still run the code loaded first).
     */
    virtual QPluginLoader *ktLoadPlugin(const QUrl &url);
    /** The loader of the plug-in loaded from \a path (symbolic links resolved), or null. */
    QPluginLoader *loadedPlugin(const QString &path) const;
    QPluginLoader *loadPlugin(const QUrl &url) { return ktLoadPlugin(url); }
    /** The application's own plug-ins folder: "PlugIns" beside the executable. */
    virtual QString builtInPlugInsFolderPath() const;
    /** The user's plug-ins folder ("Plug-Ins" in the application support folder, created when missing). */
    virtual QString userPlugInsFolderPath() const;
    /** @} */

private:
    friend void runAfterAppDidFinishLaunching(std::function<void()> block);

    platform::URLEventDispatcher::Handler m_previousURLHandler;
    bool m_applicationHasFinishedLaunching = false;
    QList<std::function<void()>> m_actionsToRunAfterFinishedLaunching;
    std::shared_ptr<KTNewsPresenter> m_newsPresenter;
    QList<QPointer<QObject>> m_openURLEventHandlers;
    bool m_registeredForURLEvents = false;
    QList<QObject *> m_loadedPluginInstances;
};

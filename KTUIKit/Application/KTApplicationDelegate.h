#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Application/KTLocalizationFeedbackReporter.h>
#include <KTUIKit/Application/KTShellSeams.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>
#include <KTUIKit/Menus/KTMenuTrackingObserver.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <QMap>

#include <map>
#include <optional>

class KTAcknowledgement;
class KTAppMovementMonitor;
class QAction;
class QMenu;

namespace platform
{
class WindowController;
}

/**
 * The application delegate base of the kit's applications: the launch sequence (see applicationWillFinishLaunching()
 * and applicationDidFinishLaunching()), the about box and the acknowledgements window, the Settings item's
 * name, singleton windows by controller class name, the first-launch flag, the support page, the Extras menu
 * of plug-ins, the localization-feedback command and menu-modifier tracking. Main thread only.
 */
class KTUIKIT_EXPORT KTApplicationDelegate : public KTUserInterfaceApplicationDelegate, public platform::ActionResponder
{
    Q_OBJECT

public:
    /** User-defaults key of the first-launch flag ("HasLaunchedBefore"). */
    static QString KTHasLaunchedBeforeKey();
    /** The command of "<scheme>://acknowledgements". */
    static QString KTShowAcknowledgementsCommandString();

    explicit KTApplicationDelegate(QObject *parent = nullptr);
    ~KTApplicationDelegate() override;

    /** @name Launching
     * @{ */
    /** The base's will-finish-launching, then createAboutBox(). */
    void applicationWillFinishLaunching() override;
    /**
     * Renames the Settings item, installs the localization-feedback item, starts the application-movement
     * monitor, calls initializeSoftwareUpdater(), runs the base's did-finish-launching and activates the
     * application unless it is hidden.
     */
    void applicationDidFinishLaunching() override;
    /** Empty in the kit: the application starts its software updater here. */
    virtual void initializeSoftwareUpdater();
    KTAppMovementMonitor *appMovementMonitor() const { return m_appMovementMonitor.get(); }
    /** @} */

    /** @name Settings names
     * @{ */
    /** "Settings…". */
    static QString KTSettingsMenuItemName();
    /** The application's name and "Settings", for the settings window's title. */
    static QString KTSettingsWindowName();
    /** Renames the application menu's first Settings or Preferences item to KTSettingsMenuItemName(). */
    void renameSettingsMenuItem();
    /** @} */

    /** Whether this is the first call of the first launch (stores "HasLaunchedBefore" when it is). */
    bool isFirstTimeApplicationHasLaunched();

    /** @name About box and acknowledgements
     * @{ */
    virtual QMap<QString, QString> aboutBoxCreditsLocalizedStrings() const;
    /** Makes the about box once and loads its window. */
    virtual void createAboutBox();
    void showAboutBox(QObject *sender = nullptr);
    virtual void orderFrontStandardAboutPanel(QObject *sender = nullptr);
    KTShellWindowController *aboutBoxController() const { return m_aboutBoxController.get(); }

    /** The records the acknowledgements page lists; the application appends its own. */
    virtual QList<std::shared_ptr<KTAcknowledgement>> acknowledgements() const;
    /** The application's "Acknowledgements.html" when it has one, else the page made from acknowledgements(). */
    KTWebContent acknowledgementsWebContent() const;
    /** The page: the kit's template with the title and the records (each record once, sorted by heading). */
    static QString acknowledgementsHTML(const QList<std::shared_ptr<KTAcknowledgement>> &records);
    void showAcknowledgements(QObject *sender = nullptr);
    KTShellWindowController *acknowledgementsController() const { return m_acknowledgementsController.get(); }
    /** @} */

    /** Opens the maker's support page (the "KTSupportPageURL" setting) in the browser. */
    void openSupportPageInBrowser(QObject *sender = nullptr);
    /** "<scheme>://acknowledgements" and "<scheme>:acknowledgements" show the acknowledgements. */
    bool handleEventRequestToOpenURL(const QUrl &url) override;
    /** Ends the current application-modal session. */
    void genericCancelSheet(QObject *sender = nullptr);

    /** @name Singleton windows
     * @{ */
    using WindowControllerFactory = std::function<platform::WindowController *()>;
    /** Registers how to make the controller of \a className (the application registers its own). */
    static void registerWindowControllerClass(const QString &className, WindowControllerFactory factory);
    platform::WindowController *cachedControllerForClassName(const QString &className) const;
    /** Caches \a controller (the delegate takes ownership) under its class name. */
    void cacheSingletonWindowController(platform::WindowController *controller);
    /** The cached controller, else a new one of that class; null for a class nobody registered. */
    platform::WindowController *singletonWindowWithControllerClassName(const QString &className);
    void showSingletonWindowWithControllerClassName(const QString &className);
    void preloadSingletonWindowWithControllerClassName(const QString &className);
    bool singletonWindowIsOpenWithControllerClassName(const QString &className) const;
    /** @} */

    /** The Extras menu of plug-ins: the submenu of the main menu's "Extras" item, appended (once) when missing. */
    QMenu *ktPluginExtrasMenu();

    /** @name Localization feedback
     * @{ */
    /** A reporter for the language the application runs in, or none when it runs in English. */
    virtual std::optional<KTLocalizationFeedbackReporter> feedbackReporter() const;
    /** The Help menu; else the first main-menu submenu with a "showHelp:" item; else the last submenu; else none. */
    virtual QMenu *localizationFeedbackMenu() const;
    /** "Send Localization Feedback…" sending sendLocalizationFeedback(), or null without a reporter. The caller owns it. */
    virtual QAction *makeLocalizationFeedbackMenuItem();
    /** Appends the item (after a separator when needed) to localizationFeedbackMenu(), once. */
    void installLocalizationFeedbackMenuItem();
    /** Opens a new message to the maker in the mail application; beeps when the application runs in English. */
    void sendLocalizationFeedback(QObject *sender = nullptr);
    /** @} */

    /** Calls \a handler with the open menu and the modifiers whenever a modifier changes while a menu tracks. */
    void registerMenuTrackingModifierKeyObserver(KTMenuTrackingObserver::Handler handler);

    /** The delegate's actions, reached through the responder chain. */
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

private:
    std::map<QString, platform::WindowController *> m_singletonWindowControllers;
    std::unique_ptr<KTShellWindowController> m_aboutBoxController;
    std::unique_ptr<KTShellWindowController> m_acknowledgementsController;
    std::unique_ptr<KTAppMovementMonitor> m_appMovementMonitor;
    std::unique_ptr<KTMenuTrackingObserver> m_menuTracking;
};

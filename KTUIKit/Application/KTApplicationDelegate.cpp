/*
 * Provides the application-wide commands and windows behind the main menu. Launching prepares the
 * about box first, then adjusts the menus, starts the movement monitor and lets the base class
 * finish. Menu commands arrive as action names, which respondsToAction() accepts and
 * performAction() routes to the matching method. Singleton windows are made on demand by factories
 * registered under a class name, then cached and parented to the delegate, so showing, preloading
 * and the open check work on the same controller.
 */
#include "KTApplicationDelegate.h"

#include "KTApplication.h"
#include "KTApplicationInfo.h"
#include "KTMainMenu.h"

#include <KTFoundation/Monitors/KTAppMovementMonitor.h>
#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTFoundation/System/KTAcknowledgement.h>
#include <KTFoundation/System/KTSystemInformation.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QSet>
#include <QWidget>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace
{
// Actions are compared as whole strings, so the trailing colon is part of the name and menu items
// must carry it too.
const QString SendLocalizationFeedbackAction = u"sendLocalizationFeedback:"_s;
const QString ShowAcknowledgementsAction = u"showAcknowledgements:"_s;
const QString OrderFrontStandardAboutPanelAction = u"orderFrontStandardAboutPanel:"_s;
const QString OpenSupportPageAction = u"openSupportPageInBrowser:"_s;
const QString CheckForNewsAction = u"checkForNews:"_s;

// Window property holding the full-screen collection bits, which have no counterpart here and are only kept.
const char *const CollectionBehaviorProperty = "ktCollectionBehavior";

// Built on first use, so a class can be registered even from another static initialiser. The table
// is shared by the whole process, while the controllers made from it are cached per delegate.
std::map<QString, KTApplicationDelegate::WindowControllerFactory> &windowControllerClasses()
{
    static std::map<QString, KTApplicationDelegate::WindowControllerFactory> classes;
    return classes;
}

QString settingsWord()
{
    return KTUIKitLocalizedString(KTSystemInformation::isVenturaOrGreater() ? u"Settings"_s : u"Preferences"_s);
}
} // namespace

QString KTApplicationDelegate::KTHasLaunchedBeforeKey()
{
    return u"HasLaunchedBefore"_s;
}

QString KTApplicationDelegate::KTShowAcknowledgementsCommandString()
{
    return u"acknowledgements"_s;
}

KTApplicationDelegate::KTApplicationDelegate(QObject *parent)
    : KTUserInterfaceApplicationDelegate(parent)
    , m_menuTracking(std::make_unique<KTMenuTrackingObserver>())
{
}

KTApplicationDelegate::~KTApplicationDelegate() = default;

void KTApplicationDelegate::applicationWillFinishLaunching()
{
    KTUserInterfaceApplicationDelegate::applicationWillFinishLaunching();
    createAboutBox();
}

void KTApplicationDelegate::applicationDidFinishLaunching()
{
    renameSettingsMenuItem();
    installLocalizationFeedbackMenuItem();
    m_appMovementMonitor = std::make_unique<KTAppMovementMonitor>();
    initializeSoftwareUpdater();
    KTUserInterfaceApplicationDelegate::applicationDidFinishLaunching();
    // An application that is hidden at the end of launching is left in the background.
    if (!platform::Application::isHidden())
        activateIgnoringOtherApps();
}

// Does nothing here. applicationDidFinishLaunching() calls it once the menu items are in place and
// before the base class finishes.
void KTApplicationDelegate::initializeSoftwareUpdater() { }

QString KTApplicationDelegate::KTSettingsMenuItemName()
{
    // Computed once per process, so a language change while running does not alter the title.
    static const QString name = ktStringByAppendingEllipsis(settingsWord());
    return name;
}

QString KTApplicationDelegate::KTSettingsWindowName()
{
    static const QString name = ktApplicationName() + u' ' + settingsWord();
    return name;
}

void KTApplicationDelegate::renameSettingsMenuItem()
{
    const QList<QAction *> items = ktMainMenu()->actions();
    // The first main-menu item is taken to be the application menu; without a submenu there is
    // nothing to rename.
    if (items.isEmpty() || !items.first()->menu())
        return;
    const QString settings = KTUIKitLocalizedString(u"Settings"_s);
    const QString preferences = KTUIKitLocalizedString(u"Preferences"_s);
    const QList<QAction *> entries = items.first()->menu()->actions();
    for (QAction *entry : entries) {
        // Compares prefixes because the entry may end in an ellipsis, and tries both words because
        // the menu may have been built with either: "Preferences…" becomes "Settings…" where
        // settingsWord() picks that word. The search stops at the first match.
        if (entry->text().startsWith(settings) || entry->text().startsWith(preferences)) {
            entry->setText(KTSettingsMenuItemName());
            return;
        }
    }
}

// Answers true once per defaults store: the first call writes the key, so a second call in the
// same run already gives false. A caller that needs the answer twice must keep it. Only the
// presence of the key counts, not its value.
bool KTApplicationDelegate::isFirstTimeApplicationHasLaunched()
{
    auto &defaults = platform::UserDefaults::standard();
    if (defaults.objectForKey(KTHasLaunchedBeforeKey()).isValid())
        return false;
    defaults.setValue(KTHasLaunchedBeforeKey(), true);
    return true;
}

QMap<QString, QString> KTApplicationDelegate::aboutBoxCreditsLocalizedStrings() const
{
    return {};
}

void KTApplicationDelegate::createAboutBox()
{
    // Both launching and showAboutBox() come through here, so an existing box is kept. If the
    // factory gave none, the next call asks again.
    if (m_aboutBoxController)
        return;
    m_aboutBoxController = KTWebWindowFactories::current().aboutBox(aboutBoxCreditsLocalizedStrings());
    if (m_aboutBoxController)
        m_aboutBoxController->preloadWindow();
}

void KTApplicationDelegate::showAboutBox(QObject *)
{
    createAboutBox();
    if (m_aboutBoxController)
        m_aboutBoxController->centerAndShowWindow();
}

void KTApplicationDelegate::orderFrontStandardAboutPanel(QObject *sender)
{
    showAboutBox(sender);
}

QList<std::shared_ptr<KTAcknowledgement>> KTApplicationDelegate::acknowledgements() const
{
    return ::acknowledgements();
}

KTWebContent KTApplicationDelegate::acknowledgementsWebContent() const
{
    // A page bundled with the application wins over the generated one; the records of
    // acknowledgements() are then not used.
    if (const std::optional<QUrl> url = platform::Bundle::mainBundle().urlForResource(u"Acknowledgements"_s, u"html"_s))
        return KTWebContent::localWebContent(*url);
    return KTWebContent::htmlContent(acknowledgementsHTML(acknowledgements()));
}

QString KTApplicationDelegate::acknowledgementsHTML(const QList<std::shared_ptr<KTAcknowledgement>> &records)
{
    const std::optional<QByteArray> data = KTUIKitBundle().resourceData(u"KTAcknowledgementsTemplate"_s, u"html"_s);
    if (!data)
        return u"MISSING ACKNOWLEDGEMENTS HTML TEMPLATE"_s;
    QString page = QString::fromUtf8(*data);
    page.replace(u"%{ACKNOWLEDGEMENTS_TITLE}"_s, KTUIKitLocalizedString(u"Acknowledgements"_s));
    QList<std::shared_ptr<KTAcknowledgement>> unique;
    QSet<const KTAcknowledgement *> seen;
    for (const auto &record : records) {
        // Duplicates are judged by object, not by text: the same record listed twice appears once,
        // while two separate records with equal headings both stay. Null records are dropped, so
        // the sort and the loop below can dereference freely.
        if (record && !seen.contains(record.get())) {
            seen.insert(record.get());
            unique << record;
        }
    }
    // Stable, so records with equal headings keep their incoming order. Headings compare by
    // character code, so "Zlib" comes before "abc".
    std::stable_sort(unique.begin(), unique.end(), [](const auto &a, const auto &b) { return a->headingText() < b->headingText(); });
    QString entries;
    for (const auto &record : std::as_const(unique))
        entries += u"<dt>"_s + record->headingText() + u"<dd><div class='preWithWordWrap'><p>"_s + record->copyrightHTML() + u"</p><div>"_s
            + record->additionalHTML() + u"</div>"_s;
    // Filled in after the title, so record text that happens to contain the title marker is left
    // as it is. The closing brace keeps this marker from matching inside the title's.
    page.replace(u"%{ACKNOWLEDGEMENTS}"_s, entries);
    return page;
}

void KTApplicationDelegate::showAcknowledgements(QObject *)
{
    // The content is built only while there is no controller; later calls reuse the window, so
    // records that appear afterwards are not shown in it.
    if (!m_acknowledgementsController)
        m_acknowledgementsController = KTWebWindowFactories::current().acknowledgements(acknowledgementsWebContent());
    if (m_acknowledgementsController)
        m_acknowledgementsController->centerAndShowWindow();
}

void KTApplicationDelegate::openSupportPageInBrowser(QObject *)
{
    // An address in the user defaults takes precedence over the built-in one. Either then goes
    // through the localization lookup, so a translation can supply a different page.
    const QString address = platform::UserDefaults::standard()
                                .stringForKey(KTSupportPageURLKey())
                                .value_or(KTApplicationAddressDefaults().value(KTSupportPageURLKey()).toString());
    openURLStringInBrowser(KTUIKitLocalizedString(address));
}

bool KTApplicationDelegate::handleEventRequestToOpenURL(const QUrl &url)
{
    // The resource specifier: what follows "<scheme>:", without a leading "//".
    QString specifier = url.toString(QUrl::FullyEncoded).mid(url.scheme().size() + 1);
    if (specifier.startsWith(u"//"_s, Qt::CaseInsensitive))
        specifier = specifier.mid(2);
    if (specifier == KTShowAcknowledgementsCommandString()) {
        showAcknowledgements(this);
        return true;
    }
    return KTUserInterfaceApplicationDelegate::handleEventRequestToOpenURL(url);
}

void KTApplicationDelegate::genericCancelSheet(QObject *)
{
    platform::stopModal();
}

void KTApplicationDelegate::registerWindowControllerClass(const QString &className, WindowControllerFactory factory)
{
    // Registering a name again replaces its factory, but a controller already cached under that
    // name stays in use.
    windowControllerClasses()[className] = std::move(factory);
}

platform::WindowController *KTApplicationDelegate::cachedControllerForClassName(const QString &className) const
{
    const auto it = m_singletonWindowControllers.find(className);
    return it == m_singletonWindowControllers.end() ? nullptr : it->second;
}

void KTApplicationDelegate::cacheSingletonWindowController(platform::WindowController *controller)
{
    if (!controller)
        return;
    // Parenting makes the delegate the owner, so Qt deletes the controller together with it.
    controller->setParent(this);
    // The key is the runtime class name from the meta-object, including any namespace, and
    // look-ups must spell it the same way. A class without Q_OBJECT reports the name of its base.
    m_singletonWindowControllers[QString::fromLatin1(controller->metaObject()->className())] = controller;
}

// Looks in the cache first, then asks the registered factory. An unknown name, an empty factory or
// a factory that returns null gives null, and nothing is cached, so a call after a later
// registration can still succeed.
platform::WindowController *KTApplicationDelegate::singletonWindowWithControllerClassName(const QString &className)
{
    if (platform::WindowController *cached = cachedControllerForClassName(className))
        return cached;
    const auto it = windowControllerClasses().find(className);
    if (it == windowControllerClasses().end() || !it->second)
        return nullptr;
    platform::WindowController *controller = it->second();
    if (!controller)
        return nullptr;
    controller->setParent(this);
    // Cached under the name asked for, so a factory of a subclass is still found again.
    m_singletonWindowControllers[className] = controller;
    return controller;
}

void KTApplicationDelegate::showSingletonWindowWithControllerClassName(const QString &className)
{
    platform::WindowController *controller = singletonWindowWithControllerClassName(className);
    if (!controller)
        return;
    if (KTApplication *application = KTApplication::ktSharedApplication(); application && application->supportsFullScreenMode()) {
        // The bits are added to those already in the property, so others stay set; a property that
        // was not set before counts as 0.
        if (QWidget *window = controller->window())
            window->setProperty(CollectionBehaviorProperty, window->property(CollectionBehaviorProperty).toULongLong() | 0x108);
    }
    controller->showWindow();
}

void KTApplicationDelegate::preloadSingletonWindowWithControllerClassName(const QString &className)
{
    if (platform::WindowController *controller = singletonWindowWithControllerClassName(className))
        controller->window();
}

bool KTApplicationDelegate::singletonWindowIsOpenWithControllerClassName(const QString &className) const
{
    // Looks in the cache only, so asking about a window does not run its factory.
    platform::WindowController *controller = cachedControllerForClassName(className);
    return controller && controller->window() && controller->window()->isVisible();
}

void KTApplicationDelegate::registerMenuTrackingModifierKeyObserver(KTMenuTrackingObserver::Handler handler)
{
    m_menuTracking->registerMenuTrackingModifierKeyObserver(std::move(handler));
}

QMenu *KTApplicationDelegate::ktPluginExtrasMenu()
{
    // The menu is found by its localized title, so repeated calls give the same menu and an item
    // already present under that title is reused.
    const QString title = KTUIKitLocalizedString(u"Extras"_s);
    QMenu *mainMenu = ktMainMenu();
    QAction *item = nullptr;
    const QList<QAction *> items = mainMenu->actions();
    for (QAction *candidate : items) {
        if (candidate->text() == title) {
            item = candidate;
            break;
        }
    }
    if (!item)
        item = mainMenu->addAction(title);
    if (!item->menu()) {
        // QAction::setMenu() takes no ownership, so the main menu is made the parent.
        auto *submenu = new QMenu(title, mainMenu);
        item->setMenu(submenu);
    }
    return item->menu();
}

std::optional<KTLocalizationFeedbackReporter> KTApplicationDelegate::feedbackReporter() const
{
    return KTLocalizationFeedbackReporter::forBundle(ktApplicationName(), platform::Bundle::MainBundleName);
}

// Tries the help menu, then the first submenu with a "showHelp:" entry, then the last submenu.
// With File, Edit and Window and no such entry, the answer is Window. Null means there is no help
// menu and the main menu has no submenus.
QMenu *KTApplicationDelegate::localizationFeedbackMenu() const
{
    if (QMenu *help = ktHelpMenu())
        return help;
    QList<QMenu *> submenus;
    const QList<QAction *> items = ktMainMenu()->actions();
    for (QAction *item : items) {
        if (item->menu())
            submenus << item->menu();
    }
    if (submenus.isEmpty())
        return nullptr;
    for (QMenu *submenu : std::as_const(submenus)) {
        const QList<QAction *> entries = submenu->actions();
        for (QAction *entry : entries) {
            if (platform::itemAction(entry) == u"showHelp:"_s)
                return submenu;
        }
    }
    return submenus.last();
}

QAction *KTApplicationDelegate::makeLocalizationFeedbackMenuItem()
{
    // Without a reporter there is nowhere to send feedback, so no item is offered.
    if (!feedbackReporter())
        return nullptr;
    auto *item = new QAction(KTUIKitLocalizedString(u"Send Localization Feedback…"_s));
    platform::setItemAction(item, SendLocalizationFeedbackAction, this);
    return item;
}

void KTApplicationDelegate::installLocalizationFeedbackMenuItem()
{
    // Owned here until it is added to a menu, so the early returns below delete it.
    std::unique_ptr<QAction> item(makeLocalizationFeedbackMenuItem());
    if (!item)
        return;
    QMenu *menu = localizationFeedbackMenu();
    if (!menu)
        return;
    const QString action = platform::itemAction(item.get());
    const QList<QAction *> entries = menu->actions();
    for (QAction *entry : entries) {
        // An entry with the same action means the item is already there, which makes a second call
        // harmless. Comparing actions instead of titles works in any language.
        if (!entry->isSeparator() && platform::itemAction(entry) == action)
            return;
    }
    // An empty menu, or one that already ends in a separator, gets no extra one.
    if (!entries.isEmpty() && !entries.last()->isSeparator())
        menu->addSeparator();
    // QWidget::addAction() takes no ownership, so the menu becomes the parent before the
    // unique_ptr lets go.
    item->setParent(menu);
    menu->addAction(item.release());
}

void KTApplicationDelegate::sendLocalizationFeedback(QObject *)
{
    const std::optional<KTLocalizationFeedbackReporter> reporter = feedbackReporter();
    // A missing reporter and a reporter without an address both end as an empty url, so the one
    // check below covers both.
    const std::optional<QUrl> url = reporter ? reporter->messageURL() : std::nullopt;
    if (!url) {
        QApplication::beep();
        return;
    }
    QDesktopServices::openUrl(*url);
}

// Must name the same actions as performAction(): one listed only here would be accepted and then
// do nothing, and one handled only there would be reported as unsupported.
bool KTApplicationDelegate::respondsToAction(const QString &action) const
{
    return action == SendLocalizationFeedbackAction || action == ShowAcknowledgementsAction || action == OrderFrontStandardAboutPanelAction
        || action == OpenSupportPageAction || action == CheckForNewsAction;
}

// An action that matches no branch is ignored without a message.
void KTApplicationDelegate::performAction(const QString &action, QObject *sender)
{
    if (action == SendLocalizationFeedbackAction)
        sendLocalizationFeedback(sender);
    else if (action == ShowAcknowledgementsAction)
        showAcknowledgements(sender);
    else if (action == OrderFrontStandardAboutPanelAction)
        orderFrontStandardAboutPanel(sender);
    else if (action == OpenSupportPageAction)
        openSupportPageInBrowser(sender);
    else if (action == CheckForNewsAction)
        checkForNews(sender);
}

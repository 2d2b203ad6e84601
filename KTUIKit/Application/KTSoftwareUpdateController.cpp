/*
 * Keeps an application's update feed, version-history page and reminders in line with its update
 * channel. The channel is worked out afresh at each question, first from the stored user default
 * and then from the form of the version number. The controller owns both the updater and the
 * delegate that the updater questions; the delegate reads the controller's address maps through a
 * weak pointer. An update that the updater won't show itself becomes a notification, and the
 * response to it comes back through handleNotificationResponse(), which starts a check. The
 * delegate must exist before the updater and outlive it.
 */
#include "KTSoftwareUpdateController.h"

#include <KTUIKit/Application/KTPackageUpdateAlerts.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Workspace/KTBrowserIntegration.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Core/Text/Regex.h>
#include <Platform/UI/Services/PackageUpdateService.h>
#include <Platform/UI/Services/UserNotificationCenter.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Alerts, sounds and badges.
constexpr int ReminderAuthorizationOptions
    = platform::UserNotificationCenter::Alert | platform::UserNotificationCenter::Sound | platform::UserNotificationCenter::Badge;

// Compiles each pattern once and keeps the result for the life of the process. The map has no
// lock, so calls must stay on one thread.
bool matchesWholly(const QString &pattern, const QString &text)
{
    static std::map<QString, std::optional<platform::Regex>> compiled;
    auto found = compiled.find(pattern);
    // A pattern that fails to compile is stored as an empty optional, so it is not tried again and
    // matches nothing. The group keeps an alternation inside both anchors: without it, "a|b" would
    // be anchored at one end per branch.
    if (found == compiled.end())
        found = compiled.emplace(pattern, platform::Regex::make(u"\\A(?:"_s + pattern + u")\\z"_s)).first;
    return found->second && found->second->firstMatch(text).has_value();
}

QString mainBundleString(const QString &key)
{
    // The type is checked first because QVariant would turn a number such as 12 into "12"; here a
    // value that is not a string counts as missing.
    const QVariant value = platform::Bundle::mainBundle().infoValue(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Tries the display name, then the bundle name, then the executable's file name; an empty name
// counts as missing, so the next one is tried.
QString updateApplicationName()
{
    if (const QString name = mainBundleString(u"CFBundleDisplayName"_s); !name.isEmpty())
        return name;
    if (const QString name = mainBundleString(platform::Bundle::NameKey); !name.isEmpty())
        return name;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// A channel without an address has no entry at all, rather than an empty URL. The delegate's
// lookups rely on this to tell "none" from an address.
void setChannelEntry(std::map<KTUpdateFeedChannel, QUrl> &entries, KTUpdateFeedChannel channel, const std::optional<QUrl> &url)
{
    if (url)
        entries[channel] = *url;
    else
        entries.erase(channel);
}

} // namespace

QString KTUpdateFeedChannels::rawValue(KTUpdateFeedChannel channel)
{
    switch (channel) {
    case KTUpdateFeedChannel::Beta:
        return u"beta"_s;
    case KTUpdateFeedChannel::Internal:
        return u"internal"_s;
    // Release leaves the switch instead of returning, so the final return also covers a value
    // outside the enumeration.
    case KTUpdateFeedChannel::Release:
        break;
    }
    return u"release"_s;
}

// Compares against rawValue() instead of repeating the strings, so the two directions can't drift
// apart. A new channel must be added to this list, or its stored value won't be recognised.
std::optional<KTUpdateFeedChannel> KTUpdateFeedChannels::fromRawValue(const QString &rawValue)
{
    for (const KTUpdateFeedChannel channel : {KTUpdateFeedChannel::Release, KTUpdateFeedChannel::Beta, KTUpdateFeedChannel::Internal}) {
        if (rawValue == KTUpdateFeedChannels::rawValue(channel))
            return channel;
    }
    return std::nullopt;
}

KTUpdateFeedChannel KTUpdateFeedChannels::current()
{
    return current(platform::UserDefaults::standard(), platform::Bundle::mainBundle().infoValue(platform::Bundle::ShortVersionStringKey));
}

// A stored string that names no channel is passed over, not treated as release: with "nightly"
// stored and version "1.2b3", the answer is beta.
KTUpdateFeedChannel KTUpdateFeedChannels::current(const platform::UserDefaults &defaults, const QVariant &shortVersionString)
{
    if (const std::optional<QString> stored = defaults.stringForKey(userDefaultsKey)) {
        if (const std::optional<KTUpdateFeedChannel> channel = fromRawValue(*stored))
            return *channel;
    }
    return impliedChannel(shortVersionString.typeId() == QMetaType::QString ? shortVersionString.toString() : QString());
}

// In "1.2b3" the digits and dots take "1.2", then "b" and at least one digit must end the string.
// "1.2b" and "1.2b3-x" therefore both count as release.
KTUpdateFeedChannel KTUpdateFeedChannels::impliedChannel(const QString &version)
{
    if (matchesWholly(u"\\d+(\\.\\d+)*a\\d+"_s, version))
        return KTUpdateFeedChannel::Internal;
    if (matchesWholly(u"\\d+(\\.\\d+)*b\\d+"_s, version))
        return KTUpdateFeedChannel::Beta;
    return KTUpdateFeedChannel::Release;
}

/** Answers the updater for the controller, which it holds weakly: once the controller is gone, it answers none. */
class KTSoftwareUpdaterDelegate : public platform::PackageUpdateDelegate
{
public:
    // Stays null until the controller's constructor has finished making the updater, so each use
    // checks it first.
    QPointer<KTSoftwareUpdateController> controller;

    // The constructor enters addresses for beta and internal alone, so on the release channel this
    // answers none. Reading the channel here lets a changed user default take effect at the next
    // question.
    std::optional<QString> feedURLString() override
    {
        if (!controller)
            return std::nullopt;
        const auto found = controller->m_channelFeedURLs.find(KTUpdateFeedChannels::current());
        if (found == controller->m_channelFeedURLs.end())
            return std::nullopt;
        return found->second.toString(QUrl::FullyEncoded);
    }
    // Asks for permission early and ignores the answer; postReminder() asks again and acts on what
    // it is told.
    void willScheduleUpdateCheck(double) override { platform::UserNotificationCenter::current().requestAuthorization(ReminderAuthorizationOptions, {}); }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldShowScheduledUpdate(bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool handleShowingUpdate, const platform::PackageUpdate &update) override
    {
        // False means the updater leaves the showing to the application, which is when the
        // reminder is needed.
        if (!handleShowingUpdate && controller)
            postReminder(update.availableVersion);
    }
    void didGiveUserAttentionToUpdate(const platform::PackageUpdate &) override
    {
        // Must use the identifier under which postReminder() adds the notification, or the
        // reminder would stay on the desktop after the update was seen.
        platform::UserNotificationCenter::current().removeDeliveredNotifications({KTSoftwareUpdateController::notificationRequestIdentifier});
    }
    void showVersionHistory(const platform::PackageUpdate &) override
    {
        if (!controller)
            return;
        const auto found = controller->m_channelVersionHistoryURLs.find(KTUpdateFeedChannels::current());
        // A channel without a page of its own, which includes release, falls back to the general
        // version-history page.
        openURLInDefaultApplication(found != controller->m_channelVersionHistoryURLs.end() ? found->second : controller->m_versionHistoryURL);
    }
    void willShowModalAlert() override
    {
        if (KTUserInterfaceApplicationDelegate *delegate = KTUserInterfaceApplicationDelegate::sharedController())
            delegate->activateIgnoringOtherApps();
    }

private:
    void postReminder(const QString &version)
    {
        // The callback captures a copy of the weak pointer and the version, not the delegate
        // itself, since the answer may come after the controller and its delegate are gone.
        platform::UserNotificationCenter::current().requestAuthorization(
            ReminderAuthorizationOptions, [controller = controller, version](bool granted, const std::optional<platform::Error> &) {
                // The answer is carried on to the main queue before anything is touched.
                platform::MainQueue::async([controller, version, granted] {
                    // The controller may have been destroyed while this block waited in the queue,
                    // so the check belongs here and not before queueing.
                    if (!controller)
                        return;
                    if (!granted) {
                        // Without notifications the updater shows the update in its own alert at once.
                        controller->m_updater->checkForUpdates();
                        return;
                    }
                    // The placeholder is filled in after the lookup, so the localization key stays
                    // the same for every name and version.
                    const platform::UserNotificationContent content {
                        KTUIKitLocalizedString(u"%@ Update Available"_s).replace(u"%@"_s, updateApplicationName()),
                        KTUIKitLocalizedString(u"Learn more about version %@"_s).replace(u"%@"_s, version),
                    };
                    platform::UserNotificationCenter::current().add(KTSoftwareUpdateController::notificationRequestIdentifier, content);
                });
            });
    }
};

KTSoftwareUpdateController::KTSoftwareUpdateController(const std::optional<QUrl> &betaFeedURL, const std::optional<QUrl> &internalFeedURL,
    const QUrl &versionHistoryURL, const std::optional<QUrl> &betaVersionHistoryURL, const std::optional<QUrl> &internalVersionHistoryURL, QObject *parent)
    : QObject(parent)
{
    setChannelEntry(m_channelFeedURLs, KTUpdateFeedChannel::Beta, betaFeedURL);
    setChannelEntry(m_channelFeedURLs, KTUpdateFeedChannel::Internal, internalFeedURL);
    setChannelEntry(m_channelVersionHistoryURLs, KTUpdateFeedChannel::Beta, betaVersionHistoryURL);
    setChannelEntry(m_channelVersionHistoryURLs, KTUpdateFeedChannel::Internal, internalVersionHistoryURL);
    m_versionHistoryURL = versionHistoryURL;
    m_updaterDelegate = std::make_unique<KTSoftwareUpdaterDelegate>();
    // The updater gets a plain pointer to the delegate, while m_updaterDelegate keeps ownership;
    // hence the delegate is made first.
    m_updater
        = platform::PackageUpdateService::make({QCoreApplication::applicationFilePath(), std::make_unique<KTPackageUpdateAlerts>(), m_updaterDelegate.get()});
    // Set last: a question the updater asks while it is being made finds no controller, and the
    // delegate answers none instead of reaching into a half-built object.
    m_updaterDelegate->controller = this;
}

KTSoftwareUpdateController::KTSoftwareUpdateController(
    const std::optional<QUrl> &betaFeedURL, const std::optional<QUrl> &internalFeedURL, const QUrl &versionHistoryURL, QObject *parent)
    : KTSoftwareUpdateController(betaFeedURL, internalFeedURL, versionHistoryURL, std::nullopt, std::nullopt, parent)
{
}

// The updater goes first: it holds the delegate.
KTSoftwareUpdateController::~KTSoftwareUpdateController()
{
    m_updater.reset();
}

void KTSoftwareUpdateController::start()
{
    (void)m_updater->start();
}

void KTSoftwareUpdateController::checkForUpdates(QObject *)
{
    m_updater->checkForUpdates();
}

bool KTSoftwareUpdateController::automaticallyChecksForUpdates() const
{
    // The updater holds this setting and the system-profile one; the controller keeps no copy that
    // could fall out of step.
    return m_updater->automaticallyChecksForUpdates();
}

void KTSoftwareUpdateController::setAutomaticallyChecksForUpdates(bool on)
{
    m_updater->setAutomaticallyChecksForUpdates(on);
}

bool KTSoftwareUpdateController::sendsSystemProfile() const
{
    return m_updater->sendsSystemProfile();
}

void KTSoftwareUpdateController::setSendsSystemProfile(bool on)
{
    m_updater->setSendsSystemProfile(on);
}

bool KTSoftwareUpdateController::handleNotificationResponse(const platform::UserNotificationResponse &response)
{
    if (response.requestIdentifier != notificationRequestIdentifier)
        return false;
    // Other actions on the reminder, such as dismissing it, start no check but still count as
    // handled, so the caller need not look further.
    if (response.actionIdentifier == platform::UserNotificationCenter::DefaultActionIdentifier)
        m_updater->checkForUpdates();
    return true;
}

bool KTSoftwareUpdateController::validateMenuItem(const platform::UserInterfaceItem &item)
{
    if (item.action == checkForUpdatesAction)
        return m_updater->canCheckForUpdates();
    return true;
}

bool KTSoftwareUpdateController::respondsToAction(const QString &action) const
{
    return action == checkForUpdatesAction;
}

void KTSoftwareUpdateController::performAction(const QString &action, QObject *sender)
{
    // Other action names are ignored, in step with respondsToAction(); an action added to one must
    // be added to the other.
    if (action == checkForUpdatesAction)
        checkForUpdates(sender);
}

#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Responders/ActionResponder.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

namespace platform
{
class PackageUpdateService;
class UserDefaults;
struct UserNotificationResponse;
} // namespace platform

/** The update feed an application reads: its releases, its betas or its internal builds. */
enum class KTUpdateFeedChannel { Release, Beta, Internal };

/** The channels' raw values and the channel in force. */
struct KTUIKIT_EXPORT KTUpdateFeedChannels
{
    /** The user default that can hold a channel's raw value. */
    static inline const QString userDefaultsKey = QStringLiteral("UpdateFeedChannel");

    /** "release", "beta" or "internal". */
    static QString rawValue(KTUpdateFeedChannel channel);
    /** The channel of exactly one of the three raw values (letter case counts); none for anything else. */
    static std::optional<KTUpdateFeedChannel> fromRawValue(const QString &rawValue);
    /** The stored channel, else the one the main bundle's short version string implies; read anew each time. */
    static KTUpdateFeedChannel current();
    /** The same from \a defaults and a short version string (a value that is not a string counts as empty). */
    static KTUpdateFeedChannel current(const platform::UserDefaults &defaults, const QVariant &shortVersionString);
    /** Internal for "1.2a3", beta for "1.2b3" (the whole string), else release. */
    static KTUpdateFeedChannel impliedChannel(const QString &version);
};

class KTSoftwareUpdaterDelegate;

/**
 * The kit's software-update controller over the platform's package updater: it chooses the update feed of the
 * channel in force, opens the channel's version-history page, and turns an update found while the application
 * is not in front into a desktop notification ("KTSoftwareUpdateAvailable"). An application makes one at
 * launch, calls start() and points its update menu item at "checkForUpdates:". Main thread only.
 *
 * Packages come from the system's sources, so the feed addresses are answered to the updater and logged there,
 * never read.
 */
class KTUIKIT_EXPORT KTSoftwareUpdateController : public QObject, public platform::ActionResponder, public platform::UserInterfaceValidations
{
    Q_OBJECT
public:
    /** The identifier of the update reminder's notification request. */
    static inline const QString notificationRequestIdentifier = QStringLiteral("KTSoftwareUpdateAvailable");
    /** The menu action that checks for updates. */
    static inline const QString checkForUpdatesAction = QStringLiteral("checkForUpdates:");

    KTSoftwareUpdateController(const std::optional<QUrl> &betaFeedURL, const std::optional<QUrl> &internalFeedURL, const QUrl &versionHistoryURL,
        const std::optional<QUrl> &betaVersionHistoryURL, const std::optional<QUrl> &internalVersionHistoryURL, QObject *parent = nullptr);
    /** Without version-history pages of the pre-release channels. */
    KTSoftwareUpdateController(
        const std::optional<QUrl> &betaFeedURL, const std::optional<QUrl> &internalFeedURL, const QUrl &versionHistoryURL, QObject *parent = nullptr);
    ~KTSoftwareUpdateController() override;

    /** Starts the updater's schedule; a failure to start is ignored. */
    void start();
    /** Menu action: a check the person asked for (the sender is ignored). */
    void checkForUpdates(QObject *sender = nullptr);

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);

    /** The application forwards each notification response here; true when it was the update reminder's. */
    bool handleNotificationResponse(const platform::UserNotificationResponse &response);
    /** The "checkForUpdates:" item follows whether the updater can check now; every other item is enabled. */
    bool validateMenuItem(const platform::UserInterfaceItem &item);

    const std::map<KTUpdateFeedChannel, QUrl> &channelFeedURLs() const { return m_channelFeedURLs; }
    const std::map<KTUpdateFeedChannel, QUrl> &channelVersionHistoryURLs() const { return m_channelVersionHistoryURLs; }
    QUrl versionHistoryURL() const { return m_versionHistoryURL; }
    platform::PackageUpdateService *updater() const { return m_updater.get(); }

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override { return validateMenuItem(item); }

private:
    friend class KTSoftwareUpdaterDelegate;

    std::map<KTUpdateFeedChannel, QUrl> m_channelFeedURLs;
    std::map<KTUpdateFeedChannel, QUrl> m_channelVersionHistoryURLs;
    QUrl m_versionHistoryURL;
    std::unique_ptr<KTSoftwareUpdaterDelegate> m_updaterDelegate;
    std::unique_ptr<platform::PackageUpdateService> m_updater;
};

/*
 * Builds and shows the alerts for the outcomes of a package update check. The functions ending in
 * Alert only compose a panel; the show functions hand it to displayAlert(). For an available
 * update, the presence of a software centre decides the buttons, and the response handler must
 * read the button numbers by the same choice. So showUpdateAvailable() looks the centre up once
 * and uses that result for both.
 */
#include "KTPackageUpdateAlerts.h"

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

using namespace Qt::Literals::StringLiterals;

const QStringList &KTPackageUpdateAlerts::softwareCentreDesktopFileIDs()
{
    static const QStringList ids {u"org.gnome.Software.desktop"_s, u"org.kde.discover.desktop"_s, u"io.elementary.appcenter.desktop"_s, u"mintupdate.desktop"_s,
        u"update-manager.desktop"_s};
    return ids;
}

std::optional<KTExternalApplication> KTPackageUpdateAlerts::softwareCentre()
{
    for (const QString &id : softwareCentreDesktopFileIDs()) {
        if (std::optional<KTExternalApplication> application = KTExternalApplication::fromBundleIdentifier(id))
            return application;
    }
    return std::nullopt;
}

std::unique_ptr<KTAlertPanel> KTPackageUpdateAlerts::upToDateAlert(const QString &packageName, const QString &installedVersion)
{
    // arg() with several texts fills all places in one pass, so a "%1" or "%2" inside a version or
    // package name is not replaced again.
    return ktStandardSimpleAlert(KTUIKitLocalizedString(u"%1 Is Up to Date"_s).arg(ktApplicationName()),
        KTUIKitLocalizedString(u"Version %1 of the package “%2” is the newest one your system’s software sources offer."_s).arg(installedVersion, packageName),
        KTUIKitLocalizedString(u"OK"_s));
}

std::unique_ptr<KTAlertPanel> KTPackageUpdateAlerts::updateAvailableAlert(const platform::PackageUpdate &update, bool hasSoftwareCentre)
{
    const QString title = KTUIKitLocalizedString(u"A New Version of %1 Is Available"_s).arg(ktApplicationName());
    const QString offered = KTUIKitLocalizedString(u"Version %1 of the package “%2” is available; you have version %3."_s)
                                .arg(update.availableVersion, update.packageName, update.installedVersion);
    if (!hasSoftwareCentre) {
        const QString advice = KTUIKitLocalizedString(u"Upgrade the package “%1” with your system’s package manager."_s).arg(update.packageName);
        return ktStandardSimpleAlert(
            title, offered + u' ' + advice, KTUIKitLocalizedString(u"OK"_s), std::nullopt, KTUIKitLocalizedString(u"Version History"_s), std::nullopt);
    }
    // "Version History" is the third button here but the second in the alert without a software
    // centre. A change to the order of the buttons must be carried over to the response codes in
    // showUpdateAvailable().
    auto alert = ktStandardSimpleAlert(
        title, offered, KTUIKitLocalizedString(u"Open Software Updates"_s), std::nullopt, KTUIKitLocalizedString(u"Not Now"_s), std::nullopt);
    alert->addButton(KTUIKitLocalizedString(u"Version History"_s));
    return alert;
}

std::unique_ptr<KTAlertPanel> KTPackageUpdateAlerts::checkFailedAlert(const QString &reason)
{
    return ktStandardSimpleAlert(KTUIKitLocalizedString(u"%1 Cannot Check for Updates"_s).arg(ktApplicationName()), reason, KTUIKitLocalizedString(u"OK"_s));
}

void KTPackageUpdateAlerts::showUpToDate(const QString &packageName, const QString &installedVersion)
{
    displayAlert(upToDateAlert(packageName, installedVersion), nullptr);
}

void KTPackageUpdateAlerts::showUpdateAvailable(const platform::PackageUpdate &update, const std::function<void()> &showVersionHistory)
{
    std::optional<KTExternalApplication> centre = softwareCentre();
    const int versionHistoryButton = centre ? KTAlertThirdButtonReturn : KTAlertSecondButtonReturn;
    // The handler holds copies of the centre and the callback, so it does not depend on this
    // call's locals. Without a centre the first button is "OK" and does nothing; "Not Now"
    // likewise matches no branch, and an empty callback is skipped.
    displayAlert(updateAvailableAlert(update, centre.has_value()), nullptr, [centre, versionHistoryButton, showVersionHistory](int response) {
        if (centre && response == KTAlertFirstButtonReturn)
            centre->launch();
        else if (response == versionHistoryButton && showVersionHistory)
            showVersionHistory();
    });
}

void KTPackageUpdateAlerts::showCheckFailed(const QString &reason)
{
    displayAlert(checkFailedAlert(reason), nullptr);
}

#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Workspace/KTExternalApplication.h>

#include <Platform/UI/Services/PackageUpdateService.h>

#include <QStringList>

#include <memory>
#include <optional>

/**
 * What the person sees of a package update check, as the kit's alerts (application-modal): up to date; a newer
 * package, with "Open Software Updates" starting the desktop's software centre (or, with none installed, the
 * advice to upgrade the package with the system's package manager) and "Version History"; the check failed.
 */
class KTUIKIT_EXPORT KTPackageUpdateAlerts : public platform::PackageUpdateUserDriver
{
public:
    /** The desktop entries of the software centres looked for, in order. */
    static const QStringList &softwareCentreDesktopFileIDs();
    /** The first installed software centre, or none. */
    static std::optional<KTExternalApplication> softwareCentre();

    static std::unique_ptr<KTAlertPanel> upToDateAlert(const QString &packageName, const QString &installedVersion);
    /** With a software centre: "Open Software Updates", "Not Now", "Version History"; else "OK", "Version History". */
    static std::unique_ptr<KTAlertPanel> updateAvailableAlert(const platform::PackageUpdate &update, bool hasSoftwareCentre);
    static std::unique_ptr<KTAlertPanel> checkFailedAlert(const QString &reason);

    void showUpToDate(const QString &packageName, const QString &installedVersion) override;
    void showUpdateAvailable(const platform::PackageUpdate &update, const std::function<void()> &showVersionHistory) override;
    void showCheckFailed(const QString &reason) override;
};

#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QApplication>

#include <memory>

class KTApplicationAppearanceObservation;
class KTUserInterfaceApplicationDelegate;

/**
 * The application class of every program built on the kit. Constructing it sets the default HTTP user agent,
 * applies the stored appearance style (and again whenever it changes) and announces every change of the
 * effective appearance as KTApplicationEffectiveAppearanceDidChangeNotification. One per process.
 */
class KTUIKIT_EXPORT KTUserInterfaceApplication : public QApplication
{
    Q_OBJECT

public:
    KTUserInterfaceApplication(int &argc, char **argv);
    ~KTUserInterfaceApplication() override;

    /** The application object, or null when it is no KTUserInterfaceApplication. */
    static KTUserInterfaceApplication *ktSharedApplication();
    /** The application's delegate (platform::Application::delegate()) as the kit's delegate class, or null. */
    static KTUserInterfaceApplicationDelegate *ktDelegate();

    /** Whether the desktop starts this program at login (its autostart entry, see KTAutostartEntry). */
    virtual bool launchesAtLogin() const;
    /** Brings the autostart entry in line with \a launch, unless launchesAtLogin() already says so. Never fails. */
    void setLaunchesAtLogin(bool launch);
    /** The older form: any of the user's autostart entries running a program of this program's file name. */
    bool _launchesAtLogin() const;
    /** The older form: removes those entries, then adds one for this copy when \a launch is true. */
    void _setLaunchesAtLogin(bool launch);

private:
    std::unique_ptr<KTApplicationAppearanceObservation> m_appearanceObservation;
};

#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Application/KTApplication.h>

class QWidget;

/**
 * The application class of background programs: it starts the shared KTBackgroundAppActivation when it
 * finishes launching and runs modal windows in the foreground, kept above other windows while they run.
 */
class KTUIKIT_EXPORT KTBackgroundApplication : public KTApplication
{
    Q_OBJECT
public:
    using KTApplication::KTApplication;
    ~KTBackgroundApplication() override;

    void finishLaunching() override;
    /**
     * Runs \a window modally in the foreground: the application is activated for the session, the window floats
     * above other windows and gets its own level back afterwards. Answers the modal session's code.
     */
    int runModalForWindow(QWidget *window) override;
};

#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Application/KTShellSeams.h>

#include <Platform/UI/Windows/WindowController.h>

#include <QMap>
#include <QPointer>
#include <QString>

#include <KTUIKit/Web/KTAboutBoxViewController.h>

/**
 * The About window of the kit's applications: a titled, closable window of fixed size whose content is a
 * KTAboutBoxViewController's view. The application delegate makes one at launch and shows it for the About
 * command; closing only hides it, so showing it again reuses the window. Main thread only.
 */
class KTUIKITWEB_EXPORT KTAboutBoxController : public platform::WindowController, public KTShellWindowController
{
    Q_OBJECT
public:
    /** Uses \a window unchanged when given; otherwise makes the About window with the view controller's view as its content. */
    explicit KTAboutBoxController(QWidget *window = nullptr, QMap<QString, QString> creditsLocalizedStrings = {}, QObject *parent = nullptr);
    ~KTAboutBoxController() override;

    KTAboutBoxViewController *aboutBoxViewController() const { return m_aboutBoxViewController; }

    /** Centres the window on its screen and shows it (nothing without a window). */
    void showAboutBox();

    void preloadWindow() override;
    void centerAndShowWindow() override { showAboutBox(); }
    bool isWindowVisible() const override;

private:
    QPointer<KTAboutBoxViewController> m_aboutBoxViewController;
};

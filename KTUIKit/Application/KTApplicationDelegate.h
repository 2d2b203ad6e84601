#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Application/KTLocalizationFeedbackReporter.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <optional>

class QAction;
class QMenu;

/**
 * The application delegate base of the kit's applications: the Extras menu of plug-ins and the
 * localization-feedback command. Main thread only.
 */
class KTUIKIT_EXPORT KTApplicationDelegate : public KTUserInterfaceApplicationDelegate, public platform::ActionResponder
{
    Q_OBJECT

public:
    explicit KTApplicationDelegate(QObject *parent = nullptr);
    ~KTApplicationDelegate() override;

    /** The submenu of the main menu's "Extras" item, which is appended (once) when missing. */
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

    /** The delegate's actions, reached through the responder chain. */
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
};

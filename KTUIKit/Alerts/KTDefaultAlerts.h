#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Alerts/KTPresentationContext.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

/**
 * The kit's standard alerts: building them with consistent key equivalents and showing them as a sheet on a
 * window or application-modally. Main thread only.
 *
 * Key equivalents: a shortcut letter becomes Ctrl with that letter (so Return no longer presses a first button
 * that has one); the shortcut "." on the second button becomes Escape; a second button titled with the kit's
 * "Cancel" and given no shortcut gets Escape.
 */

inline constexpr int KTAlertFirstButtonReturn = 1000;
inline constexpr int KTAlertSecondButtonReturn = 1001;
inline constexpr int KTAlertThirdButtonReturn = 1002;
inline constexpr int KTDefaultAlertsSaveButtonCode = 1000;
inline constexpr int KTDefaultAlertsCancelButtonCode = 1001;
inline constexpr int KTDefaultAlertsDontSaveButtonCode = 1002;
/** The shortcut that gives the second button Escape instead of a Ctrl shortcut. */
inline const QString KTSimpleAlertCancelButtonKeyboardEquivalent = QStringLiteral(".");

using KTAlertCompletionHandler = std::function<void(int response)>;

/** "Save", "Cancel" (Escape) and the destructive "Don’t Save", answering 1000, 1001 and 1002. */
KTUIKIT_EXPORT std::unique_ptr<KTAlertPanel> standardSaveAlertWithHeadlineMessage(const QString &headline);
/** An alert with \a title as headline and \a message as informative text; absent button titles add no button. */
KTUIKIT_EXPORT std::unique_ptr<KTAlertPanel> ktStandardSimpleAlert(const QString &title, const QString &message,
    const std::optional<QString> &firstButtonTitle = {}, const std::optional<QString> &firstButtonKeyboardShortcut = {},
    const std::optional<QString> &secondButtonTitle = {}, const std::optional<QString> &secondButtonKeyboardShortcut = {});

/**
 * Shows \a alert (taking ownership): with a window as a sheet on it, the handler running when the sheet
 * ends; without one application-modally, the handler running before this returns.
 */
KTUIKIT_EXPORT void displayAlert(std::unique_ptr<KTAlertPanel> alert, QWidget *window, KTAlertCompletionHandler handler = {});

/** One button (\a buttonTitle, or "OK"), or two with \a secondButtonTitle; shown as displayAlert() does. */
KTUIKIT_EXPORT void ktRunSimpleInformationalPanel(const QString &title, const QString &message, const std::optional<QString> &buttonTitle = {},
    const std::optional<QString> &secondButtonTitle = {}, QWidget *window = nullptr, KTAlertCompletionHandler handler = {});
/** Two buttons with their shortcuts; shown as displayAlert() does. */
KTUIKIT_EXPORT void ktRunSimpleChoicePanel(const QString &title, const QString &message, const QString &firstButtonTitle,
    const std::optional<QString> &firstButtonKeyboardShortcut, const QString &secondButtonTitle, const std::optional<QString> &secondButtonKeyboardShortcut,
    QWidget *window, KTAlertCompletionHandler handler);
/**
 * A continue button (default "OK") and a cancel button (default "Cancel", Escape); \a handler (required)
 * receives true exactly when the continue button was pressed.
 */
KTUIKIT_EXPORT void ktRunContinueOrCancelAlert(const QString &title, const QString &message, const std::optional<QString> &continueButtonTitle,
    const std::optional<QString> &cancelButtonTitle, QWidget *window, const std::function<void(bool)> &handler);

/** Runs a one-button alert application-modally; answers the response. */
KTUIKIT_EXPORT int KTRunSimpleAlertPanel(const QString &title, const QString &message, const std::optional<QString> &buttonTitle = {});
/** Runs a two-button alert application-modally; answers 1000 or 1001. */
KTUIKIT_EXPORT int KTRunSimpleChoicePanel(const QString &title, const QString &message, const QString &firstButtonTitle, const QString &secondButtonTitle);

/** One alert's parameters while it runs. */
class KTUIKIT_EXPORT KTAlert
{
public:
    QString title;
    QString message;
    std::optional<QString> firstButtonTitle;
    std::optional<QString> secondButtonTitle;
    KTAlertCompletionHandler completionHandler;

    /**
     * Runs an alert application-modally whatever \a context says (callers rely on the handler having run when
     * this returns) and passes the response to \a completionHandler.
     */
    static void runSimpleAlertPanel(const QString &title, const QString &message, const std::optional<QString> &firstButtonTitle,
        const std::optional<QString> &secondButtonTitle, const KTPresentationContext &context, const KTAlertCompletionHandler &completionHandler);
};

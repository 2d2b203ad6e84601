/*
 * Assembles alert panels from titles and shortcuts and shows them in one of two ways. The builders
 * return a panel owned by the caller, and showing it takes that ownership over. With a window, the
 * panel becomes a sheet that is deleted once it has ended, and the handler runs later; without
 * one, a modal loop runs and the panel is gone before the handler is called. The convenience
 * functions differ only in the titles, shortcuts and handler they feed into these steps.
 */
#include "KTDefaultAlerts.h"

#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Lower case is required, because the panel lower-cases the pressed key before comparing: "D"
// becomes Ctrl with "d".
KTAlertPanel::KeyEquivalent commandEquivalent(const QString &shortcut)
{
    return {shortcut.toLower(), Qt::ControlModifier};
}

// Blocks until the alert is answered. The alert is owned here and destroyed on return, so callers
// get only the response number.
int runApplicationModal(std::unique_ptr<KTAlertPanel> alert)
{
    alert->ensureButtons();
    // Through the application, so a background program brings its alert to the front.
    const int response = KTApplication::runModal(alert.get());
    alert->hide();
    return response;
}

} // namespace

std::unique_ptr<KTAlertPanel> ktStandardSimpleAlert(const QString &title, const QString &message, const std::optional<QString> &firstButtonTitle,
    const std::optional<QString> &firstButtonKeyboardShortcut, const std::optional<QString> &secondButtonTitle,
    const std::optional<QString> &secondButtonKeyboardShortcut)
{
    auto alert = std::make_unique<KTAlertPanel>();
    alert->setMessageText(title);
    alert->setInformativeText(message);
    if (firstButtonTitle) {
        alert->addButton(*firstButtonTitle);
        // An absent or empty shortcut leaves the first button the Return equivalent that
        // addButton() gave it.
        if (firstButtonKeyboardShortcut && !firstButtonKeyboardShortcut->isEmpty())
            alert->setKeyEquivalent(0, commandEquivalent(*firstButtonKeyboardShortcut));
    }
    if (secondButtonTitle) {
        alert->addButton(*secondButtonTitle);
        // The index is taken from the list because the first button may be absent: with both
        // titles it is 1, with only the second it is 0.
        const int index = int(alert->buttons().size()) - 1;
        std::optional<QString> shortcut = secondButtonKeyboardShortcut;
        // Only an absent shortcut gets the Cancel default. An empty string counts as given, so it
        // sets no equivalent even on a button titled "Cancel".
        if (!shortcut && *secondButtonTitle == KTUIKitLocalizedString(u"Cancel"_s))
            shortcut = KTSimpleAlertCancelButtonKeyboardEquivalent;
        // The "." must be tested before the general case, which would turn it into Ctrl with a
        // full stop. An absent shortcut compares unequal and falls through.
        if (shortcut == KTSimpleAlertCancelButtonKeyboardEquivalent)
            alert->setKeyEquivalent(index, {KTAlertPanel::EscapeKeyEquivalent, Qt::NoModifier});
        else if (shortcut && !shortcut->isEmpty())
            alert->setKeyEquivalent(index, commandEquivalent(*shortcut));
    }
    return alert;
}

std::unique_ptr<KTAlertPanel> standardSaveAlertWithHeadlineMessage(const QString &headline)
{
    // No shortcuts are passed: Save keeps Return as the first button, and Cancel gets Escape
    // because its title is the localized "Cancel".
    auto alert = ktStandardSimpleAlert(headline, KTUIKitLocalizedString(u"Your changes will be lost if you don’t save them."_s),
        KTUIKitLocalizedString(u"Save"_s), std::nullopt, KTUIKitLocalizedString(u"Cancel"_s), std::nullopt);
    alert->addButton(KTUIKitLocalizedString(u"Don’t Save"_s));
    // Index 2 is the button just added. Its destructive role may move it on screen, but it still
    // answers 1002.
    alert->setHasDestructiveAction(2);
    return alert;
}

void displayAlert(std::unique_ptr<KTAlertPanel> alert, QWidget *window, KTAlertCompletionHandler handler)
{
    if (window) {
        alert->ensureButtons();
        // From here no smart pointer owns the panel; the completion callback disposes of it. The
        // QPointer turns null if the panel is destroyed earlier, for example together with a
        // parent, so it is not deleted twice.
        QPointer<KTAlertPanel> sheet = alert.release();
        platform::beginSheet(window, sheet, [sheet, handler = std::move(handler)](int response) {
            // Deletion is deferred to the event loop, so the panel is not destroyed in the middle
            // of the call that reports its end.
            if (sheet)
                sheet->deleteLater();
            if (handler)
                handler(response);
        });
        return;
    }
    const int response = runApplicationModal(std::move(alert));
    if (handler)
        handler(response);
}

void ktRunSimpleInformationalPanel(const QString &title, const QString &message, const std::optional<QString> &buttonTitle,
    const std::optional<QString> &secondButtonTitle, QWidget *window, KTAlertCompletionHandler handler)
{
    displayAlert(ktStandardSimpleAlert(title, message, buttonTitle, std::nullopt, secondButtonTitle, std::nullopt), window, std::move(handler));
}

void ktRunSimpleChoicePanel(const QString &title, const QString &message, const QString &firstButtonTitle,
    const std::optional<QString> &firstButtonKeyboardShortcut, const QString &secondButtonTitle, const std::optional<QString> &secondButtonKeyboardShortcut,
    QWidget *window, KTAlertCompletionHandler handler)
{
    displayAlert(ktStandardSimpleAlert(title, message, firstButtonTitle, firstButtonKeyboardShortcut, secondButtonTitle, secondButtonKeyboardShortcut), window,
        std::move(handler));
}

void ktRunContinueOrCancelAlert(const QString &title, const QString &message, const std::optional<QString> &continueButtonTitle,
    const std::optional<QString> &cancelButtonTitle, QWidget *window, const std::function<void(bool)> &handler)
{
    // The assertion disappears in release builds, so the callback tests the handler again.
    Q_ASSERT(handler);
    // Both titles always have a value, so the continue button is always 1000 and cancel 1001.
    // Passing "." explicitly gives cancel Escape even under a custom title; closing the window
    // therefore reports false.
    auto alert = ktStandardSimpleAlert(title, message, continueButtonTitle.value_or(KTUIKitLocalizedString(u"OK"_s)), std::nullopt,
        cancelButtonTitle.value_or(KTUIKitLocalizedString(u"Cancel"_s)), KTSimpleAlertCancelButtonKeyboardEquivalent);
    displayAlert(std::move(alert), window, [handler](int response) {
        if (handler)
            handler(response == KTAlertFirstButtonReturn);
    });
}

int KTRunSimpleAlertPanel(const QString &title, const QString &message, const std::optional<QString> &buttonTitle)
{
    // Without a title the alert has no button yet; runApplicationModal() then adds "OK", which
    // answers 1000.
    return runApplicationModal(ktStandardSimpleAlert(title, message, buttonTitle));
}

// Escape and closing the window work only if the second title is the localized "Cancel"; with
// other titles the user has to choose a button.
int KTRunSimpleChoicePanel(const QString &title, const QString &message, const QString &firstButtonTitle, const QString &secondButtonTitle)
{
    return runApplicationModal(ktStandardSimpleAlert(title, message, firstButtonTitle, std::nullopt, secondButtonTitle, std::nullopt));
}

void KTAlert::runSimpleAlertPanel(const QString &title, const QString &message, const std::optional<QString> &firstButtonTitle,
    const std::optional<QString> &secondButtonTitle, const KTPresentationContext &, const KTAlertCompletionHandler &completionHandler)
{
    // The parameters are copied because the modal loop runs other code: the handler called
    // afterwards is this copy, even if the caller's own was changed or destroyed meanwhile.
    const KTAlert alert {title, message, firstButtonTitle, secondButtonTitle, completionHandler};
    const int response = runApplicationModal(ktStandardSimpleAlert(alert.title, alert.message, alert.firstButtonTitle, std::nullopt, alert.secondButtonTitle));
    if (alert.completionHandler)
        alert.completionHandler(response);
}

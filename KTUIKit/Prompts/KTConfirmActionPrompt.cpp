/*
 * Shows a confirmation panel with an icon, a heading, an advice text, an optional check box and
 * two buttons. The panel is built in code and registered as a layout, which make loads for a new
 * prompt. While it is built, the views are handed to the prompt through setters, and make then
 * fills in the texts and shows or collapses the check box. The remaining methods pass the button
 * titles and the check box state through to those views and tolerate a missing one.
 */
#include "KTConfirmActionPrompt.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QApplication>
#include <QDialog>
#include <QStyle>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString ConfirmLayoutName = u"KTConfirmActionPrompt"_s;
const QString ConfirmKitLibrary = u"KTUIKit"_s;
constexpr int ConfirmIconSize = 64;
constexpr double ConfirmMargin = 20;

/** The icon on the left; heading, advice and the check box beside it; Cancel and the confirmation below. */
QWidget *buildConfirmActionPanel(QObject *owner)
{
    auto *panel = new QDialog;
    panel->setWindowTitle(QString());
    auto *icon = new QLabel(panel);
    QIcon image = QApplication::windowIcon();
    // An application without a window icon gets the style's question mark, so the icon column is
    // not left blank.
    if (image.isNull())
        image = panel->style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    // The size is in logical units: at a device pixel ratio of 2, a pixmap of up to 128 by 128
    // pixels fills the 64 by 64 label and stays sharp.
    icon->setPixmap(image.pixmap(QSize(ConfirmIconSize, ConfirmIconSize), panel->devicePixelRatioF()));
    icon->setFixedSize(ConfirmIconSize, ConfirmIconSize);
    auto *heading = platform::TextField::wrappingLabel(QString(), panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setPreferredMaxLayoutWidth(320);
    auto *advice = platform::TextField::wrappingLabel(QString(), panel);
    advice->setPreferredMaxLayoutWidth(320);
    auto *checkbox = new QCheckBox(KTUIKitLocalizedString(u"Do not ask again"_s), panel);
    auto *confirm = new platform::Button(KTUIKitLocalizedString(u"OK"_s), panel);
    // The tags are the 1 and 0 that the sibling prompts give as return codes of their first and
    // second button.
    confirm->setTag(1);
    confirm->setDefault(true);
    confirm->setAutoDefault(true);
    auto *cancel = new platform::Button(KTUIKitLocalizedString(u"Cancel"_s), panel);
    cancel->setTag(0);
    // With auto-default off, Cancel does not become the dialog's default button by taking the
    // focus, so Return keeps belonging to the confirmation.
    cancel->setAutoDefault(false);
    for (platform::Button *button : {confirm, cancel}) {
        // Both buttons share one action, so the prompt tells them apart by the sender.
        button->setAction(u"dismissPrompt:"_s);
        button->setTarget(owner);
    }

    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    const QList<QWidget *> views {icon, heading, advice, checkbox, confirm, cancel};
    for (QWidget *view : views)
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    // Only created here and left out of the list below: while inactive it lets the check box have
    // its natural height. make activates it when the box is to be hidden.
    auto checkboxHeight = LayoutAnchor(checkbox, LayoutAttribute::Height).constraintEqualToConstant(0);
    auto checkboxBelowAdvice = LayoutAnchor(checkbox, LayoutAttribute::Top).constraintEqualTo({advice, LayoutAttribute::Bottom}, 12);
    // Across, the panel adds up to 20 + 64 + 16 + 320 + 20 = 440. Downwards, the buttons follow
    // the check box by 20 but also have to stay 20 clear of the icon, so they start at least 20 +
    // 64 + 20 = 104 from the top even when the texts are short.
    platform::addConstraints(panel,
        {LayoutAnchor(icon, LayoutAttribute::Leading).constraintEqualTo({panel, LayoutAttribute::Leading}, ConfirmMargin),
            LayoutAnchor(icon, LayoutAttribute::Top).constraintEqualTo({panel, LayoutAttribute::Top}, ConfirmMargin),
            LayoutAnchor(heading, LayoutAttribute::Leading).constraintEqualTo({icon, LayoutAttribute::Trailing}, 16),
            LayoutAnchor(heading, LayoutAttribute::Top).constraintEqualTo({panel, LayoutAttribute::Top}, ConfirmMargin),
            LayoutAnchor(panel, LayoutAttribute::Trailing).constraintEqualTo({heading, LayoutAttribute::Trailing}, ConfirmMargin),
            LayoutAnchor(heading, LayoutAttribute::Width).constraintEqualToConstant(320),
            LayoutAnchor(advice, LayoutAttribute::Leading).constraintEqualTo({heading, LayoutAttribute::Leading}),
            LayoutAnchor(advice, LayoutAttribute::Trailing).constraintEqualTo({heading, LayoutAttribute::Trailing}),
            LayoutAnchor(advice, LayoutAttribute::Top).constraintEqualTo({heading, LayoutAttribute::Bottom}, 8), checkboxBelowAdvice,
            LayoutAnchor(checkbox, LayoutAttribute::Leading).constraintEqualTo({heading, LayoutAttribute::Leading}),
            LayoutAnchor(checkbox, LayoutAttribute::Trailing).constraintLessThanOrEqualTo({heading, LayoutAttribute::Trailing}),
            LayoutAnchor(confirm, LayoutAttribute::Top).constraintEqualTo({checkbox, LayoutAttribute::Bottom}, ConfirmMargin),
            LayoutAnchor(confirm, LayoutAttribute::Top).constraintGreaterThanOrEqualTo({icon, LayoutAttribute::Bottom}, ConfirmMargin),
            LayoutAnchor(panel, LayoutAttribute::Trailing).constraintEqualTo({confirm, LayoutAttribute::Trailing}, ConfirmMargin),
            LayoutAnchor(panel, LayoutAttribute::Bottom).constraintEqualTo({confirm, LayoutAttribute::Bottom}, ConfirmMargin),
            LayoutAnchor(confirm, LayoutAttribute::Leading).constraintEqualTo({cancel, LayoutAttribute::Trailing}, 12),
            LayoutAnchor(cancel, LayoutAttribute::Top).constraintEqualTo({confirm, LayoutAttribute::Top}),
            LayoutAnchor(confirm, LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(88),
            LayoutAnchor(cancel, LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(88)});

    // The prompt learns of its views only through these calls. The confirmation and cancel buttons
    // are set twice, once in the general role of first and second button and once under this
    // class's own names.
    if (auto *prompt = qobject_cast<KTConfirmActionPrompt *>(owner)) {
        prompt->setPromptPanel(panel);
        prompt->setFirstButton(confirm);
        prompt->setSecondButton(cancel);
        prompt->setImageView(icon);
        prompt->setHeadingTextField(heading);
        prompt->setAdviceTextField(advice);
        prompt->setConfirmationButton(confirm);
        prompt->setCancelButton(cancel);
        prompt->setSuppressionCheckbox(checkbox);
        prompt->setSuppressionCheckboxConstraints(checkboxHeight, checkboxBelowAdvice);
    }
    return panel;
}

void registerConfirmActionPanel()
{
    // Several prompts can be made in one run, but the class and layout are registered only for the
    // first.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTConfirmActionPrompt::staticMetaObject, ConfirmKitLibrary);
        platform::LayoutRegistry::registerLayout(ConfirmKitLibrary, ConfirmLayoutName, buildConfirmActionPanel);
    });
}

} // namespace

std::shared_ptr<KTConfirmActionPrompt> KTConfirmActionPrompt::make(const QString &promptHeading, const QString &promptText, bool showSuppressionButton)
{
    // Has to come first, because the next call looks the layout up by this name and library.
    registerConfirmActionPanel();
    auto prompt = withPanelNibNamed<KTConfirmActionPrompt>(ConfirmLayoutName, ConfirmKitLibrary);
    // The assertion is compiled out of release builds, which is why each view is still checked
    // before it is used below.
    Q_ASSERT_X(
        prompt->m_headingTextField && prompt->m_adviceTextField && prompt->m_suppressionCheckbox && prompt->m_confirmationButton && prompt->m_cancelButton,
        "KTConfirmActionPrompt", "the layout must connect the heading, advice, check box and buttons");
    if (prompt->m_headingTextField)
        prompt->m_headingTextField->setStringValue(promptHeading);
    if (prompt->m_adviceTextField)
        prompt->m_adviceTextField->setStringValue(promptText);
    if (prompt->m_suppressionCheckbox)
        prompt->m_suppressionCheckbox->setHidden(!showSuppressionButton);
    // A hidden check box keeps its place at zero height, so the buttons move up to the text.
    if (!showSuppressionButton && prompt->m_suppressionHeight && prompt->m_suppressionGap) {
        // Example with a check box 20 high: the gap from the advice to the buttons is 12 + 20 + 20
        // = 52 while it shows, and 0 + 0 + 20 = 20 once it is hidden. Both changes are needed, as
        // the height alone would leave the 12 above the box.
        platform::addConstraint(prompt->m_suppressionCheckbox, prompt->m_suppressionHeight);
        prompt->m_suppressionGap->setConstant(0);
    }
    return prompt;
}

void KTConfirmActionPrompt::initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary)
{
    // Cleared before the base call, because loading the panel fills these same members through the
    // setters; clearing them afterwards would lose the new views.
    m_headingTextField = nullptr;
    m_adviceTextField = nullptr;
    m_confirmationButton = nullptr;
    m_cancelButton = nullptr;
    m_suppressionCheckbox = nullptr;
    KTPrompt::initWithPanelNibNamed(nibName, nibLibrary);
    // The panel shows the application's icon whenever there is one.
    setShowsIcon(true);
}

bool KTConfirmActionPrompt::suppressionCheckboxChecked() const
{
    // Reads as unchecked when there is no check box. Hiding the box does not change its state, so
    // a value set in code is still reported.
    return m_suppressionCheckbox && m_suppressionCheckbox->isChecked();
}

void KTConfirmActionPrompt::setSuppressionCheckboxChecked(bool checked)
{
    if (m_suppressionCheckbox)
        m_suppressionCheckbox->setChecked(checked);
}

QString KTConfirmActionPrompt::confirmationButtonTitle() const
{
    // Without a button the title reads as an empty string, and the setter below does nothing.
    return m_confirmationButton ? m_confirmationButton->text() : QString();
}

void KTConfirmActionPrompt::setConfirmationButtonTitle(const QString &title)
{
    // A longer title can widen the button, since the layout sets 88 only as its least width;
    // Cancel then moves left, as it is placed from the confirmation's leading edge.
    if (m_confirmationButton)
        m_confirmationButton->setText(title);
}

QString KTConfirmActionPrompt::cancelButtonTitle() const
{
    return m_cancelButton ? m_cancelButton->text() : QString();
}

void KTConfirmActionPrompt::setCancelButtonTitle(const QString &title)
{
    // This button's trailing edge is fixed 12 before the confirmation, so a longer title makes it
    // grow to the left.
    if (m_cancelButton)
        m_cancelButton->setText(title);
}

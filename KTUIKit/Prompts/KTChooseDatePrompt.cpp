/*
 * Asks for a date with a picker in a prompt and records the choice when the user accepts it. The
 * content controller registers its layout, loads its view at once and sets up the picker; make()
 * then wraps it in a prompt and directs both the first button and the picker's double click to
 * that prompt. Both routes call commit() before dismissing, so the chosen date is stored by the
 * time the prompt closes.
 */
#include "KTChooseDatePrompt.h"

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString ChooseDateLayoutName = u"KTChooseDateView"_s;
const QString ChooseDateKitLibrary = u"KTUIKit"_s;
// One name ties three places together: make() gives it to the button, respondsToAction() accepts
// it and performAction() carries it out.
const QString ChooseDateFirstButtonAction = u"handleFirstButton:"_s;

/** The prompt text above the date picker; the picker is as wide as the text. */
QWidget *buildChooseDateView(QObject *owner)
{
    auto *view = new QWidget;
    auto *prompt = platform::TextField::wrappingLabel(QString(), view);
    // Equals the view's width set below, so the prompt text is wrapped, and its height computed,
    // for the width it really gets.
    prompt->setPreferredMaxLayoutWidth(260);
    auto *picker = new KTDatePicker(view);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    for (QWidget *child : {static_cast<QWidget *>(prompt), static_cast<QWidget *>(picker)})
        platform::setTranslatesAutoresizingMaskIntoConstraints(child, false);
    // Without the prompt field (an empty prompt text removes it) the picker moves up to the top.
    auto pickerToTop = LayoutAnchor(picker, LayoutAttribute::Top).constraintEqualTo({view, LayoutAttribute::Top});
    // While the prompt exists, the required chain through it and the gap of 12 wins over this
    // weaker pin. At full priority the two would contradict each other.
    pickerToTop->setPriority(500);
    platform::addConstraints(view,
        {LayoutAnchor(view, LayoutAttribute::Width).constraintEqualToConstant(260),
            LayoutAnchor(prompt, LayoutAttribute::Top).constraintEqualTo({view, LayoutAttribute::Top}),
            LayoutAnchor(prompt, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(prompt, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(picker, LayoutAttribute::Top).constraintEqualTo({prompt, LayoutAttribute::Bottom}, 12), pickerToTop,
            LayoutAnchor(picker, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(picker, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({picker, LayoutAttribute::Bottom})});
    // The constructor below reads both outlets right after loading, so they must be connected
    // during the build.
    if (auto *controller = qobject_cast<KTChooseDateViewController *>(owner)) {
        controller->setPromptTextField(prompt);
        controller->setDatePicker(picker);
    }
    return view;
}

// Called inside the base class initializer, through the comma operator, so the layout is
// registered before the constructor body loads the view. Later calls do nothing.
void registerChooseDateView()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTChooseDateViewController::staticMetaObject, ChooseDateKitLibrary);
        platform::LayoutRegistry::registerLayout(ChooseDateKitLibrary, ChooseDateLayoutName, buildChooseDateView);
    });
}

} // namespace

KTChooseDateViewController::KTChooseDateViewController(const QString &promptText, KTDatePicker::Style style, const std::optional<platform::Date> &defaultDate,
    const std::optional<platform::Date> &minimumDate, const std::optional<platform::Date> &maximumDate)
    : KTViewController((registerChooseDateView(), ChooseDateLayoutName), ChooseDateKitLibrary)
    , m_style(style)
    , m_defaultDate(defaultDate)
    , m_minimumDate(minimumDate)
    , m_maximumDate(maximumDate)
{
    // Loading here rather than on first display creates the picker now, so that the constructor
    // can configure it and make() can attach its delegate.
    loadViewIfNeeded();
    Q_ASSERT_X(m_promptTextField && m_datePicker, "KTChooseDateViewController", "the layout must connect the prompt field and the date picker");
    if (m_promptTextField) {
        // The text is set through a guarded pointer that turns null once the field is deleted, so
        // later users of the outlet must expect null after an empty prompt text.
        m_promptTextField->setStringValue(promptText);
        if (promptText.isEmpty()) {
            // Its constraints go with it, and the picker's lower-priority pin to the top takes over.
            delete m_promptTextField.data();
        }
    }
    if (!m_datePicker)
        return;
    // The style first: a change of style rebuilds the picker's controls, which would drop the date and limits.
    m_datePicker->setStyle(style);
    // Without a default date the picker starts at the present moment.
    m_datePicker->setDateValue(defaultDate ? *defaultDate : platform::Date::now());
    // A limit that was not given is not passed on, which leaves the picker's own setting as it is.
    if (minimumDate)
        m_datePicker->setMinDate(minimumDate);
    if (maximumDate)
        m_datePicker->setMaxDate(maximumDate);
}

KTChooseDateViewController::~KTChooseDateViewController() = default;

std::shared_ptr<KTChooseDatePrompt> KTChooseDatePrompt::make(const QString &promptText, KTDatePicker::Style style,
    const std::optional<platform::Date> &defaultDate, const std::optional<platform::Date> &minimumDate, const std::optional<platform::Date> &maximumDate,
    const std::optional<QString> &windowTitle)
{
    auto *content = new KTChooseDateViewController(promptText, style, defaultDate, minimumDate, maximumDate);
    std::shared_ptr<KTChooseDatePrompt> prompt = withDefaultPanelForContent<KTChooseDatePrompt>(content);
    if (windowTitle && prompt->promptPanel())
        prompt->promptPanel()->setWindowTitle(*windowTitle);
    // Sends the picker's double clicks to datePickerReceivedDoubleClick().
    if (KTDatePicker *picker = content->datePicker())
        picker->setDelegate(prompt.get());
    // The button is redirected so that a press stores the date before the prompt is dismissed. A
    // first button of another class keeps its own target and action.
    if (auto *button = dynamic_cast<platform::Button *>(prompt->firstButton())) {
        button->setTarget(prompt.get());
        button->setAction(ChooseDateFirstButtonAction);
    }
    return prompt;
}

void KTChooseDatePrompt::initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary)
{
    // No date counts as chosen until commit() stores one.
    m_selectedDate.reset();
    KTPrompt::initWithPanelNibNamed(nibName, nibLibrary);
}

KTChooseDateViewController *KTChooseDatePrompt::contentController() const
{
    return qobject_cast<KTChooseDateViewController *>(promptContentController());
}

// Copies the picker's current date into the prompt. It must run before the dismissal, so that code
// reacting to the closing finds the new date; without a picker the present moment is stored.
void KTChooseDatePrompt::commit()
{
    KTChooseDateViewController *controller = contentController();
    KTDatePicker *picker = controller ? controller->datePicker() : nullptr;
    m_selectedDate = picker ? picker->dateValue() : platform::Date::now();
}

void KTChooseDatePrompt::handleFirstButton(QObject *sender)
{
    platform::checkMainThread("KTChooseDatePrompt::handleFirstButton");
    // The sender is passed on after the commit, so the base class can still tell which button
    // ended the prompt.
    commit();
    dismissPrompt(sender);
}

void KTChooseDatePrompt::datePickerReceivedDoubleClick(KTDatePicker *)
{
    // The picker carries no return code of its own: a double click is a press of the first button, so a
    // caller that takes that button's code as acceptance keeps the date the user chose.
    commit();
    // The button stands in as the sender, just as for a real press. If there is none, the prompt
    // is dismissed with 1 directly.
    if (firstButton())
        dismissPrompt(firstButton());
    else
        dismiss(1);
}

// Must accept the same actions that performAction() handles; the base class answers for the rest.
bool KTChooseDatePrompt::respondsToAction(const QString &action) const
{
    return action == ChooseDateFirstButtonAction || KTPrompt::respondsToAction(action);
}

void KTChooseDatePrompt::performAction(const QString &action, QObject *sender)
{
    // The first button's action is caught here, because passing it to the base class would bypass
    // the commit.
    if (action == ChooseDateFirstButtonAction)
        handleFirstButton(sender);
    else
        KTPrompt::performAction(action, sender);
}

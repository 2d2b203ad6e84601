/*
 * Builds a text label and an input field in code as a registered layout, and puts them into a
 * prompt whose texts can be read back. Constructing the content controller registers the layout
 * first and then loads the view at once; the builder hands the two fields to the controller, which
 * fills them with the given texts. The prompt stores no text itself: its getters go through the
 * content controller to the live fields, so they answer what a field holds at that moment.
 */
#include "KTTextInputPrompt.h"

#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString LayoutName = u"KTTextInputPromptContent"_s;
const QString KitLibrary = u"KTUIKit"_s;

QWidget *buildView(QObject *owner)
{
    auto *view = new QWidget;
    auto *prompt = platform::TextField::wrappingLabel(QString(), view);
    prompt->setPreferredMaxLayoutWidth(320);
    auto *input = new platform::TextField(view);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    for (QWidget *child : {static_cast<QWidget *>(prompt), static_cast<QWidget *>(input)})
        platform::setTranslatesAutoresizingMaskIntoConstraints(child, false);
    // The view's height follows from the chain top, label, 8 points, field, bottom: a label 32
    // high and a field 22 high give 62. The fixed width of 320 matches the label's wrapping width.
    platform::addConstraints(view,
        {LayoutAnchor(view, LayoutAttribute::Width).constraintEqualToConstant(320),
            LayoutAnchor(prompt, LayoutAttribute::Top).constraintEqualTo({view, LayoutAttribute::Top}),
            LayoutAnchor(prompt, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(prompt, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(input, LayoutAttribute::Top).constraintEqualTo({prompt, LayoutAttribute::Bottom}, 8),
            LayoutAnchor(input, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(input, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({input, LayoutAttribute::Bottom})});
    // For an owner of another type the view is still built, but its fields are connected to
    // nothing.
    if (auto *controller = qobject_cast<KTTextInputPromptViewController *>(owner)) {
        controller->setPromptTextField(prompt);
        controller->setInputTextField(input);
    }
    return view;
}

void registerLayout()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTTextInputPromptViewController::staticMetaObject, KitLibrary);
        platform::LayoutRegistry::registerLayout(KitLibrary, LayoutName, buildView);
    });
}

} // namespace

KTTextInputPromptViewController::KTTextInputPromptViewController(const QString &promptText, const QString &inputText)
    : KTTextInputPromptViewController(promptText, inputText, LayoutName, KitLibrary)
{
}

// Loading waits for the body because the builder calls setters on this object, whose base and
// field pointers must exist by then. A subclass part is not constructed yet at this point, which
// is why such classes take the DeferLoading constructor and load from their own.
KTTextInputPromptViewController::KTTextInputPromptViewController(
    const QString &promptText, const QString &inputText, const QString &nibName, const QString &nibLibrary)
    : KTTextInputPromptViewController(nibName, nibLibrary, DeferLoading {})
{
    loadWithTexts(promptText, inputText);
}

// The comma expression registers the layout before the base constructor runs; a call in the body
// would come after it.
KTTextInputPromptViewController::KTTextInputPromptViewController(const QString &nibName, const QString &nibLibrary, DeferLoading)
    : KTViewController((registerLayout(), nibName), nibLibrary)
{
}

void KTTextInputPromptViewController::loadWithTexts(const QString &promptText, const QString &inputText)
{
    loadViewIfNeeded();
    // With assertions compiled out, a missing field is skipped and its text is dropped.
    Q_ASSERT_X(m_promptTextField && m_inputTextField, "KTTextInputPromptViewController", "the layout must connect the prompt and input fields");
    if (m_promptTextField)
        m_promptTextField->setStringValue(promptText);
    if (m_inputTextField)
        m_inputTextField->setStringValue(inputText);
}

KTTextInputPromptViewController::~KTTextInputPromptViewController() = default;

std::shared_ptr<KTTextInputPrompt> KTTextInputPrompt::make(const QString &promptText, const QString &inputText)
{
    return withDefaultPanelForContent<KTTextInputPrompt>(new KTTextInputPromptViewController(promptText, inputText));
}

KTTextInputPromptViewController *KTTextInputPrompt::textInputViewController() const
{
    return qobject_cast<KTTextInputPromptViewController *>(promptContentController());
}

QString KTTextInputPrompt::promptText() const
{
    KTTextInputPromptViewController *controller = textInputViewController();
    // An empty answer can mean an empty field, a field that is gone or no matching controller.
    return controller && controller->promptTextField() ? controller->promptTextField()->stringValue() : QString();
}

QString KTTextInputPrompt::inputText() const
{
    KTTextInputPromptViewController *controller = textInputViewController();
    return controller && controller->inputTextField() ? controller->inputTextField()->stringValue() : QString();
}

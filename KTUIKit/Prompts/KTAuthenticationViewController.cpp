/*
 * Builds the login form in code and fits it to the texts it is given. The constructor registers
 * buildView() with the layout registry; when the view loads, buildView() creates the fields and
 * hands them and the two label width constraints to the controller, and loadView() then fills in
 * the texts and adjusts the sizes. The controller's later work goes through those outlets, which
 * are guarded pointers and are tested before use. What the user typed is read straight from the
 * fields.
 */
#include "KTAuthenticationViewController.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Text/KTDimensionHuggingTextField.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QApplication>
#include <QLineEdit>

#include <cmath>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString LayoutName = u"KTAuthenticationView"_s;
const QString KitLibrary = u"KTUIKit"_s;
/** How wide the layout makes the labels before the texts are known. */
constexpr double LaidOutLabelWidth = 80;
// The label, a gap of 8 and the field share this width: labels of 80 leave 292 for the fields,
// labels of 95 leave 277.
constexpr double ContentWidth = 380;

QString promptString(const QString &key)
{
    return platform::Bundle::forLibrary(KTUIKitBundleName()).localizedString(key, QString(), u"Prompts"_s);
}

/** A password field: what is typed shows as bullets, in the editor and in the drawn field alike. */
class PasswordTextField final : public platform::TextField
{
public:
    explicit PasswordTextField(QWidget *parent)
        : platform::TextField(parent)
    {
        // However editing begins (a click, the focus, a program), the editor hides the characters.
        m_beginEditing = platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromUtf16(platform::ControlTextDidBeginEditingNotification), this, [this](const platform::Notification &) {
                // The editor is fetched anew each time editing begins, so the echo mode is set on
                // the one in use at that moment; there may be none.
                if (QLineEdit *editor = currentEditor())
                    editor->setEchoMode(QLineEdit::Password);
            });
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // During editing the editor hides the characters itself, so the stored text need not be
        // swapped.
        if (isEditing()) {
            platform::TextField::paintEvent(event);
            return;
        }
        // Draw bullets in place of the text, then put the text back.
        const QString text = stringValue();
        // There is one bullet for each UTF-16 unit, so a character outside the basic plane, such
        // as an emoji, shows as two.
        cell()->setStringValue(QString(text.size(), QChar(0x2022)));
        platform::TextField::paintEvent(event);
        // The real text must be back before painting ends, because userSuppliedPassword() reads
        // the field's value and would otherwise return bullets.
        cell()->setStringValue(text);
    }

private:
    platform::ObserverToken m_beginEditing;
};

QWidget *buildView(QObject *owner)
{
    // An owner of another class gives null here; the view is still built, but no outlets are
    // connected.
    auto *controller = qobject_cast<KTAuthenticationViewController *>(owner);
    auto *view = new QWidget;
    auto *title = platform::TextField::label(QString(), view);
    title->setFont(platform::FontManager::convertFontToHaveTrait(QApplication::font(), platform::FontTrait::Bold));
    auto *explanation = KTHeightHuggingTextField::label(QString(), view);
    // The labels' own texts stay when a caller gives none.
    auto *usernameLabel = platform::TextField::label(KTUIKitLocalizedString(u"Username:"_s), view);
    auto *passwordLabel = platform::TextField::label(KTUIKitLocalizedString(u"Password:"_s), view);
    for (platform::TextField *label : {usernameLabel, passwordLabel})
        label->setAlignment(platform::TextAlignment::Right);
    auto *usernameField = new platform::TextField(view);
    auto *passwordField = new PasswordTextField(view);

    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    // This must come after the last child is created and before the constraints are added. A child
    // created below this loop would keep its autoresizing behaviour and could conflict with them.
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        platform::setTranslatesAutoresizingMaskIntoConstraints(child, false);
    // The two width constraints are kept in variables because the controller changes their
    // constants once it knows the label texts.
    auto usernameWidth = LayoutAnchor(usernameLabel, LayoutAttribute::Width).constraintEqualToConstant(LaidOutLabelWidth);
    auto passwordWidth = LayoutAnchor(passwordLabel, LayoutAttribute::Width).constraintEqualToConstant(LaidOutLabelWidth);
    // The vertical chain runs unbroken from the view's top to its bottom: title, 8, explanation,
    // 16, user-name field, 10, password field. The view's height therefore follows from its
    // content, and a taller explanation makes the whole view taller.
    platform::addConstraints(view,
        {LayoutAnchor(view, LayoutAttribute::Width).constraintEqualToConstant(ContentWidth),
            LayoutAnchor(title, LayoutAttribute::Top).constraintEqualTo({view, LayoutAttribute::Top}),
            LayoutAnchor(title, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(title, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(explanation, LayoutAttribute::Top).constraintEqualTo({title, LayoutAttribute::Bottom}, 8),
            LayoutAnchor(explanation, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(explanation, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(usernameField, LayoutAttribute::Top).constraintEqualTo({explanation, LayoutAttribute::Bottom}, 16),
            LayoutAnchor(usernameLabel, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(usernameLabel, LayoutAttribute::CenterY).constraintEqualTo({usernameField, LayoutAttribute::CenterY}), usernameWidth,
            LayoutAnchor(usernameField, LayoutAttribute::Leading).constraintEqualTo({usernameLabel, LayoutAttribute::Trailing}, 8),
            LayoutAnchor(usernameField, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(passwordField, LayoutAttribute::Top).constraintEqualTo({usernameField, LayoutAttribute::Bottom}, 10),
            LayoutAnchor(passwordLabel, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(passwordLabel, LayoutAttribute::CenterY).constraintEqualTo({passwordField, LayoutAttribute::CenterY}), passwordWidth,
            LayoutAnchor(passwordField, LayoutAttribute::Leading).constraintEqualTo({passwordLabel, LayoutAttribute::Trailing}, 8),
            LayoutAnchor(passwordField, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({passwordField, LayoutAttribute::Bottom})});
    // The layout keeps the labels at whatever width the controller sets; the fields give way.
    for (platform::TextField *field : {usernameField, static_cast<platform::TextField *>(passwordField)})
        platform::setContentCompressionResistancePriority(field, 250, Qt::Horizontal);

    // The outlets have to be set during the build, since loadView() uses them as soon as the base
    // class returns.
    if (controller) {
        controller->setOutlets(title, explanation, usernameLabel, usernameField, passwordLabel, passwordField);
        controller->setLabelWidthConstraints(usernameWidth, passwordWidth);
    }
    return view;
}

// Measures a label on one line, without regard to its present width. The unbounded rectangle keeps
// the text from wrapping, and rounding up keeps a fraction from being cut off: 71.2 becomes 72. A
// missing label counts as 0, so the other one decides the width.
double naturalWidth(const platform::TextField *label)
{
    if (!label)
        return 0;
    constexpr double Unbounded = std::numeric_limits<double>::infinity();
    return std::ceil(label->cell()->cellSizeForBounds(QRectF(0, 0, Unbounded, Unbounded)).width());
}

} // namespace

// All five texts are passed on as present values, so loadView() sets each field instead of leaving
// the layout's own text.
KTAuthenticationViewController::KTAuthenticationViewController()
    : KTAuthenticationViewController(KTUIKitLocalizedString(u"Please Log In…"_s), promptString(u"DEFAULT_AUTH_PROMPT_EXPLANATION"_s),
        KTUIKitLocalizedString(u"Username:"_s), QString(), KTUIKitLocalizedString(u"Password:"_s))
{
}

KTAuthenticationViewController::KTAuthenticationViewController(std::optional<QString> title, std::optional<QString> explanationText,
    std::optional<QString> usernameLabel, std::optional<QString> usernamePreset, std::optional<QString> passwordLabel)
    : KTViewController(LayoutName, KitLibrary)
    , m_promptTitle(std::move(title))
    , m_explanationText(std::move(explanationText))
    , m_usernameLabelText(std::move(usernameLabel))
    , m_usernamePresetText(std::move(usernamePreset))
    , m_passwordLabelText(std::move(passwordLabel))
{
    // The registry is shared by all controllers, so it is filled once, by the first one created.
    // It must happen before any view is loaded, because loading looks the layout up by name.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KitLibrary);
        platform::LayoutRegistry::registerLayout(KitLibrary, LayoutName, buildView);
    });
}

KTAuthenticationViewController::~KTAuthenticationViewController() = default;

QString KTAuthenticationViewController::nibName() const
{
    return LayoutName;
}

QString KTAuthenticationViewController::nibLibrary() const
{
    return KitLibrary;
}

void KTAuthenticationViewController::setOutlets(platform::TextField *title, platform::TextField *explanation, platform::TextField *usernameLabel,
    platform::TextField *usernameField, platform::TextField *passwordLabel, platform::TextField *passwordField)
{
    m_promptTitleField = title;
    m_explanationTextField = explanation;
    m_usernameLabel = usernameLabel;
    m_usernameTextField = usernameField;
    m_passwordLabel = passwordLabel;
    m_passwordTextField = passwordField;
}

// These are the same constraint objects that are active in the view, so changing their constants
// later moves the labels and fields.
void KTAuthenticationViewController::setLabelWidthConstraints(const platform::LayoutConstraintPtr &username, const platform::LayoutConstraintPtr &password)
{
    m_usernameLabelWidth = username;
    m_passwordLabelWidth = password;
}

// The base class has to load first: that runs buildView(), and until then the outlets are null.
// The text setters store their values without touching the fields, so a text must be set before
// loading to be shown by this method.
void KTAuthenticationViewController::loadView()
{
    KTViewController::loadView();
    // A text that was not given leaves the layout's own in place, whereas one given as empty
    // clears the field.
    const auto apply = [](platform::TextField *field, const std::optional<QString> &text) {
        if (field && text)
            field->setStringValue(*text);
    };
    apply(m_promptTitleField, m_promptTitle);
    apply(m_explanationTextField, m_explanationText);
    apply(m_usernameLabel, m_usernameLabelText);
    apply(m_usernameTextField, m_usernamePresetText);
    apply(m_passwordLabel, m_passwordLabelText);
    // The fitting measures the labels and the explanation, so it must follow the texts.
    adjustViewElementsToFitSuppliedContent();
}

void KTAuthenticationViewController::adjustViewElementsToFitSuppliedContent()
{
    QWidget *view = isViewLoaded() ? this->view() : nullptr;
    if (!view)
        return;
    const double usernameWidth = naturalWidth(m_usernameLabel);
    const double passwordWidth = naturalWidth(m_passwordLabel);
    // On a tie the user-name label counts as the wider. With natural widths of 78 and 74 both
    // labels become 78, and the fields get 380 - 78 - 8 = 294.
    const bool passwordIsWider = passwordWidth > usernameWidth;
    const platform::LayoutConstraintPtr &wider = passwordIsWider ? m_passwordLabelWidth : m_usernameLabelWidth;
    const platform::LayoutConstraintPtr &other = passwordIsWider ? m_usernameLabelWidth : m_passwordLabelWidth;
    const double fitted = passwordIsWider ? passwordWidth : usernameWidth;
    // Both labels take the wider one's fitted width; the fields' trailing edges stay, so they narrow or widen.
    if (wider && other && fitted != wider->constant()) {
        // Testing one constant was enough, because both start at 80 and are changed together here.
        // Giving both the same value keeps the left edges of the two fields in line.
        wider->setConstant(fitted);
        other->setConstant(fitted);
    }

    // The explanation's height follows its wrapped text; the window follows, its top edge staying put.
    if (m_explanationTextField)
        platform::invalidateIntrinsicContentSize(m_explanationTextField);
    // A view that is not yet in a window is its own window; then there is nothing around it to
    // resize.
    QWidget *top = view->window();
    if (top != view) {
        // The fitting height depends on the label widths and the explanation's size, so it is
        // measured after both were updated. A height of 0 or an unchanged one is ignored.
        const int height = platform::fittingSize(top).height();
        if (height > 0 && height != top->height())
            top->resize(top->width(), height);
    }
    // Lays the children out at once, so their frames already match the new constraints when this
    // method returns.
    platform::layoutSubtreeIfNeeded(view);
}

void KTAuthenticationViewController::makeUsernameOrPasswordFieldFirstResponder()
{
    // A missing user-name field also leads to the password field. The text is tested untrimmed, so
    // a name is judged here by what the field holds, not by what userSuppliedName() would return.
    platform::TextField *target = m_usernameTextField && ktStringIsEmpty(m_usernameTextField->stringValue()) ? m_usernameTextField : m_passwordTextField;
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    target->beginEditing();
}

QString KTAuthenticationViewController::userSuppliedName() const
{
    return m_usernameTextField ? m_usernameTextField->stringValue().trimmed() : QString();
}

// The password is trimmed just as the name is, so spaces typed at either end do not reach the
// caller.
QString KTAuthenticationViewController::userSuppliedPassword() const
{
    return m_passwordTextField ? m_passwordTextField->stringValue().trimmed() : QString();
}

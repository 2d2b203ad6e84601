/*
 * Puts the multi-letter entry on screen through the kit's overlay controller, to which most calls
 * are passed straight on. Two things are added here: a validator that turns typed text into
 * capitals, and a conversion of the text baseline. The validator is attached by a notification
 * observer when editing begins and detached again on destruction. The baseline offset is
 * remembered and converted anew when the frame or the offset changes, because the converted value
 * depends on the frame's height.
 */
#include <Gridscape/View/OverlaySpecialAnswerInput.h>

#include <KTUIKit/Overlay/KTOverlayInputTextField.h>
#include <KTUIKit/Overlay/KTOverlayInputViewController.h>

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace
{

/** Accepts every text, upper-cased, keeping the cursor after the same letters. */
class AllCapsValidator final : public QValidator
{
public:
    State validate(QString &input, int &position) const override
    {
        // The letters before the cursor are upper-cased apart from the rest because capitals can
        // be longer: with the cursor after "aß", position 2 becomes 3, the length of "ASS".
        const QString before = input.left(position).toUpper();
        input = input.toUpper();
        position = int(std::min(before.size(), input.size()));
        return Acceptable;
    }
};

} // namespace

OverlaySpecialAnswerInput::OverlaySpecialAnswerInput()
    : m_controller(std::make_unique<KTOverlayInputViewController>())
    , m_allCaps(std::make_unique<AllCapsValidator>())
{
    m_controller->loadViewIfNeeded();
    KTOverlayInputTextField *field = m_controller->textField();
    // The validator goes on whichever editor the field has when editing begins. The handler keeps
    // plain pointers to this object and the field, so the observer must end before either of them.
    m_beginEditingObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromUtf16(platform::ControlTextDidBeginEditingNotification), field, [this, field](const platform::Notification &) {
            if (QLineEdit *editor = field->currentEditor())
                editor->setValidator(m_allCaps.get());
        });
}

OverlaySpecialAnswerInput::~OverlaySpecialAnswerInput()
{
    // The observer goes first so that no late notification attaches the validator again. Members
    // are destroyed in reverse order, m_allCaps before m_controller, so the editor has to let go
    // of the validator here.
    m_beginEditingObserver.reset();
    if (QLineEdit *editor = m_controller->textField() ? m_controller->textField()->currentEditor() : nullptr)
        editor->setValidator(nullptr);
}

void OverlaySpecialAnswerInput::presentInputView(
    const QRectF &screenFrame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, Completion completion)
{
    // A new presentation converts the baseline against the frame about to be shown, not the one
    // the controller still holds.
    if (!isBeingPresented())
        applyBaseline(screenFrame);
    m_controller->presentInputView(screenFrame, editingFont, initialValue.toUpper(), parentWindow,
        [completion = std::move(completion)](KTOverlayInputViewController *, const QString &text) {
            if (completion)
                completion(text);
        });
}

bool OverlaySpecialAnswerInput::isBeingPresented() const
{
    return m_controller->isBeingPresented();
}

void OverlaySpecialAnswerInput::dismissInputView()
{
    m_controller->dismissInputView();
}

QRectF OverlaySpecialAnswerInput::presentationFrame() const
{
    return m_controller->presentationFrame();
}

void OverlaySpecialAnswerInput::setPresentationFrame(const QRectF &screenFrame)
{
    m_controller->setPresentationFrame(screenFrame);
    applyBaseline(screenFrame);
}

QFont OverlaySpecialAnswerInput::font() const
{
    return m_controller->font();
}

void OverlaySpecialAnswerInput::setFont(const QFont &font)
{
    m_controller->setFont(font);
}

void OverlaySpecialAnswerInput::setTextBaselineOffset(double offset)
{
    m_baselineAboveBottom = offset;
    m_hasBaseline = true;
    applyBaseline(m_controller->presentationFrame());
}

void OverlaySpecialAnswerInput::applyBaseline(const QRectF &frame)
{
    // Until an offset has been set the controller keeps its own baseline. In a frame 40 high, an
    // offset of 12 from the bottom is passed on as 28.
    if (m_hasBaseline)
        m_controller->setTextBaselineOffset(frame.height() - m_baselineAboveBottom);
}

void OverlaySpecialAnswerInput::setSuspended(bool suspended)
{
    if (!isBeingPresented())
        return;
    QWidget *visible = m_controller->view();
    // Suspending hides the view without dismissing the entry. Coming back needs the focus and a
    // fresh start of editing as well as the visible view.
    visible->setVisible(!suspended);
    if (!suspended) {
        KTOverlayInputTextField *field = m_controller->textField();
        field->setFocus(Qt::OtherFocusReason);
        field->beginEditing();
    }
}

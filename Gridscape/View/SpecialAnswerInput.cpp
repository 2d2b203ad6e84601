#include <Gridscape/View/SpecialAnswerInput.h>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

SpecialAnswerInput::~SpecialAnswerInput() = default;

namespace
{

/** A borderless field that ends the entry on Escape as well as on Return (the entry has no cancel). */
class OverlayLineEdit final : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

FloatingLineEditInput::FloatingLineEditInput() = default;

FloatingLineEditInput::~FloatingLineEditInput()
{
    if (m_field)
        m_field->deleteLater();
}

void FloatingLineEditInput::presentInputView(
    const QRectF &screenFrame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, Completion completion)
{
    if (isBeingPresented()) {
        dismissInputView();
        return;
    }
    if (!parentWindow)
        return;
    m_frame = screenFrame;
    m_font = editingFont;
    m_completion = std::move(completion);

    auto *field = new OverlayLineEdit(parentWindow);
    m_field = field;
    field->setFrame(false);
    field->setText(initialValue.toUpper());
    field->selectAll();
    // Grid entries are upper case: the field shows what the square will hold while it is typed.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int cursor = field->cursorPosition();
        field->setText(upper);
        field->setCursorPosition(std::min<int>(cursor, int(upper.size())));
    });
    // The whole entry stays in view: the field widens around the square's centre as the text grows.
    QObject::connect(field, &QLineEdit::textChanged, field, [this] { applyGeometry(); });
    QObject::connect(field, &QLineEdit::returnPressed, field, [this] { dismissInputView(); });
    QObject::connect(field, &QLineEdit::editingFinished, field, [this] { dismissInputView(); });
    field->onEscape = [this] { dismissInputView(); };
    applyGeometry();
    field->show();
    field->raise();
    field->setFocus(Qt::OtherFocusReason);
}

bool FloatingLineEditInput::isBeingPresented() const
{
    return !m_field.isNull();
}

void FloatingLineEditInput::dismissInputView()
{
    if (!m_field || m_ending)
        return;
    m_ending = true;
    QLineEdit *field = m_field;
    m_field = nullptr;
    const QString text = field->text();
    field->hide();
    field->deleteLater();
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    m_ending = false;
    if (completion)
        completion(text);
}

void FloatingLineEditInput::setPresentationFrame(const QRectF &screenFrame)
{
    m_frame = screenFrame;
    applyGeometry();
}

void FloatingLineEditInput::setFont(const QFont &font)
{
    m_font = font;
    applyGeometry();
}

void FloatingLineEditInput::setTextBaselineOffset(double offset)
{
    m_baselineOffset = offset;
    applyGeometry();
}

void FloatingLineEditInput::setSuspended(bool suspended)
{
    if (!m_field)
        return;
    m_field->setVisible(!suspended);
    if (!suspended)
        m_field->setFocus(Qt::OtherFocusReason);
}

void FloatingLineEditInput::applyGeometry()
{
    if (!m_field || !m_field->parentWidget())
        return;
    QWidget *parent = m_field->parentWidget();
    const QPointF topLeft = QPointF(parent->mapFromGlobal(m_frame.topLeft().toPoint())) + (m_frame.topLeft() - m_frame.topLeft().toPoint());
    QRectF frame(topLeft, m_frame.size());
    m_field->setFont(m_font);
    const QFontMetricsF metrics(m_font, m_field);
    // Wider than the square when the text needs it (with the line edit's inner margins of 2 points a side and
    // the cursor), widened equally on both sides; never wider than the window.
    const double needed = metrics.horizontalAdvance(m_field->text()) + 5;
    if (needed > frame.width()) {
        const double width = std::min(needed, double(parent->width()));
        frame.setLeft(std::clamp(frame.center().x() - width / 2, 0.0, std::max(0.0, parent->width() - width)));
        frame.setWidth(width);
    }
    m_field->setGeometry(frame.toAlignedRect());
    // Put the text's baseline where the grid's letter would sit: the field's own centring is undone by a top margin.
    const double baselineFromTop = m_frame.height() - m_baselineOffset;
    const int top = std::max(0, int(std::lround(baselineFromTop - metrics.ascent())) - 1);
    m_field->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_field->setTextMargins(0, top, 0, 0);
}

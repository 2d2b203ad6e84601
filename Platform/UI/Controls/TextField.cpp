/*
 * Shows a text value through a cell and swaps in a QLineEdit while the text is being edited. The
 * cell holds the value and the look, so setters write to it first and then refresh the open
 * editor, the measured size or the painting. beginEditing() and endEditing() bracket a session: in
 * between, typed text flows from the editor into the cell, and eventFilter() turns keys and focus
 * loss into the way the session ends. m_editor tells whether a session is open, and m_ending keeps
 * focus changes made while closing from opening another.
 */
#include "TextField.h"

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// Maps a cell alignment to the editor's, so that text keeps its place when editing starts. Left
// carries AlignAbsolute so that a right-to-left layout does not mirror it, while Natural becomes
// AlignLeading, which follows the direction. Justified is treated as Left, as it is when the cell
// draws.
Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlignment::Left:
    case TextAlignment::Justified:
        return Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter;
    case TextAlignment::Natural:
        break;
    }
    return Qt::AlignLeading | Qt::AlignVCenter;
}

} // namespace

TextField::TextField(QWidget *parent)
    : TextField(QString(), parent)
{
}

TextField::TextField(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_cell(std::make_unique<TextFieldCell>(text))
{
    // The cell has its control view before the first setting changes. Making the cell scrollable
    // also turns its wrapping off.
    m_cell->setControlView(this);
    m_cell->setEditable(true);
    m_cell->setBezeled(true);
    m_cell->setDrawsBackground(true);
    m_cell->setScrollable(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    updateFocusPolicy();
}

TextField::~TextField() = default;

TextField *TextField::label(const QString &text, QWidget *parent)
{
    auto *field = new TextField(text, parent);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->cell()->setScrollable(false);
    field->cell()->setTextColor(Color::system(Color::SystemColor::Label));
    return field;
}

// Wrapping is set after label() has run; the cell drops scrolling by itself when it starts to
// wrap.
TextField *TextField::wrappingLabel(const QString &text, QWidget *parent)
{
    TextField *field = label(text, parent);
    field->cell()->setWraps(true);
    field->cell()->setLineBreakMode(LineBreakMode::ByWordWrapping);
    return field;
}

// The new cell must not be null. Its own settings are kept: none of the old cell's font, alignment
// or editability is carried over.
void TextField::setCell(std::unique_ptr<TextFieldCell> cell)
{
    Q_ASSERT(cell);
    // Editing ends while the old cell is still in place, so the typed text stays there and
    // observers of the end notification still find that cell.
    if (isEditing())
        endEditing();
    m_cell = std::move(cell);
    m_cell->setControlView(this);
    updateFocusPolicy();
    valueChanged();
}

QVariant TextField::objectValue() const
{
    return m_cell->objectValue();
}

void TextField::setObjectValue(const QVariant &value)
{
    m_cell->setObjectValue(value);
    valueChanged();
}

void TextField::setStringValue(const QString &value)
{
    // Goes through the virtual setObjectValue(), so an override of that sees string values as
    // well.
    setObjectValue(value);
}

AttributedString TextField::attributedStringValue() const
{
    return m_cell->attributedStringValue();
}

void TextField::setAttributedStringValue(const AttributedString &value)
{
    m_cell->setAttributedStringValue(value);
    valueChanged();
}

QFont TextField::font() const
{
    return m_cell->font();
}

void TextField::setFont(const QFont &font)
{
    m_cell->setFont(font);
    if (ownEditor())
        m_editor->setFont(font);
    valueChanged();
}

void TextField::setTextColor(const Color &color)
{
    m_cell->setTextColor(color);
    update();
}

void TextField::setAlignment(TextAlignment alignment)
{
    m_cell->setAlignment(alignment);
    if (ownEditor())
        m_editor->setAlignment(qtAlignment(alignment));
    update();
}

// An open session goes on when editability changes; the field's own editor just turns read-only or
// writable.
void TextField::setEditable(bool editable)
{
    m_cell->setEditable(editable);
    if (ownEditor())
        m_editor->setReadOnly(!editable);
    updateFocusPolicy();
}

void TextField::setSelectable(bool selectable)
{
    m_cell->setSelectable(selectable);
    // Asks the cell again instead of using the argument, since the cell decides what counts as
    // selectable.
    if (!isSelectable() && isEditing())
        endEditing();
    updateFocusPolicy();
}

void TextField::setBezeled(bool bezeled)
{
    m_cell->setBezeled(bezeled);
    valueChanged();
}

void TextField::setDrawsBackground(bool draws)
{
    m_cell->setDrawsBackground(draws);
    update();
}

void TextField::setPlaceholderString(const QString &placeholder)
{
    m_cell->setPlaceholderString(placeholder);
    if (ownEditor())
        m_editor->setPlaceholderText(placeholder);
    update();
}

void TextField::setPreferredMaxLayoutWidth(double width)
{
    // An unchanged width stops here, so layout code may set it on every pass without invalidating
    // the layout each time.
    if (m_preferredMaxLayoutWidth == width)
        return;
    m_preferredMaxLayoutWidth = width;
    platform::invalidateIntrinsicContentSize(this);
    updateGeometry();
}

// Common tail of the setters that can change the measured size.
void TextField::valueChanged()
{
    // Text is set only when it differs, because setText() moves the cursor and drops the undo
    // history. It does not emit textEdited, so the value does not come back to the cell as typing.
    if (ownEditor() && m_editor->text() != m_cell->stringValue())
        m_editor->setText(m_cell->stringValue());
    platform::invalidateIntrinsicContentSize(this);
    updateGeometry();
    update();
}

void TextField::updateFocusPolicy()
{
    setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
}

// Measures with the cell and rounds up, so that a fractional size such as 41.2 becomes 42 and does
// not cut the text. A wrapping field takes the preferred width if it is above 0, else the current
// width: with 0 preferred and 200 wide, the height is measured at 200.
QSizeF TextField::intrinsicContentSize() const
{
    if (m_cell->wraps()) {
        const double width = m_preferredMaxLayoutWidth > 0 ? m_preferredMaxLayoutWidth : double(this->width());
        // Without any width yet, wrapping has nothing to wrap at, so the height is that of the
        // unwrapped text.
        if (width <= 0)
            return {NoIntrinsicMetric,
                std::ceil(m_cell->cellSizeForBounds(QRectF(0, 0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity())).height())};
        const QSizeF size = m_cell->cellSizeForBounds(QRectF(0, 0, width, std::numeric_limits<double>::infinity()));
        return {NoIntrinsicMetric, std::ceil(size.height())};
    }
    const QSizeF size = m_cell->cellSizeForBounds(QRectF(0, 0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()));
    return {std::ceil(size.width()), std::ceil(size.height())};
}

QSize TextField::sizeHint() const
{
    const QSizeF size = intrinsicContentSize();
    // A negative dimension means there is no intrinsic one. The width then falls back to the
    // current width but at least 100, so 60 gives 100 and 250 stays 250; the height falls back to
    // 22.
    return {size.width() >= 0 ? int(size.width()) : std::max(width(), 100), size.height() >= 0 ? int(size.height()) : 22};
}

QSize TextField::minimumSizeHint() const
{
    return {0, 0};
}

void TextField::beginEditing()
{
    if (m_editor || !isSelectable())
        return;
    // Kept as a whole QVariant, so that cancelling brings back an attributed value with its
    // styling, not just its text.
    m_valueBeforeEditing = m_cell->objectValue();
    if (QLineEdit *supplied = m_cell->fieldEditorForView(*this)) {
        m_editor = supplied;
        m_editorSupplied = true;
        // placeEditor() works in the field's coordinates, so the editor has to be a child of the
        // field. Reparenting hides a widget; show() below brings it back.
        if (supplied->parentWidget() != this)
            supplied->setParent(this);
    } else {
        m_editor = new QLineEdit(this);
        m_editorSupplied = false;
        m_editor->setFrame(false);
        m_editor->setTextMargins(0, 0, 0, 0);
        m_editor->setContentsMargins(0, 0, 0, 0);
        m_editor->setFont(m_cell->font());
        m_editor->setAlignment(qtAlignment(m_cell->alignment()));
        m_editor->setReadOnly(!isEditable());
        m_editor->setPlaceholderText(m_cell->placeholderString());
        QPalette palette = m_editor->palette();
        // The field goes on painting its frame and background beneath the editor, so the editor's
        // base must let them through.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, m_cell->textColor().toQColor());
        m_editor->setPalette(palette);
        m_editor->setText(m_cell->stringValue());
    }
    m_editor->installEventFilter(this);
    // textEdited comes only from user edits, not from setText(). The cell is updated before
    // textDidChange(), so overrides and observers read the new text there.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_cell->setStringValue(text);
        update();
        textDidChange();
    });
    placeEditor();
    m_editor->show();
    // Focus given to the field (a click on it, the window's activation) goes to its editor meanwhile.
    setFocusProxy(m_editor);
    m_editor->setFocus(Qt::OtherFocusReason);
    update();
    // Posted last, when the editor is placed, shown and reported by isEditing().
    NotificationCenter::defaultCenter().post(QString::fromUtf16(ControlTextDidBeginEditingNotification), this);
}

// Closes the session in a fixed order: detach the editor, settle the focus, restore or keep the
// value, then notify and act. A call without an open editor, or from within the closing itself,
// does nothing.
void TextField::endEditing(TextMovement movement)
{
    if (!m_editor || m_ending)
        return;
    m_ending = true;
    QLineEdit *editor = std::exchange(m_editor, nullptr);
    // Read before hiding, which takes the focus away. When editing ends because the focus moved
    // elsewhere this is false, so the field does not pull it back.
    const bool hadFocus = editor->hasFocus();
    // The filter goes before the focus moves, or the editor's FocusOut would come back as another
    // end of editing. The proxy goes too, or setFocus() on the field would land on the old editor.
    editor->removeEventFilter(this);
    editor->disconnect(this);
    setFocusProxy(nullptr);
    // The field keeps the focus its editor had, without opening a new editor.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    // Deletion is deferred because this often runs inside the filter for one of the editor's own
    // events. A supplied editor is only hidden.
    if (!std::exchange(m_editorSupplied, false))
        editor->deleteLater();
    if (movement == TextMovement::Cancel)
        m_cell->setObjectValue(m_valueBeforeEditing);
    m_valueBeforeEditing = {};
    valueChanged();
    // Cleared before the notification, so an observer may start editing again.
    m_ending = false;
    NotificationCenter::defaultCenter().post(QString::fromUtf16(ControlTextDidEndEditingNotification), this, {{u"TextMovement"_s, int(movement)}});
    switch (movement) {
    case TextMovement::Return:
        // The action follows the notification, when the cell already holds the final value.
        sendAction(this);
        break;
    case TextMovement::Tab:
    case TextMovement::Backtab:
        // With no other widget to take the focus, the field gives it up instead of keeping it.
        if (!focusNextPrevChild(movement == TextMovement::Tab) && hadFocus)
            clearFocus();
        break;
    case TextMovement::Cancel:
    case TextMovement::Other:
        break;
    }
}

// Puts the editor where the cell draws its text. If that area is lower than the editor needs, it
// grows evenly around its middle: an area from 4 to 18 with a 20 high editor has its centre at 11
// and becomes 1 to 21.
void TextField::placeEditor()
{
    if (!m_editor)
        return;
    QRectF rect = m_cell->drawingRectForBounds(QRectF(this->rect()));
    const double lineHeight = m_editor->sizeHint().height();
    if (rect.height() < lineHeight) {
        const double centre = rect.center().y();
        rect.setTop(centre - lineHeight / 2);
        rect.setHeight(lineHeight);
    }
    m_editor->setGeometry(rect.toAlignedRect());
}

void TextField::textDidChange()
{
    NotificationCenter::defaultCenter().post(QString::fromUtf16(ControlTextDidChangeNotification), this);
}

void TextField::frameSizeChanged(const QSize &)
{
    // Only a wrapping field without a preferred width is measured at its current width, so other
    // fields need no new layout on a resize.
    if (m_cell->wraps() && m_preferredMaxLayoutWidth <= 0)
        platform::invalidateIntrinsicContentSize(this);
}

void TextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Must be in place before the cell draws, since the cell resolves its colours against the
    // current drawing appearance.
    DrawingAppearanceScope scope(this);
    // With an editor open the cell's text is left out, or it would show through the transparent
    // editor as a second copy.
    if (m_editor)
        m_cell->drawFrameAndBackground(painter, QRectF(rect()), this);
    else
        m_cell->drawWithFrame(painter, QRectF(rect()), this);
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    if (!isSelectable()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The click may already have opened the editor by giving the field focus; this then does
    // nothing, and the cursor is still moved to the clicked character.
    beginEditing();
    if (m_editor) {
        const QPoint inEditor = m_editor->mapFrom(this, event->position().toPoint());
        m_editor->setCursorPosition(m_editor->cursorPositionAt(inEditor));
        m_editor->setFocus(Qt::MouseFocusReason);
    }
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // endEditing() hands the focus back to the field, which must not open a new editor.
    if (m_ending)
        return;
    if (m_editor) {
        m_editor->setFocus(event->reason());
        return;
    }
    beginEditing();
    // Arriving by keyboard selects the whole text; after a click, mousePressEvent() sets the
    // cursor instead.
    if (m_editor && event->reason() != Qt::MouseFocusReason)
        m_editor->selectAll();
}

void TextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEditor();
    frameSizeChanged(event->oldSize());
}

void TextField::changeEvent(QEvent *event)
{
    // Ends as TextMovement::Other, so what was typed is kept.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endEditing();
    QWidget::changeEvent(event);
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        if (m_editorSupplied) {
            // A supplied editor acts first; a key it accepts goes no further.
            QPointer<QLineEdit> editor = m_editor;
            // Calling event() directly bypasses event filters, so this function is not entered
            // again for the same key. Handling the key may delete the editor or end the session,
            // which is why both are checked afterwards.
            static_cast<QObject *>(editor.data())->event(event);
            if (event->isAccepted() || !editor || editor != m_editor)
                return true;
        }
        const KeyEvent key = KeyEvent::fromQKeyEvent(*static_cast<QKeyEvent *>(event));
        // Keys that end editing are consumed here, so the field's own editor does not act on them.
        // Shift-Tab is recognised both as Tab with Shift and as a back-tab character.
        switch (key.firstCharacterIgnoringModifiers()) {
        case KeyCharacter::Return:
        case KeyCharacter::Enter:
            endEditing(TextMovement::Return);
            return true;
        case KeyCharacter::Tab:
            endEditing(key.hasModifier(ModifierShift) ? TextMovement::Backtab : TextMovement::Tab);
            return true;
        case KeyCharacter::BackTab:
            endEditing(TextMovement::Backtab);
            return true;
        case KeyCharacter::Escape:
            endEditing(TextMovement::Cancel);
            return true;
        default:
            break;
        }
        // The supplied editor has seen it already; unaccepted, Qt passes it on to the field and its ancestors.
        if (m_editorSupplied)
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The window losing activation or a pop-up opening leaves the editor open, as the focus comes back.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            endEditing(TextMovement::Other);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform

#include "KTOverlayInputTextField.h"

#include "KTOverlayInputTextFieldCell.h"

#include <QFontMetricsF>
#include <QLineEdit>

#include <cmath>

namespace
{

// QLineEdit draws top-aligned text one pixel below its contents' top.
constexpr int LineEditVerticalMargin = 1;

} // namespace

KTOverlayInputTextField::KTOverlayInputTextField(QWidget *parent)
    : KTOverlayInputTextField(Dimension::horizontal, parent)
{
}

KTOverlayInputTextField::KTOverlayInputTextField(Dimension huggedDimension, QWidget *parent)
    : KTDimensionHuggingTextField(huggedDimension, parent)
{
    auto cell = std::make_unique<KTOverlayInputTextFieldCell>();
    cell->setFont(font());
    cell->setEditable(true);
    cell->setScrollable(true);
    setCell(std::move(cell));
    // The editor opens inside beginEditing(), placed by the base class; line it up as soon as it exists.
    m_beginEditingObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromUtf16(platform::ControlTextDidBeginEditingNotification), this, [this](const platform::Notification &) { alignFieldEditor(); });
}

KTOverlayInputTextField::~KTOverlayInputTextField() = default;

void KTOverlayInputTextField::frameSizeChanged(const QSize &oldSize)
{
    KTDimensionHuggingTextField::frameSizeChanged(oldSize);
    alignFieldEditor();
}

void KTOverlayInputTextField::alignFieldEditor()
{
    auto *overlayCell = dynamic_cast<KTOverlayInputTextFieldCell *>(cell());
    QLineEdit *editor = currentEditor();
    if (!overlayCell || !overlayCell->textBaselineOffsetFromCenter() || !editor || editor->parentWidget() != this)
        return;
    const QRectF rect = overlayCell->drawingRectForBounds(QRectF(this->rect()));
    // The editor draws its text at the top of its rectangle; it is made tall enough for whole letters, and the
    // field clips it as it clips the drawn text.
    const QFontMetricsF metrics(editor->font());
    const int top = int(std::lround(rect.top())) - LineEditVerticalMargin;
    const int height = int(std::ceil(std::max(rect.height(), metrics.height()))) + 2 * LineEditVerticalMargin;
    editor->setAlignment((editor->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    editor->setGeometry(int(std::floor(rect.left())), top, int(std::ceil(rect.width())), height);
}

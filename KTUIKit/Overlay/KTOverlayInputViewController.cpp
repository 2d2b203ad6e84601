#include "KTOverlayInputViewController.h"

#include "KTOverlayInputTextField.h"
#include "KTOverlayInputTextFieldCell.h"
#include "KTOverlayInputWindow.h"
#include "KTOverlayTransparentView.h"

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/LayoutEngine.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString LayoutName = u"KTOverlayInputViewController"_s;
const QString KitLibrary = u"KTUIKit"_s;

// The box drawn round the field: its border's width, which is also the room between box and field.
constexpr double BoxBorder = 2.0;

/** The visible box round the field: the text background with a border in the highlight colour. */
class OverlayVisibleContainer final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF box = QRectF(rect()).adjusted(BoxBorder / 2, BoxBorder / 2, -BoxBorder / 2, -BoxBorder / 2);
        painter.setPen(QPen(palette().color(QPalette::Highlight), BoxBorder));
        painter.setBrush(platform::Color::system(platform::Color::SystemColor::TextBackground).toQColor());
        painter.drawRect(box);
    }
};

void pinEdges(QWidget *container, QWidget *view, double inset)
{
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    platform::addConstraints(container,
        {LayoutAnchor(view, LayoutAttribute::Left).constraintEqualTo({container, LayoutAttribute::Left}, inset),
            LayoutAnchor(view, LayoutAttribute::Top).constraintEqualTo({container, LayoutAttribute::Top}, inset),
            LayoutAnchor(container, LayoutAttribute::Right).constraintEqualTo({view, LayoutAttribute::Right}, inset),
            LayoutAnchor(container, LayoutAttribute::Bottom).constraintEqualTo({view, LayoutAttribute::Bottom}, inset)});
}

} // namespace

KTOverlayInputViewController::KTOverlayInputViewController(QObject *parent)
    : KTOverlayInputViewController(LayoutName, KitLibrary, parent)
{
}

KTOverlayInputViewController::KTOverlayInputViewController(const QString &nibName, const QString &nibLibrary, QObject *parent)
    : KTViewController(nibName, nibLibrary, parent)
    , m_font(QApplication::font())
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KitLibrary);
        platform::LayoutRegistry::registerLayout(KitLibrary, LayoutName, &KTOverlayInputViewController::buildLayout);
    });
}

KTOverlayInputViewController::~KTOverlayInputViewController()
{
    m_overlayResignedNotificationObserver.reset();
    m_textDidChangeObserver.reset();
    m_textDidEndObserver.reset();
    // The overlay may be a child of a client's window; it goes with its controller.
    delete m_overlayWindow.data();
}

QString KTOverlayInputViewController::nibName() const
{
    return LayoutName;
}

QString KTOverlayInputViewController::nibLibrary() const
{
    return KitLibrary;
}

QWidget *KTOverlayInputViewController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<KTOverlayInputViewController *>(owner);
    if (!controller)
        return nullptr;
    auto *window = new KTOverlayInputWindow;
    auto *transparentView = new KTOverlayTransparentView;
    window->setContentView(transparentView);
    auto *marginView = new QWidget(transparentView);
    auto *visibleContainer = new OverlayVisibleContainer(marginView);
    auto *field = new KTOverlayInputTextField(visibleContainer);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setAlignment(platform::TextAlignment::Center);
    pinEdges(transparentView, marginView, 0);
    pinEdges(marginView, visibleContainer, 0);
    pinEdges(visibleContainer, field, BoxBorder);

    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    auto minimumWidth = LayoutAnchor(field, LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(0);
    auto minimumHeight = LayoutAnchor(field, LayoutAttribute::Height).constraintGreaterThanOrEqualToConstant(0);
    platform::addConstraints(visibleContainer, {minimumWidth, minimumHeight});
    // The field keeps its text whole rather than let the overlay stay narrow.
    platform::setContentCompressionResistancePriority(field, 750, Qt::Horizontal);

    controller->m_overlayWindow = window;
    controller->m_transparentView = transparentView;
    controller->m_marginView = marginView;
    controller->m_visibleContainer = visibleContainer;
    controller->m_textField = field;
    controller->m_textFieldMinimumWidthConstraint = minimumWidth;
    controller->m_textFieldMinimumHeightConstraint = minimumHeight;
    return window;
}

void KTOverlayInputViewController::loadView()
{
    // The layout's top-level object is the overlay window; the controller's own view is the visible part in it.
    QWidget *window = platform::LayoutRegistry::load(nibLibrary(), nibName(), this);
    if (!window || !m_marginView) {
        delete window;
        qFatal("The overlay input's layout is missing its window or views");
    }
    m_topLevelObjects = {window};
    setView(m_marginView);
    setViewIsLoaded(true);
}

void KTOverlayInputViewController::viewDidLoad()
{
    KTViewController::viewDidLoad();
    Q_ASSERT(m_overlayWindow && m_textField && m_textFieldMinimumWidthConstraint && m_textFieldMinimumHeightConstraint);
    m_overlayWindow->setOverlayInputViewController(this);
    m_overlayWindow->setInitialPresentationMidpoint(m_initialPresentationMidpoint);
    m_overlayWindow->orderOut();
    m_textField->setFont(m_font);

    auto &center = platform::NotificationCenter::defaultCenter();
    QPointer<KTOverlayInputViewController> weakSelf(this);
    m_textDidEndObserver = center.addMainThreadObserver(
        QString::fromUtf16(platform::ControlTextDidEndEditingNotification), m_textField.data(), [weakSelf](const platform::Notification &) {
            if (weakSelf)
                weakSelf->controlTextDidEndEditing();
        });
    m_textDidChangeObserver = center.addMainThreadObserver(
        QString::fromUtf16(platform::ControlTextDidChangeNotification), m_textField.data(), [weakSelf](const platform::Notification &) {
            if (weakSelf)
                weakSelf->growToFitText();
        });
}

void KTOverlayInputViewController::setInitialPresentationMidpoint(const QPointF &midpoint)
{
    m_initialPresentationMidpoint = midpoint;
    if (m_overlayWindow)
        m_overlayWindow->setInitialPresentationMidpoint(midpoint);
}

void KTOverlayInputViewController::setPresentationFrame(const QRectF &frame)
{
    m_presentationFrame = frame;
    layOutForPresentationFrame();
}

void KTOverlayInputViewController::setTextBaselineOffset(std::optional<double> offset)
{
    m_textBaselineOffset = offset;
    updateTextFieldCellBaselineOffset();
}

void KTOverlayInputViewController::updateTextFieldCellBaselineOffset()
{
    if (!m_textField)
        return;
    auto *cell = dynamic_cast<KTOverlayInputTextFieldCell *>(m_textField->cell());
    if (!cell)
        return;
    if (m_textBaselineOffset)
        cell->setTextBaselineOffsetFromCenter(*m_textBaselineOffset - 0.5 * m_presentationFrame.height());
    else
        cell->setTextBaselineOffsetFromCenter(std::nullopt);
    m_textField->alignFieldEditor();
    m_textField->update();
}

void KTOverlayInputViewController::setFont(const QFont &font)
{
    m_font = font;
    loadViewIfNeeded();
    Q_ASSERT(m_textField);
    m_textField->setFont(font);
    if (QLineEdit *editor = m_textField->currentEditor())
        editor->setFont(font);
    if (isBeingPresented())
        growToFitText();
}

void KTOverlayInputViewController::presentInputView(
    const QRectF &frame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, CompletionHandler completionHandler)
{
    loadViewIfNeeded();
    if (isBeingPresented() || m_overlayResignedNotificationObserver.isRegistered()) {
        dismissInputView();
        return;
    }
    Q_ASSERT(m_textField && m_overlayWindow);
    setFont(editingFont);
    m_textField->setStringValue(initialValue);
    if (parentWindow && m_overlayWindow->parentWidget() != parentWindow->window())
        m_overlayWindow->setParent(parentWindow->window());

    setPresentationFrame(frame);

    m_focusBeforePresentation = QApplication::focusWidget();
    m_overlayWindow->orderFrontOver(parentWindow ? parentWindow->window() : nullptr);
    m_textField->setFocus(Qt::OtherFocusReason);
    m_textField->beginEditing();
    if (QLineEdit *editor = m_textField->currentEditor()) {
        editor->setCompleter(nullptr);
        editor->selectAll();
    }

    m_completionHandler = std::move(completionHandler);

    QPointer<KTOverlayInputViewController> weakSelf(this);
    m_overlayResignedNotificationObserver = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromUtf16(KTOverlayInputWindowDidResignKeyNotification), m_overlayWindow.data(), [weakSelf](const platform::Notification &) {
            if (weakSelf)
                weakSelf->dismissInputView();
        });
}

bool KTOverlayInputViewController::isBeingPresented() const
{
    return m_overlayWindow && m_overlayWindow->isVisible();
}

void KTOverlayInputViewController::dismissInputView()
{
    if (m_dismissing || !isBeingPresented())
        return;
    m_dismissing = true;
    // Removed first, so the overlay losing the focus below does not end the entry a second time.
    m_overlayResignedNotificationObserver.reset();
    // The focus goes back where it was when the entry began, unless the person has put it elsewhere.
    if (m_overlayWindow->isKeyWindow() && m_focusBeforePresentation && m_focusBeforePresentation->isVisible())
        m_focusBeforePresentation->setFocus(Qt::OtherFocusReason);
    m_overlayWindow->orderOut();
    // Keys must not go on reaching the hidden field.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_overlayWindow->isAncestorOf(focus))
        focus->clearFocus();
    m_dismissing = false;
    if (m_completionHandler) {
        // A copy: the handler may present again, which replaces the stored one while this call runs.
        CompletionHandler handler = m_completionHandler;
        handler(this, m_textField ? m_textField->stringValue() : QString());
    }
}

void KTOverlayInputViewController::controlTextDidEndEditing()
{
    // Editing also stops when a client hides the visible part to suspend the entry; that does not end it.
    if (m_textField && m_overlayWindow && !m_textField->isVisibleTo(m_overlayWindow))
        return;
    dismissInputView();
}

QStringList KTOverlayInputViewController::completionsForPartialWord(const QString &) const
{
    return {};
}

QSizeF KTOverlayInputViewController::fittingWindowSize() const
{
    QSize size = platform::fittingSize(m_transparentView);
    if (size.isEmpty()) {
        // Just moved into another window: that window's layout has not taken the overlay in yet.
        platform::LayoutEngine::of(m_transparentView)->layoutNow();
        size = platform::fittingSize(m_transparentView);
    }
    return QSizeF(size);
}

void KTOverlayInputViewController::layOutForPresentationFrame()
{
    loadViewIfNeeded();
    Q_ASSERT(m_textField && m_transparentView && m_overlayWindow && m_textFieldMinimumWidthConstraint && m_textFieldMinimumHeightConstraint);
    const QRectF frame = m_presentationFrame;
    m_textFieldMinimumWidthConstraint->setConstant(frame.width());
    m_textFieldMinimumHeightConstraint->setConstant(frame.height());
    // The field starts at exactly the rectangle's size (or its text's width when wider) and afterwards only grows.
    platform::invalidateIntrinsicContentSize(m_textField);
    const QSizeF size = fittingWindowSize();
    m_overlayWindow->setInitialPresentationMidpoint({});
    m_overlayWindow->setFrame(QRectF(m_overlayWindow->frame().topLeft(), size));
    applyContentLayout();
    m_textField->update();

    setInitialPresentationMidpoint(frame.center());

    // The field's lower-left corner lands on the rectangle's lower-left corner; the window then centres itself.
    const QPointF fieldOrigin = QPointF(m_textField->mapTo(m_transparentView.data(), QPoint(0, 0)));
    const QPointF fieldBottomLeft = fieldOrigin + QPointF(0, m_textField->height());
    const QPointF windowTopLeft(frame.left() - fieldBottomLeft.x(), frame.bottom() - fieldBottomLeft.y());
    m_overlayWindow->setFrame(QRectF(windowTopLeft, m_overlayWindow->frame().size()));
    updateTextFieldCellBaselineOffset();
}

void KTOverlayInputViewController::growToFitText()
{
    if (!m_textField || !m_overlayWindow)
        return;
    // The field reports its change before it tells layout its size changed.
    platform::invalidateIntrinsicContentSize(m_textField);
    const QSizeF fitting = fittingWindowSize();
    const QRectF frame = m_overlayWindow->frame();
    const QSizeF size(std::max(frame.width(), fitting.width()), std::max(frame.height(), fitting.height()));
    if (size != frame.size()) {
        // Grows downward if at all: the top stays where the square put it.
        m_overlayWindow->setFrame(QRectF(frame.topLeft(), size));
    }
    applyContentLayout();
}

void KTOverlayInputViewController::applyContentLayout()
{
    // A hidden window resizes its content only when shown; the field's place is needed before that.
    m_transparentView->setGeometry(QRect(QPoint(0, 0), m_overlayWindow->size()));
    // A pass now (not on the next turn), so the field has its new frame before anything measures it.
    platform::LayoutEngine::of(m_transparentView)->layoutNow();
}

/*
 * Translates Qt's drag events into calls on small optional delegate interfaces, and traces
 * geometry changes in a separate debug view. Each enter, move or drop is first checked against the
 * registered MIME types, then packed into a DraggingInfo and passed to the interface the delegate
 * implements. The operation mask that comes back is turned into a Qt drop action. m_dragInside
 * links entering to leaving, because a leave event carries no data to check.
 */
#include "KTDragDelegationView.h"

#include <KTUIKit/Logging.h>

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QResizeEvent>

#include <algorithm>
#include <utility>

namespace
{

int operationsOf(Qt::DropActions actions)
{
    int operations = platform::DragOperationNone;
    if (actions & Qt::CopyAction)
        operations |= platform::DragOperationCopy;
    if (actions & Qt::LinkAction)
        operations |= platform::DragOperationLink;
    if (actions & Qt::MoveAction)
        operations |= platform::DragOperationMove;
    return operations;
}

platform::DraggingInfo infoFor(const QDropEvent &event)
{
    return {event.source(), operationsOf(event.possibleActions()), event.mimeData()};
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

} // namespace

// These destructors are the interfaces' first virtual functions that are neither pure nor inline,
// so on common ABIs the vtables and type information are emitted here, once, for delegateFor()'s
// dynamic_cast to use.
KTDraggingEnteredDelegate::~KTDraggingEnteredDelegate() = default;
KTDraggingUpdatedDelegate::~KTDraggingUpdatedDelegate() = default;
KTDraggingExitedDelegate::~KTDraggingExitedDelegate() = default;
KTPrepareForDragOperationDelegate::~KTPrepareForDragOperationDelegate() = default;
KTPerformDragOperationDelegate::~KTPerformDragOperationDelegate() = default;
KTConcludeDragOperationDelegate::~KTConcludeDragOperationDelegate() = default;

KTDragDelegationView::KTDragDelegationView(QWidget *parent)
    : QWidget(parent)
{
}

KTDragDelegationView::~KTDragDelegationView() = default;

void KTDragDelegationView::registerForDraggedTypes(const QStringList &mimeTypes)
{
    m_types = mimeTypes;
    // Registering an empty list turns drops off again.
    setAcceptDrops(!m_types.isEmpty());
}

bool KTDragDelegationView::offersRegisteredType(const QMimeData *data) const
{
    if (!data)
        return false;
    const QStringList offered = data->formats();
    return std::any_of(m_types.begin(), m_types.end(), [&offered](const QString &type) { return offered.contains(type); });
}

int KTDragDelegationView::ownOperations(const QDropEvent &event) const
{
    // Qt delivers a drop only where entering was accepted: a delegate that takes the drop without answering the
    // entering lets every operation offered in, so that the drop reaches it.
    return delegateFor<KTPerformDragOperationDelegate>() ? operationsOf(event.possibleActions()) : platform::DragOperationNone;
}

// Turns the delegate's mask into a single Qt action. If the mask allows copy and move but the
// source offers only move, copy fails the second test and move is chosen. DragOperationNone, or a
// mask sharing nothing with the offer, reaches ignore().
void KTDragDelegationView::answer(QDragMoveEvent *event, int operations)
{
    // The first operation offered that the answer allows, in the order copy, move, link.
    for (const auto &[operation, action] : {std::pair {platform::DragOperationCopy, Qt::CopyAction}, std::pair {platform::DragOperationMove, Qt::MoveAction},
             std::pair {platform::DragOperationLink, Qt::LinkAction}}) {
        if ((operations & operation) && (event->possibleActions() & action)) {
            event->setDropAction(action);
            event->accept();
            return;
        }
    }
    event->ignore();
}

void KTDragDelegationView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!offersRegisteredType(event->mimeData())) {
        event->ignore();
        return;
    }
    // Records that the types matched, whatever the delegate answers next; dragLeaveEvent() reads
    // and clears it, so one entry gives at most one exit call.
    m_dragInside = true;
    auto *delegate = delegateFor<KTDraggingEnteredDelegate>();
    answer(event, delegate ? delegate->draggingEntered(infoFor(*event)) : ownOperations(*event));
}

void KTDragDelegationView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!offersRegisteredType(event->mimeData())) {
        event->ignore();
        return;
    }
    auto *delegate = delegateFor<KTDraggingUpdatedDelegate>();
    answer(event, delegate ? delegate->draggingUpdated(infoFor(*event)) : ownOperations(*event));
}

void KTDragDelegationView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Qt tells no types on leaving: only a drag that was let in is passed on.
    if (std::exchange(m_dragInside, false)) {
        if (auto *delegate = delegateFor<KTDraggingExitedDelegate>())
            delegate->draggingExited();
    }
    event->accept();
}

void KTDragDelegationView::dropEvent(QDropEvent *event)
{
    // A drop ends the drag too, so the flag is cleared before any early return and cannot carry
    // over into a later leave event.
    m_dragInside = false;
    if (!offersRegisteredType(event->mimeData())) {
        event->ignore();
        return;
    }
    // Built once, so that prepare, perform and conclude are given the same source, operations and
    // data.
    const platform::DraggingInfo info = infoFor(*event);
    // Each step runs only when the one before said yes; a destination without a prepare step goes ahead.
    auto *prepare = delegateFor<KTPrepareForDragOperationDelegate>();
    if (prepare && !prepare->prepareForDragOperation(info)) {
        event->ignore();
        return;
    }
    auto *perform = delegateFor<KTPerformDragOperationDelegate>();
    // Unlike the prepare step, this one is required: without a perform interface the drop is
    // ignored and conclude does not run.
    if (!perform || !perform->performDragOperation(info)) {
        event->ignore();
        return;
    }
    // Concluding is optional and returns nothing, so it cannot turn down a drop that was already
    // performed.
    if (auto *conclude = delegateFor<KTConcludeDragOperationDelegate>())
        conclude->concludeDragOperation(info);
    event->acceptProposedAction();
}

KTDebugView::KTDebugView(QWidget *parent)
    : QWidget(parent)
{
}

KTDebugView::~KTDebugView() = default;

void KTDebugView::logFrame()
{
    // A move and a resize from one geometry change arrive as two events: one line for both.
    const QRect frame = geometry();
    // Qt updates geometry() before it delivers either event. Going from {0, 0, 100, 50} to {10, 0,
    // 120, 50}, the move event logs the new frame and the resize event finds it already stored.
    if (frame == m_loggedFrame)
        return;
    m_loggedFrame = frame;
    qCInfo(lcKTUIKit, "Got setframe {{%d, %d}, {%d, %d}}", frame.x(), frame.y(), frame.width(), frame.height());
}

void KTDebugView::moveEvent(QMoveEvent *event)
{
    logFrame();
    QWidget::moveEvent(event);
}

void KTDebugView::resizeEvent(QResizeEvent *event)
{
    // Runs first so that a new frame is logged before the size line that belongs to it.
    logFrame();
    qCInfo(lcKTUIKit, "Got resize with old size %ls, new size %ls", qUtf16Printable(sizeText(event->oldSize())), qUtf16Printable(sizeText(event->size())));
    QWidget::resizeEvent(event);
}

// The drag-delegation view with delegates taking some, all or none of the calls, driven with Qt's drag events;
// the debug view's log lines.

#include <KTUIKit/Views/KTDragDelegationView.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Takes every call and records it; answers copy and yes.
class FullDelegate : public QObject,
                     public KTDraggingEnteredDelegate,
                     public KTDraggingUpdatedDelegate,
                     public KTDraggingExitedDelegate,
                     public KTPrepareForDragOperationDelegate,
                     public KTPerformDragOperationDelegate,
                     public KTConcludeDragOperationDelegate
{
public:
    // append returns nothing, so the comma operator first records the call and then yields the
    // answer.
    int draggingEntered(const platform::DraggingInfo &) override { return calls.append(u"entered"_s), platform::DragOperationCopy; }
    int draggingUpdated(const platform::DraggingInfo &) override { return calls.append(u"updated"_s), platform::DragOperationCopy; }
    void draggingExited() override { calls.append(u"exited"_s); }
    bool prepareForDragOperation(const platform::DraggingInfo &) override { return calls.append(u"prepare"_s), true; }
    bool performDragOperation(const platform::DraggingInfo &info) override
    {
        // Records the text along with the call, which shows that the dragged data reaches the
        // delegate intact.
        calls.append(u"perform "_s + info.data->text());
        return true;
    }
    void concludeDragOperation(const platform::DraggingInfo &) override { calls.append(u"conclude"_s); }
    // The calls in order of arrival; the tests compare the whole list, so a missing, extra or
    // misplaced call fails.
    QStringList calls;
};

// Takes only the drop itself.
class PerformOnlyDelegate : public QObject, public KTPerformDragOperationDelegate
{
public:
    bool performDragOperation(const platform::DraggingInfo &) override { return ++performed, true; }
    int performed = 0;
};

// One drag across the view: enter, move, then a drop or a leave. Answers whether each was accepted.
struct DragResult
{
    // The flags start as false, and a drag that ends by leaving never sets the one for the drop.
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
};

// Sends the events straight to the view, so no window or real pointer is needed. Enter has to come
// first, because Qt passes the later events of a drag to the widget that accepted it, and each
// drag ends with a drop or a leave so that the next one starts afresh.
DragResult drag(KTDragDelegationView &view, const QString &type, bool drop, const std::function<void()> &midway = {})
{
    QMimeData data;
    data.setData(type, "clue");
    if (type == u"text/plain"_s)
        data.setText(u"clue"_s);
    DragResult result;
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    result.enterAccepted = enter.isAccepted();
    // Runs between enter and move, when the view has already dealt with its delegate once; a test
    // can change the delegate's state there.
    if (midway)
        midway();
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &move);
    result.moveAccepted = move.isAccepted();
    if (drop) {
        QDropEvent dropEvent(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &dropEvent);
        result.dropAccepted = dropEvent.isAccepted();
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&view, &leave);
    }
    return result;
}

TEST(KTDragDelegationView, ADelegateTakingEveryCallGetsThemInOrder)
{
    KTDragDelegationView view;
    // Registering types also switches on the view's acceptDrops, without which Qt would not offer
    // it drags.
    view.registerForDraggedTypes({u"text/plain"_s});
    EXPECT_TRUE(view.acceptDrops());
    FullDelegate delegate;
    view.setDraggingDelegate(&delegate);
    const DragResult dropped = drag(view, u"text/plain"_s, true);
    EXPECT_TRUE(dropped.enterAccepted && dropped.moveAccepted && dropped.dropAccepted);
    EXPECT_EQ(delegate.calls, (QStringList {u"entered"_s, u"updated"_s, u"prepare"_s, u"perform clue"_s, u"conclude"_s}));
    delegate.calls.clear();
    // The same view and delegate again, after a completed drop. Leaving replaces prepare, perform
    // and conclude with a single exited.
    drag(view, u"text/plain"_s, false);
    EXPECT_EQ(delegate.calls, (QStringList {u"entered"_s, u"updated"_s, u"exited"_s}));
}

TEST(KTDragDelegationView, WithoutADelegateTheViewRefuses)
{
    KTDragDelegationView view;
    view.registerForDraggedTypes({u"text/plain"_s});
    const DragResult result = drag(view, u"text/plain"_s, true);
    EXPECT_FALSE(result.enterAccepted);
    EXPECT_FALSE(result.moveAccepted);
    EXPECT_FALSE(result.dropAccepted);
    drag(view, u"text/plain"_s, false); // leaving reaches no one
}

// The delegate has no answer for entering or moving, so the view must accept these steps by
// itself; otherwise the drop would never arrive.
TEST(KTDragDelegationView, ADelegateTakingOnlyTheDropGetsIt)
{
    KTDragDelegationView view;
    view.registerForDraggedTypes({u"text/plain"_s});
    PerformOnlyDelegate delegate;
    view.setDraggingDelegate(&delegate);
    const DragResult result = drag(view, u"text/plain"_s, true);
    EXPECT_TRUE(result.enterAccepted) << "the view lets the drag in for the drop";
    EXPECT_TRUE(result.moveAccepted);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(delegate.performed, 1);
}

TEST(KTDragDelegationView, ADelegateDestroyedMidDragIsNotCalledAgain)
{
    KTDragDelegationView view;
    view.registerForDraggedTypes({u"text/plain"_s});
    // On the heap, since it has to die during the drag. The lambda captures the pointer by
    // reference and sets it to null as it deletes the object.
    auto *delegate = new FullDelegate;
    view.setDraggingDelegate(delegate);
    const DragResult result = drag(view, u"text/plain"_s, true, [&delegate] { delete std::exchange(delegate, nullptr); });
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_FALSE(result.moveAccepted) << "the fallback after the delegate went";
    EXPECT_FALSE(result.dropAccepted);
    // The view must notice the destruction by itself, as nobody calls setDraggingDelegate again.
    EXPECT_EQ(view.draggingDelegate(), nullptr);
}

// The view is registered for another type than the one dragged, so it refuses before asking the
// delegate, even though this delegate would accept. The second drag checks the same for leaving.
TEST(KTDragDelegationView, ADragOfAnotherTypeNeverReachesTheDelegate)
{
    KTDragDelegationView view;
    view.registerForDraggedTypes({u"application/x-vantrel-clue"_s});
    FullDelegate delegate;
    view.setDraggingDelegate(&delegate);
    const DragResult result = drag(view, u"text/plain"_s, true);
    EXPECT_FALSE(result.enterAccepted || result.moveAccepted || result.dropAccepted);
    drag(view, u"text/plain"_s, false);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

// A Qt message handler is a plain function and cannot capture anything, so the lines are shared
// through this static list. Clear it before recording.
QStringList &capturedLines()
{
    static QStringList lines;
    return lines;
}

void captureDebugViewLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Keeps only lines with the view's prefix; other messages Qt may print while the handler is
    // installed would upset the exact comparison.
    if (message.startsWith(u"Got "_s))
        capturedLines().append(message);
}

TEST(KTDebugView, LogsOneLinePerFrameChangeAndEachNewSize)
{
    QWidget window;
    auto *view = new KTDebugView(&window);
    view->setGeometry(0, 0, 50, 20);
    window.resize(200, 100);
    // Qt holds back the resize event of a hidden widget, so the window is shown and its events
    // processed before recording starts. The list is then cleared of anything logged up to that
    // point.
    window.show();
    QApplication::processEvents();
    capturedLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebugViewLines);
    // Gives two lines, the frame first and then the resize from {50, 20} to {80, 30}. The move
    // after it keeps the size and gives a frame line only, and repeating the same geometry gives
    // none.
    view->setGeometry(10, 5, 80, 30); // moved and resized at once
    view->move(12, 5);
    view->setGeometry(12, 5, 80, 30); // no change
    // The handler applies to the whole process, so it goes back before the comparison and later
    // tests log as before.
    qInstallMessageHandler(previous);
    EXPECT_EQ(capturedLines(),
        (QStringList {
            u"Got setframe {{10, 5}, {80, 30}}"_s, u"Got resize with old size {50, 20}, new size {80, 30}"_s, u"Got setframe {{12, 5}, {80, 30}}"_s}));
}

} // namespace

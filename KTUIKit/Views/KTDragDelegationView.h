#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Tables/TableView.h>
#include <Platform/UI/Tables/TableViewDelegate.h>

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

/*
 * What a drag-delegation view's delegate may answer, one small interface per call (found with dynamic_cast), so a
 * delegate takes only the calls it wants. Operations are platform::DragOperation masks.
 */
class KTUIKIT_EXPORT KTDraggingEnteredDelegate
{
public:
    virtual ~KTDraggingEnteredDelegate();
    virtual int draggingEntered(const platform::DraggingInfo &info) = 0;
};
class KTUIKIT_EXPORT KTDraggingUpdatedDelegate
{
public:
    virtual ~KTDraggingUpdatedDelegate();
    virtual int draggingUpdated(const platform::DraggingInfo &info) = 0;
};
class KTUIKIT_EXPORT KTDraggingExitedDelegate
{
public:
    virtual ~KTDraggingExitedDelegate();
    virtual void draggingExited() = 0;
};
class KTUIKIT_EXPORT KTPrepareForDragOperationDelegate
{
public:
    virtual ~KTPrepareForDragOperationDelegate();
    virtual bool prepareForDragOperation(const platform::DraggingInfo &info) = 0;
};
class KTUIKIT_EXPORT KTPerformDragOperationDelegate
{
public:
    virtual ~KTPerformDragOperationDelegate();
    virtual bool performDragOperation(const platform::DraggingInfo &info) = 0;
};
class KTUIKIT_EXPORT KTConcludeDragOperationDelegate
{
public:
    virtual ~KTConcludeDragOperationDelegate();
    virtual void concludeDragOperation(const platform::DraggingInfo &info) = 0;
};

/**
 * A view that hands the drags reaching it to its delegate (weakly held, usually the controller owning the
 * view): entering, moving, leaving and the drop (prepare, perform, conclude, each only after the one before said
 * yes). A call the delegate does not take, or any call once the delegate is gone, gets the view's own answer: no
 * operation while entering or moving (any operation offered when the delegate takes the drop itself, since Qt
 * drops only where entering was accepted), a drop it does not perform, and going ahead from prepare to perform. A
 * drag offering none of the types given to registerForDraggedTypes() never reaches the delegate. Main thread
 * only.
 */
class KTUIKIT_EXPORT KTDragDelegationView : public QWidget
{
    Q_OBJECT
public:
    explicit KTDragDelegationView(QWidget *parent = nullptr);
    ~KTDragDelegationView() override;

    QObject *draggingDelegate() const { return m_delegate; }
    void setDraggingDelegate(QObject *delegate) { m_delegate = delegate; }
    /** The MIME types a drag must offer one of; the view accepts drops only once it has some. */
    void registerForDraggedTypes(const QStringList &mimeTypes);
    QStringList registeredDraggedTypes() const { return m_types; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    template<class Interface>
    Interface *delegateFor() const
    {
        return dynamic_cast<Interface *>(m_delegate.data());
    }
    bool offersRegisteredType(const QMimeData *data) const;
    int ownOperations(const QDropEvent &event) const;
    void answer(QDragMoveEvent *event, int operations);

    QPointer<QObject> m_delegate;
    QStringList m_types;
    bool m_dragInside = false;
};

/** A plain view that logs each change of its frame, and each change of its size, to trace layout. */
class KTUIKIT_EXPORT KTDebugView : public QWidget
{
    Q_OBJECT
public:
    explicit KTDebugView(QWidget *parent = nullptr);
    ~KTDebugView() override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void logFrame();

    QRect m_loggedFrame;
};

#pragma once

#include <Platform/Core/Undo/UndoManager.h>

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform::detail
{

/**
 * What the platform keeps about a top-level window beyond Qt's own state. It lives as a child object of the
 * window, so it goes with it; plain QWidget windows and platform::Window share it.
 */
class WindowAttributes : public QObject
{
    Q_OBJECT
public:
    explicit WindowAttributes(QWidget *window);

    /** The window's attributes, made on first use (null for a null window). */
    static WindowAttributes *of(const QWidget *window, bool create = true);

    QWidget *window() const { return static_cast<QWidget *>(parent()); }

    int level = 0;
    bool hidesOnDeactivate = false;
    bool canHide = true;
    bool isPanel = false;
    bool floatingPanel = false;
    bool becomesKeyOnlyIfNeeded = false;
    bool hiddenByDeactivation = false;
    bool hiddenByApplication = false;
    bool hasBeenShown = false;
    QPointer<QWidget> initialFirstResponder;
    QPointer<QObject> delegate;
    QPointer<QObject> windowController;

    // Child windows move with their parent and are shown and hidden with it.
    QList<QPointer<QWidget>> childWindows;
    QPointer<QWidget> parentWindow;
    QList<QPointer<QWidget>> childrenHiddenWithParent;
    QPoint lastPosition;
    bool positionKnown = false;

    // Sheets: the one attached to this window, queued ones, and (on a sheet) its parent and completion.
    QPointer<QWidget> attachedSheet;
    struct QueuedSheet
    {
        QPointer<QWidget> sheet;
        std::function<void(int)> completion;
    };
    QList<QueuedSheet> queuedSheets;
    QPointer<QWidget> sheetParent;
    std::function<void(int)> sheetCompletion;
    QPointer<QWidget> sheetOriginalParent;
    Qt::WindowFlags sheetOriginalFlags;
    Qt::WindowModality sheetOriginalModality = Qt::NonModal;
    bool endingSheet = false;

    std::unique_ptr<UndoManager> ownUndoManager;
};

/** Applies or clears one window flag on a live window without re-creating it. */
void setWindowFlag(QWidget *window, Qt::WindowType flag, bool on);

/** Window events seen by the application event filter. */
void topLevelShown(QWidget *window);
void topLevelHidden(QWidget *window);
void topLevelMoved(QWidget *window);
void applicationStateChanged(Qt::ApplicationState state);
void activeWindowChanged();

} // namespace platform::detail

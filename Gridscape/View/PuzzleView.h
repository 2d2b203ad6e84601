#pragma once

#include <Gridscape/View/AbstractPuzzleView.h>
#include <Gridscape/gridscape_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;

/**
 * The grid view the application shows: the grid with the mouse (a click selects, a click on the selected
 * square switches direction, a Control-click or right click opens the multi-letter field), tool tips for
 * multi-letter entries, word-wide Cut, Copy, Paste and Clear with Edit menu titles that say so while the grid
 * has the focus, and an undo manager of its own until its document gives it the document's.
 */
class GRIDSCAPE_EXPORT PuzzleView : public AbstractPuzzleView, public platform::FirstResponderHooks
{
public:
    /** The square width at which the zoom factor is 0. */
    static constexpr double referenceCellDimensionSize = 30;

    explicit PuzzleView(QWidget *parent = nullptr);
    ~PuzzleView() override;

    /** The undo manager the grid registers with: its own until setSharedUndoManager() gives it another (not owned). */
    platform::UndoManager &sharedUndoManager() const { return *m_undoManager; }
    /** Uses \a manager (which must outlive the view) from now on; null goes back to the view's own. */
    void setSharedUndoManager(platform::UndoManager *manager);
    platform::UndoManager *undoManager() override { return m_undoManager; }

    /** The square width beyond the reference width of 30. */
    double zoomFactor() const;

    /** Grid column and row under a point of the view; clamped to the grid, 0 without a puzzle. */
    qint64 column(double x) const;
    qint64 row(double y) const;
    /** The tool tip of the square under \a point: its entry when that has more than one character, else empty. */
    QString toolTipText(QPointF point) const;

    /** @name Pasteboard commands on the active word
     * @{ */
    void cut();
    void copy();
    void copyClue();
    void paste();
    /** The squares' entries for pasted text: upper case, one per user-perceived character, without control characters or line breaks. */
    static QStringList pasteEntries(const QString &text);
    /** @} */

    /** Word-specific Edit menu titles while the grid is the key window's first responder. */
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override;
    /** Gives the retitled menu items their titles back. */
    void restoreMenuNames();
    /** The view's window is closing. */
    void windowWillClose();

    bool resignFirstResponder() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateTextColors();
    void registerUndoForWordSquares(const QString &actionName);
    void writeStringToPasteboard(const QString &text);

    std::unique_ptr<platform::UndoManager> m_ownUndoManager;
    platform::UndoManager *m_undoManager = nullptr;
    QList<QPair<QPointer<QAction>, QString>> m_preservedMenuNames;
    platform::ObserverToken m_letterColorsObservation;
    platform::ObserverToken m_cellStateObservation;
};

#pragma once

#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/InlineClues/ScrolledRowFrames.h>
#include <Gridscape/InlineClues/WrappedLayout.h>
#include <Gridscape/gridscape_export.h>

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class ConnectedWrappedColumns;
class InlineClueListModel;
class InlineClueScrollList;
class QFrame;

/**
 * The Across and Down clues of the puzzle bound to an InlineClueListModel, in one of five arrangements: one
 * continuous list, the two section lists side by side or one above the other (or either, chosen by the size),
 * or clue columns wrapped around a grid in the top-left corner. Every row shows its clue's number and text,
 * highlights the active and the crossing clue, and picks its clue when clicked; the lists keep the selected
 * clue's row in view.
 *
 * It draws in its own effective appearance, so a list forced dark inside a light application draws dark.
 * Lists, columns and the divider are child widgets; rows are painted, not widgets. Main thread only.
 */
class GRIDSCAPE_EXPORT InlineClueListView : public QWidget
{
public:
    struct Layout
    {
        enum class Kind { wrapping, continuous, sideBySide, topAndBottom, automatic };

        Kind kind = Kind::continuous;
        /** Wrapping only: the grid's size and the number of columns beside it. */
        QSizeF gridSize;
        int besideColumnCount = 0;

        static Layout wrapping(const QSizeF &gridSize, int besideColumnCount) { return {Kind::wrapping, gridSize, besideColumnCount}; }
        static Layout continuous() { return {Kind::continuous, {}, 0}; }
        static Layout sideBySide() { return {Kind::sideBySide, {}, 0}; }
        static Layout topAndBottom() { return {Kind::topAndBottom, {}, 0}; }
        static Layout automatic() { return {Kind::automatic, {}, 0}; }

        /** The same case and, for wrapping, the same grid size and column count. */
        bool operator==(const Layout &other) const
        {
            return kind == other.kind && (kind != Kind::wrapping || (gridSize == other.gridSize && besideColumnCount == other.besideColumnCount));
        }
    };

    /** What is shown for a layout at a size: `automatic` is resolved to one of the stacked forms. */
    enum class Arrangement { continuous, sideBySide, topAndBottom, wrapping };
    /** Side by side when the width is at least 340 points and at least the height, else stacked. */
    static Arrangement arrangement(const Layout &layout, const QSizeF &size);

    /** The model is not owned and must outlive the view, or be destroyed with it. */
    InlineClueListView(InlineClueListModel *model, Layout layout, QWidget *parent = nullptr);
    ~InlineClueListView() override;

    InlineClueListModel *model() const { return m_model.data(); }
    const Layout &listLayout() const { return m_layout; }
    void setListLayout(const Layout &layout);
    Arrangement currentArrangement() const { return m_arrangement; }
    ScrolledRowFrames &scrolledRowFrames() { return m_frames; }

    /** The lists shown now (continuous, section lists, or wrapped columns without a connected flow), in order. */
    QList<InlineClueScrollList *> lists() const;
    /** The divider between stacked section lists, if shown. */
    QFrame *divider() const { return m_divider; }
    /** The connected columns, when the wrapped layout has a connected flow. */
    ConnectedWrappedColumns *connectedColumns() const { return m_connectedColumns; }
    /** The wrapped layout shown, when wrapping. */
    const std::optional<inlineclues::WrappedLayout> &wrappedLayout() const { return m_wrappedLayout; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void clearChildren();
    void buildContinuous();
    void buildSectionLists(Arrangement arrangement);
    void buildWrapping();
    void placeChildren();
    InlineClueScrollList *makeList(const QString &key);

    QPointer<InlineClueListModel> m_model;
    Layout m_layout;
    Arrangement m_arrangement = Arrangement::continuous;
    ScrolledRowFrames m_frames;
    QList<InlineClueScrollList *> m_lists;
    QFrame *m_divider = nullptr;
    ConnectedWrappedColumns *m_connectedColumns = nullptr;
    std::optional<inlineclues::WrappedLayout> m_wrappedLayout;
    bool m_built = false;
};

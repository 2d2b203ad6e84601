#pragma once

#include <Gridscape/InlineClues/ConnectedFlow.h>
#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/InlineClues/WrappedLayout.h>
#include <Gridscape/gridscape_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Colors/Color.h>

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AbstractPuzzleView;
class CrosswordPuzzle;

/**
 * The model behind the inline clue list (InlineClueListView): the Across and Down clues of the puzzle a grid
 * view shows, the active clue (of the word the cursor is in) and the crossing clue (the other direction through
 * the cursor), and the font, highlight colour and number-column width the list draws with. It follows the
 * grid's selection notifications and hands a clue picked in the list back to the grid. It also computes the
 * clue columns wrapped around a grid and keeps the most recently used ones.
 *
 * Each published value has a change signal, emitted only when the value really changed; every assignment to
 * the selection is followed by exactly one selectionDidChange(). The grid is held weakly. Main thread only.
 */
class GRIDSCAPE_EXPORT InlineClueListModel : public QObject
{
    Q_OBJECT

public:
    using ClueID = inlineclues::ClueID;
    using Row = inlineclues::Row;
    using Section = inlineclues::Section;
    using Selection = inlineclues::Selection;
    using WrappedLayout = inlineclues::WrappedLayout;
    using ConnectedFlow = inlineclues::ConnectedFlow;
    using FontSizeLimits = std::pair<double, double>;

    /** How many wrapped layouts are kept: a window being resized asks for one at every size it passes through. */
    static constexpr int WrappedLayoutCacheLimit = 32;

    /** With a font the model keeps it; without one it follows the preferred font (defaultFont()). */
    explicit InlineClueListModel(std::optional<QFont> font = std::nullopt, QObject *parent = nullptr);
    ~InlineClueListModel() override;

    /** The preferred clue font: the application's font, read afresh each time. */
    static QFont defaultFont();

    const QList<Section> &sections() const { return m_sections; }
    const Selection &selection() const { return m_selection; }
    /** True while the current selection was caused by a pick in this list. */
    bool isSelectionChosenInList() const { return m_isSelectionChosenInList; }
    const platform::Color &highlightColor() const { return m_highlightColor; }
    double numberColumnWidth() const { return m_numberColumnWidth; }
    const QFont &font() const { return m_font; }
    bool followsPreferredFont() const { return m_followsPreferredFont; }

    const std::optional<FontSizeLimits> &fontSizeLimits() const { return m_fontSizeLimits; }
    /** On a model that follows the preferred font, refits the font into the limits and rebuilds the sections. */
    void setFontSizeLimits(std::optional<FontSizeLimits> limits);

    AbstractPuzzleView *puzzleView() const;
    /** Binds a grid (or none): observes its selection, rebuilds the sections and takes its selection. */
    void setPuzzleView(AbstractPuzzleView *view);

    const std::function<void()> &activeClueChosenAgain() const { return m_activeClueChosenAgain; }
    /** Called when the user picks the clue that is already active, after the grid's focus moved. */
    void setActiveClueChosenAgain(std::function<void()> callback) { m_activeClueChosenAgain = std::move(callback); }

    /**
     * The user picked \a row: the grid's focus moves to its word (at its first blank square when the grid's
     * delegate asks for that). Only while the grid still shows the puzzle the sections were built from; after
     * the grid was given another puzzle the pick is only recorded.
     */
    void select(const Row &row);

    /**
     * The clue columns around a grid of \a gridSize in the top-left corner of an area of \a available size,
     * with \a besideColumnCount columns beside the grid: at the largest scale that fits, else at the smallest
     * with a connected flow. Served from the cache when asked before.
     */
    WrappedLayout wrappedLayout(const QSizeF &available, const QSizeF &gridSize, int besideColumnCount);

    /** The cache key of a wrapped layout, also its connected flow's identity: "320.0x480.0/300.0x300.0/1/13.0". */
    static QString wrappedLayoutKey(const QSizeF &available, const QSizeF &gridSize, int besideColumnCount, double pointSize);
    /**
     * The column frames around a grid of \a gridSize at the top-left of \a available: up to two under the grid
     * (8 points below it, when at least 100 points of height remain), then \a besideColumnCount beside it over
     * the whole height. This order is the reading order.
     */
    static QList<QRectF> wrappedColumnFrames(const QSizeF &available, const QSizeF &gridSize, int besideColumnCount);
    /** The font scales a wrapped layout tries, largest first: all six, or with limits those keeping the font within them. */
    QList<double> fontScaleFactors() const;
    /** How many wrapped layouts are cached. */
    int wrappedLayoutCacheCount() const { return int(m_wrappedLayoutCache.size()); }
    /** How many row heights wrapped layouts have measured since the model was made. */
    int rowMeasurementCount() const { return m_rowMeasurements; }

Q_SIGNALS:
    void sectionsChanged();
    void selectionChanged();
    void highlightColorChanged();
    void numberColumnWidthChanged();
    void fontChanged();
    /** After every assignment to the selection, with the new value. */
    void selectionDidChange(const inlineclues::Selection &selection);

private:
    struct CachedLayout
    {
        WrappedLayout layout;
        quint64 lastUse = 0;
    };

    QFont preferredClueFont() const;
    void reloadSections();
    PuzzleClue::DisplayText measurableClueText(const PuzzleClue &clue) const;
    void observePuzzleViewSelection();
    void updateSelectionFromPuzzleView();
    void setFont(const QFont &font);

    std::optional<WrappedLayout> fitWrappedLayout(const QList<QRectF> &columnFrames, double scale, bool mustFit);
    ConnectedFlow makeConnectedFlow(const QList<QRectF> &columnFrames, const QFont &font, const QString &id, double scale, double numberColumnWidth);
    double measureRow(const PuzzleClue::DisplayText &text, const QFont &font, double numberColumnWidth, double columnWidth);

    QList<Section> m_sections;
    Selection m_selection;
    bool m_isSelectionChosenInList = false;
    std::optional<ClueID> m_clueIDChosenInList;
    platform::Color m_highlightColor;
    double m_numberColumnWidth = 0;
    QFont m_font;
    bool m_followsPreferredFont = false;
    std::optional<FontSizeLimits> m_fontSizeLimits;
    QPointer<AbstractPuzzleView> m_puzzleView;
    /** The puzzle the sections were built from: a pick moves the grid only while it still shows it. */
    std::weak_ptr<CrosswordPuzzle> m_sectionsPuzzle;
    platform::ObserverToken m_selectionObserver;
    std::function<void()> m_activeClueChosenAgain;
    QHash<QString, CachedLayout> m_wrappedLayoutCache;
    quint64 m_cacheUseCounter = 0;
    int m_rowMeasurements = 0;
};

#pragma once

#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/InlineClues/ScrolledRowFrames.h>
#include <Gridscape/gridscape_export.h>

#include <Platform/UI/Accessibility/AccessibilityContainer.h>

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class InlineClueListModel;

namespace platform
{
class AccessibilityElement;
}

/**
 * One list of the inline clue list: headings and rows stacked from their measured heights and painted with
 * QPainter, only where visible. It serves the continuous list, each section list (with its heading pinned at
 * the top) and each wrapped column; a column that does not scroll shows its items as they are.
 *
 * A scrolling list records its rows' frames under its key in the shared ScrolledRowFrames, centres its scroll
 * target when first shown and after a resize, and scrolls to the model's selection after each change. A click
 * anywhere in a row's padded rectangle picks the row. Main thread only.
 */
class GRIDSCAPE_EXPORT InlineClueScrollList : public QAbstractScrollArea, public platform::AccessibilityContainer
{
public:
    /** One heading or row of the list. */
    struct Entry
    {
        inlineclues::Section section;
        /** Headings only: the padding above the title. */
        double topPadding = 0;
        /** Rows only. */
        std::optional<inlineclues::Row> row;
        PuzzleClue::DisplayText text;
        /** Where assistive technologies read the entry (higher first); equal ones keep their order. */
        int sortPriority = 0;
        /** The entry starts a new accessibility group labelled with its section (the continuous list's sections). */
        bool opensAccessibilityGroup = false;
    };

    struct Content
    {
        QList<Entry> entries;
        QFont font;
        double numberColumnWidth = 0;
        double topPadding = 0;
        double bottomPadding = 0;
        /** A section list's heading, pinned at the top above the rows. */
        std::optional<inlineclues::Section> pinnedHeader;
        /** False for a wrapped column that fits: no scrolling, no frames recorded. */
        bool scrolls = true;
        /** The row to keep in view for a selection. */
        std::function<std::optional<inlineclues::ClueID>(const inlineclues::Selection &)> scrollTarget;
    };

    InlineClueScrollList(InlineClueListModel *model, ScrolledRowFrames *frames, QString listKey, QWidget *parent = nullptr);
    ~InlineClueScrollList() override;

    const QString &listKey() const { return m_listKey; }
    void setContent(Content content);
    const Content &content() const { return m_content; }

    /** The scroll offset in points. */
    double offset() const;
    void setOffset(double offset);
    double maximumOffset() const;
    /** The entry's top in the content (offset 0). */
    double entryTop(int index) const;
    double entryHeight(int index) const;
    /** Scrolls so that the row's top lands at anchorY × (visible height − row height); clamped to the range. */
    void scrollToRow(const inlineclues::ClueID &row, double anchorY, bool animated);
    /** The row at \a point of the viewport (inside a row's padded rectangle), if any. */
    std::optional<inlineclues::Row> rowAt(const QPointF &point) const;

    QList<std::shared_ptr<platform::AccessibilityElement>> accessibilityElements() const override;
    QList<std::shared_ptr<platform::AccessibilityElement>> selectedAccessibilityElements() const override;
    std::optional<QAccessible::Role> accessibilityContainerRole() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void measure();
    void updateScrollRange();
    void recordFrames();
    void centerSelection();
    void selectionDidChange(const inlineclues::Selection &selection);
    void apply(const std::optional<ScrolledRowFrames::ScrollRequest> &request);
    double pinnedHeaderHeight() const;
    void dropAccessibilityCache();

    QPointer<InlineClueListModel> m_model;
    ScrolledRowFrames *m_frames;
    QString m_listKey;
    Content m_content;
    double m_measuredWidth = -1;
    std::vector<double> m_tops;
    std::vector<double> m_heights;
    double m_contentHeight = 0;
    double m_offset = 0;
    bool m_shown = false;
    int m_animationGeneration = 0;
    std::optional<QPointF> m_pressPoint;
    mutable std::optional<QList<std::shared_ptr<platform::AccessibilityElement>>> m_accessibilityCache;
    QList<std::shared_ptr<platform::AccessibilityElement>> m_selectedAccessibilityCache;
};

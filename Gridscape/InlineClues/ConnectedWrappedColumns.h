#pragma once

#include <Gridscape/InlineClues/ConnectedColumnScrolling.h>
#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/gridscape_export.h>

#include <Platform/UI/Accessibility/AccessibilityContainer.h>

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class InlineClueListModel;
class ConnectedWrappedColumns;

namespace platform
{
class Timer;
class AccessibilityElement;
} // namespace platform

/**
 * One column of a connected flow: it paints the flow's items of its range at its scroll offset, only down to
 * its visible height (below it the next column already shows what follows), and turns drags and wheel events
 * into scroll phases and offsets for the coordinator. A click without a drag picks the row under it; clicks
 * below the visible height are swallowed. Main thread only.
 */
class GRIDSCAPE_EXPORT ConnectedWrappedColumn : public QWidget, public platform::AccessibilityContainer
{
public:
    ConnectedWrappedColumn(ConnectedWrappedColumns *container, int column);
    ~ConnectedWrappedColumn() override;

    int column() const { return m_column; }
    double offset() const { return m_offset; }
    /** Moves to \a offset (clamped to the column's range), with the settling spring or at once, reporting each step. */
    void scrollTo(double offset, bool animated);
    bool isAnimating() const { return m_springID != 0; }

    QList<std::shared_ptr<platform::AccessibilityElement>> accessibilityElements() const override;
    QList<std::shared_ptr<platform::AccessibilityElement>> selectedAccessibilityElements() const override;
    std::optional<QAccessible::Role> accessibilityContainerRole() const override { return QAccessible::Grouping; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setOffsetReporting(double offset);
    void stopSpring();
    /** The item index at a point of the column, within its visible height. */
    std::optional<int> itemAt(const QPointF &point) const;
    double itemTop(int item) const;
    ConnectedColumnScrolling &scrolling() const;

    ConnectedWrappedColumns *m_container;
    int m_column;
    double m_offset = 0;
    int m_springID = 0;
    std::optional<QPointF> m_pressPoint;
    double m_pressOffset = 0;
    bool m_dragging = false;
    bool m_swallowingMomentum = false;
    bool m_wheelGesture = false;
    std::shared_ptr<platform::Timer> m_wheelEndTimer;
};

/**
 * The columns of a wrapped layout that scroll together as one connected flow, each placed at its frame. Made
 * afresh for every flow (its identity is the flow's). On first show it reveals the active clue at once; after
 * each selection change with the spring. Main thread only.
 */
class GRIDSCAPE_EXPORT ConnectedWrappedColumns : public QWidget
{
public:
    ConnectedWrappedColumns(inlineclues::ConnectedFlow flow, InlineClueListModel *model, QFont font, double numberColumnWidth, QWidget *parent = nullptr);
    ~ConnectedWrappedColumns() override;

    ConnectedColumnScrolling &scrolling() { return m_scrolling; }
    const inlineclues::ConnectedFlow &flow() const { return m_scrolling.flow(); }
    InlineClueListModel *model() const { return m_model.data(); }
    const QFont &font() const { return m_font; }
    double numberColumnWidth() const { return m_numberColumnWidth; }
    ConnectedWrappedColumn *columnView(int column) const;

    /** How long a wheel gesture without phases lasts after its last event. */
    static constexpr double WheelGestureEnd = 0.15;

protected:
    void showEvent(QShowEvent *event) override;

private:
    ConnectedColumnScrolling m_scrolling;
    QPointer<InlineClueListModel> m_model;
    QFont m_font;
    double m_numberColumnWidth;
    QList<ConnectedWrappedColumn *> m_columns;
    bool m_shown = false;
};

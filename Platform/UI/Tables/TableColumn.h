#pragma once

#include <PlatformUI/platformui_export.h>

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <memory>

namespace platform
{

class CellRenderer;
class TableView;

/** The title cell of a column's header. */
struct PLATFORMUI_EXPORT TableHeaderCell
{
    QString stringValue;
    bool bordered = false;
    QFont font;
    /** The natural size of the title: its text width plus the header's padding. */
    QSizeF cellSize() const;
};

/**
 * One column of a TableView: identifier, header cell, data cell (the renderer that paints its values),
 * width limits and how the user may resize it. Held by std::shared_ptr; a column belongs to at most one
 * table, which follows every change. Main thread only.
 */
class PLATFORMUI_EXPORT TableColumn
{
public:
    enum ResizingMask : int { NoResizing = 0, AutoresizingMask = 1, UserResizingMask = 2 };

    explicit TableColumn(QString identifier);
    ~TableColumn();

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }

    double width() const { return m_width; }
    /** Sets the width, kept between the minimum and maximum widths. */
    void setWidth(double width);
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width);
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width);
    int resizingMask() const { return m_resizingMask; }
    void setResizingMask(int mask);

    TableHeaderCell &headerCell() { return m_headerCell; }
    const TableHeaderCell &headerCell() const { return m_headerCell; }
    /** Applies a changed header cell to the table's header. */
    void headerCellChanged();

    /** The renderer of the column's values; a text renderer until another is set. */
    std::shared_ptr<CellRenderer> dataCell() const { return m_dataCell; }
    void setDataCell(std::shared_ptr<CellRenderer> cell);

    /** The image shown in the column's header (a sort indicator); null for none. */
    QImage indicatorImage() const { return m_indicatorImage; }
    void setIndicatorImage(const QImage &image);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    TableView *tableView() const { return m_table; }

private:
    friend class TableView;
    void changed();

    QString m_identifier;
    double m_width = 100;
    double m_minWidth = 10;
    double m_maxWidth = 1e6;
    int m_resizingMask = AutoresizingMask | UserResizingMask;
    TableHeaderCell m_headerCell;
    std::shared_ptr<CellRenderer> m_dataCell;
    QImage m_indicatorImage;
    bool m_editable = false;
    QPointer<TableView> m_table;
};

using TableColumnPtr = std::shared_ptr<TableColumn>;

} // namespace platform

#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Views/View.h>

#include <QtCore/QList>
#include <QtCore/QPointer>

class QBoxLayout;

namespace platform
{

/**
 * A view that lines up its views in a row or a column, in three gravity areas: the views of the top (or
 * leading) area sit against the start, those of the bottom (or trailing) area against the end, and the centre
 * area's views in the middle; spare room goes evenly between the areas. The stack lays its views out with a
 * Qt box layout, so the stack itself may be placed by constraints while its views are not.
 *
 * Views removed from an area are hidden and given back (no longer children of the stack); their owner keeps
 * them. Main thread only.
 */
class PLATFORMUI_EXPORT StackView : public View
{
    Q_OBJECT
public:
    enum class Gravity : int { Top = 1, Leading = 1, Center = 2, Bottom = 3, Trailing = 3 };

    explicit StackView(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    ~StackView() override;

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    double spacing() const;
    void setSpacing(double spacing);
    QMargins edgeInsets() const;
    void setEdgeInsets(const QMargins &insets);

    /** Replaces the views of one area (a gravity outside 1…3 changes nothing). */
    void setViews(const QList<QWidget *> &views, Gravity gravity);
    QList<QWidget *> views(Gravity gravity) const;
    /** Every view, area by area. */
    QList<QWidget *> arrangedSubviews() const;

private:
    static int areaIndex(Gravity gravity);

    Qt::Orientation m_orientation;
    QBoxLayout *m_layout;
    QBoxLayout *m_areas[3];
    QList<QPointer<QWidget>> m_views[3];
};

} // namespace platform

#pragma once

#include <PlatformUI/platformui_export.h>

#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform
{

/**
 * Shows the first of several arrangements of the same content that fits. The candidates are added in order of
 * preference; the container shows the first whose minimum size along its axis fits its own size there (the
 * last when none fits), fills itself with it and hides the others, and chooses again whenever it is resized or
 * a candidate's size hints change.
 *
 * Along the horizontal axis a candidate fits when its minimum width does; the container's height for a width
 * is that of the candidate chosen at the width. Along the vertical axis a candidate fits when its height at the
 * container's width (its height for width, else its minimum height) does.
 *
 * The container's minimum size along the axis is the smallest of the candidates', so a layout can narrow it down
 * to the last arrangement; its size hint is the first candidate's. The container takes ownership of the
 * candidates. Main thread only.
 *
 * \code
 * auto *row = new ArrangementContainer(Qt::Horizontal);
 * row->addArrangement(sideBySide);   // preferred
 * row->addArrangement(stacked);      // when the two do not fit side by side
 * \endcode
 */
class PLATFORMUI_EXPORT ArrangementContainer : public QWidget
{
    Q_OBJECT

public:
    explicit ArrangementContainer(Qt::Orientation axis, QWidget *parent = nullptr);
    ~ArrangementContainer() override;

    Qt::Orientation axis() const { return m_axis; }
    /** Adds a candidate after the others (takes ownership). */
    void addArrangement(QWidget *arrangement);
    QList<QWidget *> arrangements() const;
    /** The candidate shown now (null without candidates). */
    QWidget *currentArrangement() const;
    int currentIndex() const { return m_current; }
    /** The index of the candidate that would be shown at `size`. */
    int arrangementIndexForSize(const QSize &size) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void currentArrangementChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** How much of the axis `candidate` needs at `size`. */
    int requiredLength(const QWidget *candidate, const QSize &size) const;
    void choose();

    Qt::Orientation m_axis;
    QList<QPointer<QWidget>> m_candidates;
    int m_current = -1;
    bool m_choosing = false;
};

} // namespace platform

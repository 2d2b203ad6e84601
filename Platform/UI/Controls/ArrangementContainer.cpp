/*
 * Chooses among child widgets by how much of one axis they need, gives the chosen one the whole
 * area and hides the others. Adding a candidate, resizing and a candidate's layout request lead to
 * choose(), which gets its answer from arrangementIndexForSize(). The horizontal height
 * calculations ask the same function, so the height reported for a width belongs to the candidate
 * that will be shown there. Candidates are held in QPointers; a deleted one leaves a null slot, so
 * the indexes of the others do not shift.
 */
#include "ArrangementContainer.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

#include <algorithm>

namespace platform
{

namespace
{

/** What a widget needs at the least, as a layout would count it (its minimum size, else its minimum size hint). */
QSize effectiveMinimumSize(const QWidget *widget)
{
    // Takes the larger value in each dimension separately: a minimum size of 80x0 with a hint of
    // 60x20 gives 80x20.
    return widget->minimumSize().expandedTo(widget->minimumSizeHint()).expandedTo(QSize(0, 0));
}

} // namespace

ArrangementContainer::ArrangementContainer(Qt::Orientation axis, QWidget *parent)
    : QWidget(parent)
    , m_axis(axis)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(axis == Qt::Horizontal);
    setSizePolicy(policy);
}

ArrangementContainer::~ArrangementContainer() = default;

void ArrangementContainer::addArrangement(QWidget *arrangement)
{
    if (!arrangement)
        return;
    arrangement->setParent(this);
    arrangement->installEventFilter(this);
    // The candidate must be in the list before choose() runs, since reparenting hides a widget and
    // choose() is what shows it again.
    m_candidates.append(arrangement);
    choose();
    // Needed even when the choice stays the same, because a new candidate can change the
    // container's minimum size.
    updateGeometry();
}

QList<QWidget *> ArrangementContainer::arrangements() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &candidate : m_candidates)
        if (candidate)
            result.append(candidate);
    return result;
}

QWidget *ArrangementContainer::currentArrangement() const
{
    return m_current >= 0 && m_current < m_candidates.size() ? m_candidates[m_current].data() : nullptr;
}

int ArrangementContainer::requiredLength(const QWidget *candidate, const QSize &size) const
{
    if (m_axis == Qt::Horizontal)
        return effectiveMinimumSize(candidate).width();
    // Text that wraps needs its height at this width, not the height of its narrowest form.
    if (candidate->hasHeightForWidth())
        return std::max(candidate->minimumHeight(), candidate->heightForWidth(size.width()));
    return effectiveMinimumSize(candidate).height();
}

// Tests the live candidates in order, then translates the winner to its position in m_candidates,
// null slots included. With minimum widths 300 and 180, a width of 200 gives 1; a width of 100
// fits neither and also gives 1, the last. If the first slot is null and two live candidates
// follow, the possible results are 1 and 2.
int ArrangementContainer::arrangementIndexForSize(const QSize &size) const
{
    const QList<QWidget *> candidates = arrangements();
    if (candidates.isEmpty())
        return -1;
    const int available = m_axis == Qt::Horizontal ? size.width() : size.height();
    for (qsizetype index = 0; index < candidates.size(); ++index)
        if (requiredLength(candidates[index], size) <= available)
            return int(m_candidates.indexOf(candidates[index]));
    return int(m_candidates.indexOf(candidates.constLast()));
}

void ArrangementContainer::choose()
{
    // Moving, showing and hiding children can bring events back into this object. The flag stops
    // them from starting a second choice halfway through the loop.
    if (m_choosing)
        return;
    m_choosing = true;
    const int index = arrangementIndexForSize(size());
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        QWidget *candidate = m_candidates[i];
        if (!candidate)
            continue;
        if (i == index) {
            candidate->setGeometry(rect());
            candidate->show();
        } else {
            candidate->hide();
        }
    }
    m_choosing = false;
    // The new index is stored and the flag cleared before the signal goes out, so a slot reads the
    // new state and may itself cause another choice.
    if (index != m_current) {
        m_current = index;
        updateGeometry();
        Q_EMIT currentArrangementChanged(index);
    }
}

QSize ArrangementContainer::sizeHint() const
{
    const QList<QWidget *> candidates = arrangements();
    if (candidates.isEmpty())
        return QSize(0, 0);
    return candidates.constFirst()->sizeHint();
}

QSize ArrangementContainer::minimumSizeHint() const
{
    const QList<QWidget *> candidates = arrangements();
    if (candidates.isEmpty())
        return QSize(0, 0);
    // The first candidate only supplies starting values; the loop lowers the length along the axis
    // to the smallest found. Minimum widths of 300 and 180 end at 180.
    QSize result = effectiveMinimumSize(candidates.constFirst());
    for (const QWidget *candidate : candidates) {
        const QSize minimum = effectiveMinimumSize(candidate);
        if (m_axis == Qt::Horizontal)
            result.setWidth(std::min(result.width(), minimum.width()));
        else
            result.setHeight(std::min(result.height(), minimum.height()));
    }
    // Across the axis the container needs what the arrangement shown at its smallest needs.
    if (m_axis == Qt::Horizontal) {
        // The height passed is 0 because the horizontal choice looks at width alone. The index
        // cannot be -1 here, as the list was found not to be empty.
        const QWidget *narrowest = m_candidates[arrangementIndexForSize(QSize(result.width(), 0))];
        result.setHeight(narrowest && narrowest->hasHeightForWidth() ? narrowest->heightForWidth(result.width()) : effectiveMinimumSize(narrowest).height());
    } else {
        // Width plays no part in fitting on the vertical axis, so any candidate may be shown at it
        // and the widest minimum is taken. It has to be known first, because the height of
        // wrapping text is measured at that width.
        for (const QWidget *candidate : candidates)
            result.setWidth(std::max(result.width(), effectiveMinimumSize(candidate).width()));
        result.setHeight(requiredLength(candidates.constLast(), QSize(result.width(), 0)));
    }
    return result;
}

bool ArrangementContainer::hasHeightForWidth() const
{
    return m_axis == Qt::Horizontal;
}

int ArrangementContainer::heightForWidth(int width) const
{
    // The candidate may differ from the one shown now: a layout can ask about widths the container
    // does not have yet. Its minimum height is a lower bound for the result in both cases below.
    const int index = arrangementIndexForSize(QSize(width, 0));
    if (index < 0)
        return 0;
    const QWidget *candidate = m_candidates[index];
    if (candidate->hasHeightForWidth())
        return std::max(candidate->heightForWidth(width), effectiveMinimumSize(candidate).height());
    return std::max(candidate->sizeHint().height(), effectiveMinimumSize(candidate).height());
}

void ArrangementContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    choose();
}

bool ArrangementContainer::eventFilter(QObject *watched, QEvent *event)
{
    // A candidate whose content changed may fit differently now.
    const bool isCandidate
        = std::any_of(m_candidates.cbegin(), m_candidates.cend(), [watched](const QPointer<QWidget> &candidate) { return candidate == watched; });
    if (event->type() == QEvent::LayoutRequest && isCandidate && !m_choosing) {
        // The candidate's new size hints can change the container's own even when the same
        // candidate stays chosen, so the parent layout is told regardless of what choose()
        // decides.
        updateGeometry();
        choose();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform

/*
 * Keeps a row of checkable tool buttons in step with a list of tags. A segment's index is at once
 * its button group id and its place in m_segments and m_tags, so a checked or clicked id leads
 * straight to the tag. That holds because addSegment() extends the group and both lists together,
 * and segments are not removed.
 */
#include "SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include <utility>

namespace platform
{

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // idClicked comes from clicks, not from setChecked(), which keeps setSelectedTag() silent.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) { Q_EMIT selectionChanged(m_tags.value(index)); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SegmentedControl::~SegmentedControl() = default;

QToolButton *SegmentedControl::addSegment(const QIcon &image, const QVariant &tag, const QString &accessibleName)
{
    auto *button = new QToolButton(this);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setIcon(image);
    button->setIconSize(m_iconSize);
    button->setAccessibleName(accessibleName);
    // No tool tip of its own: the help event goes on to the control, whose tool tip covers every segment.
    button->setFocusPolicy(Qt::TabFocus);
    const int index = int(m_segments.size());
    m_group->addButton(button, index);
    m_layout->addWidget(button);
    m_segments.append(button);
    m_tags.append(tag);
    if (index == 0)
        button->setChecked(true);
    return button;
}

QVariant SegmentedControl::tag(int index) const
{
    // An index out of range, including the -1 of no selection, gives an invalid QVariant.
    return m_tags.value(index);
}

void SegmentedControl::setImage(int index, const QIcon &image)
{
    if (QToolButton *button = m_segments.value(index))
        button->setIcon(image);
}

int SegmentedControl::selectedSegment() const
{
    return m_group->checkedId();
}

QVariant SegmentedControl::selectedTag() const
{
    return m_tags.value(selectedSegment());
}

void SegmentedControl::setSelectedTag(const QVariant &tag)
{
    // The first match wins: with tags 1, 2, 2, asking for 2 checks index 1.
    const qsizetype index = m_tags.indexOf(tag);
    if (index < 0) {
        // An exclusive group keeps one button checked: lift the rule to leave none.
        m_group->setExclusive(false);
        for (QToolButton *button : std::as_const(m_segments))
            button->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    // The exclusive group unchecks the previous segment itself.
    m_segments[index]->setChecked(true);
}

void SegmentedControl::setIconSize(const QSize &size)
{
    m_iconSize = size;
    for (QToolButton *button : std::as_const(m_segments))
        button->setIconSize(size);
}

} // namespace platform

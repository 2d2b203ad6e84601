#pragma once

#include <PlatformUI/platformui_export.h>

#include <QIcon>
#include <QList>
#include <QVariant>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace platform
{

/**
 * A row of exclusive segments, each with an image, a tag and an accessible name; one is selected at a time.
 * The control's own tool tip and accessible name describe the whole (set them on the widget), each segment is a
 * checkable button named for screen readers. A click on a segment selects it and emits selectionChanged() with
 * its tag; setSelectedTag() selects without the signal. Main thread only.
 */
class PLATFORMUI_EXPORT SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget *parent = nullptr);
    ~SegmentedControl() override;

    /** Adds a segment at the end; the first one added is selected until told otherwise. */
    QToolButton *addSegment(const QIcon &image, const QVariant &tag, const QString &accessibleName);
    int segmentCount() const { return int(m_segments.size()); }
    QToolButton *segment(int index) const { return m_segments.value(index); }
    QVariant tag(int index) const;
    /** Changes a segment's image (the images follow the palette, so they are made again when it changes). */
    void setImage(int index, const QIcon &image);

    /** The selected segment's index, -1 when none is. */
    int selectedSegment() const;
    QVariant selectedTag() const;
    /** Selects the segment whose tag equals `tag` (none when no segment has it); emits nothing. */
    void setSelectedTag(const QVariant &tag);

    QSize iconSize() const { return m_iconSize; }
    void setIconSize(const QSize &size);

Q_SIGNALS:
    /** The user chose the segment tagged `tag` (also when it was already selected). */
    void selectionChanged(const QVariant &tag);

private:
    QHBoxLayout *m_layout = nullptr;
    QButtonGroup *m_group = nullptr;
    QList<QToolButton *> m_segments;
    QList<QVariant> m_tags;
    QSize m_iconSize {16, 16};
};

} // namespace platform

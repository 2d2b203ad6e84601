#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>

class QWidget;

namespace platform
{

/**
 * A rectangle that takes part in layout like a view but draws nothing: constraints can place it and place
 * views against it. It belongs to the view it was added to (its Qt parent) and its frame is in that view's
 * coordinates.
 */
class PLATFORMUI_EXPORT LayoutGuide : public QObject
{
    Q_OBJECT
public:
    LayoutGuide();
    ~LayoutGuide() override;

    /** The view the guide was added to, or nullptr. */
    QWidget *owningView() const;
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    /** The solved frame in the owning view's coordinates (empty before the first layout). */
    QRectF frame() const;

private:
    QString m_identifier;
};

/** Adds `guide` to `view`, which takes ownership. */
PLATFORMUI_EXPORT void addLayoutGuide(QWidget *view, LayoutGuide *guide);
/** Removes `guide` from its view; the caller owns it again. */
PLATFORMUI_EXPORT void removeLayoutGuide(QWidget *view, LayoutGuide *guide);
PLATFORMUI_EXPORT QList<LayoutGuide *> layoutGuides(const QWidget *view);

} // namespace platform

#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Views/View.h>

#include <QtCore/QPointer>

class QColorDialog;

namespace platform
{

/**
 * A colour well: a swatch showing its colour (resolved for the well's effective appearance when it depends on
 * one) that a click activates. The active well is edited by the shared colour panel, one application-wide
 * non-modal QColorDialog: each colour the panel delivers goes through setColor() and then out as the well's
 * action. One well is active at a time; deactivating the last active well closes the panel, and closing the
 * panel deactivates its well. Main thread only.
 */
class PLATFORMUI_EXPORT ColorWell : public View
{
    Q_OBJECT
public:
    explicit ColorWell(QWidget *parent = nullptr);
    ~ColorWell() override;

    /** The shared colour panel, created on first use. */
    static QColorDialog *sharedColorPanel();
    /** The well the shared panel edits, if any. */
    static ColorWell *activeWell();

    virtual Color color() const { return m_color; }
    /** Stores and shows \a color. Subclasses that keep the client's colour elsewhere call this to show another. */
    virtual void setColor(const Color &color);

    bool isActive() const { return activeWell() == this; }
    /**
     * Makes this the well the shared panel edits and shows the panel with the well's colour (the panel may
     * hand that colour back through setColor() while it opens). \a exclusive is kept for the platform's
     * vocabulary: only one well is ever active here.
     */
    virtual void activate(bool exclusive);
    /** Stops editing by the panel and closes it when this well was the active one. */
    virtual void deactivate();

    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);

    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }

    QSizeF intrinsicContentSize() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void takeColorFromPanel(const QColor &color);

    Color m_color = Color::clear();
    bool m_bordered = true;
    bool m_activating = false;
    QString m_action;
    QPointer<QObject> m_target;
};

} // namespace platform

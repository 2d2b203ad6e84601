#pragma once

#include <PlatformUI/platformui_export.h>

#include <QPointer>
#include <QSlider>

namespace platform
{

/**
 * A slider with a target and an action: every change of its value by the user (dragging the knob, clicking
 * the track, keys) goes out through sendAction(), which a subclass may override to hold sends back. Main
 * thread only.
 */
class PLATFORMUI_EXPORT Slider : public QSlider
{
    Q_OBJECT
public:
    explicit Slider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }

    /** Sends \a action to \a target (or along the responder chain); true when someone handled it. */
    virtual bool sendAction(const QString &action, QObject *target);

private:
    QPointer<QObject> m_target;
    QString m_action;
    bool m_userChange = false;
};

} // namespace platform

#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>
#include <QVariant>

class QObject;

namespace platform
{

class Cell;

/**
 * The protocol of a control: a widget with a value (in string, integer and Boolean forms), a tag, a target
 * and an action it sends, an enabled state, and usually a cell that draws and measures it. Concrete controls
 * (text fields, buttons, sliders) implement it beside QWidget; code that works on any control asks for it
 * with dynamic_cast.
 */
class PLATFORMUI_EXPORT Control
{
public:
    virtual ~Control();

    virtual QVariant objectValue() const = 0;
    virtual void setObjectValue(const QVariant &value) = 0;
    virtual QString stringValue() const;
    virtual void setStringValue(const QString &value) { setObjectValue(value); }
    virtual qint64 integerValue() const;
    virtual void setIntegerValue(qint64 value) { setObjectValue(value); }
    virtual bool boolValue() const { return integerValue() != 0; }

    virtual int tag() const = 0;
    virtual void setTag(int tag) = 0;

    /** The action name the control sends, and its target (null: the first responder that handles it). */
    virtual QString action() const = 0;
    virtual void setAction(const QString &action) = 0;
    virtual QObject *target() const = 0;
    virtual void setTarget(QObject *target) = 0;

    virtual bool isControlEnabled() const = 0;
    virtual void setControlEnabled(bool enabled) = 0;

    /** The control's cell, or null for a control that draws without one. */
    virtual Cell *cell() const { return nullptr; }

    /** Sends action() to target() (or through the responder chain) with \a sender (normally the control). */
    bool sendAction(QObject *sender);
};

} // namespace platform

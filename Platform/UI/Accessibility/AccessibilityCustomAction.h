#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

#include <functional>
#include <memory>

namespace platform
{

/**
 * A named action an assistive application can perform on an accessibility element (offered to it through
 * QAccessibleActionInterface). The handler answers whether the action succeeded.
 */
class PLATFORMUI_EXPORT AccessibilityCustomAction
{
public:
    using Handler = std::function<bool()>;

    explicit AccessibilityCustomAction(QString name, Handler handler = {});
    static std::shared_ptr<AccessibilityCustomAction> create(const QString &name, Handler handler = {});

    QString name() const { return m_name; }
    const Handler &handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    /** Runs the handler; false without one. */
    bool perform() const;

private:
    QString m_name;
    Handler m_handler;
};

} // namespace platform

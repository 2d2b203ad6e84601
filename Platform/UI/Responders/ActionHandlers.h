#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Responders/ActionResponder.h>

#include <QHash>
#include <QString>

#include <functional>

namespace platform
{

/**
 * A ready-made action responder: a table from action names to handlers, each with an optional validator.
 * Derive from it beside QObject or QWidget and fill the table in the constructor:
 * \code
 * class GridView : public QWidget, public platform::ActionHandlers {
 *     GridView() { setActionHandler(u"checkSquare:"_s, [this](QObject *) { checkSquare(); }, [this](auto &) { return hasSelection(); }); }
 * };
 * \endcode
 */
class PLATFORMUI_EXPORT ActionHandlers : public ActionResponder, public UserInterfaceValidations
{
public:
    using Handler = std::function<void(QObject *sender)>;
    using Validator = std::function<bool(const UserInterfaceItem &item)>;

    /** Handles \a action with \a handler; items sending it are enabled when \a validator (if any) says so. */
    void setActionHandler(const QString &action, Handler handler, Validator validator = {});
    void removeActionHandler(const QString &action);

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(const UserInterfaceItem &item) override;

private:
    struct Entry
    {
        Handler handler;
        Validator validator;
    };
    QHash<QString, Entry> m_actions;
};

} // namespace platform

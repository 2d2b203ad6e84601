#pragma once

#include <Platform/UI/Responders/UserInterfaceItem.h>

#include <QString>

#include <optional>

class QObject;

namespace platform::detail
{

/*
 * Actions Qt's own objects handle without implementing ActionResponder: the standard editing actions of
 * QLineEdit, QTextEdit and QPlainTextEdit, and "undo:"/"redo:" of every top-level window.
 */
bool builtInRespondsToAction(const QObject *object, const QString &action);
bool builtInPerformAction(QObject *object, const QString &action);
/** The built-in validation of an item whose action \a object handles; nothing when it has none. */
std::optional<bool> builtInValidate(QObject *object, const UserInterfaceItem &item);

} // namespace platform::detail

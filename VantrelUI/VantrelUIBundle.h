#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QString>

namespace platform
{
class Bundle;
}

/** The library's own resource bundle (":/VantrelUI/"): its string table and its settings. */
VANTRELUI_EXPORT const platform::Bundle &VantrelUIBundle();
/** The text for the English \a key in the library's string table, the key itself when there is no translation. */
VANTRELUI_EXPORT QString VantrelUILocalizedString(const QString &key);

/**
 * Settings the build carries in the library's Info.plist (each can be changed there without touching code).
 */
namespace VantrelUISettings
{
/** "VTSupportEmailAddress": the address error texts ask people to write to. */
VANTRELUI_EXPORT QString supportEmailAddress();
} // namespace VantrelUISettings

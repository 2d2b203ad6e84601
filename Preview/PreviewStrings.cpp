/*
 * Looks up the preview's texts in its own library's bundle, which is fetched once.
 */
#include "PreviewStrings.h"

#include <Platform/Core/Resources/Bundle.h>

QString VantrelPreviewLocalizedString(const QString &key)
{
    static const platform::Bundle &bundle = platform::Bundle::forLibrary(QStringLiteral("VantrelPreview"));
    return bundle.localizedString(key);
}

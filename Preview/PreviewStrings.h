#pragma once

#include <VantrelPreview/vantrelpreview_export.h>

#include <QString>

/** The text for the English \a key in the preview's own string table, the key itself when there is none. */
VANTRELPREVIEW_EXPORT QString VantrelPreviewLocalizedString(const QString &key);

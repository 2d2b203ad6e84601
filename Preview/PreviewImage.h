#pragma once

#include <VantrelPreview/vantrelpreview_export.h>

#include <QImage>

class QWidget;

/**
 * The preview's page \a root (a view of PreviewViewController::PageSize points) drawn \a pixelHeight pixels high
 * and round(pixelHeight × 618 ÷ 800) wide, on a transparent image: the page's rounded corners stay transparent.
 * Null for a height below 1 or when the image cannot be made.
 */
VANTRELPREVIEW_EXPORT QImage renderPreviewImage(QWidget *root, int pixelHeight);

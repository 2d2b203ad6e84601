#pragma once

#include <PlatformUI/platformui_export.h>

#include <QColor>
#include <QImage>

#include <optional>

namespace platform
{

/** Image helpers on QImage. Main thread for the application icon; the rest is thread-safe. */
class PLATFORMUI_EXPORT Images
{
public:
    /** The application's window icon as an image, if the application has one. Needs the QGuiApplication. */
    static std::optional<QImage> applicationIcon(QSize size = QSize(128, 128));
    /** A new image of the same size whose opaque parts are the colour and whose transparent parts stay transparent. */
    static QImage tinted(const QImage &image, const QColor &color);
};

} // namespace platform

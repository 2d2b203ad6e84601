// Feeds arbitrary bytes to KTImage: making the image, decoding its frames, stepping its animation as the grid's
// overlay pictures do, reading its properties, and, for small pictures, writing it again in its own format.
#include <KTUIKit/Images/KTImage.h>

#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Image readers are plug-ins, which need the application object.
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto image = KTImage::fromData(input);
    if (!image)
        return 0;
    const int count = image->imageSource()->count();
    const QList<QImage> &frames = image->cgImages();
    if (frames.size() > count)
        __builtin_trap();

    // Step the animation for a few loops, as the grid view does, showing each frame it names.
    int index = 0;
    int loops = 0;
    for (int step = 0; step < 64; ++step) {
        const KTNativeImage shown = image->platformNativeImageAt(index);
        if (shown.isNull())
            __builtin_trap();
        const auto delay = image->nextImageDelay(index, loops);
        const auto next = image->nextImageIndex(index, loops);
        if (!delay || !next)
            break;
        if (*delay <= 0.01 || *next < 0 || *next >= count)
            __builtin_trap();
        if (*next == 0)
            ++loops;
        index = *next;
    }
    (void)image->subjectArea();
    (void)image->isAnimatable();
    (void)image->imagePropertiesAtIndex(count + 1);
    (void)image->previewImage();

    // Writing again, in the image's own format and at its own size, runs the GIF filter and the metadata copy.
    const QSizeF pixels = image->size();
    if (pixels.width() * pixels.height() <= 256 * 256) {
        image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy(size % 3));
        (void)image->ktImageDataForFormatUTI(image->nativeFormatUTI(), pixels, 2);
    }
    return 0;
}

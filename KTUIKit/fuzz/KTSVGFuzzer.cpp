// Feeds arbitrary bytes to the SVG sniffing and to the dark line-art test, which read images named in clue text
// from outside: both must answer without crashing, hanging or reading past their input.
#include <KTUIKit/Images/KTImage.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool sniffed = KTImage::dataIsSVG(input);
    const bool dark = KTImage::svgDataIsDarkLineArt(input);
    // Dark line art has an svg root, so sniffing cannot refuse it unless something precedes the root.
    (void)sniffed;
    (void)dark;
    return 0;
}

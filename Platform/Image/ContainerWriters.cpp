/*
 * Builds ICO and TIFF files in memory from a list of images. The ICO path compresses every image
 * to PNG first, because the directory ahead of the data has to state each size and offset. The
 * TIFF path gives libtiff callbacks over one growable byte array, writes a directory per image and
 * closes the handle before taking the bytes. Both give nothing as soon as one image fails, rather
 * than a partial file.
 */
#include "ContainerWriters_p.h"

#include "Logging.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>

namespace platform
{

namespace
{

void appendLittleEndian16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLittleEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

std::optional<QByteArray> pngData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return data;
}

/** A growable in-memory file for libtiff. */
struct MemoryFile
{
    QByteArray bytes;
    qint64 position = 0;
};

// Copies no more than what lies between the position and the end, so a read at or past the end
// returns 0. With 10 bytes, position 8 and a request for 4, it copies 2.
tmsize_t readMemory(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const qint64 available = qMax<qint64>(0, file->bytes.size() - file->position);
    const qint64 count = qMin<qint64>(available, size);
    if (count > 0)
        std::memcpy(buffer, file->bytes.constData() + file->position, size_t(count));
    file->position += count;
    return tmsize_t(count);
}

// Grows the array only when the write ends past it. A seek may have left the position beyond the
// old end; the gap is then filled with zeros.
tmsize_t writeMemory(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const qint64 end = file->position + size;
    if (end > file->bytes.size())
        file->bytes.resize(qsizetype(end), '\0');
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

// The offset type is unsigned, so the cast to qint64 turns a wrapped backward offset into a
// negative one again.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    file->position = base + qint64(offset);
    return toff_t(file->position);
}

// Nothing to release: writeTIFF() owns the MemoryFile and still needs its bytes after the close.
int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeOfMemory(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->bytes.size());
}

// Returning 0 reports that mapping is unavailable, so libtiff falls back to the read callback.
int mapMemory(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapMemory(thandle_t, void *, toff_t) { }

// Takes both errors and warnings, cutting long ones to the buffer. The non-zero result marks the
// message as handled, which keeps libtiff from calling its global handler too.
int logTIFFMessage(TIFF *, void *, const char *module, const char *format, va_list arguments)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, arguments);
    qCDebug(lcPlatformImage) << "libtiff:" << module << message;
    return 1;
}

struct TIFFCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

struct OptionsDeleter
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

// Sets every tag anew for each page, since TIFFWriteDirectory() finishes the current directory and
// starts a fresh one.
bool writePage(TIFF *tiff, const QImage &source, int page, int pages)
{
    const bool alpha = source.hasAlphaChannel();
    // Both formats keep their bytes in red, green, blue order on any host. RGBA8888 is not
    // premultiplied, which is why the extra sample is declared as unassociated alpha.
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const quint16 samples = alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, quint16(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // libtiff derives the strip height from the scanline size, so the width, bit depth and sample
    // count must be set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (alpha) {
        const quint16 extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, quint16(1), &extra);
    }
    if (pages > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, quint16(page), quint16(pages));
    }
    for (int y = 0; y < image.height(); ++y) {
        // Rows go one by one because QImage pads them to 4 bytes: three RGB888 pixels are 9 bytes
        // in a 12-byte row.
        if (TIFFWriteScanline(tiff, const_cast<uchar *>(image.constScanLine(y)), quint32(y), 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

std::optional<QByteArray> writeICO(const std::vector<QImage> &images)
{
    if (images.empty() || images.size() > 0xFFFF)
        return std::nullopt;
    std::vector<QByteArray> entries;
    for (const QImage &image : images) {
        if (image.isNull() || image.width() > 256 || image.height() > 256)
            return std::nullopt;
        auto png = pngData(image);
        if (!png)
            return std::nullopt;
        entries.push_back(std::move(*png));
    }
    QByteArray out;
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, 1);
    appendLittleEndian16(out, quint16(images.size()));
    // Data begins after the 6-byte header and 16 bytes per entry: with two images the first starts
    // at 38, and if it takes 100 bytes the second starts at 138.
    quint32 offset = quint32(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // A side of 256 is written as 0.
        out.append(char(images[i].width() & 0xFF));
        out.append(char(images[i].height() & 0xFF));
        out.append('\0');
        out.append('\0');
        appendLittleEndian16(out, 1);
        appendLittleEndian16(out, 32);
        appendLittleEndian32(out, quint32(entries[i].size()));
        appendLittleEndian32(out, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray &entry : entries)
        out.append(entry);
    return out;
}

std::optional<QByteArray> writeTIFF(const std::vector<QImage> &images)
{
    if (images.empty())
        return std::nullopt;
    // Declared before the handle so that it outlives it: closing, on an early return too, may
    // still write here through the callbacks.
    MemoryFile file;
    const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), logTIFFMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), logTIFFMessage, nullptr);
    std::unique_ptr<TIFF, TIFFCloser> tiff(
        TIFFClientOpenExt("memory", "w", &file, readMemory, writeMemory, seekMemory, closeMemory, sizeOfMemory, mapMemory, unmapMemory, options.get()));
    if (!tiff)
        return std::nullopt;
    for (size_t page = 0; page < images.size(); ++page) {
        if (images[page].isNull() || !writePage(tiff.get(), images[page], int(page), int(images.size())))
            return std::nullopt;
    }
    // Closing flushes what libtiff still holds; the bytes are complete only afterwards.
    tiff.reset();
    return file.bytes;
}

} // namespace platform

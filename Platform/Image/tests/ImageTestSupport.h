#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

namespace vantrel::test
{

/** A small image whose four quadrants and corner pixels differ, so any flip or turn shows. */
QImage asymmetricImage(int width, int height);
/** \a image encoded with Qt's writer in \a format ("png", "jpeg", "bmp", "tiff", "webp"). */
QByteArray encoded(const QImage &image, const char *format);
/** A JPEG of \a width × \a height stored pixels with the EXIF orientation and, when given, EXIF pixel dimensions written through exiv2. */
QByteArray jpegWithExif(int width, int height, int orientation, std::optional<QSize> exifPixelDimensions = std::nullopt, const QList<int> &subjectArea = {});
/** A GIF of one solid colour per frame, with the given delays in hundredths of a second and loop count. */
QByteArray solidGIF(QSize size, const QList<int> &delayCentiseconds, std::optional<int> loopCount);
/** An ICO holding one solid square image of each side. */
QByteArray squareICO(const QList<int> &sides);
/** The GIF bytes with the LZW data of image \a frame (counted from 0) made undecodable. */
QByteArray corruptGIFFrame(const QByteArray &gif, int frame);

} // namespace vantrel::test

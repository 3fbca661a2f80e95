#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace oxtest {

// Pictures as services send them, made at test time.

// A picture with detail all over (a gradient under a fine pattern), so that any part of its file holds some of it.
QImage detailedPicture(QSize size);
// Qt's encodings: a baseline or progressive JPEG, and a PNG.
QByteArray jpegBytes(const QImage& image, bool progressive = false);
QByteArray pngBytes(const QImage& image);
// A CMYK JPEG as Adobe's programs write it (inverted), which Qt reads but does not write; progressive in libjpeg's 18
// scans.
QByteArray cmykJpeg(QSize size, bool progressive = false);
// A picture made by a real encoder from one of ffmpeg's sources, kept in tests/support/pictures: "testsrc.jpg" (64 x
// 48, cjpeg -quality 85), "testsrc.gif" (64 x 48, ffmpeg), "testsrc.bmp" (48 x 36, 24 bits, ffmpeg) and
// "mandelbrot.jpg" (256 x 144, cjpeg -sample 1x1 -quality 90).
QByteArray toolPicture(const QString& name);
// A progressive JPEG of one colour whose last scan, the luma's AC coefficients (a few bytes: one run of empty blocks
// after another), comes `repeats` times more before its end marker. Each repeat is a valid scan over the whole
// picture that libjpeg decodes without a warning.
QByteArray scanBomb(QSize size, int repeats);

}  // namespace oxtest

/*
 * Produces pictures for tests at run time: a synthetic image, Qt's JPEG and PNG encodings of it,
 * and files kept in the source tree. Through libjpeg directly, it also makes a CMYK JPEG and a
 * JPEG whose last scan is repeated. compressed is the libjpeg path that both of those share: each
 * supplies one row that is written for every line, plus an optional scan script.
 */
#include "tests/support/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace oxtest {

QImage detailedPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), ((x / 3) ^ (y / 2)) % 2 ? 230 : 40));
  return image;
}

QByteArray jpegBytes(const QImage& image, bool progressive) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

QByteArray toolPicture(const QString& name) {
  QFile file(QStringLiteral(OX_SOURCE_DIR "/tests/support/pictures/") + name);
  // A name that cannot be opened yields an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

namespace {

// Through libjpeg, for what Qt does not write: CMYK, a scan script of our own or libjpeg's progressive one. Every row
// is `row`.
QByteArray compressed(QSize size, J_COLOR_SPACE space, const QByteArray& row, const jpeg_scan_info* scans, int count,
                      bool progressive = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long length = 0;
  // jpeg_mem_dest allocates the output buffer itself with malloc, so it is released with std::free
  // once it has been copied.
  jpeg_mem_dest(&info, &out, &length);
  info.image_width = JDIMENSION(size.width());
  info.image_height = JDIMENSION(size.height());
  info.input_components = space == JCS_CMYK ? 4 : 3;
  info.in_color_space = space;
  // The defaults are set before scan_info, because jpeg_set_defaults clears the scan script.
  // jpeg_simple_progression then replaces any script given here with libjpeg's own.
  jpeg_set_defaults(&info);
  // The Adobe marker goes only into CMYK files.
  info.write_Adobe_marker = space == JCS_CMYK;
  info.scan_info = scans;
  info.num_scans = count;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Every scanline points at the same row buffer, so all lines are identical.
    JSAMPROW rows[] = {reinterpret_cast<JSAMPROW>(const_cast<char*>(row.constData()))};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(length));
  std::free(out);
  return bytes;
}

}  // namespace

QByteArray cmykJpeg(QSize size, bool progressive) {
  QByteArray row;
  for (int x = 0; x < size.width(); ++x)
    row.append(char(x * 255 / size.width())).append(char(200)).append(char(40)).append(char(180));
  return compressed(size, JCS_CMYK, row, nullptr, 0, progressive);
}

QByteArray scanBomb(QSize size, int repeats) {
  // Every coefficient in one pass (no successive approximation), so a scan sent again asks for nothing new and libjpeg
  // takes it as it takes the first.
  static const jpeg_scan_info scans[] = {
      {3, {0, 1, 2, 0}, 0, 0, 0, 0}, {1, {1, 0, 0, 0}, 1, 63, 0, 0}, {1, {2, 0, 0, 0}, 1, 63, 0, 0},
      {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
  const QByteArray whole = compressed(size, JCS_RGB, QByteArray(size.width() * 3, char(90)), scans, 4);
  // These find the start of the last scan (marker FF DA) and the end-of-image marker (FF D9).
  const qsizetype lastScan = whole.lastIndexOf("\xFF\xDA"), end = whole.lastIndexOf("\xFF\xD9");
  // The result is everything before the end marker, the last scan `repeats` more times, then the
  // end marker. With repeats 3, the luma AC scan appears 4 times.
  return whole.left(end) + whole.mid(lastScan, end - lastScan).repeated(repeats) + whole.mid(end);
}

}  // namespace oxtest

#pragma once
#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace ox {

// Pictures from bytes that came from outside: a download, or a file a download left. A picture counts only when it is
// whole and its decoding is bounded. A few kilobytes may claim gigapixels, so the size a header claims is checked
// before anything is decoded. A JPEG cut short still decodes with Qt, only with a warning and the rest grey, so JPEGs
// go through libjpeg itself, read as djpeg reads them: what djpeg reports about the picture's data is a failure (an
// unknown JFIF or Adobe revision and padding between header segments are not), and so are scans past kMostScans or
// kMostComponentScans, since a small file can repeat one cheap scan thousands of times over a large picture.
// Qt reads a GIF or a BMP cut short with no warning at all, so each must end where its own format says it does.
// Thread-safe.
class ImageDecoder {
 public:
  // Far above any screen: a poster or a backdrop.
  static constexpr qint64 kMostPixels = qint64(4096) * 4096;
  // A progressive JPEG as encoders write it has about ten.
  static constexpr int kMostScans = 48;
  // Scans over a picture of `mostPixels`, each counting once for every component it holds; a smaller picture may have
  // more in proportion. libjpeg's own progressive CMYK, the most the common encoders write, has 24: two scans of all
  // four components and sixteen of one.
  static constexpr int kMostComponentScans = 24;

  // The picture the bytes hold, as what they are whatever a name says: RGB32 or Grayscale8 for a JPEG (a CMYK one
  // made RGB as Qt makes it), what Qt reads for the other kinds. A null image when they hold none, claim more than
  // `mostPixels` (or no size at all), are a JPEG whose data djpeg reports on or that has too many scans for its size,
  // a GIF without its trailer after its last image, or a BMP short of the pixels its header declares. Bytes after a
  // JPEG's end marker or a GIF's trailer are never read.
  static QImage decode(QByteArrayView bytes, qint64 mostPixels = kMostPixels);
  // The same for a file's bytes; a null image when it cannot be read.
  static QImage decodeFile(const QString& path, qint64 mostPixels = kMostPixels);
};

}  // namespace ox

// Pictures from outside: whole ones read as Qt reads them, and none larger than its bound.
#include <gtest/gtest.h>

#include <QtEndian>

#include "platform/foundation/ImageDecoder.h"
#include "tests/support/Pictures.h"

using ox::ImageDecoder;

TEST(ImageDecoder, WholePicturesReadAsQtReadsThemWhateverFollowsAJpegsEnd) {
  const QImage picture = oxtest::detailedPicture(QSize(120, 90));
  const QByteArray baseline = oxtest::jpegBytes(picture), progressive = oxtest::jpegBytes(picture, true);
  // libjpeg warns of these headers, and every viewer shows them whole.
  QByteArray padded = oxtest::toolPicture("testsrc.jpg"), revision = padded;
  padded.insert(20, 2, '\0');  // 2 extraneous bytes before marker 0xdb
  revision[11] = 2;            // JFIF 2.01
  revision[12] = 1;
  QByteArray topDown = oxtest::toolPicture("testsrc.bmp");
  qToLittleEndian<qint32>(-36, topDown.data() + 22);  // its rows from the top
  for (const QByteArray& bytes : {baseline, progressive, baseline + "trailing bytes after the end marker",
                                  oxtest::jpegBytes(picture.convertToFormat(QImage::Format_Grayscale8)),
                                  oxtest::cmykJpeg(QSize(40, 30)), oxtest::pngBytes(picture), padded, revision,
                                  oxtest::toolPicture("testsrc.gif"), oxtest::toolPicture("testsrc.bmp"), topDown,
                                  oxtest::toolPicture("mandelbrot.jpg")}) {
    const QImage expected = QImage::fromData(bytes);
    ASSERT_FALSE(expected.isNull());
    const QImage image = ImageDecoder::decode(bytes);
    EXPECT_EQ(image.format(), expected.format());
    EXPECT_EQ(image, expected);
  }
  // The bound is of pixels in all; a picture at it is whole.
  EXPECT_FALSE(ImageDecoder::decode(baseline, 120 * 90).isNull());
}

// Cuts and endless scans are the download check's (tests/scanner); here the size a header claims.
TEST(ImageDecoder, PicturesClaimingMorePixelsThanTheBoundAreRefused) {
  const QImage picture = oxtest::detailedPicture(QSize(500, 750));
  EXPECT_TRUE(ImageDecoder::decode(oxtest::jpegBytes(picture), 500 * 750 - 1).isNull());
  EXPECT_TRUE(ImageDecoder::decode(oxtest::pngBytes(picture), 500 * 750 - 1).isNull());
  // A few kilobytes that Qt decodes whole.
  QImage huge(5600, 5600, QImage::Format_Mono);
  huge.fill(0);
  const QByteArray png = oxtest::pngBytes(huge);
  ASSERT_LT(png.size(), 8 << 10);
  EXPECT_TRUE(ImageDecoder::decode(png).isNull());
  EXPECT_TRUE(ImageDecoder::decode(QByteArray("<html>Sign in</html>")).isNull());
}

// Whatever says a picture's data is missing or damaged: a JPEG cut, cut and padded with zeros, or with a bit flipped
// so that libjpeg finds a marker inside the scan, a bad Huffman code, or bytes left once the pixels are all there (of
// which djpeg says "2 extraneous bytes before marker 0xd9" for the 4:4:4 one, its lower half shifted); a GIF without
// its trailer; a BMP short of its last row's last byte.
TEST(ImageDecoder, PicturesCutShortOrDamagedInTheirDataAreRefused) {
  const QByteArray jpeg = oxtest::toolPicture("testsrc.jpg"), half = jpeg.left(jpeg.size() / 2);
  const auto flipped = [](QByteArray bytes, int at, char bit) {
    bytes[at] = char(bytes[at] ^ bit);
    return bytes;
  };
  // 32 one bits hold no Huffman code, and libjpeg-turbo misses it when kilobytes of the file are still ahead.
  QByteArray large = oxtest::jpegBytes(oxtest::detailedPicture(QSize(320, 240)));
  large.replace(large.size() / 3, 8, QByteArray("\xFF\x00", 2).repeated(4));
  for (const QByteArray& bytes : {half, half + QByteArray(jpeg.size() - half.size(), '\0'), flipped(jpeg, 660, 1),
                                  flipped(jpeg, 756, 4), flipped(jpeg, 643, 16), large,
                                  flipped(oxtest::toolPicture("mandelbrot.jpg"), 11833, 2),
                                  oxtest::toolPicture("testsrc.gif").chopped(1),
                                  oxtest::toolPicture("testsrc.bmp").chopped(1)})
    EXPECT_TRUE(ImageDecoder::decode(bytes).isNull()) << bytes.left(4).toHex().toStdString() << " " << bytes.size();
}

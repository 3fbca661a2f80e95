// Pictures from outside: whole ones read as Qt reads them, JPEGs judged as djpeg judges them, and none larger than
// its bound.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "platform/foundation/ImageDecoder.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestUtil.h"

using ox::ImageDecoder;

namespace {
QByteArray flipped(QByteArray bytes, qsizetype at, int bit) {
  bytes[at] = char(bytes[at] ^ bit);
  return bytes;
}

// How a tool ends: its exit code (-1 when it did not run to its end), what it wrote out and what it complained of.
struct ToolRun {
  int exit = -1;
  QByteArray out, err;
};

ToolRun run(const QString& program, const QStringList& args) {
  std::unique_ptr<QProcess> process;
  ToolRun result;
  if (!oxtest::startProcess(process, program, args) || !process->waitForFinished(60000)) return result;
  if (process->exitStatus() == QProcess::NormalExit) result.exit = process->exitCode();
  result.out = process->readAllStandardOutput();
  result.err = process->readAllStandardError();
  return result;
}
}  // namespace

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
  // The bound is of the scans' work too, each scan going over the picture once for every component it holds, which a
  // scan of a few bytes does as well as any: libjpeg's progressive CMYK (24 such passes) is whole at the bound; with
  // the luma's last scan 20 times more (26 passes, in 24 scans) a picture is refused there and kept at twice it.
  EXPECT_FALSE(ImageDecoder::decode(oxtest::cmykJpeg(QSize(40, 30), true), 40 * 30).isNull());
  EXPECT_FALSE(ImageDecoder::decode(oxtest::scanBomb(QSize(64, 48), 18), 64 * 48).isNull());
  const QByteArray repeated = oxtest::scanBomb(QSize(64, 48), 20);
  EXPECT_TRUE(ImageDecoder::decode(repeated, 64 * 48).isNull());
  EXPECT_FALSE(ImageDecoder::decode(repeated, 2 * 64 * 48).isNull());
}

// Whatever says a picture's data is missing or damaged: a JPEG cut, cut and padded with zeros, or with a bit flipped
// so that libjpeg finds a marker inside the scan, a bad Huffman code, or bytes left once the pixels are all there (of
// which djpeg says "2 extraneous bytes before marker 0xd9" for the 4:4:4 one, its lower half shifted); a GIF without
// its trailer; a BMP short of its last row's last byte.
TEST(ImageDecoder, PicturesCutShortOrDamagedInTheirDataAreRefused) {
  const QByteArray jpeg = oxtest::toolPicture("testsrc.jpg"), half = jpeg.left(jpeg.size() / 2);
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

// djpeg's verdict is the one: whatever it reports of a picture's data (its exit status or a word on its standard error)
// refuses it, and what it decodes silently is kept. Single-bit flips all through the data of the pictures cjpeg writes
// (baseline, 4:4:4, progressive, with a restart marker after every MCU row, grayscale) and of the 4:4:4 one kept here,
// and whole pictures with 1 to 3 stray bytes between their last scan and their end marker: djpeg decodes these silently
// when the bytes go where it reads ahead of the scan's last bits, and warns of what is left before the marker.
TEST(ImageDecoder, JpegsWithAFlippedBitOrStrayBytesBeforeTheirEndAreJudgedAsDjpegJudgesThem) {
  ASSERT_FALSE(QStandardPaths::findExecutable("djpeg").isEmpty()) << "tools/deps.sh installs libjpeg-turbo-progs";
  QTemporaryDir dir;
  const QString source = dir.filePath("picture.ppm"), damaged = dir.filePath("damaged.jpg");
  ASSERT_TRUE(oxtest::detailedPicture(QSize(256, 192)).save(source, "PPM"));
  QList<std::pair<QString, QByteArray>> pictures{{"mandelbrot.jpg", oxtest::toolPicture("mandelbrot.jpg")}};
  for (const QStringList& options :
       {QStringList{}, {"-sample", "1x1"}, {"-progressive"}, {"-restart", "1"}, {"-grayscale"}}) {
    const ToolRun cjpeg = run("cjpeg", QStringList{"-quality", "90"} + options + QStringList{source});
    ASSERT_EQ(cjpeg.exit, 0) << cjpeg.err.toStdString();
    pictures.append({("cjpeg " + options.join(' ')).trimmed(), cjpeg.out});
  }
  QList<std::pair<QString, QByteArray>> cases;
  for (const auto& [name, bytes] : pictures) {
    ASSERT_FALSE(ImageDecoder::decode(bytes).isNull()) << name.toStdString();
    const qsizetype scan = bytes.indexOf("\xFF\xDA"), end = bytes.lastIndexOf("\xFF\xD9");
    for (int i = 0; i < 16; ++i) {
      const qsizetype at = scan + 16 + (end - scan - 16) * i / 16;
      const int bit = 1 << (i % 8);
      cases.append({QStringLiteral("%1, bit %2 of byte %3").arg(name).arg(bit).arg(at), flipped(bytes, at, bit)});
    }
    for (const QByteArray& stray : {QByteArray(1, '\0'), QByteArray("\x5A"), QByteArray(2, '\0'),
                                    QByteArray("\xA5\x3C"), QByteArray("\x12\x34\x56"), QByteArray("\xFF\x00\x7E", 3)})
      cases.append({name + ", stray bytes " + QString::fromLatin1(stray.toHex()),
                    bytes.left(end) + stray + bytes.mid(end)});
  }
  int refused = 0;
  for (const auto& [name, bytes] : cases) {
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();
    const ToolRun djpeg = run("djpeg", {"-outfile", "/dev/null", damaged});
    ASSERT_GE(djpeg.exit, 0) << name.toStdString();
    const bool djpegRefuses = djpeg.exit != 0 || !djpeg.err.isEmpty();
    refused += djpegRefuses;
    EXPECT_EQ(ImageDecoder::decode(bytes).isNull(), djpegRefuses)
        << name.toStdString() << ": " << djpeg.err.toStdString();
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, cases.size());
}

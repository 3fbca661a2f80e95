#include "platform/foundation/ImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/foundation/MappedFile.h"

namespace ox {

namespace {

// libjpeg reports through the error manager; every way out of a refused picture is a longjmp back to readJpeg, which
// is why no object with a destructor lives between there and libjpeg.
struct Refusal {
  jpeg_error_mgr manager{};  // first, so that libjpeg's pointer to it is one to the whole
  std::jmp_buf jump{};
};

// The bytes go to libjpeg as djpeg's stdio source hands them over: the next 4096 of the file each time it asks.
// libjpeg-turbo decodes sequential Huffman data on a fast path while enough of the file is at hand (512 bytes for each
// block of an MCU), one that reads a bad code as a zero without a warning and reads ahead otherwise, so which damage
// libjpeg reports depends on these steps; in djpeg's own it reports what djpeg does.
struct ChunkSource {
  static constexpr qsizetype kChunk = 4096;
  jpeg_source_mgr manager{};  // first, so that libjpeg's pointer to it is one to the whole
  const uchar* handedOut = nullptr;  // where the last chunk ended: libjpeg's own pointer may lag when it asks again
  const uchar* end = nullptr;
};

// Each scan goes over the picture once for every component it holds, and a scan that holds next to nothing still
// costs its pass: a few hundred bytes of arithmetic-coded scans with no data take seconds over a picture at the bound.
struct ScanBudget {
  jpeg_progress_mgr manager{};  // first, so that libjpeg's pointer to it is one to the whole
  qint64 mostPixels = 0;
  int scan = 0;
  qint64 componentScans = 0;
};

struct JpegRead {
  jpeg_decompress_struct info{};
  Refusal refusal;
  ChunkSource source;
  ScanBudget budget;
  QImage image;
  QByteArray cmykRow;
};

[[noreturn]] void refuse(j_common_ptr info) { std::longjmp(reinterpret_cast<Refusal*>(info->err)->jump, 1); }

// Level -1 is a warning. Most say the data was cut short or is damaged (a marker inside a scan, a bad code, a lost
// restart, bytes left over once a scan's pixels are all there), and libjpeg would go on with grey in its place. A few
// are about what comes before the first scan, where no pixel is: padding between header segments, and a JFIF or Adobe
// revision that libjpeg does not know. Whole pictures that every viewer shows carry those.
bool aboutHeaders(j_common_ptr info) {
  const int code = info->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return true;
  return code == JWRN_EXTRANEOUS_DATA && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number == 0;
}

void onMessage(j_common_ptr info, int level) {
  if (level < 0 && !aboutHeaders(info)) refuse(info);
}

void silent(j_common_ptr) {}

void untouched(j_decompress_ptr) {}

boolean nextChunk(j_decompress_ptr info) {
  auto* source = reinterpret_cast<ChunkSource*>(info->src);
  // libjpeg would go on with an end marker of its own; a file that ends before its own is cut.
  if (source->handedOut == source->end) refuse(reinterpret_cast<j_common_ptr>(info));
  const qsizetype size = std::min(ChunkSource::kChunk, qsizetype(source->end - source->handedOut));
  source->manager.next_input_byte = source->handedOut;
  source->manager.bytes_in_buffer = size_t(size);
  source->handedOut += size;
  return TRUE;
}

void skipBytes(j_decompress_ptr info, long count) {
  jpeg_source_mgr& manager = *info->src;
  while (count > long(manager.bytes_in_buffer)) {
    count -= long(manager.bytes_in_buffer);
    nextChunk(info);
  }
  if (count <= 0) return;
  manager.next_input_byte += count;
  manager.bytes_in_buffer -= size_t(count);
}

// Called before each step of input, so at the start of each scan too, once libjpeg has read the scan's header: its
// components are there for a reader to look at before any of its data is decoded.
void onProgress(j_common_ptr common) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  auto* budget = reinterpret_cast<ScanBudget*>(info->progress);
  if (info->input_scan_number == budget->scan) return;
  budget->scan = info->input_scan_number;
  budget->componentScans += info->comps_in_scan;
  const qint64 pixels = qint64(info->image_width) * info->image_height;
  if (budget->scan > ImageDecoder::kMostScans ||
      budget->componentScans * pixels > ImageDecoder::kMostComponentScans * budget->mostPixels)
    refuse(common);
}

bool readJpeg(JpegRead& r, const uchar* bytes, qsizetype size, qint64 mostPixels) {
  if (setjmp(r.refusal.jump)) return false;
  r.source.handedOut = bytes;
  r.source.end = bytes + size;
  r.info.src = &r.source.manager;
  jpeg_read_header(&r.info, TRUE);
  if (qint64(r.info.image_width) * r.info.image_height > mostPixels) return false;
  const bool cmyk = r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK;
  const bool gray = r.info.jpeg_color_space == JCS_GRAYSCALE;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  constexpr J_COLOR_SPACE kRgb32 = JCS_EXT_BGRX;
#else
  constexpr J_COLOR_SPACE kRgb32 = JCS_EXT_XRGB;
#endif
  r.info.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : kRgb32;
  jpeg_start_decompress(&r.info);
  r.image = QImage(int(r.info.output_width), int(r.info.output_height),
                   gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  if (r.image.isNull()) return false;
  if (cmyk) r.cmykRow.resize(qsizetype(r.info.output_width) * 4);
  while (r.info.output_scanline < r.info.output_height) {
    const int y = int(r.info.output_scanline);
    JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(r.cmykRow.data()) : r.image.scanLine(y);
    if (jpeg_read_scanlines(&r.info, &row, 1) != 1) return false;
    if (!cmyk) continue;
    // As Qt reads them: the inverted CMYK that Adobe's programs write, the common kind.
    const uchar* in = row;
    auto* out = reinterpret_cast<QRgb*>(r.image.scanLine(y));
    for (JDIMENSION x = 0; x < r.info.output_width; ++x, in += 4) {
      const int k = in[3];
      out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
  }
  // On to the end marker, as djpeg goes: bytes left between the last scan's data and the marker are warned of there.
  jpeg_finish_decompress(&r.info);
  return true;
}

QImage decodeJpeg(QByteArrayView bytes, qint64 mostPixels) {
  JpegRead r;
  r.info.err = jpeg_std_error(&r.refusal.manager);
  r.refusal.manager.error_exit = refuse;
  r.refusal.manager.emit_message = onMessage;
  r.refusal.manager.output_message = silent;
  r.budget.manager.progress_monitor = onProgress;
  r.budget.mostPixels = mostPixels;
  r.source.manager.init_source = untouched;
  r.source.manager.fill_input_buffer = nextChunk;
  r.source.manager.skip_input_data = skipBytes;
  r.source.manager.resync_to_restart = jpeg_resync_to_restart;
  r.source.manager.term_source = untouched;
  jpeg_create_decompress(&r.info);
  r.info.progress = &r.budget.manager;
  const bool whole = readJpeg(r, reinterpret_cast<const uchar*>(bytes.data()), bytes.size(), mostPixels);
  jpeg_destroy_decompress(&r.info);
  return whole ? std::move(r.image) : QImage();
}

quint32 le16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const uchar* p) { return qFromLittleEndian<quint32>(p); }

// Qt shows a GIF cut anywhere, black below the cut. One is whole only when its trailer follows its last image: the
// walk follows the lengths of the blocks to there, decoding nothing.
bool gifIsWhole(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.data());
  const qsizetype n = bytes.size();
  const auto colourTable = [](uchar flags) { return flags & 0x80 ? qsizetype(3) << ((flags & 7) + 1) : 0; };
  if (n < 13) return false;
  qsizetype at = 13 + colourTable(p[10]);  // after the header, the logical screen and its colour table
  // Data sub-blocks, each after its length, up to an empty one.
  const auto passBlocks = [&] {
    while (at < n && p[at] != 0) at += 1 + p[at];
    return at++ < n;
  };
  bool image = false;
  while (at < n) {
    switch (p[at]) {
      case 0x21:  // an extension: its label, then its blocks
        at += 2;
        if (!passBlocks()) return false;
        break;
      case 0x2C:  // an image: its descriptor, colour table and LZW code size, then its blocks
        if (n - at < 10) return false;
        at += 10 + colourTable(p[at + 9]) + 1;
        if (!passBlocks()) return false;
        image = true;
        break;
      case 0x3B: return image;
      default: return false;
    }
  }
  return false;
}

// Qt reads a BMP cut short without a word, the rest of the picture being whatever memory held. One is whole only when
// it holds the pixel array its header declares: rows of whole 32-bit words, or for run-length coding (whose rows have
// no size of their own) the size the header gives.
bool bmpIsWhole(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.data());
  const qsizetype n = bytes.size();
  if (n < 26) return false;
  const quint32 offset = le32(p + 10), header = le32(p + 14);
  qint64 width = 0, height = 0;
  quint32 bits = 0, compression = 0, declared = 0;
  if (header == 12) {  // the oldest kind
    width = le16(p + 18);
    height = le16(p + 20);
    bits = le16(p + 24);
  } else if (header >= 40 && n >= 54) {
    width = qint32(le32(p + 18));
    height = qint32(le32(p + 22));  // negative when the rows run top-down
    bits = le16(p + 28);
    compression = le32(p + 30);
    declared = le32(p + 34);
  } else {
    return false;
  }
  if (offset < 14 + qint64(header) || offset > n || width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
  const qint64 available = n - offset;
  if (compression == 1 || compression == 2) return declared > 0 && declared <= available;
  if (compression != 0 && compression != 3 && compression != 6) return false;  // embedded JPEG or PNG: Qt reads none
  const qint64 row = (width * bits + 31) / 32 * 4;
  return std::abs(height) <= available / row;
}

QImage decodeWithQt(QByteArrayView bytes, qint64 mostPixels) {
  QBuffer buffer;
  buffer.setData(QByteArray::fromRawData(bytes.data(), bytes.size()));
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // Qt gives a top-down BMP's height as its header has it, negative.
  const auto fits = [mostPixels](QSize size) {
    return size.width() > 0 && size.height() != 0 && qint64(size.width()) * qAbs(size.height()) <= mostPixels;
  };
  if (!fits(reader.size())) return {};
  QImage image = reader.read();
  return fits(image.size()) ? image : QImage();
}

}  // namespace

QImage ImageDecoder::decode(QByteArrayView bytes, qint64 mostPixels) {
  if (bytes.startsWith("\xFF\xD8")) return decodeJpeg(bytes, mostPixels);
  if ((bytes.startsWith("GIF8") && !gifIsWhole(bytes)) || (bytes.startsWith("BM") && !bmpIsWhole(bytes))) return {};
  return decodeWithQt(bytes, mostPixels);
}

QImage ImageDecoder::decodeFile(const QString& path, qint64 mostPixels) {
  const MappedFile file(path);
  return file.status() == MappedFile::Status::Mapped ? decode(file.bytes(), mostPixels) : QImage();
}

}  // namespace ox

#include "scanner/SoundtrackCheck.h"

#include <QByteArrayView>
#include <QSet>
#include <algorithm>
#include <array>
#include <bit>

#include "core/OXDownloadBounds.h"

namespace {

using Bytes = QByteArrayView;

quint8 u8(Bytes b, qsizetype at) { return quint8(b[at]); }
quint32 be16(Bytes b, qsizetype at) { return quint32(u8(b, at)) << 8 | u8(b, at + 1); }
quint32 be32(Bytes b, qsizetype at) { return be16(b, at) << 16 | be16(b, at + 2); }
quint64 be64(Bytes b, qsizetype at) { return quint64(be32(b, at)) << 32 | be32(b, at + 4); }
quint32 le16(Bytes b, qsizetype at) { return quint32(u8(b, at + 1)) << 8 | u8(b, at); }
quint32 le32(Bytes b, qsizetype at) { return le16(b, at + 2) << 16 | le16(b, at); }
quint64 le64(Bytes b, qsizetype at) { return quint64(le32(b, at + 4)) << 32 | le32(b, at); }

bool has(Bytes b, qsizetype offset, Bytes magic) {
  return b.size() >= offset + magic.size() && b.sliced(offset, magic.size()) == magic;
}

// A writer that cannot come back for a size leaves one of its own in its place: ffmpeg 0 or all ones, sox 0x7FFFF024
// (0x7F0000xx in AIFF), lame 0x80000023. Any size past the end of the file and past the most a preview may take is
// such a placeholder; one short of that is a real size, and the file was cut.
bool placeholder(quint64 size, qsizetype room) {
  return size == 0 || (size > quint64(room) && size > quint64(OXDownloadBounds::kSoundtrack));
}

// Samples that run to the end of the file are whatever the answer held: a page after a header would pass as them. A
// page holds no control character but tabs and line ends, and is UTF-8 or, in an 8-bit charset, nearly all ASCII.
// Seconds of sound are neither: their bytes fall on both sides of 0x80 (A-law and mu-law ones too), as no text's do.
bool isText(Bytes b) {
  qsizetype ascii = 0;
  for (const char c : b) {
    if ((quint8(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    ascii += quint8(c) < 0x80;
  }
  return ascii >= b.size() - b.size() / 10 || b.isValidUtf8();
}

// A raw frame's length from its header, 0 when the bytes hold none; `key` gets what every frame of one stream shares.
using FrameLength = qsizetype (*)(Bytes b, quint32* key);

// MPEG-1, -2 and -2.5 audio, layers I to III. A free bitrate gives no length, and no encoder of previews writes one.
qsizetype mpegFrameLength(Bytes b, quint32* key) {
  if (b.size() < 4 || u8(b, 0) != 0xFF || (u8(b, 1) & 0xE0) != 0xE0) return 0;
  const quint8 b1 = u8(b, 1), b2 = u8(b, 2);
  const int version = (b1 >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const int layer = (b1 >> 1) & 3;    // 1: III, 2: II, 3: I
  const int bitrateIndex = b2 >> 4, rateIndex = (b2 >> 2) & 3;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (u8(b, 3) & 3) == 2)
    return 0;
  static constexpr short kKilobits[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 and 2.5 layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};         // MPEG-2 and 2.5 layers II, III
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const qint64 bitrate = qint64(kKilobits[mpeg1 ? 3 - layer : layer == 3 ? 3 : 4][bitrateIndex]) * 1000;
  const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int padding = (b2 >> 1) & 1;
  *key = quint32(b1 & 0xFE) << 8 | (b2 & 0x0C);
  if (layer == 3) return (12 * bitrate / rate + padding) * 4;
  return (layer == 1 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// ADTS, raw AAC: the same sync as MPEG audio with the layer bits clear, and the frame's length in its header.
qsizetype adtsFrameLength(Bytes b, quint32* key) {
  if (b.size() < 7 || u8(b, 0) != 0xFF || (u8(b, 1) & 0xF6) != 0xF0 || ((u8(b, 2) >> 2) & 0x0F) >= 13) return 0;
  const qsizetype length = qsizetype(u8(b, 3) & 3) << 11 | qsizetype(u8(b, 4)) << 3 | u8(b, 5) >> 5;
  *key = quint32(u8(b, 1)) << 8 | (u8(b, 2) & 0x3C);
  return length >= ((u8(b, 1) & 1) ? 7 : 9) ? length : 0;
}

// AC-3 (its length from the sample rate and bitrate codes) and E-AC-3 (its length in the header).
qsizetype ac3FrameLength(Bytes b, quint32* key) {
  if (b.size() < 6 || u8(b, 0) != 0x0B || u8(b, 1) != 0x77) return 0;
  const int bsid = u8(b, 5) >> 3, rateCode = u8(b, 4) >> 6;
  if (bsid <= 10) {
    const int sizeCode = u8(b, 4) & 0x3F;
    if (rateCode == 3 || sizeCode >= 38) return 0;
    static constexpr short kKilobits[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                            192, 224, 256, 320, 384, 448, 512, 576, 640};
    static constexpr int kRates[3] = {48000, 44100, 32000};
    *key = 0x100 | rateCode;
    // 1,536 samples a frame, counted in 16-bit words; at 44.1 kHz every other size code holds one word more.
    const qint64 words = qint64(kKilobits[sizeCode / 2]) * 1000 * 1536 / (16 * kRates[rateCode]);
    return (words + (rateCode == 1 ? (sizeCode & 1) : 0)) * 2;
  }
  if (bsid > 16 || (u8(b, 2) >> 6) == 3 || (rateCode == 3 && ((u8(b, 4) >> 4) & 3) == 3)) return 0;
  *key = 0x200 | (u8(b, 4) >> 4);
  return ((qsizetype(u8(b, 2) & 7) << 8 | u8(b, 3)) + 1) * 2;
}

bool framesFollow(Bytes b, FrameLength frameLength) {
  quint32 first = 0, second = 0;
  const qsizetype length = frameLength(b, &first);
  return length > 0 && length < b.size() && frameLength(b.sliced(length), &second) > 0 && first == second;
}

// An ID3v2 tag's whole length, its footer included; 0 for no valid tag header.
qsizetype id3TagLength(Bytes b) {
  if (b.size() < 10 || !b.startsWith("ID3")) return 0;
  const quint8 version = u8(b, 3), flags = u8(b, 5);
  static constexpr quint8 kUndefinedFlags[5] = {0, 0, 0x3F, 0x1F, 0x0F};
  if (version < 2 || version > 4 || u8(b, 4) == 0xFF || (flags & kUndefinedFlags[version])) return 0;
  qsizetype size = 0;
  for (qsizetype i = 6; i < 10; ++i) {
    if (u8(b, i) & 0x80) return 0;
    size = size << 7 | u8(b, i);
  }
  return 10 + size + (version == 4 && (flags & 0x10) ? 10 : 0);
}

// ISO media (MPEG-4, QuickTime, 3GP): the top-level boxes fill the file to its last byte and hold the movie box, the
// index without which no sample is found, and the samples. ffmpeg writes the index last, so a file cut short still
// begins as a whole one does; moved to the front, the samples are what a cut loses. A text never passes: its first
// four bytes read as a size of at least 151 MB, more than any preview is.
bool boxesFillFile(Bytes b) {
  bool movie = false, samples = false;
  for (qsizetype at = 0; at < b.size();) {
    if (b.size() - at < 8) return false;
    const Bytes type = b.sliced(at + 4, 4);
    for (char c : type)
      if (c < 0x20 || c > 0x7E) return false;
    quint64 size = be32(b, at);
    quint64 header = 8;
    if (size == 1) {
      if (b.size() - at < 16) return false;
      size = be64(b, at + 8);
      header = 16;
    } else if (size == 0) {
      size = quint64(b.size() - at);  // up to the end of the file
    }
    if (size < header || size > quint64(b.size() - at)) return false;
    movie = movie || type == "moov";
    samples = samples || type == "mdat";
    at += qsizetype(size);
  }
  return movie && samples;
}

// CAF: the description first, then chunks that fill the file and hold the audio; only the data may run to the end,
// and so only as the last chunk. Packets of varying size or length (ALAC, AAC) are found only through the packet
// table, which ffmpeg writes after the data.
bool cafChunksFillFile(Bytes b) {
  if (b.size() < 52 || be16(b, 4) != 1 || be16(b, 6) != 0 || !has(b, 8, "desc") || be64(b, 12) != 32) return false;
  const bool needsPacketTable = be32(b, 36) == 0 || be32(b, 40) == 0;  // bytes, frames a packet
  bool data = false, packetTable = false;
  for (qsizetype at = 8; at < b.size();) {
    if (b.size() - at < 12) return false;
    const Bytes type = b.sliced(at, 4);
    qint64 size = qint64(be64(b, at + 4));
    at += 12;
    if (size == -1 && type == "data") size = b.size() - at;
    if (size < 0 || size > b.size() - at) return false;
    data = data || (type == "data" && size > 4);  // audio past its edit count
    packetTable = packetTable || type == "pakt";
    at += size;
  }
  return data && (packetTable || !needsPacketTable);
}

// RIFF WAVE, RF64 and BW64: the format before the data, in chunks that fill the file as the RIFF size says. Written
// to a pipe, the sizes are placeholders (in RF64's ds64 as well); the data then runs to the end, as the player reads
// it, and such a stream cut on a whole sample is one a little shorter.
bool waveChunksFillFile(Bytes b) {
  constexpr quint64 kUnknown32 = 0xFFFFFFFF;
  const bool rf64 = !has(b, 0, "RIFF");
  quint64 riff = le32(b, 4), ds64Data = 0;
  if (rf64) {
    if (b.size() < 48 || !has(b, 12, "ds64") || le32(b, 16) < 28) return false;
    if (riff == kUnknown32) riff = le64(b, 20);
    ds64Data = le64(b, 28);
  }
  const bool streamed = placeholder(riff, b.size() - 8);
  if (!streamed && riff > quint64(b.size())) return false;
  const quint64 end = streamed ? quint64(b.size()) : riff + 8;
  if (end != quint64(b.size()) && end + (riff & 1) != quint64(b.size())) return false;
  const Bytes w = b.first(qsizetype(end));
  quint32 blockAlign = 0;
  bool data = false;
  qsizetype at = 12;
  while (at < w.size()) {
    if (w.size() - at < 8) return false;
    const Bytes id = w.sliced(at, 4);
    quint64 size = le32(w, at + 4);
    at += 8;
    if (id == "data") {
      if (rf64 && size == kUnknown32) size = ds64Data;
      if (streamed && placeholder(size, w.size() - at)) {
        size = quint64(w.size() - at);
        if ((blockAlign > 0 && size % blockAlign) || isText(w.sliced(at))) return false;
      }
      if (blockAlign == 0 || size == 0) return false;
      data = true;
    }
    if (size > quint64(w.size() - at)) return false;
    if (id == "fmt ") {
      if (size < 14 || le16(w, at + 12) == 0) return false;
      blockAlign = le16(w, at + 12);
    }
    at += qsizetype(size + (size & 1));  // a final pad byte may be missing
  }
  return data;
}

// AIFF and AIFF-C: the mirror of WAV, big-endian and with the format in "COMM" and the samples in "SSND". Written to
// a pipe, the sizes are placeholders, and the samples then run to the end.
bool formChunksFillFile(Bytes b) {
  const quint64 form = be32(b, 4);
  const bool streamed = placeholder(form, b.size() - 8);
  if (!streamed && form + 8 != quint64(b.size()) && form + 8 + (form & 1) != quint64(b.size())) return false;
  quint32 frameBytes = 0;
  bool framed = false, sound = false;
  for (qsizetype at = 12; at < b.size();) {
    if (b.size() - at < 8) return false;
    const Bytes id = b.sliced(at, 4);
    quint64 size = be32(b, at + 4);
    at += 8;
    if (id == "SSND") {
      const bool toTheEnd = streamed && placeholder(size, b.size() - at);
      if (toTheEnd) size = quint64(b.size() - at);
      // Its offset and block size, then the samples: whole frames of them when the file ran to its end unsized.
      if (frameBytes == 0 || size <= 8 || (toTheEnd && framed && (size - 8) % frameBytes) ||
          (toTheEnd && isText(b.sliced(at + 8))))
        return false;
      sound = true;
    }
    if (size > quint64(b.size() - at)) return false;
    if (id == "COMM") {
      if (size < 18 || be16(b, at) == 0 || be16(b, at + 6) == 0) return false;
      frameBytes = be16(b, at) * ((be16(b, at + 6) + 7) / 8);  // channels, bits a sample
      // AIFF-C names its coding after the rate: the uncompressed ones have AIFF's frames, packets of others differ.
      static constexpr std::array<Bytes, 8> kUncompressed{"NONE", "sowt", "twos", "raw ",
                                                          "in24", "in32", "fl32", "fl64"};
      framed = !has(b, 8, "AIFC") || (size >= 22 && std::ranges::count(kUncompressed, b.sliced(at + 18, 4)) > 0);
    }
    at += qsizetype(size + (size & 1));  // a final pad byte may be missing
  }
  return sound;
}

// Ogg: pages of their headers' lengths from the first byte to the last, where every stream begun has ended with its
// end-of-stream page. The start of a file, cut anywhere, lacks at least that page.
bool oggPagesFillFile(Bytes b) {
  QSet<quint32> open;
  bool streams = false;
  for (qsizetype at = 0; at < b.size();) {
    if (b.size() - at < 27 || !has(b, at, "OggS") || u8(b, at + 4) != 0 || (u8(b, at + 5) & 0xF8)) return false;
    const quint8 flags = u8(b, at + 5);
    const quint32 serial = le32(b, at + 14);
    const int segments = u8(b, at + 26);
    qsizetype length = 27 + segments;
    if (b.size() - at < length) return false;
    for (int i = 0; i < segments; ++i) length += u8(b, at + 27 + i);
    if (b.size() - at < length) return false;
    if (flags & 0x02) {  // its first page
      if (open.contains(serial)) return false;
      open.insert(serial);
      streams = true;
    } else if (!open.contains(serial)) {
      return false;
    }
    if (flags & 0x04) open.remove(serial);
    at += length;
  }
  return streams && open.isEmpty();
}

// FLAC's checksums: CRC-8 of a frame's header, CRC-16 of the whole frame; both most significant bit first, from 0.
quint32 flacCrc(Bytes b, quint32 polynomial, int bits) {
  const quint32 top = 1u << (bits - 1), mask = (top << 1) - 1;
  quint32 crc = 0;
  for (const char c : b) {
    crc ^= quint32(quint8(c)) << (bits - 8);
    for (int i = 0; i < 8; ++i) crc = (crc & top ? crc << 1 ^ polynomial : crc << 1) & mask;
  }
  return crc;
}

// A FLAC frame's header at `at`: its length, 0 for none. `first` gets the number of its first sample (the frame's
// number times `blockSize` when the stream's blocks are all one size), `samples` how many it holds.
qsizetype flacFrameHeader(Bytes b, qsizetype at, quint32 blockSize, quint64* first, quint32* samples) {
  if (b.size() - at < 6 || u8(b, at) != 0xFF || (u8(b, at + 1) & 0xFE) != 0xF8) return 0;
  const bool variable = u8(b, at + 1) & 1;
  const int sizeCode = u8(b, at + 2) >> 4, rateCode = u8(b, at + 2) & 0xF;
  if (sizeCode == 0 || rateCode == 15 || (u8(b, at + 3) >> 4) > 10 || (u8(b, at + 3) & 1)) return 0;
  // The number, coded as UTF-8 codes a character, of up to 36 bits.
  qsizetype p = at + 4;
  const quint8 lead = u8(b, p++);
  const int more = lead < 0x80 ? 0 : std::countl_one(lead) - 1;
  if ((lead & 0xC0) == 0x80 || more > 6 || b.size() - p < more) return 0;
  quint64 number = lead & (0x7F >> more);
  for (int i = 0; i < more; ++i) {
    if ((u8(b, p) & 0xC0) != 0x80) return 0;
    number = number << 6 | (u8(b, p++) & 0x3F);
  }
  const int extraSize = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
  const int extraRate = rateCode == 12 ? 1 : rateCode >= 13 ? 2 : 0;
  if (b.size() - p < extraSize + extraRate + 1) return 0;
  *samples = sizeCode == 1   ? 192
             : sizeCode <= 5 ? 576u << (sizeCode - 2)
             : sizeCode >= 8 ? 256u << (sizeCode - 8)
             : (sizeCode == 6 ? u8(b, p) : be16(b, p)) + 1;
  p += extraSize + extraRate;
  if (flacCrc(b.sliced(at, p - at), 0x07, 8) != u8(b, p)) return 0;
  *first = variable ? number : number * blockSize;
  return p + 1 - at;
}

// FLAC: metadata blocks, the stream info first, up to the one marked last, and audio frames after them. A cover art
// picture may take most of a preview, and a file cut in it holds no sound at all. Where the stream info gives the
// count of samples, the file ends with the frame that reaches it, and elsewhere with a whole frame.
bool flacFillsFile(Bytes b) {
  quint32 blockSize = 0;
  quint64 total = 0;
  qsizetype at = 4, longestFrame = 0;
  for (bool last = false; !last;) {
    if (b.size() - at < 4) return false;
    const int type = u8(b, at) & 0x7F;
    const qsizetype length = be32(b, at) & 0xFFFFFF;
    last = u8(b, at) & 0x80;
    at += 4;
    if ((at == 8) != (type == 0) || (type == 0 && length != 34) || type == 127 || length > b.size() - at) return false;
    if (type == 0) {
      blockSize = be16(b, at);
      total = quint64(u8(b, at + 13) & 0xF) << 32 | be32(b, at + 14);
      // A block of its samples unpacked (a side channel takes a bit more each), with room for the headers.
      const qsizetype channels = ((u8(b, at + 12) >> 1) & 7) + 1;
      const qsizetype bits = ((u8(b, at + 12) & 1) << 4 | u8(b, at + 13) >> 4) + 1;
      longestFrame = qsizetype(be16(b, at + 2) < 16 ? 0xFFFF : be16(b, at + 2)) * channels * (bits + 1) / 8 + 64;
    }
    at += length;
  }
  quint64 first = 0;
  quint32 samples = 0;
  if (flacFrameHeader(b, at, blockSize, &first, &samples) == 0) return false;
  const auto closesFile = [b](qsizetype frame) {
    return flacCrc(b.sliced(frame, b.size() - 2 - frame), 0x8005, 16) == be16(b, b.size() - 2);
  };
  if (total > 0) {
    // The last frame's header is the last one to reach the count; its checksum closes the file.
    for (qsizetype frame = b.size() - 8; frame >= at; --frame) {
      if (flacFrameHeader(b, frame, blockSize, &first, &samples) > 0 && first + samples == total)
        return closesFile(frame);
    }
    return false;
  }
  // Written to a pipe, the stream info counts no samples; the file still ends with a whole frame. Its header is one of
  // the last few (bytes inside a frame may pass for one), no further back than the longest a frame can be.
  int headers = 0;
  for (qsizetype frame = b.size() - 8; frame >= at && b.size() - frame <= longestFrame && headers < 4; --frame) {
    if (flacFrameHeader(b, frame, blockSize, &first, &samples) == 0) continue;
    if (closesFile(frame)) return true;
    ++headers;
  }
  return false;
}

// EBML's variable-length integers: the count of leading zero bits of the first byte says how many bytes follow.
bool readVint(Bytes b, qsizetype& at, quint64& value, int most, bool keepMarker) {
  if (at >= b.size() || u8(b, at) == 0) return false;
  const int length = std::countl_zero(u8(b, at)) + 1;
  if (length > most || at + length > b.size()) return false;
  value = keepMarker ? u8(b, at) : u8(b, at) & (0xFF >> length);
  for (int i = 1; i < length; ++i) value = value << 8 | u8(b, at + i);
  at += length;
  return true;
}

// An element's header: its ID and its size, which is unknown when all its bits are set.
bool readElement(Bytes b, qsizetype& at, quint64& id, quint64& size, bool& unknown) {
  if (!readVint(b, at, id, 4, true)) return false;
  const qsizetype sizeAt = at;
  if (!readVint(b, at, size, 8, false)) return false;
  unknown = size == (quint64(1) << (7 * (at - sizeAt))) - 1;
  return true;
}

// Matroska and WebM: the segment after the EBML header ends with the file. One written to a pipe leaves its size
// unknown and runs to the end, where the last of its elements ends, a cluster of sound among them (one cut before the
// first ends with an element too); a cluster of unknown size, as a live writer leaves it, is as far as that can be
// followed.
bool segmentFillsFile(Bytes b, qsizetype at) {
  quint64 id = 0, size = 0;
  bool unknown = false, cluster = false;
  if (!readElement(b, at, id, size, unknown) || id != 0x18538067 || at >= b.size()) return false;
  if (!unknown) return size == quint64(b.size() - at);
  while (at < b.size()) {
    if (!readElement(b, at, id, size, unknown)) return false;
    if (unknown) return true;
    if (size > quint64(b.size() - at)) return false;
    cluster = cluster || id == 0x1F43B675;
    at += qsizetype(size);
  }
  return cluster;
}

// Matroska and WebM: the EBML header names its document type, and its segment follows.
bool ebmlNamesMatroska(Bytes b) {
  qsizetype at = 4;
  quint64 size = 0, id = 0;
  if (!readVint(b, at, size, 8, false) || size > quint64(b.size() - at)) return false;
  const Bytes header = b.first(at + qsizetype(size));
  while (at < header.size()) {
    if (!readVint(header, at, id, 4, true) || !readVint(header, at, size, 8, false) ||
        size > quint64(header.size() - at))
      return false;
    if (id == 0x4282) {
      Bytes docType = header.sliced(at, qsizetype(size));
      while (docType.endsWith('\0')) docType.chop(1);
      return (docType == "webm" || docType == "matroska") && segmentFillsFile(b, header.size());
    }
    at += qsizetype(size);
  }
  return false;
}

bool startsWithContainer(Bytes b) {
  if (b.size() < 12) return false;
  if (has(b, 0, "OggS")) return oggPagesFillFile(b);
  if (has(b, 0, "fLaC")) return flacFillsFile(b);
  if (has(b, 0, "RIFF") || has(b, 0, "RF64") || has(b, 0, "BW64")) return has(b, 8, "WAVE") && waveChunksFillFile(b);
  if (has(b, 0, "FORM")) return (has(b, 8, "AIFF") || has(b, 8, "AIFC")) && formChunksFillFile(b);
  if (has(b, 0, "caff")) return cafChunksFillFile(b);
  if (has(b, 0, "wvpk")) return b.size() >= 32 && le32(b, 4) >= 24 && le16(b, 8) >= 0x402 && le16(b, 8) <= 0x410;
  if (has(b, 0, "\x1A\x45\xDF\xA3")) return ebmlNamesMatroska(b);
  if (has(b, 0, ".snd")) {
    // The data past its header to the end, as long as the header says unless unknown (all ones), a defined coding,
    // and a rate and channels of real sound.
    return b.size() >= 24 && be32(b, 4) >= 24 && be32(b, 4) < quint32(b.size()) &&
           (be32(b, 8) == 0xFFFFFFFF || quint64(be32(b, 4)) + be32(b, 8) == quint64(b.size())) && be32(b, 12) >= 1 &&
           be32(b, 12) <= 27 && be32(b, 16) >= 1000 && be32(b, 16) <= 768000 && be32(b, 20) >= 1 &&
           be32(b, 20) <= 64;
  }
  static constexpr char kAsfHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
  if (has(b, 0, Bytes(kAsfHeader, 16))) return b.size() >= 24 && le64(b, 16) >= 30 && le64(b, 16) <= quint64(b.size());
  if (u8(b, 0) == 0x47) {  // transport stream packets, 188 bytes each
    constexpr qsizetype kPacket = 188, kPackets = 5;
    if (b.size() < kPacket * kPackets) return false;
    for (qsizetype i = 1; i < kPackets; ++i)
      if (u8(b, i * kPacket) != 0x47) return false;
    return true;
  }
  return boxesFillFile(b) || framesFollow(b, mpegFrameLength) || framesFollow(b, adtsFrameLength) ||
         framesFollow(b, ac3FrameLength);
}

// Taggers append their tags after the container's own end: an APE tag, then Lyrics3 and ID3v1's 128 bytes.
Bytes withoutTrailers(Bytes b) {
  if (b.size() >= 128 && has(b, b.size() - 128, "TAG")) {
    b.chop(128);
    // Lyrics3's second version, only ever before ID3v1: its fields, their length in six digits, and its end mark.
    bool digits = false;
    const qsizetype lyrics =
        b.endsWith("LYRICS200") && b.size() >= 15 ? b.sliced(b.size() - 15, 6).toLongLong(&digits) : 0;
    if (digits && lyrics >= 11 && lyrics <= b.size() - 15 && has(b, b.size() - 15 - lyrics, "LYRICSBEGIN"))
      b.chop(lyrics + 15);
  }
  if (b.size() >= 32 && has(b, b.size() - 32, "APETAGEX")) {
    const qsizetype footer = b.size() - 32;
    const quint32 version = le32(b, footer + 8), size = le32(b, footer + 12), flags = le32(b, footer + 20);
    const qint64 tag = qint64(size) + (flags & 0x80000000u ? 32 : 0);  // the footer, and the header when it has one
    if ((version == 1000 || version == 2000) && size >= 32 && !(flags & 0x20000000u) && tag <= b.size()) b.chop(tag);
  }
  return b;
}

bool fillsFile(Bytes b) {
  if (startsWithContainer(b)) return true;
  const Bytes tagged = withoutTrailers(b);
  return tagged.size() < b.size() && startsWithContainer(tagged);
}

}  // namespace

bool SoundtrackCheck::readsAsSoundtrack(const QByteArray& bytes) {
  Bytes b(bytes);
  bool tagged = false;
  // Tags may come one after another; what they tag follows the last, at times after padding past its stated size.
  for (qsizetype tag = id3TagLength(b); tag > 0; tag = id3TagLength(b)) {
    if (tag >= b.size()) return false;
    b = b.sliced(tag);
    tagged = true;
    if (fillsFile(b)) return true;
    while (!b.isEmpty() && b.front() == '\0') b = b.sliced(1);
  }
  if (fillsFile(b)) return true;
  // Some taggers leave bytes between the tag and the first frame, which decoders find by its sync. libvlc, whatever
  // the file's name, looks for it a little over 2 KiB past the tag; a frame found is confirmed by the next one.
  constexpr qsizetype kFrameSearch = 2048;
  for (qsizetype skip = 1; tagged && skip <= kFrameSearch && skip < b.size(); ++skip) {
    const Bytes rest = b.sliced(skip);
    if (framesFollow(rest, mpegFrameLength) || framesFollow(rest, adtsFrameLength) ||
        framesFollow(rest, ac3FrameLength))
      return true;
  }
  return false;
}

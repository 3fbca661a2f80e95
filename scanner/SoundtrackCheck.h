#pragma once
#include <QByteArray>

// Whether a downloaded theme-music preview is one the player takes, told by its bytes alone: a captive portal answers
// 200 with a page of its own, and a bucket may serve any of the containers the player reads (MPEG-4, Matroska and
// WebM, Ogg, FLAC, WAV and RF64, AIFF, CAF, AU, ASF, WavPack, MPEG transport streams, and raw MPEG audio, AAC and
// AC-3, with or without ID3 tags). A short magic is not trusted alone: a raw frame counts only with a second frame
// where the first one's length says, a tag or a box only with sizes the file can hold and audio after it. The bytes
// are the whole file: an answer that closed early ends as a whole file would, so the containers whose own structure
// says where they end (MPEG-4, CAF, WAV, AIFF, AU, Matroska, Ogg, FLAC) count only when that end is the file's, or
// that of a tag appended after it.
struct SoundtrackCheck {
  static bool readsAsSoundtrack(const QByteArray& bytes);
};

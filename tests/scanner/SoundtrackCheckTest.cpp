// What the engine takes for a theme-music preview: every container and coding the player plays, as ffmpeg, flac, sox,
// lame and id3v2 write them, and none of the texts a captive portal or a wrong answer begins like one of them.
#include "scanner/SoundtrackCheck.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "tests/support/MediaSamples.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestUtil.h"

namespace {
QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sample(const QString& name) { return read(oxtest::mediaSamples().previews.filter(name).value(0)); }

// What a tool writes to `output`, or with none to its standard output: a pipe, so that it cannot come back for the
// sizes in its header. Empty when it failed.
QByteArray written(const QString& program, const QStringList& args, const QString& output = {}) {
  std::unique_ptr<QProcess> run;
  if (!oxtest::startProcess(run, program, args) || !run->waitForFinished(60000) || run->exitCode() != 0) return {};
  return output.isEmpty() ? run->readAllStandardOutput() : read(output);
}

// The cover that the tools put in a preview, as a file in `dir`.
QString cover(const QTemporaryDir& dir) {
  QFile file(dir.filePath("cover.jpg"));
  return file.open(QIODevice::WriteOnly) && file.write(oxtest::toolPicture("mandelbrot.jpg")) > 0 ? file.fileName()
                                                                                                    : QString();
}

bool haveTools(const QStringList& programs) {
  for (const QString& program : programs)
    if (QStandardPaths::findExecutable(program).isEmpty()) return false;
  return oxtest::mediaSamples().ok;
}
}  // namespace

TEST(SoundtrackCheck, PreviewsInEveryContainerThePlayerTakesAreKept) {
  const oxtest::MediaSamples& s = oxtest::mediaSamples();
  if (!s.ok) GTEST_SKIP() << "no media samples (ffmpeg)";
  ASSERT_EQ(s.previews.size(), 24);
  for (const QString& path : s.previews)
    EXPECT_TRUE(SoundtrackCheck::readsAsSoundtrack(sample(path))) << QFileInfo(path).fileName().toStdString();
  // Written to a pipe, ffmpeg leaves a WAV's or an AIFF's sizes unknown; a tagger may leave bytes between a tag and
  // the first frame.
  QByteArray piped = sample("tone.wav"), pipedAiff = sample("tone.aiff"), rf64 = sample("rf64.wav");
  QByteArray mp3 = sample("-tagged.mp3");
  piped.replace(4, 4, "\xFF\xFF\xFF\xFF").replace(piped.indexOf("data") + 4, 4, "\xFF\xFF\xFF\xFF");
  pipedAiff.replace(4, 4, QByteArray(4, '\0')).replace(pipedAiff.indexOf("SSND") + 4, 4, QByteArray(4, '\0'));
  rf64.replace(20, 24, QByteArray(24, '\0'));  // the sizes in its ds64 chunk
  const qsizetype tag = 10 + (mp3[6] << 21 | mp3[7] << 14 | mp3[8] << 7 | mp3[9]);
  for (const QByteArray& kept : {piped, pipedAiff, rf64, mp3.insert(tag, "sixteen junk b..")})
    EXPECT_TRUE(SoundtrackCheck::readsAsSoundtrack(kept));
}

TEST(SoundtrackCheck, TextsThatBeginAsAudioDoesAreRefused) {
  const QByteArray page = QByteArray("<html><body><form action=/login>Sign in to the Wi-Fi</form></body></html>")
                              .repeated(10);
  const QString accented = QStringLiteral("<p>Caf\u00E9 Wi-Fi: sign in \u2013 it\u2019s free</p>\n");
  const QByteArray soxHeader(
      "RIFF\x24\xF0\xFF\x7FWAVEfmt \x10\0\0\0\1\0\1\0\x44\xAC\0\0\x88\x58\1\0\2\0\x10\0data\0\xF0\xFF\x7F", 44);
  const auto utf16 = [](const QString& text) {
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  };
  const QList<QPair<const char*, QByteArray>> texts{
      {"UTF-16 'A'", utf16(QStringLiteral("A portal page. ").repeated(40))},
      {"UTF-16 '{'", utf16(QStringLiteral("{\"error\": \"sign in first\"} ").repeated(40))},
      {"ID3<html>", "ID3" + page},
      {"a tag with nothing playable after it", QByteArray("ID3\x04\0\0\0\0\0\0", 10) + page},
      {"a size byte of a tag past 0x7F", QByteArray("ID3\x03\0\0\0\0\x80\0", 10) + page},
      {"'free' at 4-7 of a comment", "<!--free Wi-Fi-->" + page},
      {"'free' at 4-7 of a status line", "HTTPfree " + page},
      {"an MPEG frame header then text", "\xFF\xFB\x90\x64" + page},
      {"an ADTS frame header then text", "\xFF\xF1\x50\x40\x1D\x5F\xFC" + page},
      {"an AC-3 frame header then text", QByteArray("\x0B\x77\0\0\x4C\x40", 6) + page},
      {"a Matroska header of another document type", QByteArray("\x1A\x45\xDF\xA3\x87\x42\x82\x84mkvx", 12) + page},
      {"a WAV header then a page", QByteArray("RIFF\x24\x58\1\0WAVEfmt \x10\0\0\0\1\0\1\0\x44\xAC\0\0\x88\x58\1\0"
                                              "\2\0\x10\0data\0\x58\1\0", 44) + page},
      {"the WAV header sox writes to a pipe then a page", soxHeader + page},
      {"the same header then a page in UTF-8", soxHeader + accented.toUtf8().repeated(10)},
      {"the same header then a page in Latin-1", soxHeader + accented.toLatin1().repeated(10)}};
  for (const auto& [what, bytes] : texts) EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(bytes)) << what;
}

// An answer that closes early ends as a whole file would: a container that says where it ends counts only when it
// ends there, wherever the cut falls (after 200 bytes, in the data, or just before the index ffmpeg writes last).
TEST(SoundtrackCheck, PreviewsCutShortAreRefused) {
  if (!oxtest::mediaSamples().ok) GTEST_SKIP() << "no media samples (ffmpeg)";
  for (const auto& [name, last] : QList<QPair<const char*, const char*>>{
           {"tone.m4a", "moov"}, {"tone.mp4", "moov"}, {"tone.mov", "moov"}, {"aac.3gp", "moov"},
           {"alac.caf", "pakt"}, {"tone.wav", "data"}, {"rf64.wav", "data"}, {"vorbis.ogg", "OggS"},
           {"tone.opus", "OggS"}, {"tone.aiff", "SSND"}, {"tone.au", ".snd"}, {"opus.webm", "\x1F\x43\xB6\x75"},
           {"aac.mka", "\x1F\x43\xB6\x75"}}) {
    const QByteArray whole = sample(name);
    const qsizetype before = whole.lastIndexOf(last) - (QByteArrayView(last) == "moov" ? 4 : 0);
    for (const qsizetype size : {qsizetype(200), whole.size() / 2, before, whole.size() - 1})
      EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(whole.left(size))) << name << " " << size;
  }
}

// A cover in a FLAC's metadata may take most of the file: cut in it, a preview holds no sound. The stream info counts
// the samples, so a cut among the frames is found as well.
TEST(SoundtrackCheck, FlacPreviewsWithACoverAreKeptWholeAndRefusedCut) {
  if (!haveTools({"flac"})) GTEST_SKIP() << "no flac";
  QTemporaryDir dir;
  const QString flac = dir.filePath("cover.flac");
  const QByteArray whole = written("flac", {"-s", "--picture=" + cover(dir), "-o", flac, oxtest::mediaSamples().tone},
                                   flac);
  const qsizetype picture = whole.indexOf("image/jpeg");
  const qsizetype frames = whole.indexOf("\xFF\xF8", picture + oxtest::toolPicture("mandelbrot.jpg").size());
  ASSERT_GT(picture, 0);
  ASSERT_GT(frames, picture);
  EXPECT_TRUE(SoundtrackCheck::readsAsSoundtrack(whole));
  for (const qsizetype size : {picture + 100, picture + 7000, frames - 1, (frames + whole.size()) / 2})
    EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(whole.left(size))) << size;
}

// Written to a pipe, sox (trimming, so that it does not know the length ahead) and lame leave sizes of their own in the
// header, past the end of the file, and the player plays to the end of whole sample frames; so it does a FLAC stream
// whose info counts no samples to the end of a whole frame, and ffmpeg's Matroska to the end of its last element, as a
// cut one does not, nor one cut before its first cluster.
TEST(SoundtrackCheck, PreviewsWrittenToAPipeAreKept) {
  if (!haveTools({"sox", "lame"})) GTEST_SKIP() << "no sox or lame";
  const QString tone = oxtest::mediaSamples().tone;
  const QByteArray wav = written("sox", {tone, "-t", "wav", "-", "trim", "0", "0.5"}),
                   aiff = written("sox", {tone, "-t", "aiff", "-", "trim", "0", "0.5"}),
                   aifc = written("sox", {tone, "-t", "aifc", "-", "trim", "0", "0.5"}),
                   decoded = written("lame", {"--quiet", "--decode",
                                              oxtest::mediaSamples().previews.filter("-tagged.mp3").value(0), "-"}),
                   flac = written("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", tone, "-f", "flac", "-"});
  for (const QByteArray& bytes : {wav, decoded})
    EXPECT_GT(qFromLittleEndian<quint32>(bytes.constData() + bytes.indexOf("data") + 4), quint32(bytes.size()));
  EXPECT_GT(qFromBigEndian<quint32>(aiff.constData() + 4), quint32(aiff.size()));
  for (const QByteArray& bytes : {wav, aiff, aifc, decoded, flac}) {
    EXPECT_TRUE(SoundtrackCheck::readsAsSoundtrack(bytes)) << bytes.left(4).toStdString();
    EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(bytes.chopped(1))) << bytes.left(4).toStdString();
  }

  QTemporaryDir dir;
  const QByteArray mka = written("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", tone, "-c:a", "libopus",
                                            "-attach", cover(dir), "-metadata:s:t", "mimetype=image/jpeg", "-f",
                                            "matroska", "-"});
  EXPECT_TRUE(SoundtrackCheck::readsAsSoundtrack(mka));
  EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(mka.left(mka.indexOf("cover.jpg") + 5000)));
  EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(mka.left(mka.indexOf("\x1F\x43\xB6\x75"))));
}

// A tagger appends its tag after the container's end: ID3v1, and an APE tag or Lyrics3 before it.
TEST(SoundtrackCheck, PreviewsWithATagTrailerAreKeptAndTheirCutsRefused) {
  if (!haveTools({"id3v2"})) GTEST_SKIP() << "no id3v2";
  QTemporaryDir dir;
  QList<QByteArray> tagged;
  for (const QString name : {"vorbis.ogg", "tone.m4a", "tone.wav"}) {
    const QString path = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(oxtest::mediaSamples().previews.filter(name).value(0), path));
    // Prepending its ID3v2 tag to an MPEG-4 file, id3lib drops the zero bytes its first box begins with, and no player
    // reads what is left; the ID3v1 tag alone leaves it whole.
    const QStringList only = name.endsWith("m4a") ? QStringList{"--id3v1-only"} : QStringList();
    tagged << written("id3v2", only + QStringList{"-a", "Artist", "-t", "Title", path}, path);
    ASSERT_EQ(tagged.last().right(128).left(3), "TAG") << name.toStdString();
  }
  const QByteArray wv = sample("tone.wv");
  tagged << QByteArray(tagged.first()).insert(tagged.first().size() - 128, wv.mid(wv.indexOf("APETAGEX")));
  const QByteArray lyrics = "LYRICSBEGININD00003110LYR00017[00:00]a line of it";
  tagged << QByteArray(tagged.first())
                .insert(tagged.first().size() - 128,
                        lyrics + QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200");
  for (const QByteArray& whole : tagged) {
    EXPECT_TRUE(SoundtrackCheck::readsAsSoundtrack(whole)) << whole.size();
    for (const qsizetype size : {whole.size() / 2, whole.size() - 129, whole.size() - 64})
      EXPECT_FALSE(SoundtrackCheck::readsAsSoundtrack(whole.left(size))) << whole.size() << " " << size;
  }
}

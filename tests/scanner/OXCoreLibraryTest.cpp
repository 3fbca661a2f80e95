// The engine against the stand-in content bucket: whole cycles, what they fetch and keep, their ages, and the
// commands that change folders and languages while cycles run.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "platform/foundation/FileName.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PowerAssertion.h"
#include "scanner/OXCoreLibrary.h"
#include "scanner/OXCoreLibraryDelegate.h"
#include "tests/scanner/CoreLibraryFixture.h"
#include "tests/support/MediaSamples.h"
#include "tests/support/Pictures.h"
#include "tests/support/StandIn.h"
#include "tests/support/TemporaryDir.h"
#include "tests/support/TestUtil.h"

namespace {

class ScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public slots:
  uint Inhibit(const QString&, const QString&) { return 7; }
  void UnInhibit(uint) {}
};

}  // namespace

TEST_F(CoreLibrary, CyclesFetchEachResourceOnceFindNewFilesAndPurgeRemovedFolders) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ScreenSaver saver;
  const bool served = bus.isConnected() && bus.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                                              QDBusConnection::ExportAllSlots) &&
                      bus.registerService("org.freedesktop.ScreenSaver");
  ASSERT_TRUE(writeFile(movies + "/tt9000001.mkv", "a"));
  ASSERT_TRUE(writeFile(movies + "/tt9000002.mkv", "b"));
  ASSERT_TRUE(writeFile(movies + "/Home Video.mkv", "c"));
  OXCoreLibrary engine(library, false, identification());
  engine.addURLsToRootList({QUrl::fromLocalFile(movies + "/")}, 1);
  const quint64 granted = ox::PowerAssertion::grantedCount(), released = ox::PowerAssertion::releasedCount();
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine.isUpdating() && stops == 1; }, 60000));
  engine.waitForDownloads();

  EXPECT_EQ(identified.load(), 3);
  EXPECT_EQ(library->movieList().size(), 2);
  EXPECT_EQ(library->unknownMovieList().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(file("library.bin")));
  EXPECT_TRUE(QFileInfo::exists(file("Trailers/trailers_en.ox")));
  EXPECT_EQ(QDir(file("homeMoviesBackdrops")).entryList(QDir::Files).size(), 10);
  EXPECT_EQ(QDir(file("homeShowsBackdrops")).entryList(QDir::Files).size(), 6);
  QStringList paths = bucketPaths();
  EXPECT_EQ(paths.count("/trailers_en.ox"), 1);
  EXPECT_EQ(paths.count("/homeBackdropsMovies.txt"), 1);
  EXPECT_EQ(paths.size(), 19) << paths.join(" ").toStdString();
  if (served) {
    EXPECT_EQ(ox::PowerAssertion::grantedCount() - granted, 1u);
    EXPECT_EQ(ox::PowerAssertion::releasedCount() - released, 1u);
  }

  // Images follow the library as it stood when the cycle began: the next cycle fetches those of the new movies.
  standIn().clear();
  runCycle(engine);
  EXPECT_EQ(identified.load(), 3);
  for (const char* name : {"posters/poster_tt9000001.png", "posters/poster_tt9000002.png",
                           "backdrops/backdrop_tt9000002.png", "soundtrack.preview/tt9000001.wav"})
    EXPECT_TRUE(QFileInfo::exists(file(name))) << name;
  paths = bucketPaths();
  EXPECT_EQ(paths.count("/images/w500/poster_tt9000001.png"), 1);
  EXPECT_EQ(paths.count("/images/w1920/backdrop_tt9000002.png"), 1);
  EXPECT_EQ(paths.count("/previews/tt9000002.wav"), 1);
  EXPECT_EQ(paths.size(), 6) << paths.join(" ").toStdString();

  // Nothing new: nothing fetched, nothing identified again.
  standIn().clear();
  runCycle(engine);
  EXPECT_EQ(identified.load(), 3);
  EXPECT_TRUE(bucketPaths().isEmpty()) << bucketPaths().join(" ").toStdString();

  // A file added between cycles is found.
  ASSERT_TRUE(writeFile(movies + "/tt9000003.mkv", "d"));
  runCycle(engine);
  EXPECT_EQ(library->movieList().size(), 3);
  EXPECT_EQ(identified.load(), 4);

  // The folder removed: its entries and their images go; out-of-range positions are ignored.
  engine.removeFolderAtIndexes({0, 1, 9}, 1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine.isUpdating() && stops == 5; }, 20000));
  EXPECT_TRUE(library->movieList().isEmpty());
  EXPECT_TRUE(library->unknownMovieList().isEmpty());
  EXPECT_TRUE(QDir(file("posters")).isEmpty());
  EXPECT_TRUE(QDir(file("soundtrack.preview")).isEmpty());
  if (served) {
    EXPECT_EQ(ox::PowerAssertion::grantedCount() - granted, 5u);
    EXPECT_EQ(ox::PowerAssertion::releasedCount() - released, 5u);
    bus.unregisterService("org.freedesktop.ScreenSaver");
    bus.unregisterObject("/org/freedesktop/ScreenSaver");
  }
}

TEST_F(CoreLibrary, FilesWithLatin1NamesAreScannedOnceAndKeepTheirBytes) {
  // Names as old disks and shares hold them: Latin-1 bytes, not UTF-8.
  const QByteArray known = QFile::encodeName(movies) + "/tt9000004 Caf\xe9.mkv";
  const QByteArray unknown = QFile::encodeName(movies) + "/Vid\xe9o de No\xebl.mkv";
  for (const QByteArray& name : {known, unknown}) {
    std::FILE* f = std::fopen(name.constData(), "wb");
    ASSERT_TRUE(f);
    std::fputs("film", f);
    std::fclose(f);
  }
  OXCoreLibrary engine(library, false, identification());
  library->rootList()->addURLs({QUrl::fromLocalFile(movies + "/")}, 1);
  runCycle(engine);
  runCycle(engine);
  EXPECT_EQ(identified.load(), 2);  // neither purged nor identified again
  ASSERT_TRUE(library->saveLibrary());
  const auto stored = OXLibrary::libraryWithSupportFolder(support.path());
  ASSERT_EQ(stored->movieList().size(), 1);
  ASSERT_EQ(stored->unknownMovieList().size(), 1);
  const auto film = stored->movieList()[0]->file();
  EXPECT_EQ(ox::encodeFileName(film->filePath()), known);
  EXPECT_EQ(ox::encodeFileName(stored->unknownMovieList()[0]->filePath()), unknown);
}

TEST_F(CoreLibrary, ErrorAnswersNeverReplaceFilesAndUnsafeNamesAreNotFetched) {
  OXCoreLibrary engine(library, false, {});
  const QString trailers = file("Trailers/trailers_en.ox");
  ASSERT_TRUE(writeFile(trailers, "good list"));
  const QString kept = file("homeMoviesBackdrops/kept.png");
  ASSERT_TRUE(writeFile(kept, "backdrop"));
  library->setLastTrailersUpdate(QDateTime::currentDateTimeUtc().addSecs(-121 * 3600));
  library->setLastHomeBackdropUpdate(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600));
  standIn().answer("bucket", 404, "<Error/>", -1, "trailers_en.ox", "application/xml");
  standIn().fault("bucket", "500", -1, "homeBackdrops");
  engine.updateTrailers();
  engine.updateHomeBackdrops();
  EXPECT_EQ(readFile(trailers), "good list");
  EXPECT_GT(library->hoursFromLastUpdateTrailers(), 120u);  // a failed fetch is no update: the next cycle tries again
  EXPECT_EQ(readFile(kept), "backdrop");                  // no list, nothing deleted

  const QString bucket = standIn().baseUrl("bucket");
  engine.downloadPoster(QUrl(bucket + "/images/original/missing_tt1.png"), "posters");
  engine.downloadPoster(QUrl(bucket + "/images/original/..%2Fescape.png"), "posters");
  engine.downloadPoster(QUrl(bucket + "/images/original/%2E%2E"), "posters");
  engine.downloadPoster(QUrl(bucket + "/images/original/"), "posters");
  engine.waitForDownloads();
  EXPECT_TRUE(QDir(file("posters")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(file("escape.png")));
  EXPECT_EQ(bucketPaths().filter("/images/").size(), 1);

  EXPECT_EQ(OXCoreLibrary::fileNameForURL(QUrl("http://h/a/b%20c.png")), "b%20c.png");
  EXPECT_EQ(OXCoreLibrary::fileNameForURL(QUrl("http://h/a/.")), "");
  EXPECT_EQ(OXCoreLibrary::get1920ModeFromURL(QUrl("http://h/ORIGINAL/x/Original/p.png")),
            QUrl("http://h/w1920/x/w1920/p.png"));
  EXPECT_EQ(OXCoreLibrary::get75ModeFromURL(QUrl("http://h/w500/p.png")), QUrl("http://h/w500/p.png"));
  EXPECT_TRUE(OXCoreLibrary::get500ModeFromURL(QUrl()).isEmpty());
}

// The bucket answers more than one file of each kind can be, declared or compressed on the way: every such answer
// ends early and leaves nothing behind, and a backdrop list that is no list deletes no backdrop.
TEST_F(CoreLibrary, AnswersLargerThanTheirKindCanBeLeaveNoFile) {
  OXCoreLibrary engine(library, false, {});
  const auto flood = [](const QString& path, qint64 bytes, bool gzip) {
    return standIn()
        .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", "flood"}, {"path", path}, {"bytes", bytes},
                  {"encoding", gzip ? "gzip" : ""}})
        .value("ok")
        .toBool();
  };
  ASSERT_TRUE(flood("trailers_en.ox", qint64(2) << 30, false));
  ASSERT_TRUE(flood("poster_tt1", qint64(2) << 30, true));
  ASSERT_TRUE(flood("tt2.wav", qint64(64) << 20, false));
  ASSERT_TRUE(flood("homeBackdropsMovies.txt", qint64(8) << 20, true));
  const QString bucket = standIn().baseUrl("bucket");
  library->addContent(OXMovie::initWithDictionary(
      {{"id", "tt2"}, {"fields", QVariantMap{{"title", "Two"}, {"soundtrack", bucket + "/previews/tt2.wav"}}}}));
  const QString kept = file("homeMoviesBackdrops/kept.jpg");
  ASSERT_TRUE(writeFile(kept, "backdrop"));
  library->setLastHomeBackdropUpdate(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600));

  engine.updateTrailers();
  engine.downloadPoster(QUrl(bucket + "/images/original/poster_tt1.png"), "posters");
  engine.updateSoundtracks();
  engine.updateHomeBackdrops();
  engine.waitForDownloads();
  EXPECT_TRUE(QDir(file("Trailers")).isEmpty());
  EXPECT_TRUE(QDir(file("posters")).isEmpty());
  EXPECT_TRUE(QDir(file("soundtrack.preview")).isEmpty());
  EXPECT_EQ(QDir(file("homeMoviesBackdrops")).entryList(QDir::Files), QStringList{"kept.jpg"});
  EXPECT_EQ(bucketPaths().filter("poster_tt1").size(), 1);
}

// A captive portal answers every request with a page of its own, then the bucket answers empty: neither is a trailer
// list nor a backdrop list, so the list and every backdrop stay and nothing is stamped; with the bucket back, the
// next try takes both lists.
TEST_F(CoreLibrary, APortalPageOrAnEmptyAnswerChangesNothingAndIsFetchedAgain) {
  OXCoreLibrary engine(library, false, {});
  const QString trailers = file("Trailers/trailers_en.ox");
  const QByteArray list = ox::archivedDataWithRootObject(QVariantList{QVariantMap{{"id", "tt1"}}}, "listS3");
  ASSERT_TRUE(writeFile(trailers, list));
  const QStringList backdrops{file("homeMoviesBackdrops/kept.jpg"), file("homeShowsBackdrops/kept.jpg")};
  for (const QString& path : backdrops) ASSERT_TRUE(writeFile(path, "backdrop"));
  const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-200 * 3600);
  library->setLastTrailersUpdate(old);
  library->setLastHomeBackdropUpdate(old);

  const QList<QPair<QByteArray, QString>> junk{
      {"<html><body><a href=\"http://portal.example/login\">Sign in</a>, then browse.</body></html>", "text/html"},
      {"", "application/octet-stream"}};
  for (const auto& [body, type] : junk) {
    ASSERT_TRUE(standIn().answer("bucket", 200, body, -1, {}, type));
    engine.updateTrailers();
    engine.updateHomeBackdrops();
    EXPECT_EQ(readFile(trailers), list) << type.toStdString();
    EXPECT_EQ(QDir(file("Trailers")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"trailers_en.ox"});
    for (const QString& path : backdrops) EXPECT_EQ(readFile(path), "backdrop") << type.toStdString();
    EXPECT_GT(library->hoursFromLastUpdateTrailers(), 120u);
    EXPECT_GT(library->hoursFromLastUpdateHomeBackdrops(), 24u);
    EXPECT_EQ(bucketPaths().size(), 3);
    standIn().clear();
  }

  engine.updateTrailers();
  engine.updateHomeBackdrops();
  EXPECT_GT(ox::unarchiveRootObject(readFile(trailers), "listS3").toList().size(), 1);
  EXPECT_EQ(library->hoursFromLastUpdateTrailers(), 0u);
  EXPECT_EQ(library->hoursFromLastUpdateHomeBackdrops(), 0u);
  for (const QString& path : backdrops) EXPECT_FALSE(QFileInfo::exists(path));  // the lists do not name it
  EXPECT_EQ(QDir(file("homeMoviesBackdrops")).entryList(QDir::Files).size(), 10);
}

// Pictures and previews answered by a login page, then by junk: none is kept, what was there stays, and the next
// cycle with the bucket back fetches every one of them (the home backdrops at their next refresh).
TEST_F(CoreLibrary, PicturesAndPreviewsThatDoNotDecodeAreNotKeptAndAreFetchedAgain) {
  const QString bucket = standIn().baseUrl("bucket");
  const QByteArray poster = ox::httpGet(QUrl(bucket + "/images/w500/poster_tt9000001.png")).body;
  const QUrl home(QString::fromUtf8(ox::httpGet(QUrl(bucket + "/homeBackdropsMovies.txt")).body.split(',')[0]));
  const QByteArray backdrop = ox::httpGet(OXCoreLibrary::get1920ModeFromURL(home)).body;
  OXCoreLibrary engine(library, false, identification());
  identifyTwoMoviesWithoutTheirPictures(engine);
  ASSERT_TRUE(writeFile(file("posters/poster_tt9000001.png"), poster));
  ASSERT_TRUE(writeFile(file("homeMoviesBackdrops/" + home.fileName()), backdrop));
  const auto entries = [this](const QString& folder) {
    return QDir(file(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };
  const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(-25 * 3600);

  for (const bool garbage : {false, true}) {
    for (const char* path : {"/images/", "/previews/"})
      ASSERT_TRUE(garbage ? standIn().fault("bucket", "garbage", -1, path)
                          : standIn().answer("bucket", 200, "<html><form action=/login>Sign in</form></html>", -1,
                                             path, "text/html"));
    library->setLastHomeBackdropUpdate(due);
    runCycle(engine);
    EXPECT_EQ(entries("posters"), QStringList{"poster_tt9000001.png"}) << garbage;
    EXPECT_EQ(readFile(file("posters/poster_tt9000001.png")), poster);
    EXPECT_EQ(entries("homeMoviesBackdrops"), QStringList{home.fileName()}) << garbage;
    EXPECT_EQ(readFile(file("homeMoviesBackdrops/" + home.fileName())), backdrop);
    for (const char* folder : {"backdrops", "soundtrack.preview", "homeShowsBackdrops"})
      EXPECT_TRUE(entries(folder).isEmpty()) << folder << garbage;
    EXPECT_EQ(bucketPaths().filter("/images/w500/poster_tt9000002.png").size(), 1) << garbage;
    standIn().clear();
  }

  library->setLastHomeBackdropUpdate(due);
  runCycle(engine);
  for (const char* name : {"posters/poster_tt9000002.png", "backdrops/backdrop_tt9000001.png",
                           "backdrops/backdrop_tt9000002.png"})
    EXPECT_FALSE(QImage(file(name)).isNull()) << name;
  EXPECT_EQ(entries("homeMoviesBackdrops").size(), 10);
  EXPECT_EQ(entries("homeShowsBackdrops").size(), 6);
  EXPECT_EQ(readFile(file("soundtrack.preview/tt9000002.wav")).left(4), "RIFF");

  // A preview in the container the real bucket serves is taken as well (none without ffmpeg, which makes it).
  QFile::remove(file("soundtrack.preview/tt9000002.wav"));
  const QByteArray m4a = readFile(oxtest::mediaSamples().previews.filter("tone.m4a").value(0));
  ASSERT_TRUE(standIn()
                  .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", "answer"}, {"count", -1},
                            {"path", "/previews/"}, {"base64", true}, {"body", QString::fromLatin1(m4a.toBase64())}})
                  .value("ok")
                  .toBool());
  engine.updateSoundtracks();
  engine.waitForDownloads();
  EXPECT_EQ(readFile(file("soundtrack.preview/tt9000002.wav")), m4a);

  // A few kilobytes that claim a picture of 25 million pixels are not decoded.
  QFile::remove(file("posters/poster_tt9000002.png"));
  QImage huge(5000, 5000, QImage::Format_Mono);
  huge.fill(0);
  QByteArray png;
  QBuffer out(&png);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly) && huge.save(&out, "PNG"));
  ASSERT_TRUE(standIn()
                  .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", "answer"}, {"count", -1},
                            {"path", "/images/w500/"}, {"contentType", "image/png"}, {"base64", true},
                            {"body", QString::fromLatin1(png.toBase64())}})
                  .value("ok")
                  .toBool());
  engine.updatePosters();
  engine.waitForDownloads();
  EXPECT_FALSE(QFileInfo::exists(file("posters/poster_tt9000002.png")));
}

// The bucket serves previews in the containers the player takes whatever their names say, and a portal its page:
// the previews are kept and not fetched again, the page is not kept and is fetched again at the next cycle.
TEST_F(CoreLibrary, WebMAndMatroskaPreviewsAreKeptAndAPortalPageIsNot) {
  const oxtest::MediaSamples& s = oxtest::mediaSamples();
  if (!s.ok) GTEST_SKIP() << "no media samples (ffmpeg)";
  const auto preview = [&s](const char* name) { return readFile(s.previews.filter(name).value(0)); };
  const QList<QPair<QString, QByteArray>> answers{
      {"tt1", preview("opus.webm")},
      {"tt2", preview("aac.mka")},
      {"tt3", "<!--free Wi-Fi--><html><form action=/login>Sign in</form></html>"}};
  for (const auto& [code, body] : answers) {
    identification().scanPath(movies + "/" + code + ".mkv", 1, library, {});  // its preview is <code>.wav
    ASSERT_TRUE(standIn()
                    .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", "answer"}, {"count", -1},
                              {"path", "/previews/" + code}, {"base64", true},
                              {"body", QString::fromLatin1(body.toBase64())}})
                    .value("ok")
                    .toBool());
  }
  OXCoreLibrary engine(library, false, {});
  for (int cycle = 0; cycle < 2; ++cycle) {
    engine.updateSoundtracks();
    engine.waitForDownloads();
    for (const auto& [code, body] : answers)
      EXPECT_EQ(readFile(file("soundtrack.preview/" + code + ".wav")), code == "tt3" ? QByteArray() : body) << cycle;
  }
  QStringList paths = bucketPaths();
  paths.sort();
  EXPECT_EQ(paths, QStringList({"/previews/tt1.wav", "/previews/tt2.wav", "/previews/tt3.wav", "/previews/tt3.wav"}));
}

// Half an .m4a, from an answer without a length that closed early, begins as the whole file does (ffmpeg writes the
// index last): it is not kept, and the next cycle keeps the whole one.
TEST_F(CoreLibrary, APreviewCutShortIsNotKeptAndTheNextCycleKeepsItWhole) {
  const QByteArray whole = readFile(oxtest::mediaSamples().previews.filter("tone.m4a").value(0));
  if (whole.isEmpty()) GTEST_SKIP() << "no media samples (ffmpeg)";
  OXCoreLibrary engine(library, false, identification());
  identifyTwoMoviesWithoutTheirPictures(engine);
  for (const bool cut : {true, false}) {
    ASSERT_TRUE(standIn()
                    .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", cut ? "cut" : "answer"},
                              {"count", -1}, {"path", "/previews/tt9000001"}, {"contentType", "audio/mp4"},
                              {"base64", true}, {"body", QString::fromLatin1(whole.toBase64())},
                              {"bytes", whole.size() / 2}})
                    .value("ok")
                    .toBool());
    runCycle(engine);
    EXPECT_EQ(readFile(file("soundtrack.preview/tt9000001.wav")), cut ? QByteArray() : whole);
    EXPECT_EQ(QDir(file("soundtrack.preview")).entryList(QDir::Files | QDir::Hidden).size(), cut ? 1 : 2) << cut;
    standIn().clear();
  }
}

// A connection that closes half-way through an answer without a length (HTTP/1.0) is a whole answer to the client,
// and Qt decodes the JPEG it cut, grey below the cut, and a GIF or BMP cut with no word at all: none is kept, so the
// next cycle keeps the whole one. A JPEG of endless scans holds up neither its check nor the poster beside it.
TEST_F(CoreLibrary, PicturesCutShortOrOfEndlessScansAreNotKeptAndHoldNoOtherPoster) {
  OXCoreLibrary engine(library, false, identification());
  identifyTwoMoviesWithoutTheirPictures(engine);
  const auto serve = [](const char* kind, const QByteArray& body, qsizetype bytes = 0) {
    return standIn()
        .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", kind}, {"count", -1},
                  {"path", "/w500/poster_tt9000001"}, {"contentType", "image/jpeg"}, {"base64", true},
                  {"body", QString::fromLatin1(body.toBase64())}, {"bytes", bytes}})
        .value("ok")
        .toBool();
  };
  const auto fetchPosters = [&engine] {
    engine.updatePosters();
    engine.waitForDownloads();
  };
  const QString poster = file("posters/poster_tt9000001.png");
  const QImage picture = oxtest::detailedPicture(QSize(500, 750));
  const QByteArray progressive = oxtest::jpegBytes(picture, true);
  for (const QByteArray& whole : {oxtest::jpegBytes(picture), progressive, oxtest::toolPicture("testsrc.gif"),
                                  oxtest::toolPicture("testsrc.bmp")}) {
    for (const int share : whole == progressive ? QList<int>{50, 90, 99} : QList<int>{50}) {
      ASSERT_TRUE(serve("cut", whole, whole.size() * share / 100));
      fetchPosters();
      EXPECT_FALSE(QFileInfo::exists(poster)) << whole.left(4).toHex().toStdString() << " " << share;
      EXPECT_EQ(QDir(file("posters")).entryList(QDir::Files | QDir::Hidden), QStringList{"poster_tt9000002.png"});
      standIn().clear();
    }
    ASSERT_TRUE(serve("answer", whole));
    fetchPosters();
    EXPECT_EQ(readFile(poster), whole) << whole.left(4).toHex().toStdString();
    ASSERT_TRUE(QFile::remove(poster));
    standIn().clear();
  }

  // 40 s and more of libjpeg's work, checked beside the stand-in's own poster for the other movie.
  ASSERT_TRUE(QFile::remove(file("posters/poster_tt9000002.png")));
  ASSERT_TRUE(serve("answer", oxtest::scanBomb(QSize(4096, 4096), 30000)));
  EXPECT_LT(oxtest::msTakenBy(fetchPosters), 8000);
  EXPECT_FALSE(QFileInfo::exists(poster));
  EXPECT_FALSE(QImage(file("posters/poster_tt9000002.png")).isNull());
}

TEST_F(CoreLibrary, AgesAtTheirEdges) {
  OXCoreLibrary engine(library, false, {});
  const QDateTime now = QDateTime::currentDateTimeUtc();
  ASSERT_TRUE(writeFile(file("Trailers/trailers_en.ox"), "old"));
  library->setLastTrailersUpdate(now.addSecs(-120 * 3600));
  engine.updateTrailers();
  EXPECT_EQ(readFile(file("Trailers/trailers_en.ox")), "old");
  library->setLastTrailersUpdate(now.addSecs(-121 * 3600));
  engine.updateTrailers();
  EXPECT_NE(readFile(file("Trailers/trailers_en.ox")), "old");

  library->setLastHomeBackdropUpdate(now.addSecs(-24 * 3600));
  engine.updateHomeBackdrops();
  EXPECT_EQ(bucketPaths().filter("homeBackdrops").size(), 0);
  // The clean-up after the lists reaches into folders, even one that bears a listed name.
  const QString listed =
      QUrl(QString::fromUtf8(ox::httpGet(QUrl(standIn().baseUrl("bucket") + "/homeBackdropsMovies.txt")).body)
               .section(',', 0, 0))
          .fileName();
  ASSERT_FALSE(listed.isEmpty());
  ASSERT_TRUE(writeFile(file("homeMoviesBackdrops/" + listed + "/stray.jpg"), "x"));
  ASSERT_TRUE(writeFile(file("homeMoviesBackdrops/old/.hidden/stray.jpg"), "x"));
  standIn().clear();
  library->setLastHomeBackdropUpdate(now.addSecs(-25 * 3600));
  engine.updateHomeBackdrops();
  EXPECT_EQ(bucketPaths().filter("homeBackdrops").size(), 2);
  EXPECT_FALSE(QFileInfo::exists(file("homeMoviesBackdrops/" + listed + "/stray.jpg")));
  EXPECT_FALSE(QFileInfo::exists(file("homeMoviesBackdrops/old")));

  int scanning = 0;
  auto token = ox::NotificationCenter::defaultCenter().addObserver(OXCoreLibrary::kScanningState, nullptr,
                                                                    [&](const ox::Notification&) { ++scanning; });
  library->setLastStreamersUpdate(QDateTime::currentDateTimeUtc().addSecs(-259200 + 60));  // inside the 72 hours
  engine.updateStreamers();
  EXPECT_EQ(scanning, 0);
  library->setLastStreamersUpdate(QDateTime::currentDateTimeUtc().addSecs(-259201));
  engine.updateStreamers();
  EXPECT_EQ(scanning, 1);
  EXPECT_LE(library->lastStreamersUpdate().secsTo(QDateTime::currentDateTimeUtc()), 5);
  // Dated ahead by a clock that ran fast, since put right: due, not three days after that date.
  library->setLastStreamersUpdate(QDateTime::currentDateTimeUtc().addDays(365));
  engine.updateStreamers();
  EXPECT_EQ(scanning, 2);
  // A clock stepped back an hour leaves the last refresh an hour ahead: not due.
  library->setLastStreamersUpdate(QDateTime::currentDateTimeUtc().addSecs(3600));
  engine.updateStreamers();
  EXPECT_EQ(scanning, 2);
  ox::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(CoreLibrary, OneCycleAtATimeWithOneFollowUp) {
  ASSERT_TRUE(writeFile(movies + "/tt9000001.mkv", "a"));
  std::atomic<bool> release{false};
  auto id = identification();
  auto scan = id.scanPath;
  id.scanPath = [&, scan](const QString& p, int t, const std::shared_ptr<OXLibrary>& l,
                          const OXCoreLibrary::DelegatePtr& d) {
    while (!release.load()) QThread::msleep(2);
    scan(p, t, l, d);
  };
  OXCoreLibrary engine(library, false, id);
  engine.addURLsToRootList({QUrl::fromLocalFile(movies + "/")}, 1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return library->lastTrailersUpdate().secsTo(QDateTime::currentDateTimeUtc()) < 60; }));
  for (int i = 0; i < 5; ++i) engine.updateLibrary();
  engine.disableSubtitleLanguage("English");
  oxtest::spinFor(100);
  EXPECT_TRUE(engine.isUpdating());
  release = true;
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine.isUpdating(); }, 20000));
  oxtest::spinFor(200);
  EXPECT_EQ(stops, 2);  // the running cycle and one follow-up
  EXPECT_EQ(identified.load(), 1);
}

TEST_F(CoreLibrary, DailyHashPassOverTheUnknownFiles) {
  ASSERT_TRUE(writeFile(movies + "/Home Video.mkv", "c"));
  ASSERT_TRUE(writeFile(movies + "/Garden.mkv", "c"));
  std::atomic<int> hashed{0}, reidentified{0};
  auto id = identification();
  id.scanHash = [&](const std::shared_ptr<OXFile>&, int type, const std::shared_ptr<OXLibrary>&,
                    const OXCoreLibrary::DelegatePtr&) {
    EXPECT_EQ(type, 1);
    ++hashed;
  };
  id.findUnknownEpisodesBySameFolder = [&](const std::shared_ptr<OXLibrary>&, const OXCoreLibrary::DelegatePtr&) {
    ++reidentified;
  };
  OXCoreLibrary engine(library, false, id);
  library->rootList()->addURLs({QUrl::fromLocalFile(movies + "/")}, 1);
  // Ten minutes short of a day ago, more than a busy machine's cycle takes: not yet due (a pass counted in hours or
  // calendar days would be).
  ox::UserDefaults::setValue("lastHashScanTimestamp", QDateTime::currentDateTimeUtc().addSecs(-86400 + 600));
  runCycle(engine);
  EXPECT_EQ(library->unknownMovieList().size(), 2);
  EXPECT_EQ(hashed.load(), 0);
  ox::UserDefaults::remove("lastHashScanTimestamp");
  runCycle(engine);
  EXPECT_EQ(hashed.load(), 2);
  EXPECT_EQ(reidentified.load(), 2);  // every cycle
  EXPECT_LE(ox::UserDefaults::value("lastHashScanTimestamp").toDateTime().secsTo(QDateTime::currentDateTimeUtc()), 60);
  runCycle(engine);
  EXPECT_EQ(hashed.load(), 2);
  // A last pass dated ahead of the clock (a clock that ran a year fast, since put right) is due.
  ox::UserDefaults::setValue("lastHashScanTimestamp", QDateTime::currentDateTimeUtc().addDays(365));
  runCycle(engine);
  EXPECT_EQ(hashed.load(), 4);
  EXPECT_LE(ox::UserDefaults::value("lastHashScanTimestamp").toDateTime(), QDateTime::currentDateTimeUtc());
  // A clock stepped back (30 s, an hour) does not make the pass due again.
  for (const int back : {30, 3600}) {
    ox::UserDefaults::setValue("lastHashScanTimestamp", QDateTime::currentDateTimeUtc().addSecs(back));
    runCycle(engine);
  }
  EXPECT_EQ(hashed.load(), 4);
}

TEST_F(CoreLibrary, StreamerRefreshKeepsEntriesWithTheirKeys) {
  OXCoreLibrary engine(library, false, {});
  const QString bundle = support.filePath("Ombrix/streamers/Catalogue.bundle");
  ASSERT_TRUE(QDir().mkpath(bundle));
  ASSERT_TRUE(QFile::copy(OX_TEST_STREAMER_CATALOGUE, bundle + "/catalogue.so"));
  library->setLastStreamersUpdate({});
  engine.updateStreamers();
  ASSERT_EQ(library->moviesToStreams().size(), 1);
  EXPECT_EQ(library->moviesToStreams()[0]->title(), "Quiet Orchard");
  ASSERT_EQ(library->showsToStreams().size(), 1);
  EXPECT_EQ(library->showsToStreams()[0]->showID(), 812u);
  QList<quint64> episodes;
  for (const auto& e : library->episodesToStreams()) episodes << e->episodeID();
  EXPECT_EQ(episodes, (QList<quint64>{1, 2, 3}));  // the id-less show's episode stays; the other show's goes
  EXPECT_EQ(stops, 1);
}

namespace {
struct Recorder : OXCoreLibraryDelegate {
  std::mutex m;
  QStringList seen;
  void unknownAdded(const std::shared_ptr<OXFile>& f) override {
    std::lock_guard h(m);
    seen << "unknown " + QFileInfo(f->filePath()).fileName();
  }
  void removeUnknown(const std::shared_ptr<OXFile>&) override {}
  void contentAdded(const ox::CodingPtr& item) override {
    std::lock_guard h(m);
    if (auto movie = std::dynamic_pointer_cast<OXMovie>(item)) seen << "movie " + movie->title();
  }
};
}  // namespace

TEST_F(CoreLibrary, IdentifiesThroughTheFrontEndAndTellsTheDelegate) {
  for (const char* name : {"/The.Glass.Harbour.1998.720p.mkv", "/Birthday party.mkv"}) {
    QFile f(movies + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(5 * 1048576));
  }
  OXCoreLibrary engine(library, false);
  auto recorder = std::make_shared<Recorder>();
  engine.setDelegate(recorder);
  library->rootList()->addURLs({QUrl::fromLocalFile(movies + "/")}, 1);
  runCycle(engine);
  ASSERT_EQ(library->movieList().size(), 1);
  EXPECT_EQ(library->movieList()[0]->title(), "The Glass Harbour");
  std::lock_guard h(recorder->m);
  recorder->seen.sort();
  EXPECT_EQ(recorder->seen, QStringList({"movie The Glass Harbour", "unknown Birthday party.mkv"}));
}

TEST_F(CoreLibrary, CommandsAndTables) {
  OXCoreLibrary engine(library, false, {});
  QVariantList languages = library->subtitleLanguages();
  languages << QVariantMap{{"LanguageName", "English"}, {"enable", false}};
  library->setSubtitleLanguages(languages);
  engine.disableSubtitleLanguage("English");
  for (const QVariant& v : library->subtitleLanguages()) {
    if (v.toMap().value("LanguageName") == "English") {
      EXPECT_FALSE(v.toMap().value("enable").toBool());
    }
  }
  engine.enableSubtitleLanguage("English");
  int english = 0;
  for (const QVariant& v : library->subtitleLanguages())
    if (v.toMap().value("LanguageName") == "English") english += v.toMap().value("enable").toBool();
  EXPECT_EQ(english, 2);

  QStringList folders;
  for (const char* n : {"A", "B", "C"}) {
    QDir().mkpath(support.filePath(n));
    folders << support.filePath(n);
  }
  for (const QString& f : folders) library->rootList()->addURLs({QUrl::fromLocalFile(f + "/")}, 3);
  engine.addURLsToRootList({QUrl::fromLocalFile(folders[0] + "/")}, 3);  // already there: no cycle
  EXPECT_FALSE(engine.isUpdating());
  engine.removeFolderAtIndexes({1, 3, 4}, 3);
  ASSERT_EQ(library->rootList()->episodePaths().size(), 1);
  EXPECT_EQ(OXRootList::canonicalFolderPath(library->rootList()->episodePaths()[0]),
            QDir::cleanPath(folders[1]));
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine.isUpdating(); }, 60000));

  const QList<QPair<int, int>> table = {{0, 300}, {1, 300}, {2, 900}, {3, 3600}, {5, 86400}, {6, 300}, {-1, 300}};
  for (const auto& [index, seconds] : table) {  // NOLINT
    ox::UserDefaults::setValue("refreshTime", index);
    engine.timeRefreshUpdated();
    EXPECT_EQ(engine.timerInterval(), seconds) << index;
  }
  ox::UserDefaults::remove("refreshTime");
  ox::NotificationCenter::defaultCenter().post("timeRefreshUpdated");
  EXPECT_EQ(engine.timerInterval(), 300);

  const QVariantMap show{{"id", 1}, {"title", "t"}, {"genre", {}}, {"poster", {}}, {"image", {}},
                         {"rating", 1}, {"runtime", 1}, {"soundtrack", {}}, {"year", 1}, {"episodes", QVariantList{}}};
  EXPECT_FALSE(OXCoreLibrary::checkFormat(show, 2));  // lacks "image_ipad"
  QVariantMap withIpad = show;
  withIpad.insert("image_ipad", QVariant());
  EXPECT_TRUE(OXCoreLibrary::checkFormat(withIpad, 2));
  EXPECT_TRUE(OXCoreLibrary::checkFormat(QVariantMap{{"episode", 1}, {"season", 1}, {"title", ""}, {"image", ""},
                                                     {"links", ""}, {"showid", 1}}, 3));
  EXPECT_FALSE(OXCoreLibrary::checkFormat(QVariant(), 1));
  EXPECT_TRUE(OXCoreLibrary::checkFormat(QVariant(), 4));
}

#include "OXCoreLibraryTest.moc"

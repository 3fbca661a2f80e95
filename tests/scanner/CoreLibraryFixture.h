// The engine against the stand-in content bucket, with an identification as the stand-in's catalogue has it. Shared
// by the engine's test files, so it stands outside any unnamed namespace: gtest takes one fixture class a suite.
#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include "platform/foundation/UserDefaults.h"
#include "scanner/OXCoreLibrary.h"
#include "tests/core/LibraryTestUtil.h"
#include "tests/support/StandIn.h"
#include "tests/support/TemporaryDir.h"
#include "tests/support/TestUtil.h"

using libtest::readFile;
using libtest::writeFile;

class CoreLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn().isRunning());
    standIn().clear();
    ox::UserDefaults::setValue("lastHashScanTimestamp", QDateTime::currentDateTimeUtc());
    library = OXLibrary::libraryWithSupportFolder(support.path());
    // Streamer refresh not due, so a cycle posts one scanning state of its own.
    library->setLastStreamersUpdate(QDateTime::currentDateTimeUtc());
    movies = support.filePath("Movies");
    QDir().mkpath(movies);
    tokens << ox::NotificationCenter::defaultCenter().addObserver(OXCoreLibrary::kStopScanningState, nullptr,
                                                                   [this](const ox::Notification&) { ++stops; });
  }
  void TearDown() override {
    for (auto t : tokens) ox::NotificationCenter::defaultCenter().removeObserver(t);
  }
  static oxtest::StandIn& standIn() { return oxtest::StandIn::shared(); }

  // Identification as the stand-in's catalogue has it: "tt…" names a movie whose images live in the bucket.
  OXCoreLibrary::Identification identification() {
    OXCoreLibrary::Identification id;
    const QString bucket = standIn().baseUrl("bucket");
    id.scanPath = [bucket, this](const QString& path, int type, const std::shared_ptr<OXLibrary>& lib,
                                 const OXCoreLibrary::DelegatePtr&) {
      ++identified;
      auto file = OXFile::initWithType(type);
      file->setFilePath(path);
      const QString code = QFileInfo(path).completeBaseName();
      if (!code.startsWith("tt")) return lib->addUnknown(file);
      auto movie = OXMovie::initWithDictionary(
          {{"id", code},
           {"fields", QVariantMap{{"title", code},
                                  {"poster", bucket + "/images/original/poster_" + code + ".png"},
                                  {"image", bucket + "/images/original/backdrop_" + code + ".png"},
                                  {"soundtrack", bucket + "/previews/" + code + ".wav"}}}});
      movie->setFile(file);
      lib->addContent(movie);
    };
    return id;
  }

  void runCycle(OXCoreLibrary& engine) {
    const int before = stops;
    engine.updateLibrary();
    ASSERT_TRUE(oxtest::spinUntil([&] { return !engine.isUpdating() && stops > before; }, 60000));
    engine.waitForDownloads();
  }

  // Two catalogue movies identified by a cycle whose pictures the bucket refused: the next cycle fetches them.
  void identifyTwoMoviesWithoutTheirPictures(OXCoreLibrary& engine) {
    for (const char* name : {"tt9000001.mkv", "tt9000002.mkv"}) ASSERT_TRUE(writeFile(movies + "/" + name, "a"));
    library->rootList()->addURLs({QUrl::fromLocalFile(movies + "/")}, 1);
    ASSERT_TRUE(standIn().fault("bucket", "500"));
    runCycle(engine);
    standIn().clear();
  }

  QStringList bucketPaths() {
    QStringList paths;
    for (const QVariant& r : standIn().requests("bucket")) paths << r.toMap().value("path").toString();
    return paths;
  }

  QString file(const QString& rel) const { return support.filePath("Ombrix/" + rel); }

  oxtest::TemporaryDir support;
  std::shared_ptr<OXLibrary> library;
  QString movies;
  std::atomic<int> identified{0};
  int stops = 0;
  QList<ox::NotificationCenter::Token> tokens;
};


/*
 * Provides shared setup for the helper tests. Before any test runs, a per-process scratch home is
 * set through the XDG variables. At the end, a global environment stops the scan engine and waits
 * for library saves. Small builders make file, movie, show and episode records, alongside a
 * notification counter, a fake status item factory, a model title reader, a video file writer and
 * a check that label text fits.
 */
#include "tests/helper/HelperTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/OXLibrary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItem.h"
#include "scanner/OXCoreLibrary.h"
#include "scanner/OXOmbrixAPI.h"
#include "tests/support/TestUtil.h"

namespace helpertest {
namespace {

// Each test process keeps its library, defaults and login items in folders of its own: the suite runs tests side by
// side, and the helper's library is the process-wide one under the XDG data folder.
struct ScratchHome {
  // The temporary folder and everything in it is removed when this static is destroyed at exit.
  QTemporaryDir dir;
  ScratchHome() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const QString path = dir.filePath(QString::fromLatin1(name));
      QDir().mkpath(path);
      // This must run before anything reads the variables, which is why it happens during static
      // initialisation below.
      qputenv(name, path.toLocal8Bit());
    }
  }
};
const ScratchHome& scratchHome() {
  // As a function-local static, the home is made once, on the first call.
  static ScratchHome home;
  return home;
}
// Calling scratchHome here creates the home while the program loads, before gtest runs any test.
[[maybe_unused]] const bool kScratchHomeReady = (scratchHome(), true);

// The panel makes the process's scan engine, which runs its cycles on threads of its own: they end before the
// process takes its singletons down, as the helper's termination has them end. The library's background saves end
// too, before the scratch home they write into is removed.
class EngineShutdown : public ::testing::Environment {
 public:
  void TearDown() override {
    OXCoreLibrary::shareCoreLibrary()->shutdown();
    OXLibrary::shareLibrary()->waitForSaves();
  }
};
// gtest takes ownership of the environment and calls its TearDown after the last test.
[[maybe_unused]] ::testing::Environment* const kEngineShutdown =
    ::testing::AddGlobalTestEnvironment(new EngineShutdown);

}  // namespace

void FakeStatusItem::install(QRect geometry) {
  // Each status item the factory makes is given the geometry captured by value here.
  ox::StatusItem::setFactory([geometry](double length) {
    auto item = std::make_unique<FakeStatusItem>(length);
    item->where = geometry;
    return item;
  });
}

NotificationCounter::NotificationCounter(const QStringList& names) {
  for (const QString& name : names)
    tokens_.push_back(
        ox::NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const ox::Notification& n) {
          std::lock_guard hold(mutex_);
          seen_ << n.name;
        }));
}

NotificationCounter::~NotificationCounter() {
  // Removing each observer keeps callbacks from reaching a destroyed counter.
  for (const auto token : tokens_) ox::NotificationCenter::defaultCenter().removeObserver(token);
}

int NotificationCounter::count(const QString& name) const {
  std::lock_guard hold(mutex_);
  return int(seen_.count(name));
}

QProcessEnvironment programEnvironment() { return oxtest::programEnvironment(); }

void resetHelperState() {
  OXOmbrixAPI().logOut();
  OXOmbrixAPI().setEmail(QString());
  OXLibrary* library = OXLibrary::shareLibrary();
  library->clearLibrary();
  // Saving right after clearing makes the stored library empty too, not only the one in memory.
  library->saveLibrary();
  for (const char* key : {"firstSetupDone", "controlAppleRemote", "refreshTime", "lastHashScanTimestamp",
                          "automaticallyChecksForUpdates", "automaticallyDownloadsUpdates"})
    ox::UserDefaults::remove(QString::fromLatin1(key));
  ox::LoginItem::removeFromLoginItems(QStringLiteral("Varnel.OmbrixHelper"));
}

std::shared_ptr<OXFile> fileAt(const QString& path, qint32 type) {
  auto file = OXFile::initWithType(type);
  file->setFilePath(path);
  return file;
}

std::shared_ptr<OXMovie> movieRecord(const QString& imdb, const QString& title, const QString& path) {
  auto movie = OXMovie::initWithDictionary({{"id", imdb}, {"fields", QVariantMap{{"title", title}, {"imdb", imdb}}}});
  // An empty path leaves the movie without a file.
  if (!path.isEmpty()) movie->setFile(fileAt(path, OXFile::kTypeMovie));
  return movie;
}

std::shared_ptr<OXShow> showRecord(quint64 showID, const QString& title) {
  // Ids get a prefix, so show 812 becomes "s_812" and episode 4341 becomes "e_4341", while showid
  // stays the plain number as a string.
  return OXShow::initWithDictionary({{"id", QStringLiteral("s_%1").arg(showID)},
                                     {"fields", QVariantMap{{"title", title}, {"showid", QString::number(showID)}}}});
}

std::shared_ptr<OXEpisode> episodeRecord(quint64 episodeID, quint64 showID, quint64 season, quint64 episode,
                                         const QString& path) {
  auto record = OXEpisode::initWithDictionary(
      {{"id", QStringLiteral("e_%1").arg(episodeID)},
       {"fields", QVariantMap{{"showid", QString::number(showID)}, {"season", QString::number(season)},
                              {"episode", QString::number(episode)}}}});
  record->setFile(fileAt(path, OXFile::kTypeEpisode));
  return record;
}

QStringList modelTitles(const QAbstractItemModel& model) {
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row) out << model.index(row, 0).data().toString();
  return out;
}

void writeVideoFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // 5 × 1048576 gives a file of 5242880 bytes. ASSERT_TRUE needs the function to return void.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(5 * 1048576));
}

// Returns whether the label's text was shortened, and records gtest failures if it overflows its
// bounds or the viewport.
bool expectTextFits(const QLabel* field, const QWidget* within) {
  const QString whole = field->toolTip();
  SCOPED_TRACE(whole.toStdString());
  EXPECT_TRUE(field->isVisible());
  const QRect shown(field->mapTo(within, QPoint(0, 0)), field->size());
  EXPECT_GE(shown.left(), 0);
  // The label must end at least 8 pixels short of the viewport's right edge.
  EXPECT_LE(shown.right(), within->rect().right() - 8) << "touches the right edge";
  const QFontMetricsF metrics(field->font());
  const QStringList lines = field->text().split(QLatin1Char('\n'));
  for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), field->contentsRect().width()) << line.toStdString();
  // One pixel of slack absorbs rounding between the fractional line spacing and the integer
  // height.
  EXPECT_LE(lines.size() * metrics.lineSpacing(), field->contentsRect().height() + 1);
  // Wrapped lines leave out the blanks they broke at.
  const bool cut = lines.join(QString()).remove(QLatin1Char(' ')) != QString(whole).remove(QLatin1Char(' '));
  if (cut) {
    // A cut line has to end in the ellipsis character U+2026.
    EXPECT_TRUE(field->text().endsWith(QChar(0x2026))) << field->text().toStdString();
  }
  return cut;
}

}  // namespace helpertest

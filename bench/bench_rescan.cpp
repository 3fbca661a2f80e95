// A rescan of an unchanged library, as every update cycle runs it: one walk of the chosen folders, and from it the
// purge (entries whose files are gone or lie outside the chosen folders) and the files not scanned yet, over a tree
// of 10,000 and 20,000 video files that the library knows all of, in two layouts: one folder a movie, or every movie
// in one folder, and all in one folder that a drive is mounted on (as a bind mount, in a mount namespace of the
// process's own, where one can be had). Beside it, `find DIR -type f` of the same warm tree, the yardstick of a plain
// walk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <memory>
#include <utility>

#include "core/OXLibrary.h"

extern char** environ;

namespace {

constexpr int kEpisodesPerSeason = 10;
constexpr int kSeasonsPerShow = 4;

struct Tree {
  ~Tree() {
    if (!mounted.isEmpty()) ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
  }
  QTemporaryDir dir;
  std::shared_ptr<OXLibrary> library;
  QString videos;
  QString mounted;  // where the drive is mounted, for the folder to go whole
  bool made = true;
};

QString touch(const QString& path) {
  QDir().mkpath(path.left(path.lastIndexOf('/')));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  return path;
}

enum Layout { kFolderAMovie, kFlat, kFlatOnADrive };

// Half movies, one folder each or all in one, and half episodes in show and season folders; nine in ten files
// identified, the tenth in the unknown lists.
// Each tree is made once, for repetitions that may come in any order (bench/compare.sh interleaves them), and goes
// at exit with its folder.
Tree& tree(int files, int layout) {
  static std::map<std::pair<int, int>, std::unique_ptr<Tree>> trees;
  std::unique_ptr<Tree>& t = trees[{files, layout}];
  if (t) return *t;
  t = std::make_unique<Tree>();
  t->videos = t->dir.filePath("videos");
  t->library = OXLibrary::libraryWithSupportFolder(t->dir.filePath("support"));
  const QString movies = t->videos + "/Movies", shows = t->videos + "/TV Shows";
  QDir().mkpath(movies);
  QDir().mkpath(shows);
  QString flat = movies;
  if (layout == kFlatOnADrive) {
    flat = movies + "/NAS";
    const QString disk = t->dir.filePath("disk");
    QDir().mkpath(disk);
    QDir().mkpath(flat);
    t->made = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              ::mount(QFile::encodeName(disk).constData(), QFile::encodeName(flat).constData(), nullptr, MS_BIND,
                      nullptr) == 0;
    if (!t->made) return *t;
    t->mounted = flat;
  }
  t->library->rootList()->addURLs({QUrl::fromLocalFile(movies)}, OXFile::kTypeMovie);
  t->library->rootList()->addURLs({QUrl::fromLocalFile(shows)}, OXFile::kTypeEpisode);
  for (int i = 0; i < files / 2; ++i) {
    const QString name = QStringLiteral("Quiet.Orchard.%1.%2.1080p.mkv").arg(i).arg(1950 + i % 70);
    const QString folder =
        layout == kFolderAMovie ? QStringLiteral("%1/Quiet Orchard %2 (%3)").arg(movies).arg(i).arg(1950 + i % 70) : flat;
    const QString path = touch(folder + "/" + name);
    auto file = OXFile::initWithType(OXFile::kTypeMovie);
    file->setFilePath(path);
    if (i % 10 == 9) {
      t->library->addUnknown(file);
      continue;
    }
    auto movie = OXMovie::initWithDictionary(
        {{"id", QStringLiteral("tt%1").arg(i, 7, 10, QLatin1Char('0'))}, {"fields", QVariantMap{{"title", "Quiet Orchard"}}}});
    movie->setFile(file);
    t->library->addContent(movie);
  }
  for (int i = 0; i < files / 2; ++i) {
    const int show = i / (kEpisodesPerSeason * kSeasonsPerShow);
    const int season = 1 + i / kEpisodesPerSeason % kSeasonsPerShow, number = 1 + i % kEpisodesPerSeason;
    const QString path = touch(QStringLiteral("%1/Salt Roads %2/Season %3/Salt.Roads.%2.S%3E%4.mkv")
                                   .arg(shows)
                                   .arg(show)
                                   .arg(season, 2, 10, QLatin1Char('0'))
                                   .arg(number, 2, 10, QLatin1Char('0')));
    auto file = OXFile::initWithType(OXFile::kTypeEpisode);
    file->setFilePath(path);
    if (i % 10 == 9) {
      t->library->addUnknown(file);
      continue;
    }
    const QVariantMap fields{{"title", "Episode"}, {"showid", 70000 + show}, {"season", season}, {"episode", number}};
    auto episode = OXEpisode::initWithDictionary({{"id", QStringLiteral("e_%1").arg(300000 + i)}, {"fields", fields}});
    episode->setFile(file);
    t->library->addContent(episode);
    if (i % (kEpisodesPerSeason * kSeasonsPerShow) == 0)
      t->library->addContent(OXShow::initWithDictionary(
          {{"id", QStringLiteral("s_%1").arg(70000 + show)}, {"fields", QVariantMap{{"title", "Salt Roads"}}}}));
  }
  return *t;
}

qsizetype known(const OXLibrary& library) {
  return library.movieList().size() + library.episodeList().size() + library.unknownMovieList().size() +
         library.unknownEpisodeList().size();
}

void BM_RescanUnchanged(benchmark::State& state) {
  Tree& t = tree(int(state.range(0)), int(state.range(1)));
  if (!t.made) return state.SkipWithError("no mount namespace to be had here");
  const auto roots = t.library->rootList();
  const qsizetype before = known(*t.library);
  for (auto _ : state) {
    // As a cycle does it: one walk for the purge and the search for new files.
    const OXFolderListing listing = roots->listFolders();
    roots->removeElementsOutsideFolderToScan(listing);
    const QStringList movies = roots->getMovieFilesNotScanned(listing);
    const QStringList episodes = roots->getEpisodeFilesNotScanned(listing);
    if (!movies.isEmpty() || !episodes.isEmpty() || known(*t.library) != before)
      state.SkipWithError("the unchanged tree did not rescan as unchanged");
  }
  state.counters["files"] = double(before);
}


// `find DIR -type f > /dev/null`, process start included, as a user would time it.
void BM_FindFiles(benchmark::State& state) {
  Tree& t = tree(int(state.range(0)), int(state.range(1)));
  if (!t.made) return state.SkipWithError("no mount namespace to be had here");
  const QByteArray dir = QFile::encodeName(t.videos);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto run = [&] {
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(dir.constData()), const_cast<char*>("-type"),
                    const_cast<char*>("f"), nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  if (!run()) state.SkipWithError("find did not run");
  for (auto _ : state) benchmark::DoNotOptimize(run());
  posix_spawn_file_actions_destroy(&actions);
}
// Arguments: the number of files, then the layout (0 one folder a movie, 1 every movie in one folder, 2 the same on a
// drive mounted below the chosen folder). The rescan and its yardstick on one tree come one after the other.
[[maybe_unused]] const bool registered = [] {
  for (const int files : {10000, 20000})
    for (const int layout : {kFolderAMovie, kFlat, kFlatOnADrive}) {
      benchmark::RegisterBenchmark("BM_RescanUnchanged", BM_RescanUnchanged)
          ->Args({files, layout})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark("BM_FindFiles", BM_FindFiles)
          ->Args({files, layout})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  return true;
}();

}  // namespace

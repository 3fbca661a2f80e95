// Cycles over a folder whose drive goes away and comes back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/foundation/Patience.h"
#include "tests/core/CorePrinters.h"
#include "tests/scanner/CoreLibraryFixture.h"
#include "tests/scanner/StandInShare.h"

TEST_F(CoreLibrary, TitlesOfADriveAwayStayWithTheirPicturesAndComeBackWithoutASearchOrAFetch) {
  for (const char* name : {"tt9000001.mkv", "tt9000002.mkv", "Home Video.mkv"})
    ASSERT_TRUE(writeFile(movies + "/" + name, "a"));
  OXCoreLibrary engine(library, false, identification());
  library->rootList()->addURLs({QUrl::fromLocalFile(movies + "/")}, 1);
  runCycle(engine);
  runCycle(engine);  // the pictures of the movies the first cycle found
  ASSERT_EQ(library->movieList().size(), 2);
  ASSERT_EQ(identified.load(), 3);
  const QStringList pictures{file("posters/poster_tt9000001.png"), file("backdrops/backdrop_tt9000002.png"),
                             file("soundtrack.preview/tt9000002.wav")};
  for (const QString& path : pictures) ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

  // Unmounted, the drive leaves its mount point as an empty folder.
  const QString drive = support.filePath("drive");
  ASSERT_TRUE(QDir().rename(movies, drive));
  ASSERT_TRUE(QDir().mkdir(movies));
  runCycle(engine);
  runCycle(engine);
  EXPECT_EQ(library->movieList().size(), 2);
  EXPECT_EQ(library->unknownMovieList().size(), 1);
  for (const QString& path : pictures) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

  // Mounted again: nothing is searched or fetched again.
  ASSERT_TRUE(QDir().rmdir(movies));
  ASSERT_TRUE(QDir().rename(drive, movies));
  standIn().clear();
  runCycle(engine);
  EXPECT_EQ(identified.load(), 3);
  EXPECT_TRUE(bucketPaths().isEmpty()) << bucketPaths().join(" ").toStdString();

  // A film deleted from the drive that is there goes at the next cycle, with its pictures.
  ASSERT_TRUE(QFile::remove(movies + "/tt9000002.mkv"));
  runCycle(engine);
  ASSERT_EQ(library->movieList().size(), 1);
  EXPECT_EQ(library->movieList().first()->imdb(), "tt9000001");
  EXPECT_FALSE(QFileInfo::exists(file("backdrops/backdrop_tt9000002.png")));
  EXPECT_EQ(library->unknownMovieList().size(), 1);
}

namespace {

QStringList imdbs(const OXLibrary& library) {
  QStringList out;
  for (const auto& movie : library.movieList()) out << movie->imdb();
  out.sort();
  return out;
}

QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

QStringList paths(const QList<std::shared_ptr<OXFile>>& files) {
  QStringList out;
  for (const auto& file : files) out << file->filePath();
  out.sort();
  return out;
}

// Drives as bind mounts, in a mount namespace of the test process's own: the engine's threads, made after it, share
// it.
bool ownMountNamespace() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
bool bind(const QString& disk, const QString& point) {
  return ::mount(QFile::encodeName(disk).constData(), QFile::encodeName(point).constData(), nullptr, MS_BIND,
                 nullptr) == 0;
}
bool unbind(const QString& point) { return ::umount(QFile::encodeName(point).constData()) == 0; }

using oxtest::StandInShare;

}  // namespace

// Links inside a chosen folder are not followed; choosing the linked folder too is how its files come in.
TEST_F(CoreLibrary, ChosenFoldersBehindLinksInsideOtherChosenFoldersAreWalked) {
  const QString disk = support.filePath("Disk"), tvDisk = support.filePath("TV Disk");
  const QString media = support.filePath("Media");
  for (const QString& path : {disk + "/tt9000001.mkv", disk + "/tt9000002.mkv", movies + "/tt9000003.mkv",
                              media + "/Home Video.mkv", tvDisk + "/Salt Roads/S01E01.mkv",
                              tvDisk + "/Salt Roads/S01E02.mkv"})
    ASSERT_TRUE(writeFile(path, "a"));
  ASSERT_TRUE(QFile::link(disk, movies + "/nas"));
  ASSERT_TRUE(QFile::link(tvDisk, media + "/TV"));
  OXCoreLibrary engine(library, false, identification());
  const auto roots = library->rootList();
  roots->addURLs({QUrl::fromLocalFile(movies), QUrl::fromLocalFile(movies + "/nas"), QUrl::fromLocalFile(media)}, 1);
  roots->addURLs({QUrl::fromLocalFile(media + "/TV")}, 3);
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000002", "tt9000003"}));
  EXPECT_EQ(library->unknownMovieList().size(), 1);
  EXPECT_EQ(library->unknownEpisodeList().size(), 2);
  EXPECT_EQ(identified.load(), 6);  // each file once

  ASSERT_TRUE(writeFile(disk + "/tt9000004.mkv", "a"));
  ASSERT_TRUE(QFile::remove(disk + "/tt9000002.mkv"));
  ASSERT_TRUE(QFile::remove(tvDisk + "/Salt Roads/S01E02.mkv"));
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000003", "tt9000004"}));
  ASSERT_EQ(library->unknownEpisodeList().size(), 1);
  EXPECT_EQ(library->unknownEpisodeList().first()->filePath(), media + "/TV/Salt Roads/S01E01.mkv");
}

// A chosen link to a folder that a walk of the other kind reads brings its files to its own kind, named under it.
TEST_F(CoreLibrary, AChosenLinkToAFolderTheOtherKindWalksBringsItsFilesUnderItsName) {
  const QString home = support.filePath("Home"), disk = support.filePath("Disk"), shows = support.filePath("Shows");
  const QString tv = home + "/Downloads/tv/Show/", films = disk + "/Films/";
  for (const QString& path : {tv + "S01E01.mkv", films + "Film.mkv", films + "Gone.mkv"})
    ASSERT_TRUE(writeFile(path, "a"));
  ASSERT_TRUE(QFile::link(home + "/Downloads/tv", home + "/TV"));
  ASSERT_TRUE(QFile::link(disk, shows));
  OXCoreLibrary engine(library, false, identification());
  library->rootList()->addURLs({QUrl::fromLocalFile(home), QUrl::fromLocalFile(films)}, 1);
  library->rootList()->addURLs({QUrl::fromLocalFile(home + "/TV"), QUrl::fromLocalFile(shows)}, 3);
  runCycle(engine);
  EXPECT_EQ(paths(library->unknownMovieList()),
            QStringList({films + "Film.mkv", films + "Gone.mkv", tv + "S01E01.mkv"}));
  EXPECT_EQ(paths(library->unknownEpisodeList()),
            QStringList({home + "/TV/Show/S01E01.mkv", shows + "/Films/Film.mkv", shows + "/Films/Gone.mkv"}));

  ASSERT_TRUE(writeFile(tv + "S01E02.mkv", "a"));
  ASSERT_TRUE(QFile::remove(films + "Gone.mkv"));
  runCycle(engine);
  EXPECT_EQ(paths(library->unknownMovieList()),
            QStringList({films + "Film.mkv", tv + "S01E01.mkv", tv + "S01E02.mkv"}));
  EXPECT_EQ(paths(library->unknownEpisodeList()),
            QStringList({home + "/TV/Show/S01E01.mkv", home + "/TV/Show/S01E02.mkv", shows + "/Films/Film.mkv"}));
}

// A drive is known by its mount: what its mount point holds while it is away (a marker file, a download, copies of
// some of its files) does not make its titles go.
TEST_F(CoreLibrary, TitlesOfADriveStayWhateverItsMountPointHoldsWhileItIsAway) {
  const QString films = support.filePath("Films"), nas = films + "/NAS", nested = films + "/Nested Drive";
  const QString plain = films + "/Plain Films";
  const QString diskA = support.filePath("A"), diskB = support.filePath("B"), diskC = support.filePath("C");
  for (const QString& path : {diskA + "/tt9000001.mkv", diskA + "/tt9000002.mkv", diskB + "/tt9000003.mkv",
                              diskB + "/tt9000004.mkv", diskC + "/Extras/tt9000005.mkv", plain + "/tt9000008.mkv",
                              plain + "/tt9000009.mkv"})
    ASSERT_TRUE(writeFile(path, "a"));
  for (const QString& path : {nas, nested}) ASSERT_TRUE(QDir().mkpath(path));
  // Movies is a drive's mount point and chosen; Films/NAS a drive below a chosen folder; Films/Nested both, read
  // down its tree.
  const QList<QPair<QString, QString>> drives{{diskA, movies}, {diskB, nas}, {diskC, nested}};
  const auto mountAll = [&] {
    return std::all_of(drives.begin(), drives.end(), [](const auto& drive) { return bind(drive.first, drive.second); });
  };
  const auto unmountAll = [&] {
    for (const auto& drive : drives) ASSERT_TRUE(unbind(drive.second));
  };
  // The system's table of file systems names Nested Drive's mount point, and Plain Films', which holds films as a plain
  // folder: no drive was ever seen on it.
  const QString table = support.filePath("fstab");
  ASSERT_TRUE(writeFile(table, "UUID=0C0A none swap sw 0 0\nLABEL=Films " + nested.toUtf8().replace(" ", "\\040") +
                                   " ext4 noauto,nofail 0 2\nnone " + plain.toUtf8().replace(" ", "\\040") +
                                   " tmpfs noauto 0 0\n"));
  if (!ownMountNamespace() || !mountAll() || !bind(table, "/etc/fstab"))
    GTEST_SKIP() << "no mount namespace to be had here";

  OXCoreLibrary engine(library, false, identification());
  library->rootList()->addURLs({QUrl::fromLocalFile(movies), QUrl::fromLocalFile(films), QUrl::fromLocalFile(nested)},
                               1);
  runCycle(engine);
  runCycle(engine);  // the pictures
  const QStringList onDrives{"tt9000001", "tt9000002", "tt9000003", "tt9000004", "tt9000005"};
  ASSERT_EQ(imdbs(*library), onDrives + QStringList({"tt9000008", "tt9000009"}));
  QStringList pictures;
  for (const QString& code : onDrives) pictures << file("posters/poster_" + code + ".png");
  for (const QString& path : pictures) ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

  unmountAll();
  // Copies of some of a drive's files, restored while it was away, are not all of them.
  for (const QString& path : {movies + "/.not-mounted", movies + "/tt9000006.mkv", movies + "/tt9000001.mkv",
                              nas + "/tt9000007.mkv", nas + "/tt9000003.mkv", nested + "/.not-mounted"})
    ASSERT_TRUE(writeFile(path, "a"));
  // Nested Drive as a version that remembered no chosen mount point left it: the table tells its drive is away. A film
  // deleted from Plain Films goes.
  ox::UserDefaults::setValue("driveFolders", QStringList({movies, nas}));
  ASSERT_TRUE(QFile::remove(plain + "/tt9000009.mkv"));
  for (int cycle = 0; cycle < 3; ++cycle) runCycle(engine);
  // The files found in the mount points are titles as any other.
  EXPECT_EQ(imdbs(*library), onDrives + QStringList({"tt9000006", "tt9000007", "tt9000008"}));
  for (const QString& path : pictures) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_EQ(identified.load(), 9);

  // Back: nothing is searched or fetched; the files the drives hide are gone with them.
  ASSERT_TRUE(mountAll());
  standIn().clear();
  runCycle(engine);
  EXPECT_EQ(identified.load(), 9);
  EXPECT_TRUE(bucketPaths().isEmpty()) << bucketPaths().join(" ").toStdString();
  EXPECT_EQ(imdbs(*library), onDrives + QStringList{"tt9000008"});

  // A film deleted from a drive that is there goes.
  ASSERT_TRUE(QFile::remove(nas + "/tt9000004.mkv"));
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000002", "tt9000003", "tt9000005", "tt9000008"}));

  // A chosen folder taken off the list takes its titles with it, drive away or not.
  unmountAll();
  library->rootList()->removeObjectAtIndex(0, 1);
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000003", "tt9000005", "tt9000007", "tt9000008"}));
  // Every title left on NAS is found there with no drive mounted: it has become a plain folder. Plain Films never was
  // a drive's.
  EXPECT_EQ(ox::UserDefaults::value("driveFolders").toStringList(), QStringList{nested});
}

// A chosen link to a drive, taken off the list, still lies in a chosen folder: its titles stay while their files do,
// and while the drive is away, but no walk follows it any more, so each file is looked up itself.
TEST_F(CoreLibrary, TitlesBelowALinkNoLongerChosenGoOnceDeletedAndStayWhileItsDriveIsAway) {
  const QString disk = support.filePath("Disk"), point = support.filePath("NAS"), shelf = support.filePath("Shelf");
  for (const QString& path : {disk + "/tt9000001.mkv", disk + "/tt9000002.mkv", shelf + "/tt9000003.mkv",
                              shelf + "/tt9000004.mkv"})
    ASSERT_TRUE(writeFile(path, "a"));
  ASSERT_TRUE(QDir().mkpath(point));
  // Three deep: Movies, Movies/nas a link to the drive, Movies/nas/More a link on the drive to Shelf.
  ASSERT_TRUE(QFile::link(shelf, disk + "/More"));
  ASSERT_TRUE(QFile::link(point, movies + "/nas"));
  if (!ownMountNamespace() || !bind(disk, point)) GTEST_SKIP() << "no mount namespace to be had here";

  OXCoreLibrary engine(library, false, identification());
  const auto roots = library->rootList();
  roots->addURLs({QUrl::fromLocalFile(movies), QUrl::fromLocalFile(movies + "/nas"),
                  QUrl::fromLocalFile(movies + "/nas/More")}, 1);
  runCycle(engine);
  ASSERT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000002", "tt9000003", "tt9000004"}));

  roots->removeObjectAtIndex(1, 1);
  for (const QString& path : {disk + "/tt9000002.mkv", shelf + "/tt9000004.mkv"}) ASSERT_TRUE(QFile::remove(path));
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000003"}));

  // The drive away, a marker in its mount point.
  ASSERT_TRUE(unbind(point));
  ASSERT_TRUE(writeFile(point + "/.not-mounted", "a"));
  runCycle(engine);
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000003"}));
  ASSERT_TRUE(bind(disk, point));
  runCycle(engine);
  EXPECT_EQ(identified.load(), 4);

  // Both links off the list, and the drive's share stops answering: the cycles go on, the titles stay, and a film
  // added elsewhere is found.
  const ox::Patience::Scoped patience(std::chrono::seconds(2));
  roots->removeObjectAtIndex(1, 1);
  ASSERT_TRUE(unbind(point));
  const StandInShare hung(point);
  if (!hung.mounted()) GTEST_SKIP() << "no FUSE device to be had here";
  ASSERT_TRUE(writeFile(movies + "/tt9000005.mkv", "a"));
  runCycle(engine);
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000003", "tt9000005"}));

  // A share mounted, since its titles were found, on a folder below another link taken off the list, and not
  // answering: it is no drive seen there, yet the cycle goes on and its title stays.
  const QString box = support.filePath("Box");
  ASSERT_TRUE(writeFile(box + "/Sub/tt9000006.mkv", "a"));
  ASSERT_TRUE(QFile::link(box, movies + "/box"));
  roots->addURLs({QUrl::fromLocalFile(movies + "/box")}, 1);
  runCycle(engine);
  roots->removeObjectAtIndex(1, 1);
  const StandInShare hungBelow(box + "/Sub");
  ASSERT_TRUE(hungBelow.mounted());
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), QStringList({"tt9000001", "tt9000003", "tt9000005", "tt9000006"}));
}

// A chosen folder that is a share, one with a share mounted below it, and a chosen link to a folder on one: when the
// shares stop answering at their top, or a share below a chosen folder, or a chosen one with a chosen link into it,
// stops midway through its walk, or one is mounted below a share that still answers and gives its names no kind, the
// cycles go on and wait one patience for them all, no second walk of a folder starts while one waits, their titles
// stay and films added elsewhere are found; a share mounted again where one still waits is walked. The quit waits for
// none of them. Once they answer again, they are walked, and nothing known is searched again. The day's pass over the
// unknown files reads nothing of them, so it takes theirs too.
TEST_F(CoreLibrary, ChosenSharesThatStopAnsweringHoldNoCycleAndAreWalkedOnceTheyAnswer) {
  const QString nas = support.filePath("NAS"), shelf = support.filePath("Shelf"), far = support.filePath("Far");
  const QString shortcut = support.filePath("Shortcut"), deep = movies + "/Deep", box = support.filePath("Box");
  const QString diskA = support.filePath("A"), diskB = support.filePath("B"), diskC = support.filePath("C");
  const QString diskD = support.filePath("D"), diskE = support.filePath("E"), diskH = support.filePath("H");
  const QString hall = support.filePath("Hall"), hallLink = support.filePath("Hall Link");
  for (const QString& path : {movies + "/tt9000001.mkv", diskA + "/tt9000002.mkv", diskB + "/tt9000003.mkv",
                              diskC + "/Films/tt9000004.mkv", shelf + "/tt9000005.mkv", diskA + "/Home Video.mkv",
                              diskC + "/Films/Holiday.mkv", movies + "/Garden.mkv", diskD + "/One/tt9000008.mkv",
                              diskD + "/Two/tt9000009.mkv", diskE + "/tt9000010.mkv", diskH + "/Sub/tt9000013.mkv"})
    ASSERT_TRUE(writeFile(path, "a"));
  for (const QString& path : {nas, shelf + "/Sub", far, deep, box, diskE + "/Sub", hall})
    ASSERT_TRUE(QDir().mkpath(path));
  for (int room = 0; room < 20; ++room) ASSERT_TRUE(QDir().mkpath(diskH + "/Room " + QString::number(room)));
  ASSERT_TRUE(QFile::link(far + "/Films", shortcut));
  ASSERT_TRUE(QFile::link(hall + "/Sub", hallLink));
  const QList<QPair<QString, QString>> shares{{diskA, nas}, {diskB, shelf + "/Sub"}, {diskC, far}};
  const auto mountAll = [&] {
    return std::all_of(shares.begin(), shares.end(), [](const auto& share) { return bind(share.first, share.second); });
  };
  if (!ownMountNamespace() || !mountAll()) GTEST_SKIP() << "no mount namespace to be had here";
  auto shareD = std::make_unique<StandInShare>(deep, diskD);
  if (!shareD->mounted()) GTEST_SKIP() << "no FUSE device to be had here";
  StandInShare shareE(box, diskE), shareH(hall, diskH);
  ASSERT_TRUE(shareE.mounted() && shareH.mounted());
  shareE.setUntyped(true);

  std::mutex hashing;
  QStringList hashed;
  auto id = identification();
  id.scanHash = [&, hash = OXCoreLibrary::defaultIdentification().scanHash](
                    const std::shared_ptr<OXFile>& file, int type, const std::shared_ptr<OXLibrary>& lib,
                    const OXCoreLibrary::DelegatePtr& delegate) {
    hash(file, type, lib, delegate);
    const std::lock_guard hold(hashing);
    hashed << QFileInfo(file->filePath()).fileName();
  };
  auto engine = std::make_unique<OXCoreLibrary>(library, false, id);
  library->rootList()->addURLs({QUrl::fromLocalFile(movies), QUrl::fromLocalFile(nas), QUrl::fromLocalFile(shelf),
                                QUrl::fromLocalFile(shortcut), QUrl::fromLocalFile(box), QUrl::fromLocalFile(hall),
                                QUrl::fromLocalFile(hallLink)},
                               1);
  runCycle(*engine);
  const QStringList found{"tt9000001", "tt9000002", "tt9000003", "tt9000004", "tt9000005",
                          "tt9000008", "tt9000009", "tt9000010", "tt9000013"};
  ASSERT_EQ(imdbs(*library), found);
  ASSERT_EQ(identified.load(), 12);

  {
    const ox::Patience::Scoped patience(std::chrono::seconds(2));
    for (const auto& share : shares) ASSERT_TRUE(unbind(share.second));
    StandInShare deadA(nas), deadB(shelf + "/Sub"), deadC(far), deadBelowE(box + "/Sub");
    ASSERT_TRUE(deadA.mounted() && deadB.mounted() && deadC.mounted() && deadBelowE.mounted());
    const int listed = shareD->topListings();
    shareD->stopAfter(5);
    for (const QString& path : {movies + "/tt9000006.mkv", diskE + "/tt9000011.mkv"}) ASSERT_TRUE(writeFile(path, "a"));
    hashed.clear();
    ox::UserDefaults::remove("lastHashScanTimestamp");
    QElapsedTimer clock;
    clock.start();
    runCycle(*engine);
    EXPECT_LT(clock.restart(), 4000);  // one patience for the five shares, not one each
    EXPECT_EQ(shareD->topListings(), listed + 1);  // it stopped below its top
    runCycle(*engine);  // with the walks of the last one still waiting: none is started again, none waited for
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(imdbs(*library), sorted(found + QStringList({"tt9000006", "tt9000011"})));
    EXPECT_EQ(library->unknownMovieList().size(), 3);
    hashed.sort();
    EXPECT_EQ(hashed, QStringList({"Garden.mkv", "Holiday.mkv", "Home Video.mkv"}));

    // A share mounted again on the folder of one gone, whose walk still waits, is another: walked at once.
    deadA.detach();
    ASSERT_TRUE(writeFile(diskA + "/tt9000014.mkv", "a") && bind(diskA, nas));
    runCycle(*engine);
    EXPECT_TRUE(imdbs(*library).contains("tt9000014"));
    EXPECT_TRUE(unbind(nas));

    // Hall stops once the walk of its link has ended, and that of Hall itself is among its rooms: the link is not
    // walked again after it.
    shareH.setDelay(std::chrono::milliseconds(20));
    shareH.stopAfter(30);
    clock.restart();
    runCycle(*engine);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(imdbs(*library).contains("tt9000013"));

    // Shares that stop answering as the helper quits, at their top and midway: the quit waits no patience for them.
    const QString diskF = support.filePath("F"), midway = movies + "/Midway";
    ASSERT_TRUE(writeFile(diskF + "/Sub/tt9000012.mkv", "a"));
    for (const QString& path : {midway, support.filePath("Gone")}) ASSERT_TRUE(QDir().mkpath(path));
    StandInShare gone(support.filePath("Gone")), stopping(midway, diskF);
    ASSERT_TRUE(gone.mounted() && stopping.mounted());
    stopping.stopAfter(2);
    library->rootList()->addURLs({QUrl::fromLocalFile(support.filePath("Gone"))}, 1);
    {
      const ox::Patience::Scoped standard(ox::Patience::kPatience);
      engine->updateLibrary();
      QThread::msleep(500);
      clock.restart();
      engine->shutdown();
      EXPECT_LT(clock.elapsed(), 3000);
    }
    engine = std::make_unique<OXCoreLibrary>(library, false, id);

    // The shares answer again, one with a film added meanwhile.
    for (StandInShare* dead : {&deadA, &deadB, &deadC, &deadBelowE, shareD.get(), &gone, &stopping, &shareH})
      ASSERT_TRUE(dead->end());
  }
  library->rootList()->removeObjectAtIndex(7, 1);
  ASSERT_TRUE(writeFile(diskB + "/tt9000007.mkv", "a"));
  ASSERT_TRUE(mountAll());
  ASSERT_TRUE(bind(diskD, deep) && bind(diskH, hall));
  // A walk that ended with the share may still be on its way out of the system call as the next cycle starts, which
  // then takes the share for one that still waits: a cycle after, it is walked.
  for (int cycle = 0; cycle < 3 && !imdbs(*library).contains("tt9000007"); ++cycle) runCycle(*engine);
  EXPECT_EQ(imdbs(*library), sorted(found + QStringList({"tt9000006", "tt9000007", "tt9000011", "tt9000014"})));
  EXPECT_EQ(identified.load(), 16);
  for (const auto& share : shares) EXPECT_TRUE(unbind(share.second));
  EXPECT_TRUE(unbind(deep) && unbind(hall));
}

// Shares that answer, however slowly, are read in the cycle that walks them: a listing 1.5, 3 and 10 times as slow as
// a look was once allowed, of a chosen share and of one mounted below a chosen folder, and a share slow at every
// answer. Their new films are found and their deleted ones go in that cycle, and a drive below a chosen folder is
// listed once a cycle. One slower than the patience keeps its titles and is read in the first cycle after it answers,
// with the drive mounted below it.
TEST_F(CoreLibrary, SharesThatAnswerSlowlyAreReadInTheCycleThatWalksThem) {
  if (!ownMountNamespace()) GTEST_SKIP() << "no mount namespace to be had here";
  struct Slow {
    QString point;
    std::chrono::milliseconds listing;
    bool chosen;
    std::shared_ptr<StandInShare> share = nullptr;
  };
  std::vector<Slow> slow{{support.filePath("Slow3"), std::chrono::seconds(3), true},
                         {movies + "/Slow3", std::chrono::seconds(3), false},
                         {support.filePath("Slow6"), std::chrono::seconds(6), true},
                         {movies + "/Slow6", std::chrono::seconds(6), false},
                         {support.filePath("Slow20"), std::chrono::seconds(20), true},
                         {movies + "/Slow20", std::chrono::seconds(20), false},
                         {support.filePath("Far"), std::chrono::milliseconds(0), true}};
  QList<QUrl> chosen{QUrl::fromLocalFile(movies)};
  QStringList kept, added, deleted;
  for (size_t i = 0; i < slow.size(); ++i) {
    const QString disk = support.filePath(QStringLiteral("Disk%1").arg(i));
    const QString code = QStringLiteral("tt90001%1").arg(i);
    // The share slow at every answer holds its films a folder each, so its walk asks many times.
    const QString folder = slow[i].listing.count() ? disk : disk + "/" + code;
    for (const QString& name : {code + "0", code + "1"}) ASSERT_TRUE(writeFile(folder + "/" + name + ".mkv", "a"));
    kept << code + "0";
    deleted << folder + "/" + code + "1.mkv";
    added << code + "2";
    ASSERT_TRUE(QDir().mkpath(slow[i].point));
    slow[i].share = std::make_shared<StandInShare>(slow[i].point, disk);
    if (!slow[i].share->mounted()) GTEST_SKIP() << "no FUSE device to be had here";
    if (slow[i].chosen) chosen << QUrl::fromLocalFile(slow[i].point);
  }
  // A drive below the first, met before a folder of the share's.
  const QString below = slow[0].point + "/Below", diskBelow = support.filePath("Disk Below");
  ASSERT_TRUE(QDir().mkpath(support.filePath("Disk0/Below")) && QDir().mkpath(support.filePath("Disk0/Den")));
  ASSERT_TRUE(writeFile(diskBelow + "/tt9000107.mkv", "a") && bind(diskBelow, below));
  kept << "tt9000107";
  OXCoreLibrary engine(library, false, identification());
  library->rootList()->addURLs(chosen, 1);
  runCycle(engine);
  ASSERT_EQ(library->movieList().size(), 15);

  for (size_t i = 0; i < slow.size(); ++i) {
    ASSERT_TRUE(QFile::remove(deleted[qsizetype(i)]));
    const QString folder = QFileInfo(deleted[qsizetype(i)]).path();
    ASSERT_TRUE(writeFile(folder + "/" + added[qsizetype(i)] + ".mkv", "a"));
    if (slow[i].listing.count())
      slow[i].share->setListingDelay(slow[i].listing);
    else
      slow[i].share->setDelay(std::chrono::milliseconds(300), std::chrono::milliseconds(700));
  }
  const int listed = slow[3].share->topListings();
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), sorted(kept + added));
  EXPECT_EQ(identified.load(), 22);
  EXPECT_EQ(slow[3].share->topListings(), listed + 1);

  // Slower than the patience at every listing below its top: given up, its titles kept, and read in the first cycle
  // after the walk, going on alone, ended, though a walk of it now would be given up again. The drive it handed off
  // before is walked for that cycle.
  const ox::Patience::Scoped patience(std::chrono::seconds(1));
  StandInShare& late = *slow[0].share;
  ASSERT_TRUE(QFile::remove(support.filePath("Disk0/tt9000100.mkv")));
  ASSERT_TRUE(writeFile(support.filePath("Disk0/tt9000103.mkv"), "a"));
  ASSERT_TRUE(writeFile(diskBelow + "/tt9000108.mkv", "a"));
  late.setListingDelay(std::chrono::seconds(3), true);
  for (Slow& share : slow)
    if (share.share.get() != &late) share.share->setListingDelay(std::chrono::milliseconds(0));
  slow[6].share->setDelay(std::chrono::milliseconds(0));
  runCycle(engine);
  EXPECT_EQ(imdbs(*library), sorted(kept + added));
  for (int cycle = 0; cycle < 4 && !imdbs(*library).contains("tt9000103"); ++cycle) {
    QThread::msleep(1000);
    runCycle(engine);
  }
  kept.removeOne("tt9000100");
  EXPECT_EQ(imdbs(*library), sorted(kept + added << "tt9000103" << "tt9000108"));
  EXPECT_EQ(identified.load(), 24);
  EXPECT_TRUE(unbind(below));
}

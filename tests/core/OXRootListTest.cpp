#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/OXLibrary.h"
#include "core/OXRootList.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/core/CorePrinters.h"
#include "tests/core/LibraryTestUtil.h"
#include "tests/support/TemporaryDir.h"

namespace {

using libtest::writeFile;

class RootList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    library = OXLibrary::libraryWithSupportFolder(root + "/support");
    list = library->rootList();
  }
  QString at(const QString& relative) const { return root + "/" + relative; }
  QUrl folder(const QString& relative) const {
    QDir().mkpath(at(relative));
    return QUrl::fromLocalFile(at(relative));
  }
  void touch(const QString& relative) { ASSERT_TRUE(writeFile(at(relative), "x")); }
  // A movie a file, "tt1" onwards.
  void addMovies(const QStringList& files) {
    for (const QString& name : files)
      library->addContent(libtest::movie(QStringLiteral("tt%1").arg(library->movieList().size() + 1), at(name)));
  }
  QStringList movieFiles() const {
    QStringList files;
    for (const auto& movie : library->movieList()) files << movie->file()->filePath();
    files.sort();
    return files;
  }
  // A drive: `disk` bound on `mountPoint` (both relative to the test's folder), in a mount namespace of a thread of
  // its own that runs `body` and then takes the drive away; false where no namespace can be had.
  bool withDrive(const QString& disk, const QString& mountPoint, const std::function<void()>& body) {
    bool mounted = false;
    std::thread([&] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          !mountDrive(disk, mountPoint))
        return;
      mounted = true;
      body();
      unmountDrive(mountPoint);
    }).join();
    return mounted;
  }
  bool mountDrive(const QString& disk, const QString& mountPoint) const {
    return ::mount(QFile::encodeName(at(disk)).constData(), QFile::encodeName(at(mountPoint)).constData(), nullptr,
                   MS_BIND, nullptr) == 0;
  }
  void unmountDrive(const QString& mountPoint) const { ::umount(QFile::encodeName(at(mountPoint)).constData()); }

  oxtest::TemporaryDir tmp;
  QString root;
  std::shared_ptr<OXLibrary> library;
  std::shared_ptr<OXRootList> list;
};

TEST_F(RootList, NestedFoldersGiveOneTopLevelFolderAndAddingAnswersWhetherTheSetGrew) {
  EXPECT_TRUE(list->addURLs({folder("A")}, 1));
  EXPECT_FALSE(list->addURLs({folder("A/B")}, 1));  // inside A
  EXPECT_FALSE(list->addURLs({folder("A")}, 1));    // held already
  EXPECT_FALSE(list->addURLs({QUrl::fromLocalFile(at("A") + "/")}, 1));
  EXPECT_EQ(list->numberOfMovieRootPaths(), 2u);
  EXPECT_EQ(list->folderToScanType(1), QList<QUrl>{QUrl::fromLocalFile(at("A") + "/")});
  EXPECT_TRUE(list->addURLs({folder("C")}, 1));  // beside A
  // Stored as directory URLs, with the trailing "/".
  EXPECT_EQ(list->moviePaths().at(2).toString(), QUrl::fromLocalFile(at("C/")).toString());
  EXPECT_EQ(list->numberOfEpisodesRootPaths(), 0u);
  // A folder whose name merely starts like another's is not inside it.
  EXPECT_TRUE(list->addURLs({folder("A2")}, 1));
  EXPECT_EQ(list->folderToScanType(1).size(), 3);
  // Only folders on disk are taken.
  EXPECT_FALSE(list->addURLs({QUrl("https://example.org/movies/")}, 1));
  EXPECT_EQ(list->numberOfMovieRootPaths(), 4u);
}

TEST_F(RootList, RemovingAFolderActsOnMovieAndShowFoldersOnly) {
  list->addURLs({folder("M1"), folder("M2")}, 1);
  list->addURLs({folder("S1")}, 3);
  list->removeObjectAtIndex(0, 2);
  list->removeObjectAtIndex(5, 1);
  EXPECT_EQ(list->numberOfMovieRootPaths(), 2u);
  list->removeObjectAtIndex(0, 1);
  list->removeObjectAtIndex(0, 3);
  EXPECT_EQ(list->moviePaths(), QList<QUrl>{QUrl::fromLocalFile(at("M2/"))});
  EXPECT_TRUE(list->episodePaths().isEmpty());
}

TEST_F(RootList, VideoFilesAreFoundBySuffixCaseSensitivelyHiddenAndNestedOnesToo) {
  for (const char* name : {"m/a.mkv", "m/b.MP4", "m/c.mp4", "m/.hidden.avi", "m/sub/d.ts", "m/notes.txt"}) touch(name);
  QDir().mkpath(at("m/folder.mkv"));
  const QStringList files = OXRootList::getAllVideoFilesFromPath(at("m"));
  EXPECT_EQ(files, QStringList({at("m/.hidden.avi"), at("m/a.mkv"), at("m/c.mp4"), at("m/folder.mkv"),
                                at("m/sub/d.ts")}));
  EXPECT_EQ(OXRootList::getAllVideoFilesFromPath(at("m/")), files);
  EXPECT_TRUE(OXRootList::getAllVideoFilesFromPath(at("missing")).isEmpty());
}

TEST_F(RootList, FilesNotScannedLeaveOutKnownFilesAndListNestedFilesOnce) {
  for (const char* name : {"M/one.mkv", "M/two.mkv", "M/Inner/three.mkv", "M/four.avi", "S/s01e01.mkv"}) touch(name);
  list->addURLs({folder("M"), folder("M/Inner")}, 1);
  list->addURLs({folder("S")}, 3);
  library->addContent(libtest::movie("tt1", at("M/one.mkv")));
  library->addUnknown(libtest::file(OXFile::kTypeMovie, at("M/four.avi")));
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList({at("M/Inner/three.mkv"), at("M/two.mkv")}));
  EXPECT_EQ(list->getEpisodeFilesNotScanned(), QStringList{at("S/s01e01.mkv")});

  library->addContent(libtest::movie("tt2", at("M/two.mkv")));
  library->addUnknown(libtest::file(OXFile::kTypeMovie, at("M/Inner/three.mkv")));
  library->addContent(libtest::episode(10, 5, at("S/s01e01.mkv")));
  EXPECT_TRUE(list->getMovieFilesNotScanned().isEmpty());
  EXPECT_TRUE(list->getEpisodeFilesNotScanned().isEmpty());
  // Chosen links to folders the walk reads anyway, inside it or above it, bring no file a second time.
  ASSERT_TRUE(QFile::link(at("M/Inner"), at("M/Favourites")));
  ASSERT_TRUE(QFile::link(at("M"), at("M/Everything")));
  list->addURLs({QUrl::fromLocalFile(at("M/Favourites")), QUrl::fromLocalFile(at("M/Everything"))}, 1);
  touch("M/Inner/five.mkv");
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList{at("M/Inner/five.mkv")});
  // Titles an earlier version found under such a link's name are known by it, and go once deleted.
  touch("M/Inner/six.mkv");
  addMovies({"M/Favourites/six.mkv", "M/Favourites/gone.mkv"});
  const OXFolderListing listing = list->listFolders();
  list->removeElementsOutsideFolderToScan(listing);
  EXPECT_EQ(list->getMovieFilesNotScanned(listing), QStringList{at("M/Inner/five.mkv")});
  EXPECT_EQ(movieFiles(), QStringList({at("M/Favourites/six.mkv"), at("M/one.mkv"), at("M/two.mkv")}));
}

// Shows is a link to D, so the show folders' walk reads D/Films; the movie folder chosen inside it is read through it.
TEST_F(RootList, AFolderChosenInsideALinkToAFolderAnotherWalkReadsIsListedByItsName) {
  touch("D/Films/Kids/film.mkv");
  ASSERT_TRUE(QFile::link(at("D"), at("Shows")));
  list->addURLs({folder("D/Films/Kids")}, 1);
  list->addURLs({QUrl::fromLocalFile(at("Shows")), folder("D/Films")}, 3);
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList{at("D/Films/Kids/film.mkv")});
  EXPECT_EQ(list->getEpisodeFilesNotScanned(), QStringList{at("Shows/Films/Kids/film.mkv")});
}

TEST_F(RootList, APathIsInAFolderOnlyWhenItLiesBelowIt) {
  list->addURLs({QUrl::fromLocalFile("/home/u/Movies/")}, 1);
  list->addURLs({QUrl::fromLocalFile("/home/u/Shows")}, 3);
  EXPECT_TRUE(list->isInRootPath("/home/u/Movies/a.mkv", 1));
  EXPECT_TRUE(list->isInRootPath("/home/u/Movies/x/../b.mkv", 4));
  EXPECT_FALSE(list->isInRootPath("/home/u/Movies2/x.mkv", 1));
  EXPECT_FALSE(list->isInRootPath("/mnt/home/u/Movies/x.mkv", 1));
  EXPECT_FALSE(list->isInRootPath("/home/u/Movies/a.mkv", 3));
  EXPECT_TRUE(list->isInRootPath("/home/u/Shows/s/e.mkv", 5));
  EXPECT_FALSE(list->isInRootPath("/home/u/Shows/s/e.mkv", 2));
}

TEST_F(RootList, PurgeDropsDeletedAndOutsideFilesButKeepsFilesOfAnUnpluggedDisk) {
  touch("M/kept.mkv");
  touch("Elsewhere/outside.mkv");
  touch("Disk/on-disk.mkv");
  // Every film deleted, the file manager's own hidden file left behind: a folder, not a drive away.
  touch("Emptied/.directory");
  list->addURLs({folder("M"), folder("Disk"), folder("Emptied")}, 1);
  list->addURLs({folder("S")}, 3);
  touch("S/e1.mkv");
  const auto kept = libtest::movie("tt1", at("M/kept.mkv"));
  const auto deleted = libtest::movie("tt2", at("M/deleted.mkv"));
  const auto outside = libtest::movie("tt3", at("Elsewhere/outside.mkv"));
  const auto unplugged = libtest::movie("tt4", at("Disk/on-disk.mkv"));
  const auto emptied = libtest::movie("tt7", at("Emptied/last.mkv"));
  for (const auto& m : {kept, deleted, outside, unplugged, emptied}) library->addContent(m);
  const auto outsideUnknown = libtest::file(OXFile::kTypeMovie, at("Elsewhere/outside.mkv"));
  const auto goneUnknown = libtest::file(OXFile::kTypeEpisode, at("S/gone.mkv"));
  library->addUnknown(outsideUnknown);
  library->addUnknown(goneUnknown);
  library->addContent(libtest::show(5));
  library->addContent(libtest::show(6));
  const auto lastOfShow6 = libtest::episode(60, 6, at("S/deleted.mkv"));
  library->addContent(libtest::episode(50, 5, at("S/e1.mkv")));
  library->addContent(lastOfShow6);
  // The disk goes away: its folder is missing, its files with it.
  ASSERT_TRUE(QDir(at("Disk")).removeRecursively());

  QStringList posted;
  auto& centre = ox::NotificationCenter::defaultCenter();
  const auto t1 = centre.addObserver("reloadContentList", nullptr, [&](const ox::Notification& n) { posted << n.name; });
  const auto t2 = centre.addObserver("libraryChanged", nullptr, [&](const ox::Notification& n) { posted << n.name; });
  list->removeElementsOutsideFolderToScan();
  centre.removeObserver(t1);
  centre.removeObserver(t2);

  EXPECT_EQ(posted, QStringList({"reloadContentList", "libraryChanged"}));
  EXPECT_EQ(library->movieList(), OXLibrary::MovieList({kept, unplugged}));
  EXPECT_TRUE(library->unknownMovieList().isEmpty());
  EXPECT_TRUE(library->unknownEpisodeList().isEmpty());
  ASSERT_EQ(library->episodeList().size(), 1);
  ASSERT_EQ(library->showList().size(), 1);
  EXPECT_EQ(library->showList().first()->showID(), 5u);

  // Once its folder is no longer chosen, the absent disk's movie goes too.
  list->removeObjectAtIndex(1, 1);
  list->removeElementsOutsideFolderToScan();
  EXPECT_EQ(library->movieList(), OXLibrary::MovieList{kept});
}

TEST_F(RootList, ADiskMountedInsideAChosenFolderIsJudgedByItsOwnFolder) {
  touch("media/other.mkv");
  list->addURLs({folder("media"), folder("media/Disk")}, 1);
  const auto onDisk = libtest::movie("tt1", at("media/Disk/film.mkv"));
  const auto deleted = libtest::movie("tt2", at("media/gone.mkv"));
  library->addContent(onDisk);
  library->addContent(deleted);
  ASSERT_TRUE(QDir(at("media/Disk")).removeRecursively());
  list->removeElementsOutsideFolderToScan();
  EXPECT_EQ(library->movieList(), OXLibrary::MovieList{onDisk});
}

TEST_F(RootList, NamesAreWalkedInTextOrderAndLinkedFoldersAreNotFollowed) {
  for (const char* name : {"w/z.mkv", "w/\xc3\xa9.mkv", "w/\xf0\x9f\x98\x80.mkv", "w/\xef\xac\x80.mkv", "elsewhere/in.mkv"})
    touch(QString::fromUtf8(name));
  ASSERT_TRUE(QFile::link(at("elsewhere"), at("w/linked")));
  ASSERT_TRUE(QFile::link(at("elsewhere"), at("w/linked.mkv")));
  // UTF-16 order: the surrogate pair of U+1F600 comes before U+FB00.
  EXPECT_EQ(OXRootList::getAllVideoFilesFromPath(at("w")),
            QStringList({at("w/linked.mkv"), at("w/z.mkv"), at(QString::fromUtf8("w/\xc3\xa9.mkv")),
                         at(QString::fromUtf8("w/\xf0\x9f\x98\x80.mkv")), at(QString::fromUtf8("w/\xef\xac\x80.mkv"))}));
}

TEST_F(RootList, KnownFilesAreRecognisedWhateverFormTheirPathWasStoredIn) {
  for (const char* path : {"/a/b", "/a//b/", "a/./b/../c", "/", "//", "/a/..", ".", "", "/x/.hidden/..y", "/a/b/."})
    EXPECT_EQ(OXRootList::cleanedPath(path), QString(path).isEmpty() ? QString() : QDir::cleanPath(path)) << path;

  for (const char* name : {"M/one.mkv", "M/two.mkv", "M/three.mkv"}) touch(name);
  list->addURLs({folder("M")}, 1);
  const auto one = libtest::movie("tt1", root + "//M/./one.mkv");
  library->addContent(one);
  library->addUnknown(libtest::file(OXFile::kTypeMovie, at("M/sub/../two.mkv")));
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList{at("M/three.mkv")});
  library->removeContent(one);
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList({at("M/one.mkv"), at("M/three.mkv")}));
}

// A folder named in Latin-1 comes as the URL of its bytes ("%E9"), from a drop or a folder chooser: its files are
// found, and library.bin keeps it as that URL; a folder stored by earlier versions (a UTF-8 name) reads as it was.
TEST_F(RootList, ALatin1FolderIsKeptByItsBytesAndItsFilesAreFound) {
  const QByteArray latin1 = QFile::encodeName(root) + "/Caf\xe9";
  ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);
  std::FILE* f = std::fopen((latin1 + "/No\xebl.mkv").constData(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  touch("Caf\u00e9/utf8.mkv");
  const QString film = ox::decodeFileName(latin1 + "/No\xebl.mkv");
  const QUrl dropped = QUrl::fromEncoded("file://" + latin1.toPercentEncoding("/"));
  EXPECT_TRUE(list->addURLs({dropped}, 1));
  EXPECT_TRUE(list->addURLs({folder("Caf\u00e9")}, 1));
  EXPECT_FALSE(list->addURLs({QUrl::fromEncoded(dropped.toEncoded() + "/")}, 1));
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList({film, at("Caf\u00e9/utf8.mkv")}));
  ASSERT_EQ(list->moviePaths().size(), 2);
  EXPECT_EQ(list->moviePaths()[0].toString(QUrl::FullyEncoded), dropped.toString(QUrl::FullyEncoded) + "/");
  EXPECT_EQ(list->moviePaths()[1], QUrl::fromLocalFile(at("Caf\u00e9/")));

  library->addContent(libtest::movie("tt1", film));
  ASSERT_TRUE(library->saveLibrary());
  const auto reloaded = OXLibrary::libraryWithSupportFolder(root + "/support");
  EXPECT_EQ(reloaded->rootList()->moviePaths(), list->moviePaths());
  reloaded->rootList()->removeElementsOutsideFolderToScan();
  EXPECT_EQ(reloaded->movieList().size(), 1);
  EXPECT_EQ(reloaded->rootList()->getMovieFilesNotScanned(), QStringList{at("Caf\u00e9/utf8.mkv")});
}

TEST_F(RootList, ADeepTreeIsWalkedWhenDescriptorsRunShort) {
  QString deep = "deep";
  for (int level = 0; level < 40; ++level) deep += QStringLiteral("/d%1").arg(level);
  touch(deep + "/film.mkv");
  touch("deep/d0/beside.mkv");
  const QStringList expected{at("deep/d0/beside.mkv"), at(deep + "/film.mkv")};
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = rlim_t(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size() + 8);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const QStringList found = OXRootList::getAllVideoFilesFromPath(at("deep"));
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(found, expected);
}

TEST_F(RootList, PurgeJudgesStoredPathsInTheirCleanedForm) {
  touch("M/kept.mkv");
  list->addURLs({folder("M")}, 1);
  const auto kept = libtest::movie("tt1", root + "//M/./kept.mkv");
  const auto gone = libtest::movie("tt2", at("M/sub/../gone.mkv"));
  library->addContent(kept);
  library->addContent(gone);
  library->addUnknown(libtest::file(OXFile::kTypeMovie, at("M/../Elsewhere/x.mkv")));
  list->removeElementsOutsideFolderToScan();
  EXPECT_EQ(library->movieList(), OXLibrary::MovieList{kept});
  EXPECT_TRUE(library->unknownMovieList().isEmpty());
}

// Permissions as an ordinary user meets them: folders it cannot read are not deleted ones.
TEST_F(RootList, TitlesUnderAFolderThatCannotBeReadStayWhileADeletedOneGoes) {
  const QStringList titled{"M/Locked/a.mkv", "M/b.mkv", "M/gone.mkv", "C/c.mkv", "D/private/films/d.mkv",
                           "D/private/films/gone.mkv"};
  for (const QString& name : titled) touch(name);
  touch("D/private/films/new.mkv");
  // D/private can be passed through but not listed; the folder chosen inside it can.
  list->addURLs({folder("M"), folder("C"), folder("D"), folder("D/private/films")}, 1);
  addMovies(titled);
  for (const char* name : {"M/gone.mkv", "D/private/films/gone.mkv"}) ASSERT_TRUE(QFile::remove(at(name)));
  ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0711), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(at("M/Locked")).constData(), 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(at("C")).constData(), 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(at("D/private")).constData(), 0711), 0);
  // As root, permissions stop nobody: the walk runs as an ordinary user on this thread only.
  const bool asRoot = geteuid() == 0;
  if (asRoot) setfsuid(65534);
  struct Restore {
    QString root;
    bool asRoot;
    ~Restore() {
      if (asRoot) setfsuid(0);
      for (const char* name : {"/M/Locked", "/C", "/D/private"})
        ::chmod(QFile::encodeName(root + name).constData(), 0755);
    }
  } restore{root, asRoot};
  if (const int fd = ::open(QFile::encodeName(at("C")).constData(), O_RDONLY | O_DIRECTORY); fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "cannot make a folder unreadable here";
  }

  testing::internal::CaptureStderr();
  list->removeElementsOutsideFolderToScan();
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(movieFiles(),
            QStringList({at("C/c.mkv"), at("D/private/films/d.mkv"), at("M/Locked/a.mkv"), at("M/b.mkv")}));
  EXPECT_EQ(list->getMovieFilesNotScanned(), QStringList{at("D/private/films/new.mkv")});
  // One line for each folder whose titles stay.
  for (const QString& folder : {at("C"), at("M/Locked")}) {
    const QString line = folder + " cannot be seen (Permission denied)";
    EXPECT_NE(logged.find(line.toStdString()), std::string::npos) << logged;
  }
}

// A drive mounted on a folder below the chosen one.
TEST_F(RootList, TitlesOnADriveMountedBelowAChosenFolderStayWhileItIsAwayAndGoWhenDeletedFromIt) {
  for (const char* name : {"M/a.mkv", "Drive/b.mkv", "Drive/Old/c.mkv"}) touch(name);
  QDir().mkpath(at("M/NAS"));
  list->addURLs({folder("M")}, 1);
  addMovies({"M/a.mkv", "M/NAS/b.mkv", "M/NAS/Old/c.mkv"});
  QStringList whileAway, afterDeletion;
  if (!withDrive("Drive", "M/NAS", [&] {
        list->removeElementsOutsideFolderToScan();  // the walk sees the drive there
        unmountDrive("M/NAS");
        list->removeElementsOutsideFolderToScan();
        whileAway = movieFiles();
        mountDrive("Drive", "M/NAS");
        QDir(at("Drive/Old")).removeRecursively();
        list->removeElementsOutsideFolderToScan();
        afterDeletion = movieFiles();
      }))
    GTEST_SKIP() << "no mount namespace to be had here";
  EXPECT_EQ(whileAway, QStringList({at("M/NAS/Old/c.mkv"), at("M/NAS/b.mkv"), at("M/a.mkv")}));
  EXPECT_EQ(afterDeletion, QStringList({at("M/NAS/b.mkv"), at("M/a.mkv")}));
}

// A drive's mount point was chosen, then swapped for folders on the drive: the drive is there all along, so a film
// deleted from those folders goes at once, and the mount point, chosen no longer, is forgotten as a drive.
TEST_F(RootList, AFilmDeletedBelowADriveFolderThatIsNoLongerChosenGoes) {
  for (const char* name : {"Drive/Films/a.mkv", "Drive/Films/b.mkv", "Drive/Kids/c.mkv"}) touch(name);
  QDir().mkpath(at("M"));
  list->addURLs({folder("M")}, 1);
  addMovies({"M/Films/a.mkv", "M/Films/b.mkv", "M/Kids/c.mkv"});
  QStringList left;
  if (!withDrive("Drive", "M", [&] {
        list->removeElementsOutsideFolderToScan();  // the drive is seen on the chosen folder
        list->removeObjectAtIndex(0, 1);
        list->addURLs({folder("M/Films"), folder("M/Kids")}, 1);
        QFile::remove(at("M/Films/b.mkv"));
        list->removeElementsOutsideFolderToScan();
        left = movieFiles();
      }))
    GTEST_SKIP() << "no mount namespace to be had here";
  EXPECT_EQ(left, QStringList({at("M/Films/a.mkv"), at("M/Kids/c.mkv")}));
  EXPECT_FALSE(ox::UserDefaults::value("driveFolders").toStringList().contains(at("M")));
}

// A chosen folder that is a link to a drive: while the drive is away the link leads nowhere, and what lies under it,
// titles of the other kind too, is unknown rather than gone. Below a link that leads somewhere, a file is looked up.
TEST_F(RootList, TitlesUnderALinkWhoseDriveIsAwayStay) {
  for (const char* name : {"NAS/film.mkv", "NAS/Show/s01e01.mkv", "M/here.mkv", "Shelf/kept.mkv"}) touch(name);
  ASSERT_TRUE(QFile::link(at("NAS"), at("M/TV")));
  ASSERT_TRUE(QFile::link(at("Shelf"), at("M/Shelf")));
  list->addURLs({folder("M")}, 1);
  list->addURLs({QUrl::fromLocalFile(at("M/TV"))}, 3);
  addMovies({"M/here.mkv", "M/TV/film.mkv", "M/Shelf/kept.mkv", "M/Shelf/gone.mkv"});
  library->addContent(libtest::show(5));
  library->addContent(libtest::episode(50, 5, at("M/TV/Show/s01e01.mkv")));
  ASSERT_TRUE(QDir().rename(at("NAS"), at("NAS.away")));
  list->removeElementsOutsideFolderToScan();
  EXPECT_EQ(movieFiles(), QStringList({at("M/Shelf/kept.mkv"), at("M/TV/film.mkv"), at("M/here.mkv")}));
  EXPECT_EQ(library->episodeList().size(), 1);
}

// A drive seen below a chosen link walked on its own is remembered by the link's name; chosen while the drive is away,
// a show folder whose walk reads the link's folder names the drive otherwise, and the drive's titles still stay.
TEST_F(RootList, TitlesOfADriveRememberedUnderALinkStayWhenAnotherWalkTakesTheLinkOver) {
  touch("Drive/film.mkv");
  QDir().mkpath(at("S/Films/NAS"));
  ASSERT_TRUE(QFile::link(at("S/Films"), at("Films")));
  list->addURLs({QUrl::fromLocalFile(at("Films"))}, 1);
  addMovies({"Films/NAS/film.mkv"});
  QStringList whileAway;
  if (!withDrive("Drive", "S/Films/NAS", [&] {
        list->removeElementsOutsideFolderToScan();
        unmountDrive("S/Films/NAS");
        list->addURLs({folder("S")}, 3);
        for (int cycle = 0; cycle < 2; ++cycle) list->removeElementsOutsideFolderToScan();
        whileAway = movieFiles();
      }))
    GTEST_SKIP() << "no mount namespace to be had here";
  EXPECT_EQ(whileAway, QStringList{at("Films/NAS/film.mkv")});
}

// However deep a tree, walking it neither exhausts a thread's stack nor takes what lies too deep to walk for gone.
TEST_F(RootList, ATreeTooDeepToWalkWholeIsWalkedAsFarAsItGoes) {
  constexpr int kLevels = 8000;
  const QByteArray top = QFile::encodeName(at("deep"));
  ASSERT_EQ(::mkdir(top.constData(), 0755), 0);
  int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
  QString bottom = at("deep");
  for (int level = 0; level < kLevels && fd >= 0; ++level, bottom += "/d") {
    ::mkdirat(fd, "d", 0755);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(::openat(fd, "film.mkv", O_CREAT | O_WRONLY, 0644));
  ::close(fd);
  touch("deep/near.mkv");
  list->addURLs({folder("deep")}, 1);
  library->addContent(libtest::movie("tt1", bottom + "/film.mkv"));

  // On a thread with a small stack, as a pool's may have.
  struct Walk {
    QString folder;
    QStringList found;
  } walk{at("deep"), {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t(2) << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes,
                           [](void* w) -> void* {
                             auto* walk = static_cast<Walk*>(w);
                             walk->found = OXRootList::getAllVideoFilesFromPath(walk->folder);
                             return nullptr;
                           },
                           &walk),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(walk.found, QStringList{at("deep/near.mkv")});
  testing::internal::CaptureStderr();
  list->removeElementsOutsideFolderToScan();
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(library->movieList().size(), 1);
  EXPECT_NE(logged.find(" cannot be seen (it lies more than 256 folders deep), as when its drive is away: its 1 title "
                        "stays"),
            std::string::npos)
      << logged;

  // Paths this deep are longer than the system takes whole: the chain is lifted a level at a time to go.
  const QByteArray first = top + "/d", lifted = top + "/lifted";
  while (::rename((first + "/d").constData(), lifted.constData()) == 0)
    ASSERT_TRUE(::rmdir(first.constData()) == 0 && ::rename(lifted.constData(), first.constData()) == 0);
}

}  // namespace

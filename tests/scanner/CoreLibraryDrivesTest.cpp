// Cycles over a folder whose drive goes away and comes back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "tests/scanner/CoreLibraryFixture.h"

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

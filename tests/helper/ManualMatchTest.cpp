/*
 * Drives the helper's panel from end to end against the StandIn service. A scan of temporary
 * folders fills the content list, a file the scan could not identify is matched by hand through
 * the search list, and shows and episodes are matched again with fixContent. Each test starts from
 * resetHelperState with an idle engine and StandIn's recorded requests cleared. It then waits with
 * spinUntil for the engine, the list and the panel to settle before checking the rows, the saved
 * store, the queue reports StandIn received and the downloaded posters.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>
#include <unistd.h>

#include "core/OXLibrary.h"
#include "helper/OXContentListViewController.h"
#include "helper/OXPanelListController.h"
#include "helper/OXSearchListViewController.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/Info.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewTag.h"
#include "scanner/OXCoreLibrary.h"
#include "scanner/TVDb.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/StandIn.h"
#include "tests/support/TemporaryDir.h"
#include "tests/support/TestUtil.h"

using helpertest::episodeRecord;
using helpertest::showRecord;

namespace {

// Titles as the list's model shows them; the overload below gives the same for rows built outside
// a model.
QStringList titles(const QAbstractItemModel& model) { return helpertest::modelTitles(model); }

// Flattens rows the way the list shows them: a header's text, a file's fulltext for unrecognised
// files, or a movie's title; a row holding any other item adds nothing.
QStringList titles(const OXContentListViewController::Rows& rows) {
  QStringList out;
  for (const auto& row : rows) {
    if (row.isHeader())
      out << row.header;
    else if (auto file = std::dynamic_pointer_cast<OXFile>(row.item))
      out << file->fulltext();
    else if (auto movie = std::dynamic_pointer_cast<OXMovie>(row.item))
      out << movie->title();
  }
  return out;
}

// Waits up to 10000 ms for `count` requests to StandIn's queue endpoint and answers the ones it
// has recorded.
QVariantList queueMessages(int count) { return oxtest::StandIn::shared().waitForRequests("queue", count, 10000); }

// What the store's file says of a file's content: its digests, size and extension, then the identity.
QString expectedMessage(const QString& path, const QString& identity) {
  // A record made only to compute the digests of the file at `path`. For a file from
  // writeVideoFile the result is crc32, md5, sha1 and os joined by dots, then
  // 5242880.mkv.tt9000010, where 5242880 = 5 × 1048576.
  OXFile fresh(OXFile::kTypeMovie);
  fresh.setFilePath(path);
  return QStringList{fresh.crc32(), fresh.md5(), fresh.sha1(), fresh.os(), "5242880", QFileInfo(path).suffix(),
                     identity}
      .join('.');
}

class ManualMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here needs StandIn to answer searches and take queue reports; without it the test
    // stops at once.
    ASSERT_TRUE(oxtest::StandIn::shared().isRunning());
    helpertest::resetHelperState();
    TVDbClient::sharedInstance().setApiKey("4CFBBFF92CCAC53D");
    // A scan still running from an earlier test would change the library under this one, so setup
    // waits up to 30 s for the engine to go idle before clearing StandIn's recorded requests.
    ASSERT_TRUE(oxtest::spinUntil([] { return !OXCoreLibrary::shareCoreLibrary()->isUpdating(); }, 30000));
    oxtest::StandIn::shared().clear();
  }
  OXLibrary* library() const { return OXLibrary::shareLibrary(); }
  // Each test's folders live under this directory.
  oxtest::TemporaryDir dir;
};

}  // namespace

TEST_F(ManualMatch, AScanFillsTheOpenListAndAFileIdentifiedByHandMovesToItsPlace) {
  OXPanelListController panel;
  OXContentListViewController* list = panel.contentListViewController();
  panel.view()->show();
  panel.setPopUpState(1);
  const QString movies = dir.filePath("Movies");
  const QString unknown = movies + "/Galss Harbour Lights.mkv";
  // Two names the scan identifies and one misspelt name it does not; each is a 5 MiB sparse file.
  for (const QString& name : {QString("The Glass Harbour (1998).mkv"), QString("Copper Lanterns 2004.mkv")})
    helpertest::writeVideoFile(movies + "/" + name);
  helpertest::writeVideoFile(unknown);
  int resets = 0;
  // Counting resets and inserts separately tells the one rebuild at the start of the scan apart
  // from rows that arrive live.
  QObject::connect(list, &QAbstractItemModel::modelReset, [&] { ++resets; });
  int inserts = 0;
  QObject::connect(list, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });

  // The searches wait until the cycle's opening rebuild of the list is done, so that what they find comes live.
  oxtest::StandIn::shared().fault("search", "delay", -1, {}, 30);
  OXCoreLibrary* engine = OXCoreLibrary::shareCoreLibrary();
  engine->addURLsToRootList({QUrl::fromLocalFile(movies + "/")}, 1);
  // A reset with no insert yet shows the opening rebuild finished before any search answer came
  // back.
  ASSERT_TRUE(oxtest::spinUntil([&] { return resets > 0; }));
  ASSERT_EQ(inserts, 0);
  // Clearing the fault releases the held searches.
  oxtest::StandIn::shared().clear();
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));
  ASSERT_TRUE(oxtest::spinUntil([&] { return !list->isSyncing(); }));
  // Row 1 is the unrecognised file, listed by its lowercased name under its header; each
  // identified movie follows under its own letter header.
  const QStringList scanned{"Not recognized", "galss harbour lights", "C", "Copper Lanterns", "T", "The Glass Harbour"};
  oxtest::spinUntil([&] { return titles(*list) == scanned; });  // the last delegate call may still be on its way
  EXPECT_EQ(titles(*list), scanned);
  EXPECT_EQ(titles(OXContentListViewController::buildMovieList()), scanned);  // as a rebuild would list them
  // At least three inserts means rows arrived one by one, not through a reset.
  EXPECT_GE(inserts, 3);

  // A picture of the panel once the posters are in.
  QWidget* copper = list->cellForKey("tt9000002");
  // The cell is looked up by the movie's IMDb key; tag 1 inside it is the poster label.
  ASSERT_NE(copper, nullptr);
  QLabel* poster = ox::viewWithTag<QLabel>(copper, 1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return !poster->pixmap().isNull(); }));
  oxtest::spinFor(ox::TableView::kFadeMs + 100);  // the last rows in have faded in
  // The grab is saved under the build directory so the frame can be looked at after a run.
  const QImage shot = panel.view()->grab().toImage();
  QDir().mkpath(OX_BINARY_DIR "/test-frames");
  EXPECT_TRUE(shot.save(OX_BINARY_DIR "/test-frames/helper_lists_after_scan.png"));
  // The poster's centre in panel coordinates is scaled by the image's device pixel ratio, because
  // the grab is in device pixels; at ratio 2 the point (40, 60) reads pixel (80, 120).
  const QPoint centre = poster->mapTo(panel.view(), poster->rect().center());
  EXPECT_NE(shot.pixelColor(centre * shot.devicePixelRatio()), QColor(0xe3, 0xe3, 0xe8));  // the empty frame

  // The unrecognised file by hand: its own title finds nothing, an edited one does.
  QWidget* row = list->contentTableView()->viewAtRow(1);
  // Tag 4 in the unrecognised row is its Identify button; clicking it opens the search list on the
  // file's own name, for which StandIn finds nothing.
  auto* identify = qobject_cast<QAbstractButton*>(ox::viewWithTag(row, 4));
  ASSERT_NE(identify, nullptr);
  EXPECT_EQ(identify->text(), "Identify Movie");
  identify->click();
  OXSearchListViewController* search = panel.searchListViewController();
  ASSERT_TRUE(oxtest::spinUntil([&] { return search->message()->text() == "No results were found"; }));
  EXPECT_EQ(panel.popUpTitle()->text(), "Identify Movie");
  search->searchTextField()->setText("Harbour Lights");
  search->search();
  // Two results are expected, and the table must be shown before row 0 has a view to click.
  ASSERT_TRUE(oxtest::spinUntil([&] { return search->rowCount() == 2 && !search->contentTableView()->isHidden(); }));
  ASSERT_TRUE(oxtest::spinUntil([&] { return search->contentTableView()->viewAtRow(0) != nullptr; }));
  EXPECT_EQ(std::dynamic_pointer_cast<OXMovie>(search->sourceArray()[0])->imdb(), "tt9000010");  // the 2016 one
  // Choosing row 0's button starts the fix; the status reads "Applying changes" at once, before
  // the work completes.
  qobject_cast<QAbstractButton*>(ox::viewWithTag(search->contentTableView()->viewAtRow(0), 4))->click();
  EXPECT_EQ(search->message()->text(), "Applying changes");

  // Both must hold: the fix has ended and the list shows the new title, with the unrecognised
  // section gone.
  ASSERT_TRUE(oxtest::spinUntil([&] { return !panel.isFixing() && titles(*list).contains("Harbour Lights"); }));
  EXPECT_EQ(titles(*list), (QStringList{"C", "Copper Lanterns", "H", "Harbour Lights", "T", "The Glass Harbour"}));
  // The pop-up title returns to the panel's own title once the search list is left.
  EXPECT_TRUE(oxtest::spinUntil([&] { return panel.popUpTitle()->text() == "Ombrix Helper"; }));
  EXPECT_TRUE(library()->unknownMovieList().isEmpty());

  // The saved store has it, with the file; the queue has the exact report; the poster came in.
  const auto saved = OXLibrary::libraryWithSupportFolder(ox::applicationSupportDirectory());
  std::shared_ptr<OXMovie> found;
  for (const auto& movie : saved->movieList())
    if (movie->imdb() == "tt9000010") found = movie;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->file()->filePath(), unknown);
  EXPECT_TRUE(saved->unknownMovieList().isEmpty());
  // Exactly one MovieHashes report, its message built as expectedMessage describes for the file
  // and its new IMDb key.
  const QVariantList sent = queueMessages(1);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].toMap().value("queue").toString(), "MovieHashes");
  EXPECT_EQ(sent[0].toMap().value("message").toString(), expectedMessage(unknown, "tt9000010"));
  // Poster downloads run on their own; waiting for them keeps the file check from racing.
  engine->waitForDownloads();
  EXPECT_TRUE(QFileInfo::exists(library()->pathWithFolder("posters", "poster_tt9000010.png")));
}

TEST_F(ManualMatch, Latin1NamesAreSearchedAndShownAsTheLettersTheyHold) {
  // Names are built from raw bytes rather than QString, so the files on disk carry Latin-1 bytes
  // that are not valid UTF-8.
  const QByteArray movies = QFile::encodeName(dir.filePath("Movies"));
  QDir().mkpath(dir.filePath("Movies"));
  const QByteArray known = movies + "/Caf\xe9 No\xebl 2007.mkv", unknown = movies + "/Vid\xe9o du Caf\xe9.mkv";
  for (const QByteArray& name : {known, unknown}) {
    std::FILE* f = std::fopen(name.constData(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
    // Each file is created empty and then extended to 5 × 1048576 bytes, the size writeVideoFile
    // gives, so it is large enough to be sampled.
    ASSERT_EQ(::truncate(name.constData(), 5 * 1048576), 0);
  }
  OXPanelListController panel;
  OXContentListViewController* list = panel.contentListViewController();
  panel.view()->show();
  panel.setPopUpState(1);
  OXCoreLibrary* engine = OXCoreLibrary::shareCoreLibrary();
  engine->addURLsToRootList({QUrl::fromLocalFile(dir.filePath("Movies") + "/")}, 1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));
  ASSERT_TRUE(oxtest::spinUntil([&] { return !list->isSyncing(); }));
  // Both names show their accented letters decoded: the identified one as its title, the
  // unrecognised one lowercased.
  const QStringList expected{"Not recognized", "vidéo du café", "C", "Café Noël"};
  oxtest::spinUntil([&] { return titles(*list) == expected; });  // the last delegate call may still be on its way
  EXPECT_EQ(titles(*list), expected);
  // Only "Café Noël 2007" is identified, as tt9000004.
  ASSERT_EQ(library()->movieList().size(), 1);
  EXPECT_EQ(library()->movieList()[0]->imdb(), "tt9000004");
  EXPECT_EQ(ox::encodeFileName(library()->movieList()[0]->file()->filePath()), known);  // still leads to the file
  QWidget* row = list->contentTableView()->viewAtRow(1);
  ASSERT_NE(row, nullptr);
  // Tag 3 in the unrecognised row is the label whose tool tip holds the full file name as read
  // from its bytes.
  EXPECT_EQ(ox::viewWithTag<QLabel>(row, 3)->toolTip(), "Vidéo du Café.mkv");
}

TEST_F(ManualMatch, AShowFixedByAnotherTakesItsEpisodesAndAnEpisodeMatchedAgainLeavesNoTwin) {
  const QString folder = dir.filePath("Orbit");
  // Three episode files; the wrongly matched show 3310 holds all three, as episodes 4357, 4358 and
  // 4366.
  const QStringList files{folder + "/Orbit Station S01E01.mkv", folder + "/Orbit Station S01E02.mkv",
                          folder + "/Orbit Station S02E01.mkv"};
  for (const QString& file : files) helpertest::writeVideoFile(file);
  const auto wrong = showRecord(3310, "Orbit Station");
  library()->addContent(wrong);
  library()->addContent(episodeRecord(4357, 3310, 1, 1, files[0]));
  library()->addContent(episodeRecord(4358, 3310, 1, 2, files[1]));
  library()->addContent(episodeRecord(4366, 3310, 2, 1, files[2]));

  OXPanelListController panel;
  bool done = false;
  // Replaces show 3310 with 4402; the callback sets done when the work ends, which may take up to
  // 20 s below.
  panel.fixContent(wrong, showRecord(4402, "Orbit Station"), [&] { done = true; });
  ASSERT_TRUE(oxtest::spinUntil([&] { return done; }, 20000));
  ASSERT_EQ(library()->showList().size(), 1);
  EXPECT_EQ(library()->showList()[0]->showID(), 4402u);
  QMap<quint64, QString> episodes;
  for (const auto& episode : library()->episodeList())
    episodes.insert(episode->episodeID(), episode->file()->filePath());
  // Show 4402 has S01E01 and S01E02, as 4360 and 4361 on the same files; it has no S02E01, so that
  // file is no longer an episode.
  EXPECT_EQ(episodes, (QMap<quint64, QString>{{4360, files[0]}, {4361, files[1]}}));
  // The one the right show lacks is unrecognised now, and no longer an episode.
  ASSERT_EQ(library()->unknownEpisodeList().size(), 1);
  EXPECT_EQ(library()->unknownEpisodeList()[0]->filePath(), files[2]);
  QStringList reports;
  for (const QVariant& sent : queueMessages(2))
    reports << sent.toMap().value("queue").toString() + ":" + sent.toMap().value("message").toString().section('.', -1);
  reports.sort();
  EXPECT_EQ(reports, (QStringList{"EpisodeHashes:4360", "EpisodeHashes:4361"}));

  // An episode matched again goes to the new show with its own file; the old record goes.
  std::shared_ptr<OXEpisode> first;
  // The new show's record for the first file, episode 4360.
  for (const auto& episode : library()->episodeList())
    if (episode->episodeID() == 4360) first = episode;
  done = false;
  panel.fixContent(first, showRecord(812, "Lantern Street"), [&] { done = true; });
  ASSERT_TRUE(oxtest::spinUntil([&] { return done; }, 20000));
  // After the second fix, 4341 takes the place of 4360 on the same file, and the unrecognised
  // S02E01 file becomes 4345, so nothing is left unrecognised.
  episodes.clear();
  for (const auto& episode : library()->episodeList())
    episodes.insert(episode->episodeID(), episode->file()->filePath());
  // Its namesake among the unrecognised files follows it.
  EXPECT_EQ(episodes, (QMap<quint64, QString>{{4341, files[0]}, {4345, files[2]}, {4361, files[1]}}));
  EXPECT_TRUE(library()->unknownEpisodeList().isEmpty());
  // The library caches the show chosen by hand under the file's fulltext and lists it among its
  // shows.
  const auto cached = library()->cachedShow(first->file()->fulltext());
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->showID(), 812u);
  EXPECT_TRUE(library()->showAlreadyExistInList(showRecord(812, "Lantern Street")));
}

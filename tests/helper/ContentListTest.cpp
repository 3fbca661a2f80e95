/*
 * Tests the content list controller end to end. Each test seeds the shared library through the
 * helper builders, builds a fresh controller, and checks the rows, roles and cell widgets it
 * exposes as a model and a table. Live engine reports go in through contentAdded, unknownAdded and
 * removeUnknown, once from another thread, and synced waits for the controller to apply them
 * before anything is checked. Later tests drive scrolling, hover events, text eliding and poster
 * downloads against a server set up through StandIn.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <thread>

#include "core/OXLibrary.h"
#include "helper/OXContentListViewController.h"
#include "helper/OXPanelListControllerDelegate.h"
#include "platform/ui/NSImageView_AFNetworking.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewTag.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestUtil.h"

using helpertest::episodeRecord;
using helpertest::fileAt;
using helpertest::movieRecord;
using helpertest::showRecord;

namespace {

// Reads column 0's display text for every row, so the "Not recognized" header, the section letters
// and the item titles come back as one flat list in row order.
QStringList titles(const OXContentListViewController& list) { return helpertest::modelTitles(list); }

bool synced(const OXContentListViewController& list) {
  // Waits until isSyncing turns false, then always spins a further 20 of spinFor's units so work
  // queued behind the flag can land. The comma expression makes the result depend only on the
  // first wait.
  return oxtest::spinUntil([&] { return !list.isSyncing(); }) && (oxtest::spinFor(20), true);
}

// Records every item pushed to the search list and ignores the other callbacks, so a test can
// check what a row's button opened.
class Pushes : public OXPanelListControllerDelegate {
 public:
  void pushToSearchListWithData(const ox::CodingPtr& item) override { pushed << item; }
  void popToContentList() override {}
  void fixContent(const ox::CodingPtr&, const ox::CodingPtr&, std::function<void()>) override {}
  QList<ox::CodingPtr> pushed;
};

class ContentList : public ::testing::Test {
 protected:
  // The library is a process-wide singleton that outlives each controller, so it and the stored
  // defaults are cleared before every test.
  void SetUp() override { helpertest::resetHelperState(); }
  OXLibrary* library() const { return OXLibrary::shareLibrary(); }
};

}  // namespace

// Unrecognised files come first in the order they were added (b before a), then titles grouped
// under one-character headers: "alien" and "Avatar" share "A", and "Élite" falls under a trailing
// "#".
TEST_F(ContentList, ATabListsItsUnrecognisedFilesThenItsTitlesBySection) {
  library()->addUnknown(fileAt("/m/b.mkv", 1));
  library()->addUnknown(fileAt("/m/a.mkv", 1));
  // A type 3 file is listed only under the show tab, so "x" is missing from the movie list and
  // appears after the click below.
  library()->addUnknown(fileAt("/tv/x.S01E01.mkv", 3));
  for (const auto& [imdb, title] :
       {std::pair{"tt1", "alien"}, {"tt2", "Avatar"}, {"tt3", "12 Monkeys"}, {"tt4", "Zorro"}, {"tt5", "Élite"}})
    library()->addContent(movieRecord(imdb, title, QStringLiteral("/m/%1.mkv").arg(imdb)));
  library()->addContent(showRecord(812, "Lantern Street"));

  OXContentListViewController list;
  EXPECT_EQ(titles(list), (QStringList{"Not recognized", "b", "a", "#", "12 Monkeys", "A", "alien", "Avatar", "Z",
                                       "Zorro", "#", "Élite"}));
  // Header rows are 25 high and item rows 74, taken from SizeHintRole.
  EXPECT_EQ(list.index(0, 0).data(Qt::SizeHintRole).toSize().height(), 25);
  EXPECT_EQ(list.index(1, 0).data(Qt::SizeHintRole).toSize().height(), 74);
  EXPECT_EQ(list.index(1, 0).data(OXContentListViewController::kKeyRole).toString(), "/m/b.mkv");
  // The movie tab starts selected and reports 1; the show tab reports 2.
  EXPECT_EQ(list.buttonSegmentedSelected(), 1);

  list.showButton()->click();
  EXPECT_EQ(list.buttonSegmentedSelected(), 2);
  EXPECT_EQ(titles(list), (QStringList{"Not recognized", "x", "L", "Lantern Street"}));
  list.showButton()->click();  // the selected tab clicked again stays selected
  EXPECT_EQ(list.buttonSegmentedSelected(), 2);
  EXPECT_FALSE(list.movieButton()->isChecked());
  EXPECT_EQ(OXContentListViewController::getCharacterForTitle(QString()), "#");
}

// Of the nine reports, the repeated Azure, the type 3 file and the show record add nothing to the
// movie tab, so six rows arrive, each as an insertion and none as a reset.
TEST_F(ContentList, WhatTheEngineReportsWhileOpenGoesToItsPlaceWithoutARebuild) {
  for (const auto& [imdb, title] : {std::pair{"tt1", "Alien"}, {"tt2", "Avatar"}, {"tt3", "Zorro"}})
    library()->addContent(movieRecord(imdb, title, QStringLiteral("/m/%1.mkv").arg(imdb)));
  OXContentListViewController list;
  // State 1 opens the list so that reports are applied; state 2 below closes it.
  list.setPopUpState(1);
  ASSERT_TRUE(synced(list));
  int resets = 0;
  QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });
  int inserts = 0;
  QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });

  // From a thread of the engine's, in this order.
  std::thread engine([&] {
    list.contentAdded(movieRecord("tt4", "Amelie", "/m/tt4.mkv"));
    list.contentAdded(movieRecord("tt5", "Azure", "/m/tt5.mkv"));
    list.contentAdded(movieRecord("tt6", "aardvark", "/m/tt6.mkv"));
    list.contentAdded(movieRecord("tt7", "Batman", "/m/tt7.mkv"));
    list.contentAdded(movieRecord("tt5", "Azure", "/m/tt5.mkv"));  // told twice
    list.contentAdded(movieRecord("tt8", "42", "/m/tt8.mkv"));
    list.unknownAdded(fileAt("/m/new.mkv", 1));
    list.unknownAdded(fileAt("/tv/new.S01E01.mkv", 3));  // the show tab is not shown
    list.contentAdded(showRecord(9, "Show"));
  });
  // Joining first means every report is queued before synced starts waiting for the queue to
  // drain.
  engine.join();
  ASSERT_TRUE(synced(list));
  EXPECT_EQ(titles(list), (QStringList{"Not recognized", "new", "#", "42", "A", "Alien", "Amelie", "Avatar", "Azure",
                                       "aardvark", "B", "Batman", "Z", "Zorro"}));
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(inserts, 6);

  // A second unrecognised file goes to the top of the block; closing drops what still waits.
  list.unknownAdded(fileAt("/m/newer.mkv", 1));
  ASSERT_TRUE(synced(list));
  EXPECT_EQ(titles(list).mid(0, 3), (QStringList{"Not recognized", "newer", "new"}));
  list.setPopUpState(2);
  // Reported after the close, this movie never reaches the rows.
  list.contentAdded(movieRecord("tt9", "Late", "/m/tt9.mkv"));
  ASSERT_TRUE(synced(list));
  EXPECT_FALSE(titles(list).contains("Late"));
}

TEST_F(ContentList, RowsAreFoundWhereTheyStandAndAShowCountsItsEpisodes) {
  const auto u1 = fileAt("/tv/one.S01E01.mkv", 3);
  const auto u2 = fileAt("/tv/two.S01E01.mkv", 3);
  library()->addUnknown(u1);
  library()->addUnknown(u2);
  library()->addContent(showRecord(812, "Lantern Street"));
  OXContentListViewController list;
  Pushes delegate;
  list.setDelegate(&delegate);
  list.showButton()->click();
  list.setPopUpState(1);
  list.view()->show();
  // Cells are made only once the view is shown, so this waits until the show's row, keyed by its
  // id "812", has a widget.
  ASSERT_TRUE(oxtest::spinUntil([&] { return list.cellForKey("812") != nullptr; }));

  QWidget* show = list.cellForKey("812");
  // The tag 3 label holds the episode count. It is read again below on the same widget, so the
  // count changes in place.
  QLabel* count = ox::viewWithTag<QLabel>(show, 3);
  EXPECT_EQ(count->text(), "0 episodes");
  const auto episode = episodeRecord(4341, 812, 1, 1, "/tv/ls.S01E01.mkv");
  library()->addContent(episode);
  // The store is told before the controller, the same order the engine uses.
  list.contentAdded(episode);
  ASSERT_TRUE(synced(list));
  EXPECT_EQ(count->text(), "1 episodes");

  // A file placed live stands at the top of its block, though the store lists it last; once the store has let it
  // go, its row is still found.
  const auto u3 = fileAt("/tv/three.S01E01.mkv", 3);
  library()->addUnknown(u3);
  list.unknownAdded(u3);
  ASSERT_TRUE(synced(list));
  EXPECT_EQ(titles(list).mid(0, 4), (QStringList{"Not recognized", "three", "one", "two"}));
  // The store drops the file first, so the controller has to find the row by itself.
  library()->removeUnknown(u3);
  list.removeUnknown(u3);
  ASSERT_TRUE(synced(list));
  EXPECT_EQ(titles(list).mid(0, 3), (QStringList{"Not recognized", "one", "two"}));
  // A file reported and at once recognised leaves no row behind: the removal waits for the insertion.
  const auto u4 = fileAt("/tv/four.S01E01.mkv", 3);
  // Unlike u3, u4 never reaches the store.
  list.unknownAdded(u4);
  list.removeUnknown(u4);
  ASSERT_TRUE(synced(list));
  EXPECT_EQ(titles(list).mid(0, 3), (QStringList{"Not recognized", "one", "two"}));
  list.removeUnknown(u1);
  list.removeUnknown(u2);
  ASSERT_TRUE(synced(list));
  // Once the last unrecognised file goes, its header goes with it.
  EXPECT_EQ(titles(list), (QStringList{"L", "Lantern Street"}));

  // The row's button shows under the pointer only, and opens the search for the row's item.
  auto* button = qobject_cast<QAbstractButton*>(ox::viewWithTag(show, 4));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isHidden());
  // Any point inside the cell will do: only the enter and leave events matter.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(show, &enter);
  EXPECT_FALSE(button->isHidden());
  EXPECT_EQ(button->text(), "Fix Incorrect Match");
  EXPECT_EQ(button->width(), 120);
  button->click();
  ASSERT_EQ(delegate.pushed.size(), 1);
  EXPECT_EQ(std::dynamic_pointer_cast<OXShow>(delegate.pushed[0])->showID(), 812u);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(show, &leave);
  EXPECT_TRUE(button->isHidden());
}

TEST_F(ContentList, ScrollingEndToEndKeepsOnlyTheRowsInSightAliveEachShowingItsOwnRow) {
  // 600 movies plus one unrecognised file make a list many pages long.
  library()->addUnknown(fileAt("/m/odd reel.mkv", 1));
  for (int i = 0; i < 600; ++i)
    library()->addContent(movieRecord(QStringLiteral("tt%1").arg(i), QStringLiteral("Movie %1").arg(i, 4, 10, QChar('0')),
                                      QStringLiteral("/m/%1.mkv").arg(i)));
  OXContentListViewController list;
  list.setPopUpState(1);
  list.view()->show();
  ox::TableView* table = list.contentTableView();
  QScrollBar* bar = table->verticalScrollBar();
  // Each direct child of the viewport is a live row widget, so this counts the rows kept alive.
  const auto rowWidgets = [&] { return table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(); };
  const auto checkRowsInSight = [&] {
    const auto [first, last] = table->visibleRows();
    for (int row = first; row <= last; ++row) {
      QWidget* view = table->viewAtRow(row);
      ASSERT_NE(view, nullptr) << row;
      const QModelIndex index = list.index(row, 0);
      const QString key = index.data(OXContentListViewController::kKeyRole).toString();
      if (key.isEmpty()) {
        // Header rows have no key and show their text in tag 1. Item rows carry the title as the
        // tooltip of tag 2 and the key in tag 5.
        EXPECT_EQ(ox::viewWithTag<QLabel>(view, 1)->text(), index.data().toString()) << row;
      } else {
        EXPECT_EQ(ox::viewWithTag<QLabel>(view, 2)->toolTip(), index.data().toString()) << row;
        EXPECT_EQ(ox::viewWithTag<QLabel>(view, 5)->text(), key) << row;
      }
    }
  };

  qsizetype most = 0;
  bar->setValue(0);
  QCoreApplication::processEvents();
  // The rows in sight at the top give the page size that the bound below is measured against.
  const auto [first, last] = table->visibleRows();
  while (true) {
    QCoreApplication::processEvents();
    most = std::max(most, rowWidgets());
    checkRowsInSight();
    if (bar->value() >= bar->maximum()) break;
    bar->setValue(bar->value() + bar->pageStep());
  }
  // Reused widgets keep the count near one page. For example, 10 rows in sight allow at most 2 ×
  // 10 + 2 = 22 widgets.
  EXPECT_LE(most, 2 * (last - first + 1) + 2);

  // Back at the top, the unrecognised file's row is that file's again, button and all.
  bar->setValue(0);
  QCoreApplication::processEvents();
  checkRowsInSight();
  // Row 0 is the "Not recognized" header and row 1 the single unrecognised file. Row 2 is the "M"
  // header, so "Movie 0000" (tt0) stands at row 3.
  auto* button = qobject_cast<QAbstractButton*>(ox::viewWithTag(table->viewAtRow(1), 4));
  EXPECT_EQ(button->text(), "Identify Movie");
  EXPECT_EQ(button->width(), 94);
  EXPECT_EQ(list.cellForKey("tt0"), table->viewAtRow(3));
}

TEST_F(ContentList, LongNamesEndInAnEllipsisClearOfTheScrollBarFromTheFirstPaint) {
  const QString latin = "An Extraordinarily Long Winter Voyage Across the Frozen Northern Seas and Back Home Again";
  const QString arabic = QString::fromUtf8("حكاية المنارة البعيدة في ليلة شتاء طويلة جدا");
  library()->addUnknown(fileAt("/m/" + latin + ".mkv", 1));
  library()->addUnknown(fileAt("/m/" + arabic + ".mkv", 1));
  library()->addUnknown(fileAt("/m/A Name Broken\nOver Two Lines That Runs On Well Past The Width Of The Row.mkv", 1));
  library()->addContent(movieRecord("tt1", latin, "/m/tt1.mkv"));
  library()->addContent(movieRecord("tt2", arabic, "/m/" + arabic + " 2019 1080p.mkv"));
  // Left to right with a right-to-left run inside: its cut comes back wider than asked for.
  library()->addContent(movieRecord("tt13", "The Lighthouse " + arabic + " (Director's Cut)", "/m/tt13.mkv"));
  for (int i = 3; i < 12; ++i)
    library()->addContent(movieRecord(QStringLiteral("tt%1").arg(i), "Reel", QStringLiteral("/m/%1.mkv").arg(i)));
  OXContentListViewController list;
  list.setPopUpState(1);
  list.view()->show();
  ox::TableView* table = list.contentTableView();
  // Waiting for the scroll bar first means the widths checked already leave room for it on the
  // first paint.
  ASSERT_TRUE(oxtest::spinUntil([&] { return table->viewAtRow(1) && table->verticalScrollBar()->isVisible(); }));
  int cut = 0;
  const auto checkRowsInSight = [&] {
    const auto [first, last] = table->visibleRows();
    // Only keyed item rows are checked. Tags 2 and 3 are both measured, and each label found cut
    // adds one to the total.
    for (int row = first; row <= last; ++row)
      if (!list.index(row, 0).data(OXContentListViewController::kKeyRole).toString().isEmpty())
        for (int tag : {2, 3}) cut += helpertest::expectTextFits(ox::viewWithTag<QLabel>(table->viewAtRow(row), tag), table->viewport());
  };
  checkRowsInSight();
  table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());  // the Arabic title's row, made now
  QCoreApplication::processEvents();
  checkRowsInSight();
  // The long Latin, Arabic, two-line and mixed-direction names must yield at least five cut labels
  // across both passes.
  EXPECT_GE(cut, 5);
}

// The bucket answers every thumbnail with 2 GiB of zeros gzip-compressed on the way: each download ends at what a
// thumbnail can be, so rows waiting on such a bucket hold little memory and show nothing.
TEST_F(ContentList, ThumbnailsThatNeverEndAreCutShortAtWhatAThumbnailCanBe) {
  oxtest::StandIn& standIn = oxtest::StandIn::shared();
  ASSERT_TRUE(standIn.clear());
  // A count of -1 applies the fault to every request whose path has /w75/. The four posters are
  // given as original-size URLs, so the four requests counted below show that loadPoster asks for
  // the /w75/ size.
  ASSERT_TRUE(standIn
                  .command({{"cmd", "fault"}, {"service", "bucket"}, {"kind", "flood"}, {"count", -1},
                            {"path", "/w75/"}, {"bytes", qint64(2) << 30}, {"encoding", "gzip"}})
                  .value("ok")
                  .toBool());
  std::vector<std::unique_ptr<QLabel>> views;
  for (int i = 0; i < 4; ++i) {
    views.push_back(std::make_unique<QLabel>());
    OXContentListViewController::loadPoster(
        views.back().get(), QUrl(standIn.baseUrl("bucket") + QStringLiteral("/images/original/poster_tt%1.png").arg(i)));
  }
  const auto ended = [&] {
    // A view with no image request operation left has finished its download, however it ended.
    return std::all_of(views.begin(), views.end(), [](const auto& v) { return !ox::af_imageRequestOperation(v.get()); });
  };
  EXPECT_TRUE(oxtest::spinUntil(ended, 60000));
  EXPECT_EQ(standIn.requests("bucket").size(), 4);
  const qint64 peak = oxtest::peakResidentBytes();
  // Four fully held 2 GiB bodies would come to 8 GiB, far above the 300 MiB ceiling.
  EXPECT_LT(peak, qint64(300) << 20) << peak / (1 << 20) << " MB";
  for (const auto& view : views) EXPECT_TRUE(view->pixmap().isNull());
  standIn.clear();
}

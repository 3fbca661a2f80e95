/*
 * Exercises the search list's controller on its own, with a minimal delegate and StandIn answering
 * or holding search requests. Tests shape the answers with StandIn's answer and fault calls, then
 * drive the list through setContent, search, scrolling and keys. They check which answers reach
 * the rows, when the next page is asked for, that long titles are cut with an ellipsis, that a
 * page with a stalled search is destroyed quickly, and how the detail line is built.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "helper/OXPanelListControllerDelegate.h"
#include "helper/OXSearchListViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewTag.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestUtil.h"

namespace {

// A delegate that counts pops and ends any fix at once; pushing does nothing, because the
// controller is used directly.
class Panel : public OXPanelListControllerDelegate {
 public:
  void pushToSearchListWithData(const ox::CodingPtr&) override {}
  void popToContentList() override { ++pops; }
  void fixContent(const ox::CodingPtr&, const ox::CodingPtr&, std::function<void()> done) override { done(); }
  int pops = 0;
};

QStringList resultTitles(const OXSearchListViewController& search) { return helpertest::modelTitles(search); }

// Counts the search requests StandIn has recorded whose path contains `part`, such as "start=20"
// for the second page, or "arbour" to match Harbour in either case.
int requestsWith(const QString& part) {
  int n = 0;
  for (const QVariant& r : oxtest::StandIn::shared().requests("search"))
    if (r.toMap().value("path").toString().contains(part)) ++n;
  return n;
}

// A search answer of movies with these titles, numbered from `first`.
QByteArray titled(const QStringList& titles, int first = 0) {
  // Ids are tt81 followed by n padded to five digits, so n = 3 gives tt8100003; "found" is fixed
  // at 40 whatever the number of hits.
  QJsonArray hits;
  for (int n = first; n < first + titles.size(); ++n)
    hits.append(QJsonObject{{"id", QStringLiteral("tt81%1").arg(n, 5, 10, QLatin1Char('0'))},
                            {"fields", QJsonObject{{"title", titles[n - first]}, {"type", "m"}}}});
  return QJsonDocument(QJsonObject{{"hits", QJsonObject{{"found", 40}, {"hit", hits}}}}).toJson();
}

// A search answer of `count` movies named "Reel <n>".
QByteArray reels(int first, int count) {
  QStringList titles;
  // reels(20, 3) gives Reel 20, Reel 21 and Reel 22, with ids tt8100020 to tt8100022.
  for (int n = first; n < first + count; ++n) titles << QStringLiteral("Reel %1").arg(n);
  return titled(titles, first);
}

class SearchList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn().isRunning());
    // StandIn keeps answers and faults between tests, so each test starts and ends with them
    // cleared.
    standIn().clear();
    search.setDelegate(&panel);
    search.view()->show();
  }
  void TearDown() override { standIn().clear(); }
  static oxtest::StandIn& standIn() { return oxtest::StandIn::shared(); }
  // Waits for the status message to be shown with exactly `text`.
  bool status(const QString& text) {
    return oxtest::spinUntil([&] { return !search.message()->isHidden() && search.message()->text() == text; });
  }

  Panel panel;
  OXSearchListViewController search;
};

}  // namespace

TEST_F(SearchList, OfTwoQuickSearchesOnlyTheSecondFillsTheList) {
  // The search text is the file name without its extension, lowercased; searching it finds
  // nothing, which leaves the table hidden.
  search.setContent(helpertest::fileAt("/m/Nothing Here At All.mkv", 1));
  EXPECT_EQ(search.searchTextField()->text(), "nothing here at all");
  EXPECT_EQ(search.filenameLabel()->text(), "Nothing Here At All.mkv");
  ASSERT_TRUE(status("No results were found"));
  EXPECT_TRUE(search.contentTableView()->isHidden());

  // The first search's answer is held back until the second one's is shown.
  standIn().fault("search", "delay", 1, "arbour", 30);
  search.searchTextField()->setText("Harbour");
  search.search();
  // Waiting until the first request is recorded orders the two searches, so the held answer
  // belongs to the older one.
  ASSERT_TRUE(oxtest::spinUntil([&] { return requestsWith("arbour") == 1; }));
  search.searchTextField()->setText("Copper");
  search.search();
  ASSERT_TRUE(oxtest::spinUntil([&] { return !search.contentTableView()->isHidden(); }));
  EXPECT_EQ(resultTitles(search), QStringList{"Copper Lanterns"});
  // The dropped-answer count before the held answer is released; it must rise by exactly one, with
  // the rows unchanged.
  const int dropped = search.droppedAnswers();
  standIn().clear();
  ASSERT_TRUE(oxtest::spinUntil([&] { return search.droppedAnswers() == dropped + 1; }));
  EXPECT_EQ(resultTitles(search), QStringList{"Copper Lanterns"});
  EXPECT_TRUE(search.message()->isHidden());

  // Escape keeps the results, going back drops them.
  search.keyDown(Qt::Key_Escape);
  // Escape asks the delegate to pop but keeps the row; back() pops again and empties the list.
  EXPECT_EQ(panel.pops, 1);
  EXPECT_EQ(search.rowCount(), 1);
  search.back();
  EXPECT_EQ(panel.pops, 2);
  EXPECT_EQ(search.rowCount(), 0);
}

TEST_F(SearchList, AFullPageAsksForTheNextAtTheEndAndAnEmptyOneKeepsTheList) {
  // The first page is full at 20 rows; the page after it, requested with start=20, is empty.
  standIn().answer("search", 200, reels(0, 20), -1, "start=0");
  standIn().answer("search", 200, reels(0, 0), -1, "start=20");
  search.setContent(helpertest::fileAt("/m/Reel.mkv", 1));
  ASSERT_TRUE(oxtest::spinUntil([&] { return search.rowCount() == 20 && !search.contentTableView()->isHidden(); }));
  // A full page alone asks for nothing more until the view reaches its end.
  EXPECT_EQ(requestsWith("start=20"), 0);

  QScrollBar* bar = search.contentTableView()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // Scrolling to the maximum asks for the next page once.
  ASSERT_TRUE(oxtest::spinUntil([&] { return requestsWith("start=20") == 1 && !search.isSearching(); }));
  oxtest::spinFor(50);
  EXPECT_EQ(search.rowCount(), 20);
  // An empty page adds nothing: the row count and numberOfRowsTemp stay at 20, the table stays
  // shown and no message replaces it.
  EXPECT_EQ(search.numberOfRowsTemp(), 20u);
  EXPECT_FALSE(search.contentTableView()->isHidden());
  EXPECT_TRUE(search.message()->isHidden());
  // Leaving the end and coming back to it would ask again if the list were not marked complete.
  bar->setValue(0);
  bar->setValue(bar->maximum());
  oxtest::spinFor(100);
  EXPECT_EQ(requestsWith("start=20"), 1);  // the list is complete
}

TEST_F(SearchList, LongNamesEndInAnEllipsisFromTheFirstPaint) {
  const QString latin = "An Extraordinarily Long Winter Voyage Across the Frozen Northern Seas and Back Home Again";
  const QString arabic = QString::fromUtf8("حكاية المنارة البعيدة في ليلة شتاء طويلة جدا");
  // A single answer for the first search: a long Latin title, an Arabic one and a short one.
  standIn().answer("search", 200, titled({latin, arabic, "Reel"}), 1);
  search.setContent(helpertest::fileAt("/m/" + latin + ", Extended Edition, Restored From The Original Negative.mkv", 1));
  // Waiting for row 2's view means all three rows have been built.
  ASSERT_TRUE(oxtest::spinUntil([&] { return search.rowCount() == 3 && search.contentTableView()->viewAtRow(2); }));
  // The file name label is checked against the whole page, and each title label (tag 2) against
  // the table's viewport, which stops at the scroll bar.
  EXPECT_TRUE(helpertest::expectTextFits(search.filenameLabel(), search.view()));
  for (int row = 0; row < 2; ++row) {
    QWidget* view = search.contentTableView()->viewAtRow(row);
    EXPECT_TRUE(helpertest::expectTextFits(ox::viewWithTag<QLabel>(view, 2), search.contentTableView()->viewport()));
  }
}

// The helper quitting takes the page down while the search service does not answer: its searches end rather than
// hold the exit until their time limit, and their end reaches nothing of the page.
TEST_F(SearchList, APageThatGoesWhileItsSearchStallsGoesAtOnce) {
  // StandIn stalls every search request, so neither the file's own search nor the "Copper" one
  // gets an answer.
  standIn().fault("search", "stall", -1, {}, 60);
  auto going = std::make_unique<OXSearchListViewController>();
  going->setDelegate(&panel);
  going->setContent(helpertest::fileAt("/m/Harbour.mkv", 1));
  going->searchTextField()->setText("Copper");
  going->search();
  ASSERT_TRUE(oxtest::spinUntil([] { return requestsWith("arbour") == 1 && requestsWith("opper") == 1; }));
  // Destroying the controller must end both stalled searches within a second, and no late ending
  // may pop the delegate.
  EXPECT_LT(oxtest::msTakenBy([&] { going.reset(); }), 1000);
  oxtest::spinFor(200);
  EXPECT_EQ(panel.pops, 0);
}

TEST(SearchListRows, TheDetailLineLeavesOutWhatTheRecordLacks) {
  // A record with only an id and a title gives an empty detail line, with no separators.
  EXPECT_EQ(OXSearchListViewController::detailText(helpertest::movieRecord("tt1", "Bare")), "");
  const auto full =
      OXMovie::initWithDictionary({{"id", "tt2"},
                                   {"fields", QVariantMap{{"title", "Full"},
                                                          {"year", "2005"},
                                                          {"runtime", "110"},
                                                          {"genre", QStringList{"Drama", "Mystery", "War"}}}}});
  // The year comes first, then the first two of the three genres, then the runtime followed by
  // "min", giving "2005 | Drama, Mystery | 110 min".
  EXPECT_EQ(OXSearchListViewController::detailText(full), "2005 | Drama, Mystery | 110 min");
}

/*
 * Tests the drum-shaped list layout and its endless variant that labels delays. A Roll builds a
 * 400 by 600 layer with n rows, each holding a text layer, and lays it out by setting
 * "selectedIndex" and "type" and then forcing a layout pass. RollLayout places each row by its
 * distance from the selection, tilting, shrinking and dimming the rows off centre, and animates
 * each change over 0.2 seconds. OXInfiniteRollLayout also turns a one-row step into a running
 * positionIndex, puts "selectedIndex" back on the middle row and relabels the texts once the move
 * ends. ManualClock makes those ends happen only when clock.advance is called.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/layers/LayerClock.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/Transaction.h"
#include "playback/RollLayout.h"

using namespace ox;

namespace {

// The height of 100 scales the table offsets; for example, offset 0.15 puts a row 15 points from
// the centre at y 300.
const QSizeF kRowSize(300, 100);

struct Roll {
  LayerPtr roll = Layer::layer();
  std::vector<LayerPtr> rows;
  std::vector<std::shared_ptr<TextLayer>> texts;
  Roll(int n, const LayoutManagerPtr& manager) {
    roll->setBounds(QRectF(0, 0, 400, 600));
    roll->setLayoutManager(manager);
    for (int i = 0; i < n; ++i) {
      LayerPtr row = Layer::layer();
      auto text = TextLayer::layer();
      text->setForegroundColor(Qt::gray);
      text->setString(QString::number(i));
      row->addSublayer(text);
      // The text is stored on the row under "__holderLayer", and the checks read transform,
      // opacity and colour from the text, not from the row.
      row->setValue("__holderLayer", QVariant::fromValue(LayerPtr(text)));
      roll->addSublayer(row);
      rows.push_back(row);
      texts.push_back(text);
    }
  }
  // "type" is invalid unless given; the value -1 is the dimmed case checked below. layoutIfNeeded
  // after setNeedsLayout runs the pass at once.
  void layout(QVariant selected, QVariant type = QVariant()) {
    roll->setValue("selectedIndex", selected);
    roll->setValue("type", type);
    roll->setNeedsLayout();
    roll->layoutIfNeeded();
  }
  QStringList labels() const {
    QStringList l;
    for (const auto& t : texts) l << t->string();
    return l;
  }
  // The text drawn in the middle: the row that stands, unturned, at the roll's centre.
  QString middle() const {
    // Positions are compared exactly with the centre (200, 300), so a row that is mid-slide or
    // tilted does not count, and an empty string means no row has settled in the middle.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->position() == roll->bounds().center() && texts[i]->transform().isIdentity()) return texts[i]->string();
    return {};
  }
};

// The expected transform of an off-centre text: a rotation about the x axis by the angle, then a
// uniform scale.
Transform3D rowTransform(double angle, double scale) {
  return Transform3D::scale(Transform3D::makeRotation(angle, 1, 0, 0), scale, scale, scale);
}

// As the relabel checks show, a row reads its distance times step followed by textPrevious or
// textNext, or _textZero at zero.
const QVariantMap kDelayParameters{{"_textZero", "No delay"}, {"textPrevious", "s. before"}, {"textNext", "s. after"},
                                   {"step", 0.1}};

}  // namespace

TEST(RollLayout, EmptyRollAndSingleRow) {
  ManualClock clock;
  Roll empty(0, RollLayout::layoutManagerWithImageSize(kRowSize));
  empty.layout(0);
  // A layout pass with no rows must still close every transaction it opens.
  EXPECT_EQ(Transaction::depth(), 0);

  Roll one(1, RollLayout::layoutManagerWithImageSize(kRowSize));
  one.layout(0);
  EXPECT_EQ(one.rows[0]->position(), QPointF(200, 300));
  EXPECT_TRUE(one.texts[0]->transform().isIdentity());
  EXPECT_TRUE(one.rows[0]->sublayerTransform().isIdentity());
  EXPECT_EQ(one.texts[0]->opacity(), 1.0);
  EXPECT_EQ(one.texts[0]->foregroundColor(), QColor(Qt::white));
  // A type of -1 dims the single row from 1 to 0.3.
  one.layout(0, qint32(-1));
  EXPECT_EQ(one.texts[0]->opacity(), 0.3);
}

TEST(RollLayout, RowsFollowTheDrumTable) {
  ManualClock clock;
  auto manager = RollLayout::layoutManagerWithImageSize(kRowSize);
  Roll r(9, manager);
  r.layout(qint64(4), qint32(0));
  // With the selection on row 4, the entries run by distance, and rows three or more away share
  // the end values. Rows before the selection get positive offsets; for example, row 0 sits at 300
  // + 0.285 × 100.
  const struct {
    double offset, angle, scale, opacity;
  } table[9] = {{0.285, -M_PI / 2, 0.6, 0}, {0.285, -M_PI / 2, 0.6, 0}, {0.27, -M_PI / 5, 0.7, 0.2},
                {0.15, -2 * M_PI / 25, 0.8, 0.5}, {0, 0, 1, 1},          {-0.15, 2 * M_PI / 25, 0.8, 0.5},
                {-0.27, M_PI / 5, 0.7, 0.2},      {-0.285, M_PI / 2, 0.6, 0}, {-0.285, M_PI / 2, 0.6, 0}};
  Transform3D side;
  // Each non-zero entry is a constant over -300; for example, m34 is 0.36 / -300 = -0.0012, which
  // the check after the loop confirms.
  side.m24 = -0.1 / -300;
  side.m32 = 0.1 / -300;
  side.m34 = 0.36 / -300;
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(r.rows[i]->position().y(), 300 + table[i].offset * 100);
    EXPECT_DOUBLE_EQ(r.rows[i]->position().x(), 200);
    EXPECT_EQ(r.texts[i]->opacity(), table[i].opacity);
    if (i == 4) {
      EXPECT_TRUE(r.texts[i]->transform().isIdentity());
      EXPECT_TRUE(r.rows[i]->sublayerTransform().isIdentity());
    } else {
      EXPECT_TRUE(r.texts[i]->transform() == rowTransform(table[i].angle, table[i].scale));
      EXPECT_TRUE(r.rows[i]->sublayerTransform() == side);
    }
  }
  EXPECT_NEAR(side.m34, -0.0012, 1e-12);
  // Dimmed column: the other opacity column.
  r.layout(qint64(4), qint32(-1));
  const double dimmed[9] = {0, 0, 0.1, 0.2, 0.3, 0.2, 0.1, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.texts[i]->opacity(), dimmed[i]);
  // Past the last row: every row lies above the selection.
  r.layout(qint64(20));
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(r.rows[i]->position().y(), 300 + 0.285 * 100);
  r.layout(qint64(10));
  EXPECT_DOUBLE_EQ(r.rows[8]->position().y(), 300 + 0.27 * 100);
  // Never set: focused, row 0 chosen.
  r.layout(QVariant(), QVariant());
  EXPECT_TRUE(r.texts[0]->transform().isIdentity());
  EXPECT_EQ(r.texts[0]->opacity(), 1.0);
}

TEST(RollLayout, ChangesAnimateOverPointTwoSeconds) {
  ManualClock clock;
  Roll r(3, RollLayout::layoutManagerWithImageSize(kRowSize));
  r.layout(0);
  // flush commits the first layout, so the second pass is a change that animates.
  Transaction::flush();
  r.layout(1);
  ASSERT_FALSE(r.rows[0]->animations().empty());
  for (const auto& a : r.rows[0]->animations()) {
    EXPECT_EQ(a.duration, 0.2);
    EXPECT_TRUE(a.timing == TimingFunction::defaultFunction());
  }
}

TEST(OXInfiniteRollLayout, ParametersAndRelabelling) {
  ManualClock clock;
  auto manager = OXInfiniteRollLayout::layoutManagerWithImageSize(kRowSize, kDelayParameters);
  // 0.1 read as a float and widened to double gives this exact value.
  EXPECT_EQ(manager->step(), 0.10000000149011612);  // read in single precision
  EXPECT_EQ(manager->positionIndex(), 0);
  Roll r(7, manager);
  r.layout(qint64(3));
  // With 3 of 7, the middle row is selected; labels stay the row numbers until the 0.2 s move
  // ends.
  EXPECT_EQ(r.labels(), QStringList({"0", "1", "2", "3", "4", "5", "6"}));  // relabelled once the move is over
  clock.advance(0.2);
  EXPECT_EQ(r.labels(), QStringList({"0.3 s. before", "0.2 s. before", "0.1 s. before", "No delay", "0.1 s. after",
                                     "0.2 s. after", "0.3 s. after"}));
  // The zero row is exactly zero for every position from -3 to 3.
  OXInfiniteRollLayout probe(kRowSize, kDelayParameters);
  for (int target = -3; target <= 3; ++target) {
    while (probe.positionIndex() != target) {
      // Selecting 4 moves the probe's position up one and selecting 2 moves it down one. At target
      // t, row 3 - t is t rows before the middle, so it reads zero; for example, at target 1 that
      // is row 2.
      r.roll->setValue("selectedIndex", qint64(probe.positionIndex() < target ? 4 : 2));
      probe.layoutSublayersOfLayer(r.roll.get());
    }
    probe.reloadTexts(r.roll.get());
    EXPECT_EQ(r.texts[3 - target]->string(), "No delay") << target;
  }
}

TEST(OXInfiniteRollLayout, StepsMoveThePositionAndKeepTheSelectionInTheMiddle) {
  ManualClock clock;
  auto manager = OXInfiniteRollLayout::layoutManagerWithImageSize(kRowSize, kDelayParameters);
  Roll r(7, manager);
  // These selections are not one row from the middle, so positionIndex stays 0, and selectedIndex
  // is set back to 3 after every pass.
  for (qint64 s : {3, 0, 1, 5, 6}) {
    r.layout(s);
    EXPECT_EQ(manager->positionIndex(), 0);
    EXPECT_EQ(r.roll->value("selectedIndex").toLongLong(), 3);
  }
  r.layout(qint64(4));
  EXPECT_EQ(manager->positionIndex(), 1);
  EXPECT_EQ(r.roll->value("positionIndex").toDouble(), 1.0);
  EXPECT_EQ(r.roll->value("selectedIndex").toLongLong(), 3);
  // Rows were placed against the 4 as read: the whole roll slid up by one row.
  EXPECT_TRUE(r.texts[4]->transform().isIdentity());
  // Before the relabel, rows are placed against selection 4, so row 4 is upright and row 3 sits
  // 0.15 below the centre.
  EXPECT_DOUBLE_EQ(r.rows[3]->position().y(), 300 + 0.15 * 100);
  clock.advance(0.2);
  EXPECT_EQ(r.texts[3]->string(), "0.1 s. after");
  r.layout(qint64(2));
  r.layout(qint64(2));
  // Two steps back from 1 give -1.
  EXPECT_EQ(manager->positionIndex(), -1);
  clock.advance(0.2);
  EXPECT_EQ(r.texts[3]->string(), "0.1 s. before");

  // Once the move is over the middle row reads the position, step after step, not the row after it.
  EXPECT_EQ(r.middle(), "0.1 s. before");
  r.layout(qint64(4));
  clock.advance(0.2);
  EXPECT_EQ(r.middle(), "No delay");
  for (int step = 1; step <= 1255; ++step) {
    r.layout(qint64(4));
    clock.advance(0.2);
    if (step % 250 == 0 || step < 4) {
      // Each label is formatted from the step count, so after 1255 single steps the middle reads
      // 125.5 and not a value drifted by adding 0.1 each time.
      EXPECT_EQ(r.middle(), QString::asprintf("%0.1f s. after", step / 10.0)) << step;
    }
  }
  EXPECT_EQ(manager->positionIndex(), 1255);
  EXPECT_EQ(r.middle(), "125.5 s. after");
  // Steps quicker than the slide: the row that reads the position comes to the middle all the same.
  r.layout(qint64(2));
  r.layout(qint64(2));
  EXPECT_EQ(r.middle(), "125.3 s. after");
  clock.advance(0.2);
  EXPECT_EQ(r.middle(), "125.3 s. after");
  EXPECT_EQ(r.texts[3]->string(), "125.3 s. after");
  // A pass that is not a step keeps that row in the middle, whatever the selection says.
  for (qint64 s : {0, 1, 5, 6, 3}) {
    r.layout(s);
    clock.advance(0.2);
    EXPECT_EQ(r.middle(), "125.3 s. after") << s;
  }
  while (manager->positionIndex() > -1) {
    r.layout(qint64(2));
    clock.advance(0.2);
  }
  EXPECT_EQ(r.middle(), "0.1 s. before");

  // Unfocused: the index moves, the texts stay.
  r.layout(qint64(4), qint32(-1));
  EXPECT_EQ(manager->positionIndex(), 0);
  clock.advance(1.0);
  EXPECT_EQ(r.texts[3]->string(), "0.1 s. before");

  // No rows: nothing moves.
  Roll empty(0, manager);
  empty.layout(qint64(4));
  EXPECT_EQ(manager->positionIndex(), 0);
  // With no rows, neither the index nor the layer's "positionIndex" value is set.
  EXPECT_FALSE(empty.roll->value("positionIndex").isValid());
  // Fewer than seven rows: relabelled as far as they go.
  Roll three(3, OXInfiniteRollLayout::layoutManagerWithImageSize(kRowSize, kDelayParameters));
  three.layout(qint64(3));
  clock.advance(0.2);
  // Three rows take the first three labels of a seven-row roll centred on row 3.
  EXPECT_EQ(three.labels(), QStringList({"0.3 s. before", "0.2 s. before", "0.1 s. before"}));
}

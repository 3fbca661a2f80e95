#include "helper/OXTableCellViewHover.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>

#include "helper/OXCustomLineView.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ViewTag.h"

namespace {

// The whole text of a field whose text is cut and what it shows of it, to cut it anew when the field's width changes
// (unless its text was set since).
const char* const kFullText = "ox_fullText";
const char* const kCutText = "ox_cutText";

}  // namespace

OXTableCellViewHover::OXTableCellViewHover(QWidget* parent) : QWidget(parent) {
  // Moves without a pressed button reach the row from whichever of its children lies under the pointer.
  setMouseTracking(true);
}

OXTableCellViewHover::MediaRow OXTableCellViewHover::makeMediaRow(const QSize& size, const QRect& posterFrame,
                                                                 int textLeft, int titleY, int detailY) {
  auto* cell = new OXTableCellViewHover;
  cell->setObjectName(QStringLiteral("ContentCell"));
  cell->resize(size);
  QLabel* poster = addField(cell, posterFrame, 1, QStringLiteral("background: #e3e3e8;"));
  poster->setScaledContents(true);
  const int textWidth = size.width() - textLeft - posterFrame.x();
  QLabel* title = addField(cell, QRect(textLeft, titleY, textWidth, 19), 2,
                           QStringLiteral("color: #2c2c2e; font-size: 13px; font-weight: bold;"));
  QLabel* detail =
      addField(cell, QRect(textLeft, detailY, textWidth, 16), 3, QStringLiteral("color: #8e8e93; font-size: 11px;"));
  new OXCustomLineView(QRect(textLeft, size.height() - 1, size.width() - textLeft, 1), OXCustomLineView::kDefaultColour,
                       cell);
  cell->keepFieldToRightEdge(title, posterFrame.x());
  cell->keepFieldToRightEdge(detail, posterFrame.x());
  return {cell, poster, title, detail};
}

void OXTableCellViewHover::setButton(QAbstractButton* button) {
  button_ = button;
  showButton(false);
}

void OXTableCellViewHover::showButton(bool show) {
  if (button_) button_->setVisible(show);
}

void OXTableCellViewHover::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  showButton(true);
}

void OXTableCellViewHover::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  showButton(false);
}

void OXTableCellViewHover::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  showButton(true);
}

void OXTableCellViewHover::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  showButton(false);
}

QLabel* OXTableCellViewHover::addField(QWidget* row, const QRect& frame, int tag, const QString& style) {
  auto* field = new QLabel(row);
  field->setGeometry(frame);
  field->setStyleSheet(style);
  ox::setTag(field, tag);
  return field;
}

void OXTableCellViewHover::setElidedText(QLabel* field, const QString& text) {
  field->setProperty(kFullText, text);
  field->setToolTip(text);
  // A row not yet shown has not taken its style sheet's font: measured in the default one, the text would be cut
  // too long and clipped mid-letter.
  field->ensurePolished();
  const QFontMetricsF metrics(field->font());
  const double width = field->contentsRect().width();
  const int lines = field->wordWrap() ? std::max(1, int(field->contentsRect().height() / metrics.lineSpacing())) : 1;
  // A name's line breaks and tabs read as spaces: the field's lines are the ones its width makes.
  const QString shownText = ox::oneLineText(text);
  QTextLayout layout(shownText, field->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList shown;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (shown.size() + 1 == lines) {
      // The last line that shows takes the rest, cut at its end. Mixed-direction text can come back wider than
      // asked for, its "…" clipped: it is cut again, shorter by what it overran.
      const QString rest = shownText.mid(line.textStart());
      QString last = metrics.elidedText(rest, Qt::ElideRight, width);
      for (double room = width; metrics.horizontalAdvance(last) > width && room > 0;) {
        room -= std::max(1.0, metrics.horizontalAdvance(last) - width);
        last = metrics.elidedText(rest, Qt::ElideRight, room);
      }
      shown << last;
      break;
    }
    shown << shownText.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  field->setText(shown.join(QLatin1Char('\n')));
  field->setProperty(kCutText, field->text());
}

void OXTableCellViewHover::keepFieldToRightEdge(QLabel* field, int margin) {
  rightEdgeFields_.append({field, margin});
  fitFields();
}

void OXTableCellViewHover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitFields();
}

void OXTableCellViewHover::fitFields() {
  for (const auto& [field, margin] : std::as_const(rightEdgeFields_)) {
    if (!field) continue;
    const int width = std::max(0, this->width() - field->x() - margin);
    if (width == field->width()) continue;
    field->resize(width, field->height());
    if (field->property(kCutText).toString() == field->text() && field->property(kFullText).isValid())
      setElidedText(field, field->property(kFullText).toString());
  }
}

/*
 * Feeds a settings table that lists the library's root folders of one kind (movies when the tag is
 * 1, episodes otherwise), and lets the user add a folder through a folder chooser and remove
 * selected folders through a two-button segmented control. The model has a header at row 0 and
 * then one row per entry of folders_, so a folder's index is always its row minus one. viewForRow
 * builds each row's widget when the table asks for it, showing the folder's name and its file
 * counts from the shared library. Statistics notifications refresh those counts in place, and a
 * log-out reads the folder list again.
 */
#include "helper/OXSourceTableController.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "core/OXLibrary.h"
#include "core/OXRootList.h"
#include "helper/OXDragDropView.h"
#include "helper/OXPanelController.h"
#include "helper/OXPanelListController.h"
#include "helper/OXSourceTableCellView.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/ViewTag.h"
#include "scanner/OXCoreLibrary.h"

namespace {

// The kind passed to the core library and used to choose between the movie and the episode lists
// and root paths; type() maps tag 1 to kTypeMovie and every other tag to kTypeEpisode.
constexpr int kTypeMovie = 1;
constexpr int kTypeEpisode = 3;
constexpr int kSegmentWidth = 26;
constexpr int kSegmentHeight = 22;

// Style sheets that markSelectedRows swaps onto each folder row's widget, so the widget shows
// whether its row is selected.
const QString kRowStyle = QStringLiteral("OXSourceTableCellView { background: transparent; }");
const QString kSelectedRowStyle = QStringLiteral("OXSourceTableCellView { background: #d6e4f8; }");

// A library entry's file path is a file's own path, or the path of a movie's or an episode's file.
// It is empty when the entry is none of these or has no file.
QString filePathOf(const ox::CodingPtr& entry) {
  if (const auto file = std::dynamic_pointer_cast<OXFile>(entry)) return file->filePath();
  if (const auto movie = std::dynamic_pointer_cast<OXMovie>(entry))
    return movie->file() ? movie->file()->filePath() : QString();
  if (const auto episode = std::dynamic_pointer_cast<OXEpisode>(entry))
    return episode->file() ? episode->file()->filePath() : QString();
  return {};
}

// Below the folder in the root list's own sense, so a count agrees with what the scan takes for the folder's files
// ("/Movies" does not hold "/Movies2/x").
template <class T>
quint64 countBelow(const QList<std::shared_ptr<T>>& entries, const QString& folder) {
  // An empty folder counts nothing, so no entry is ever tested against it.
  if (folder.isEmpty()) return 0;
  return quint64(std::count_if(entries.begin(), entries.end(), [&](const std::shared_ptr<T>& entry) {
    return OXRootList::pathLiesInFolder(OXRootList::cleanedPath(filePathOf(entry)), folder);
  }));
}

}  // namespace

OXSourceTableController::OXSourceTableController(int tag, QWidget* settingsWindow)
    : tag_(tag), settingsWindow_(settingsWindow) {
  // The table's object name follows the same tag test as type().
  sourceTable_ = new ox::TableView;
  sourceTable_->setObjectName(tag == 1 ? QStringLiteral("movieSourceTable") : QStringLiteral("showSourceTable"));
  ox::setTag(sourceTable_, tag);
  sourceTable_->resize(kWidth, kHeight);
  sourceTable_->setStyleSheet(QStringLiteral("ox--TableView { background: white; }"));
  // The controller is the table's model, and it builds each row's widget through viewForRow.
  sourceTable_->setModel(this);
  sourceTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sourceTable_->setViewForRow([this](int row) { return viewForRow(row); });
  // A selection change enables the remove segment and updates the rows' highlight.
  connect(sourceTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { tableViewSelectionDidChange(); });

  segmentedControl_ = new QWidget;
  segmentedControl_->setObjectName(QStringLiteral("segmentedControl"));
  auto* row = new QHBoxLayout(segmentedControl_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const QString titles[2] = {QStringLiteral("+"), QStringLiteral("\u2212")};
  const QString tips[2] = {tr("Add a folder"), tr("Remove the selected folders")};
  // The loop index is passed to addRemoveRoot as the segment, which compares it with kAddSegment
  // and kRemoveSegment. The titles and tips follow the same order.
  for (int i = 0; i < 2; ++i) {
    auto* segment = new QToolButton(segmentedControl_);
    segment->setText(titles[i]);
    segment->setToolTip(tips[i]);
    segment->setFixedSize(kSegmentWidth, kSegmentHeight);
    segment->setFocusPolicy(Qt::NoFocus);
    connect(segment, &QToolButton::clicked, this, [this, i] { addRemoveRoot(i); });
    row->addWidget(segment);
    segments_[i] = segment;
  }
  row->addStretch();
  // Remove starts disabled because nothing is selected yet; tableViewSelectionDidChange turns it
  // on.
  segments_[kRemoveSegment]->setEnabled(false);

  auto& centre = ox::NotificationCenter::defaultCenter();
  // Statistics notifications can come in bursts, and sourceStadisticsChanged folds each burst into
  // one refresh of the counts.
  observers_.push_back(centre.addObserver(OXPanelListController::kSourceStatisticsChanged, nullptr,
                                          [this](const ox::Notification&) { sourceStadisticsChanged(); }));
  // A log-out has emptied the library.
  observers_.push_back(centre.addObserver(OXPanelController::kLogOut, nullptr, [this](const ox::Notification&) {
    // The model reset goes through performOnMainThread, so it happens on the main thread whichever
    // thread posts the log-out.
    ox::performOnMainThread(this, [this] { reloadData(); });
  }));
  reloadData();
}

OXSourceTableController::~OXSourceTableController() {
  // Observers are removed first, so no notification reaches the controller while it is being torn
  // down.
  for (const auto token : observers_) ox::NotificationCenter::defaultCenter().removeObserver(token);
  // openPanel_ is a guarded pointer that the finished handler clears. For a chooser that has
  // already closed, this deletes null.
  delete openPanel_.data();
  // What no page took is this controller's.
  if (sourceTable_ && !sourceTable_->parent()) delete sourceTable_.data();
  if (segmentedControl_ && !segmentedControl_->parent()) delete segmentedControl_.data();
}

QToolButton* OXSourceTableController::segment(int index) const {
  // Any other index gives null, which addRemoveRoot checks before it sets a segment back to not
  // down.
  return index == 0 || index == 1 ? segments_[index] : nullptr;
}

int OXSourceTableController::type() const { return tag_ == 1 ? kTypeMovie : kTypeEpisode; }

QList<QUrl> OXSourceTableController::foldersOfKind() const {
  const auto roots = OXLibrary::shareLibrary()->rootList();
  // Without a root list there are no folders to show.
  if (!roots) return {};
  return type() == kTypeMovie ? roots->moviePaths() : roots->episodePaths();
}

// ---------------------------------------------------------------------------------------------------------------
// Adding and removing

void OXSourceTableController::addRemoveRoot(int segment) {
  if (segment == kAddSegment)
    openFolderChooser();
  else if (segment == kRemoveSegment)
    removeSelectedFolders();
  if (QToolButton* clicked = this->segment(segment)) clicked->setDown(false);
}

void OXSourceTableController::openFolderChooser() {
  // Only one chooser is open at a time; a second click brings the open one forward.
  if (openPanel_) {
    openPanel_->raise();
    return;
  }
  auto* panel = new QFileDialog(settingsWindow_, tr("Choose a folder"));
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setWindowModality(Qt::WindowModal);
  openPanel_ = panel;
  // finished fires on both accept and cancel, so openPanel_ is cleared either way and the next
  // click opens a new chooser. The dialog is freed later because it is still emitting.
  connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
    openPanel_ = nullptr;
    panel->deleteLater();
    if (result != QDialog::Accepted) return;
    // The chosen URLs go to the core library under this table's kind, and then the table reads the
    // root list again.
    OXCoreLibrary::shareCoreLibrary()->addURLsToRootList(panel->selectedUrls(), type());
    reloadData();
  });
  panel->open();
}

void OXSourceTableController::removeSelectedFolders() {
  QList<qsizetype> rows;
  for (const QModelIndex& index : sourceTable_->selectionModel()->selectedIndexes())
    if (index.row() >= 1) rows << index.row();
  if (rows.isEmpty()) return;
  OXCoreLibrary::shareCoreLibrary()->removeFolderAtIndexes(rows, type());
  // Rows are removed from the highest down, so each removal leaves the lower rows where they were.
  // For example, removing rows 2 and then 4 would first shift 4 to 3.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  std::lock_guard hold(sourceLock_);
  for (const qsizetype row : rows) {
    // Row r maps to folders_[r - 1]; a row past the end of the list is skipped.
    if (row > folders_.size()) continue;
    beginRemoveRows({}, int(row), int(row));
    folders_.removeAt(row - 1);
    endRemoveRows();
  }
}

// A drop may have added roots, so the whole list is read again.
void OXSourceTableController::performDragOperation() { reloadData(); }

void OXSourceTableController::reloadData() {
  // The lock is held around the reset while folders_ is replaced from the root list.
  std::lock_guard hold(sourceLock_);
  beginResetModel();
  folders_ = foldersOfKind();
  endResetModel();
}

void OXSourceTableController::tableViewSelectionDidChange() {
  // The header row can never be selected (see flags()), so any selection holds a folder.
  segments_[kRemoveSegment]->setEnabled(sourceTable_->selectionModel()->hasSelection());
  markSelectedRows();
}

void OXSourceTableController::markSelectedRows() {
  const QItemSelectionModel* selection = sourceTable_->selectionModel();
  // The loop starts at row 1 so the header's view keeps its own style.
  for (int row = 1; row < rowCount(); ++row)
    if (QWidget* view = sourceTable_->viewAtRow(row))
      view->setStyleSheet(selection->isRowSelected(row) ? kSelectedRowStyle : kRowStyle);
}

// ---------------------------------------------------------------------------------------------------------------
// Names and counts

QString OXSourceTableController::nameOfSource(const QUrl& url) {
  // The whole name of the folder: a folder's name has no type to leave out ("Films.HD" stays "Films.HD").
  QString path = url.isLocalFile() ? OXRootList::canonicalFolderPath(url) : url.path(QUrl::FullyDecoded);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  // Trailing slashes are cut first, so "/a/Films.HD/" yields "Films.HD". A bare "/" has no last
  // part and shows as "/" itself.
  const QString name = path.section(QLatin1Char('/'), -1);
  return ox::readableFileName(name.isEmpty() ? path : name);
}

// Counts both the recognised and the unrecognised entries of this table's kind that lie below the
// folder.
quint64 OXSourceTableController::numberOfFilesInPath(const QUrl& url) const {
  const QString folder = OXRootList::canonicalFolderPath(url);
  const OXLibrary* library = OXLibrary::shareLibrary();
  if (type() == kTypeMovie)
    return countBelow(library->unknownMovieList(), folder) + countBelow(library->movieList(), folder);
  return countBelow(library->unknownEpisodeList(), folder) + countBelow(library->episodeList(), folder);
}

// Reads only the unrecognised list, so the result never exceeds numberOfFilesInPath for the same
// URL.
quint64 OXSourceTableController::numberOfUnknownInPath(const QUrl& url) const {
  const QString folder = OXRootList::canonicalFolderPath(url);
  const OXLibrary* library = OXLibrary::shareLibrary();
  return countBelow(type() == kTypeMovie ? library->unknownMovieList() : library->unknownEpisodeList(), folder);
}

QString OXSourceTableController::countText(quint64 total, quint64 unknown) {
  // For example, 12 and 3 read "12 Total, 3 not recognized".
  return QStringLiteral("%1 Total, %2 not recognized").arg(total).arg(unknown);
}

void OXSourceTableController::sourceStadisticsChanged() {
  // The engine posts once per file it lists: a burst of them makes one refresh.
  if (refreshQueued_.exchange(true)) return;
  // The guarded pointer makes the queued call do nothing if the controller is gone by the time the
  // main queue runs it.
  ox::dispatchMain([self = QPointer<OXSourceTableController>(this)] {
    if (!self) return;
    // The flag is cleared before the refresh, so a notification that arrives during the refresh
    // queues another one instead of being lost.
    self->refreshQueued_ = false;
    self->refreshCountsNow();
  });
}

void OXSourceTableController::refreshCountsNow() {
  for (int row = 1; row < rowCount(); ++row) {
    QWidget* view = sourceTable_->viewAtRow(row);
    // Reads back the hidden tag 4 field, which makeFolderView fills with the folder's encoded URL,
    // and rewrites the tag 3 counts field.
    auto* folder = ox::viewWithTag<QLabel>(view, 4);
    auto* counts = ox::viewWithTag<QLabel>(view, 3);
    // A row without either field is passed over.
    if (!folder || !counts) continue;
    // Strict parsing of the fully encoded text written there. Text that does not give a valid URL
    // shows zero counts.
    const QUrl url(folder->text(), QUrl::StrictMode);
    counts->setText(url.isValid() && !url.isEmpty() ? countText(numberOfFilesInPath(url), numberOfUnknownInPath(url))
                                                    : countText(0, 0));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

int OXSourceTableController::rowCount(const QModelIndex& parent) const {
  // The list has one row more than there are folders, for the header. A valid parent has no
  // children because the table is flat.
  return parent.isValid() ? 0 : int(folders_.size()) + 1;
}

QVariant OXSourceTableController::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  // Size hints are answered before the range check, so the header and every folder row get their
  // heights.
  if (role == Qt::SizeHintRole) return QSize(kWidth, row == 0 ? kHeaderRowHeight : kFolderRowHeight);
  // A row past the folder list gives no data.
  if (role != Qt::DisplayRole || !index.isValid() || row > folders_.size()) return {};
  if (row == 0) return tag_ == 1 ? tr("Movies") : tr("TV Shows");
  return nameOfSource(folders_[row - 1]);
}

Qt::ItemFlags OXSourceTableController::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The header row is never selected.
  return index.row() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QWidget* OXSourceTableController::viewForRow(int row) {
  if (row == 0) return makeHeaderView();
  if (row > folders_.size()) return nullptr;
  return makeFolderView(folders_[row - 1]);
}

QWidget* OXSourceTableController::makeHeaderView() {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("OXHeaderSource"));
  header->setAttribute(Qt::WA_StyledBackground);
  header->setStyleSheet(QStringLiteral("#OXHeaderSource { background: #efeff2; border-bottom: 1px solid #d8d8dc; }"));
  // Tag 1 reaches the header's title field.
  OXTableCellViewHover::addField(header, QRect(10, 0, kWidth - 20, kHeaderRowHeight), 1,
                                 QStringLiteral("color: #55555b; font-weight: bold; font-size: 12px;"))
      ->setText(tag_ == 1 ? tr("Movies") : tr("TV Shows"));
  return header;
}

QWidget* OXSourceTableController::makeFolderView(const QUrl& folder) {
  auto* cell = new OXSourceTableCellView;
  cell->setObjectName(QStringLiteral("OXSourceRow"));
  cell->setAttribute(Qt::WA_StyledBackground);
  cell->setStyleSheet(kRowStyle);
  cell->setDragDropView(dragDropView_);
  // Before the table is laid out, its viewport can be zero wide, so the default width places the
  // fields; keepFieldToRightEdge refits them when the cell resizes.
  const int width = sourceTable_->viewport()->width() > 0 ? sourceTable_->viewport()->width() : kWidth;
  const QStyle* style = QApplication::style();
  auto* icon = new QLabel(cell);
  icon->setGeometry(8, 8, 32, 32);
  icon->setPixmap(style->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));

  // A zero-size hidden field keeps the folder's URL for refreshCountsNow to read back.
  auto* path = OXTableCellViewHover::addField(cell, QRect(0, 0, 0, 0), 4, {});
  path->setText(folder.toString(QUrl::FullyEncoded));
  path->hide();
  auto* name = OXTableCellViewHover::addField(cell, QRect(48, 6, width - 84, 20), 2,
                                              QStringLiteral("color: #2c2c30; font-weight: bold; font-size: 13px;"));
  OXTableCellViewHover::setElidedText(name, nameOfSource(folder));
  cell->keepFieldToRightEdge(name, 36);
  auto* counts = OXTableCellViewHover::addField(cell, QRect(48, 25, width - 56, 16), 3,
                                                QStringLiteral("color: #77777d; font-size: 11px;"));
  counts->setText(countText(numberOfFilesInPath(folder), numberOfUnknownInPath(folder)));
  cell->keepFieldToRightEdge(counts, 8);
  // Where the folder is, in full, under the pointer.
  const QString where = ox::readableFileName(OXRootList::canonicalFolderPath(folder));
  cell->setToolTip(where);

  auto* button = new QToolButton(cell);
  button->setGeometry(width - 32, 12, 24, 24);
  button->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolTip(where);
  cell->setButton(button);
  return cell;
}

/*
 * The content panel: two tabs, Movies and TV Shows, over a table whose model is this controller
 * and whose rows are one flat array of section headers and items read from the shared library. A
 * full build (buildAndReload) raises the gate's build count, so that row changes queued before it
 * are skipped, then swaps in the new array under contentListLock_. The live changes in
 * OXContentListLiveRows edit that same array. Row views are made or reused per row and registered
 * in cellDictionary_ by item key, and each row's button finds its item again through a hidden key
 * label and hands it to the delegate.
 */
#include "helper/OXContentListViewController.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <algorithm>

#include "core/OXDownloadBounds.h"
#include "core/OXLibrary.h"
#include "helper/NSImage_iOSBehaviour.h"
#include "helper/OXCustomLineView.h"
#include "helper/OXPanelController.h"
#include "helper/OXPanelListController.h"
#include "helper/OXPanelListControllerDelegate.h"
#include "helper/OXTableCellViewHover.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Images.h"
#include "platform/ui/NSImageView_AFNetworking.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewTag.h"
#include "scanner/OXCoreLibrary.h"

// Row 0 carrying this header is how firstRowAfterUnknownBlock and insertUnknownNow recognise the
// block of unrecognised files.
const QString OXContentListViewController::kNotRecognized = QStringLiteral("Not recognized");

namespace {

// The cell dictionary's key of the item a cell shows, so a cell used again is taken out under its old key.
const char* const kCellKeyProperty = "ox_cellKey";
constexpr int kTabsTop = 5;
constexpr int kTabWidth = 104;
constexpr int kTabHeight = 26;
// The table starts under the tabs, and the one-pixel line drawn at kTableTop - 1 separates them.
constexpr int kTableTop = 38;
constexpr int kTextLeft = 66;
constexpr int kMargin = 14;

const QString kTabStyle = QStringLiteral(
    "QPushButton { border: 1px solid #b9b9bf; background: #f7f7f9; color: #48484c; font-size: 12px; padding: 0; }"
    "QPushButton:checked { background: #5a5a60; color: white; border-color: #5a5a60; }");

template <class T>
QList<std::shared_ptr<T>> sortedByTitle(QList<std::shared_ptr<T>> list) {
  // A case-insensitive stable sort, so titles that compare equal keep the store's order.
  std::stable_sort(list.begin(), list.end(), [](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    return QString::compare(a->title(), b->title(), Qt::CaseInsensitive) < 0;
  });
  return list;
}

// The unrecognised block, then the items with a section letter before each change of letter.
template <class T>
OXContentListViewController::Rows tabRows(const OXLibrary::FileList& unknown, const QList<std::shared_ptr<T>>& items) {
  OXContentListViewController::Rows rows;
  if (!unknown.isEmpty()) {
    rows << OXContentListViewController::Row{OXContentListViewController::kNotRecognized, {}};
    for (const auto& file : unknown) rows << OXContentListViewController::Row{{}, file};
  }
  QString letter;
  for (const auto& item : sortedByTitle(items)) {
    const QString next = OXContentListViewController::getCharacterForTitle(item->title());
    // `letter` starts empty and getCharacterForTitle never answers empty, so the first item always
    // gets a header.
    if (next != letter) rows << OXContentListViewController::Row{next, {}};
    letter = next;
    rows << OXContentListViewController::Row{{}, item};
  }
  return rows;
}

}  // namespace

// view_ has no parent and is deleted by the destructor; gate_ is shared with queued row changes so
// they can still read it after this controller is gone.
OXContentListViewController::OXContentListViewController() : view_(new QWidget), gate_(std::make_shared<SyncGate>()) {
  view_->setObjectName(QStringLiteral("OXContentListViewController"));
  view_->resize(kWidth, kHeight);
  const auto makeTab = [this](const QString& title, int x) {
    auto* tab = new QPushButton(title, view_);
    tab->setCheckable(true);
    tab->setGeometry(x, kTabsTop, kTabWidth, kTabHeight);
    tab->setStyleSheet(kTabStyle);
    tab->setFocusPolicy(Qt::NoFocus);
    return tab;
  };
  // The show tab starts one pixel left of the movie tab's right edge, so their borders overlap.
  movieButton_ = makeTab(tr("Movies"), kWidth / 2 - kTabWidth);
  showButton_ = makeTab(tr("TV Shows"), kWidth / 2 - 1);
  // Movies must be checked first, or switchMovieList below would take the call for a click that
  // turned the tab off, re-check it and return without building.
  movieButton_->setChecked(true);
  connect(movieButton_, &QPushButton::clicked, this, [this] { switchMovieList(); });
  connect(showButton_, &QPushButton::clicked, this, [this] { switchShowList(); });
  new OXCustomLineView(QRect(0, kTableTop - 1, kWidth, 1), OXCustomLineView::kDefaultColour, view_);

  contentTableView_ = new ox::TableView(view_);
  contentTableView_->setGeometry(0, kTableTop, kWidth, kHeight - kTableTop);
  contentTableView_->setStyleSheet(QStringLiteral("ox--TableView { background: transparent; }"));
  contentTableView_->setModel(this);
  // The table asks for each row's view here; viewForRow makes or reuses it.
  contentTableView_->setViewForRow([this](int row) { return viewForRow(row); });

  const QImage button = ox::imageNamed(QStringLiteral("button-identify@2x.png"));
  // One stretched button background per button width; fillContentView pairs width 94 with
  // image78_, 104 with image88_ and 120 with image102_.
  image78_ = NSImage_iOSBehaviour::leftCapWidth(button, 8, 78, 8);
  image88_ = NSImage_iOSBehaviour::leftCapWidth(button, 8, 88, 8);
  image102_ = NSImage_iOSBehaviour::leftCapWidth(button, 9, 102, 9);

  switchMovieList();
  // The observer is removed in the destructor.
  reloadObserver_ = ox::NotificationCenter::defaultCenter().addObserver(
      OXPanelController::kReloadContentList, nullptr, [this](const ox::Notification&) { reloadData(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Tabs and full builds

void OXContentListViewController::setPopUpState(int state) {
  // State 1 is the open panel: live insertions need a state other than 0, while contentAddedNow
  // and removeUnknown need exactly 1.
  state_ = state;
  if (state == 1) {
    reloadData();
    ox::NotificationCenter::defaultCenter().post(OXPanelListController::kLibraryChanged);
  } else {
    // Drops the row changes still queued; the next open rebuilds the array anyway.
    syncQueue_.cancelAllOperations();
    // A closed panel shows no poster, and a poster server that does not answer would hold the image queue; opening
    // again builds the rows and their loads anew.
    for (QLabel* view : contentTableView_->viewport()->findChildren<QLabel*>()) ox::cancelImageRequestOperation(view);
  }
}

// 1 for Movies, 2 for TV Shows, 0 when neither is checked.
int OXContentListViewController::buttonSegmentedSelected() const {
  if (movieButton_->isChecked()) return 1;
  return showButton_->isChecked() ? 2 : 0;
}

void OXContentListViewController::tabSelected(int tab) { selectedTab_ = tab; }

void OXContentListViewController::switchMovieList() { switchTab(true); }

void OXContentListViewController::switchShowList() { switchTab(false); }

void OXContentListViewController::switchTab(bool movies) {
  QPushButton* clicked = movies ? movieButton_ : showButton_;
  // A click on the selected tab turned it off: it goes back on and nothing else changes.
  if (!clicked->isChecked()) {
    clicked->setChecked(true);
    return;
  }
  (movies ? showButton_ : movieButton_)->setChecked(false);
  // selectedTab_ is what fileTabSelected checks before a live unknown file is placed.
  tabSelected(movies ? 1 : 2);
  buildAndReload(movies);
  ox::NotificationCenter::defaultCenter().post(OXPanelListController::kLibraryChanged);
}

void OXContentListViewController::reloadData() {
  // The build always runs on the main thread, whichever thread posted the reload.
  ox::performOnMainThread(this, [this] { buildAndReload(movieButton_->isChecked()); });
}

void OXContentListViewController::buildAndReload(bool movies) {
  // A change queued before the store is read is in what it reads, and is passed over; one queued after may be too,
  // and is placed unless its row is there. Dropping what waits once the store was read would lose a change queued
  // in between.
  {
    std::lock_guard hold(gate_->mutex);
    ++gate_->builds;
  }
  // Counted before the rows are set, so the show rows made during the reset read the counts from
  // the map rather than each walking the episodes.
  if (!movies) countEpisodes();
  setRows(movies ? buildMovieList() : buildShowList());
}

void OXContentListViewController::reloadTable() {
  ox::performOnMainThread(this, [this] {
    // Drops the queued row changes and redraws the current array without reading the store again.
    syncQueue_.cancelAllOperations();
    std::lock_guard hold(contentListLock_);
    beginResetModel();
    endResetModel();
  });
}

OXContentListViewController::Rows OXContentListViewController::buildMovieList() {
  OXLibrary* library = OXLibrary::shareLibrary();
  return tabRows(library->unknownMovieList(), library->movieList());
}

OXContentListViewController::Rows OXContentListViewController::buildShowList() {
  OXLibrary* library = OXLibrary::shareLibrary();
  return tabRows(library->unknownEpisodeList(), library->showList());
}

// Example: "star" gives "S", "über" gives "#" because "ü" is outside a–z, and "" gives "#".
QString OXContentListViewController::getCharacterForTitle(const QString& title) {
  if (title.isEmpty()) return QStringLiteral("#");
  const char16_t c = title.toLower().at(0).unicode();
  if (c < u'a' || c > u'z') return QStringLiteral("#");
  return QString(QChar(c)).toUpper();
}

// itemKeys_ is rebuilt lazily from the new array by addNewContent. The dictionary is cleared
// because every view will be filled again after the reset.
void OXContentListViewController::setRows(Rows rows) {
  std::lock_guard hold(contentListLock_);
  beginResetModel();
  sourceArray_ = std::move(rows);
  itemKeys_.reset();
  cellDictionary_.clear();
  endResetModel();
}

// Answers a copy taken under the lock, so the caller can read it while rows change.
OXContentListViewController::Rows OXContentListViewController::sourceArray() const {
  std::lock_guard hold(contentListLock_);
  return sourceArray_;
}

// Null when no cell is held under the key.
QWidget* OXContentListViewController::cellForKey(const QString& key) const {
  std::lock_guard hold(contentListLock_);
  return cellDictionary_.value(key).data();
}

// ---------------------------------------------------------------------------------------------------------------
// The model

int OXContentListViewController::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  std::lock_guard hold(contentListLock_);
  return int(sourceArray_.size());
}

QVariant OXContentListViewController::data(const QModelIndex& index, int role) const {
  std::lock_guard hold(contentListLock_);
  const int row = index.row();
  const bool exists = index.isValid() && row < sourceArray_.size();
  // A size is answered even for an index past the end, with the item row's height.
  if (role == Qt::SizeHintRole)
    return QSize(kWidth, exists && sourceArray_[row].isHeader() ? kHeaderRowHeight : kItemRowHeight);
  if (!exists) return {};
  const Row& r = sourceArray_[row];
  if (role == Qt::DisplayRole) return r.isHeader() ? r.header : titleOf(r.item);
  // kKeyRole answers keyOf for items and an empty string for headers.
  if (role == kKeyRole) return r.isHeader() ? QString() : keyOf(r.item);
  return {};
}

// Plain casts in these three: they run for rows of a long list, where shared copies would each cost atomic counts.
QString OXContentListViewController::keyOf(const ox::CodingPtr& item) {
  // Keys: an unknown file by its path, a movie by its file's path (empty without a file), a show
  // by its showID in decimal.
  if (const auto* file = dynamic_cast<const OXFile*>(item.get())) return file->filePath();
  if (const auto* movie = dynamic_cast<const OXMovie*>(item.get())) {
    const auto file = movie->file();
    return file ? file->filePath() : QString();
  }
  if (const auto* show = dynamic_cast<const OXShow*>(item.get())) return QString::number(show->showID());
  return {};
}

QString OXContentListViewController::itemKeyOf(const Row& row) {
  // Empty for headers and unknown files, so itemKeys_ holds only movie and show keys, the ones
  // addNewContent checks for duplicates.
  return row.isHeader() || dynamic_cast<const OXFile*>(row.item.get()) ? QString() : keyOf(row.item);
}

QString OXContentListViewController::titleOf(const ox::CodingPtr& item) {
  if (const auto* file = dynamic_cast<const OXFile*>(item.get())) return file->fulltext();
  if (const auto* movie = dynamic_cast<const OXMovie*>(item.get())) return movie->title();
  if (const auto* show = dynamic_cast<const OXShow*>(item.get())) return show->title();
  return {};
}

// One pass over the store's episodes for the whole tab: a show row made while scrolling then costs no pass of its own.
void OXContentListViewController::countEpisodes() {
  QHash<quint64, qsizetype> counts;
  for (const auto& episode : OXLibrary::shareLibrary()->episodeList()) ++counts[episode->showID()];
  std::lock_guard hold(contentListLock_);
  // Replaces the whole map, dropping counts cached for the previous tab.
  episodeCounts_ = std::move(counts);
}

// The next episodesText for this show counts again.
void OXContentListViewController::forgetEpisodeCount(quint64 showID) {
  std::lock_guard hold(contentListLock_);
  episodeCounts_.remove(showID);
}

// On a cache miss, all episodes are walked without holding the lock, and the count is stored for
// later rows.
QString OXContentListViewController::episodesText(quint64 showID) {
  {
    std::lock_guard hold(contentListLock_);
    if (const auto known = episodeCounts_.constFind(showID); known != episodeCounts_.constEnd())
      return tr("%1 episodes").arg(*known);
  }
  qsizetype count = 0;
  for (const auto& episode : OXLibrary::shareLibrary()->episodeList())
    if (episode->showID() == showID) ++count;
  std::lock_guard hold(contentListLock_);
  episodeCounts_.insert(showID, count);
  return tr("%1 episodes").arg(count);
}

// ---------------------------------------------------------------------------------------------------------------
// Row views

QString OXContentListViewController::fileNameOf(const std::shared_ptr<OXFile>& file) {
  // The readable form of the path's last component, or empty without a file.
  return file ? ox::readableFileName(QFileInfo(file->filePath()).fileName()) : QString();
}

// Without a failure image, a failed load installs no handler and the view stays cleared.
void OXContentListViewController::loadPoster(QLabel* view, const QUrl& poster, const QImage& failure) {
  // A row made again stops what its view still waited for.
  ox::cancelImageRequestOperation(view);
  view->clear();
  // The view may be deleted or reused before the response comes, so the handlers hold only a weak
  // pointer.
  const QPointer<QLabel> weak(view);
  ox::AFImageLoader::Failure failed;
  if (!failure.isNull())
    failed = [weak, failure](const ox::HttpRequest&, const ox::HttpResponse&, const QString&) {
      if (weak) weak->setPixmap(QPixmap::fromImage(failure));
    };
  ox::setImageWithURLRequest(
      view, ox::AFImageLoader::imageRequest(OXCoreLibrary::get75ModeFromURL(poster), OXDownloadBounds::kThumbnail),
      QImage(),
      [weak](const ox::HttpRequest*, const ox::HttpResponse*, const QByteArray& data) {
        if (!weak) return;
        weak->setPixmap(QPixmap::fromImage(QImage::fromData(data)));
        weak->show();
      },
      failed, OXDownloadBounds::kThumbnailPixels);
}

QWidget* OXContentListViewController::viewForRow(int row) {
  Row r;
  {
    // The row is copied under the lock, so the view is built from a snapshot even if the array
    // changes meanwhile.
    std::lock_guard hold(contentListLock_);
    if (row < 0 || row >= sourceArray_.size()) return nullptr;
    r = sourceArray_[row];
  }
  if (r.isHeader()) {
    QWidget* separator = contentTableView_->makeViewWithIdentifier(QStringLiteral("Separator"));
    if (!separator) separator = makeSeparatorView();
    ox::viewWithTag<QLabel>(separator, 1)->setText(r.header);
    return separator;
  }
  auto* cell = static_cast<OXTableCellViewHover*>(contentTableView_->makeViewWithIdentifier(QStringLiteral("ContentCell")));
  if (!cell) cell = makeContentView();
  fillContentView(cell, r);
  return cell;
}

QWidget* OXContentListViewController::makeSeparatorView() {
  auto* separator = new QWidget;
  separator->setObjectName(QStringLiteral("Separator"));
  separator->resize(kWidth, kHeaderRowHeight);
  separator->setAttribute(Qt::WA_StyledBackground);
  separator->setStyleSheet(QStringLiteral("#Separator { background: #efeff2; }"));
  OXTableCellViewHover::addField(separator, QRect(kMargin, 0, kWidth - 2 * kMargin, kHeaderRowHeight), 1,
                                 QStringLiteral("color: #7c7c82; font-size: 11px; font-weight: bold;"));
  new OXCustomLineView(QRect(0, kHeaderRowHeight - 1, kWidth, 1), OXCustomLineView::kDefaultColour, separator);
  return separator;
}

// The parts are found later by tag: 1 poster, 2 title, 3 second line, 4 button and 5 the hidden
// key label that actionMovie and refreshEpisodeCount read.
OXTableCellViewHover* OXContentListViewController::makeContentView() {
  const auto [cell, poster, title, second] =
      OXTableCellViewHover::makeMediaRow(QSize(kWidth, kItemRowHeight), QRect(kMargin, 7, 40, 60), kTextLeft, 9, 28);
  auto* button = new ox::ImageButton(cell);
  ox::setTag(button, 4);
  button->setGeometry(kTextLeft, 47, 94, 20);
  QFont small = button->font();
  small.setPixelSize(11);
  button->setFont(small);
  // actionMovie finds the row's key through the button's parent, so one connection serves every
  // item the cell shows later.
  connect(button, &QAbstractButton::clicked, this, [this, button] { actionMovie(button); });
  QLabel* key = OXTableCellViewHover::addField(cell, QRect(), 5, {});
  key->hide();
  return cell;
}

void OXContentListViewController::fillContentView(OXTableCellViewHover* cell, const Row& row) {
  auto* poster = ox::viewWithTag<QLabel>(cell, 1);
  auto* title = ox::viewWithTag<QLabel>(cell, 2);
  auto* second = ox::viewWithTag<QLabel>(cell, 3);
  auto* button = static_cast<ox::ImageButton*>(ox::viewWithTag(cell, 4));
  auto* key = ox::viewWithTag<QLabel>(cell, 5);
  // A cell used again no longer stands for the item it showed before.
  const QString shown = cell->property(kCellKeyProperty).toString();
  {
    std::lock_guard hold(contentListLock_);
    // The entry is removed only if it still points at this cell, since another cell may have taken
    // that key since.
    if (!shown.isEmpty() && cellDictionary_.value(shown) == cell) cellDictionary_.remove(shown);
  }
  // Registers the cell under the key, and also stores the key on the cell so a later reuse can
  // take it out.
  const auto remember = [this, cell](const QString& dictionaryKey) {
    cell->setProperty(kCellKeyProperty, dictionaryKey);
    std::lock_guard hold(contentListLock_);
    cellDictionary_.insert(dictionaryKey, cell);
  };
  const auto setButton = [button](const QString& text, int width, const QImage& background) {
    button->setText(text);
    button->resize(width, button->height());
    button->setBackgroundImage(background);
  };
  QUrl posterURL;
  if (auto file = std::dynamic_pointer_cast<OXFile>(row.item)) {
    // Unknown file cells are not registered, so their key property is cleared and a reuse removes
    // nothing.
    cell->setProperty(kCellKeyProperty, QVariant());
    key->setText(file->filePath());
    // Stops any poster load from the cell's previous item, whose late answer would otherwise
    // replace the placeholder.
    ox::cancelImageRequestOperation(poster);
    poster->setPixmap(QPixmap::fromImage(ox::imageNamed(QStringLiteral("artwork-nomovie@2x.png"))));
    OXTableCellViewHover::setElidedText(title, file->fulltext());
    OXTableCellViewHover::setElidedText(second, fileNameOf(file));
    if (file->type() == OXFile::kTypeEpisode)
      setButton(tr("Identify Episode"), 104, image88_);
    else
      setButton(tr("Identify Movie"), 94, image78_);
  } else if (auto show = std::dynamic_pointer_cast<OXShow>(row.item)) {
    const QString showKey = QString::number(show->showID());
    // The second line of a show row is its episode count; refreshEpisodeCount later updates that
    // same label through the show's key.
    second->setText(episodesText(show->showID()));
    second->setToolTip(QString());
    key->setText(showKey);
    remember(showKey);
    OXTableCellViewHover::setElidedText(title, show->title());
    posterURL = show->poster();
  } else if (auto movie = std::dynamic_pointer_cast<OXMovie>(row.item)) {
    OXTableCellViewHover::setElidedText(second, fileNameOf(movie->file()));
    key->setText(keyOf(movie));
    // Movie cells are registered under the movie's imdb value, while their hidden key is the file
    // path.
    remember(movie->imdb());
    OXTableCellViewHover::setElidedText(title, movie->title());
    posterURL = movie->poster();
  }
  // Every row that is not an unknown file gets the same fix button and loads its poster.
  if (!std::dynamic_pointer_cast<OXFile>(row.item)) {
    setButton(tr("Fix Incorrect Match"), 120, image102_);
    loadPoster(poster, posterURL);
  }
  cell->setButton(button);
}

// ---------------------------------------------------------------------------------------------------------------
// Row action

void OXContentListViewController::actionMovie(QWidget* sender) {
  // The search goes: unknown files of the current tab, then movies or episodes by file path, then
  // shows by ID. Example: key "1234" on the shows tab matches no file path, parses as a number and
  // finds the show whose showID is 1234.
  QLabel* keyField = sender ? ox::viewWithTag<QLabel>(sender->parentWidget(), 5) : nullptr;
  if (!keyField || !delegate_) return;
  const QString key = keyField->text();
  OXLibrary* library = OXLibrary::shareLibrary();
  const bool movies = movieButton_->isChecked();
  ox::CodingPtr found;
  for (const auto& file : movies ? library->unknownMovieList() : library->unknownEpisodeList())
    if (file->filePath() == key) {
      found = file;
      break;
    }
  // The Movies tab searches the movies and the TV Shows tab the episodes; neither list is searched
  // when an unknown file already matched.
  if (!found && movies) {
    for (const auto& movie : library->movieList())
      if (movie->file() && movie->file()->filePath() == key) {
        found = movie;
        break;
      }
  } else if (!found) {
    for (const auto& episode : library->episodeList())
      if (episode->file() && episode->file()->filePath() == key) {
        found = episode;
        break;
      }
  }
  bool isNumber = false;
  const quint64 showID = key.toULongLong(&isNumber);
  // A show is looked up only if the key reads as an unsigned number.
  if (!found && isNumber) {
    for (const auto& show : library->showList())
      if (show->showID() == showID) {
        found = show;
        break;
      }
  }
  // Nothing happens when no item carries the key.
  if (found) delegate_->pushToSearchListWithData(found);
}

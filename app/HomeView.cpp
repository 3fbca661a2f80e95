/*
 * Builds and runs the home screen. setupLayers stacks the overlay holding the clock, the section
 * list over its gradient, and, behind them all, the slideshow layer with its vignette. The
 * slideshow draws from one of two backdrop lists chosen by the active row, each with its own
 * position counter. It skips files that do not decode and decodes the following picture ahead on
 * imageQueue_, into a shared Prefetch slot that pictureAt reads under its mutex. Three
 * DelayedCalls (clock, slideshow, row settle) re-arm through weak references and stop together in
 * stopTimers, on leaving the window and on destruction.
 */
#include "app/HomeView.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <mutex>

#include "app/CALayer_Transitions.h"
#include "core/OXLibrary.h"
#include "core/OXPreferencesValues.h"
#include "core/OXTools.h"
#include "platform/foundation/ImageDecoder.h"
#include "platform/foundation/Log.h"
#include "platform/layers/Fonts.h"
#include "platform/layers/LayoutManager.h"
#include "platform/layers/Transaction.h"
#include "platform/system/SoftwareUpdater.h"
#include "platform/ui/Application.h"
#include "platform/ui/Images.h"
#include "playback/NSCursor_Hide.h"

using ox::Constraint;
using ox::ConstraintAttribute;
using ox::LayerPtr;

namespace {

const QString kFont = QStringLiteral("oxfont-Regular");

// Centres a layer on its superlayer on both axes with zero offset.
void centreOnSuperlayer(ox::Layer& l) {
  l.addConstraint(Constraint(ConstraintAttribute::MidX, "superlayer", ConstraintAttribute::MidX));
  l.addConstraint(Constraint(ConstraintAttribute::MidY, "superlayer", ConstraintAttribute::MidY));
}

}  // namespace

// Held by shared_ptr, so a decode still queued after the view is gone writes into a live slot.
// path names the single file wanted; a newer request replaces it, and an older decode then drops
// its result.
struct HomeView::Prefetch {
  std::mutex lock;
  QString path;
  QImage image;
  bool done = false;  // a null image then is a file that does not read
};

HomeView::HomeView(const QRectF& frame)
    : OXSectionView(frame), prefetch_(std::make_shared<Prefetch>()), imageQueue_(std::make_unique<ox::OperationQueue>(1)) {
  NSCursor_Hide::hideCursor();
  loadBackdrops();
  layer();
}

HomeView::~HomeView() {
  stopTimers();
  // A picture being decoded ahead finishes on its own; its slot outlives the view.
  ox::OperationQueue::dispose(std::move(imageQueue_));
}

LayerPtr HomeView::makeBackingLayer() {
  LayerPtr l = ox::Layer::layer();
  l->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  l->setBackgroundColor(Qt::black);
  l->setOpacity(1);
  return l;
}

std::weak_ptr<HomeView> HomeView::weakSelf() {
  return std::static_pointer_cast<HomeView>(shared_from_this());
}

void HomeView::setupLayers() {
  const QRectF screen = OXPreferencesValues::sharePreferences()->mainScreenFrame();
  const double H = screen.height();
  loadLocalFonts(QStringLiteral("oxfont"));

  otherLayer_ = ox::Layer::layer();
  otherLayer_->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  otherLayer_->setFrame(frame());
  otherLayer_->setZPosition(10);
  centreOnSuperlayer(*otherLayer_);
  layer()->addSublayer(otherLayer_);

  timeLayer_ = ox::TextLayer::layer();
  timeLayer_->setName("time_otherlayer");
  timeLayer_->setString(clockText(QDateTime::currentDateTime()));
  timeLayer_->setFont(kFont);
  timeLayer_->setFontSize(std::ceil(float(H / 27)));
  timeLayer_->setAlignmentMode(ox::TextAlignment::Right);
  timeLayer_->setShadowColor(Qt::black);
  timeLayer_->setShadowRadius(2);
  timeLayer_->setShadowOpacity(1);
  timeLayer_->setShadowOffset(QSizeF(0, 0));
  // The clock sits 44 points from the overlay's MinX and 26 points inside its MaxY; at 1080 high
  // its font size is ceil(40) = 40.
  timeLayer_->addConstraint(Constraint(ConstraintAttribute::MinX, "superlayer", ConstraintAttribute::MinX, 1.0, 44));
  timeLayer_->addConstraint(Constraint(ConstraintAttribute::MaxY, "superlayer", ConstraintAttribute::MaxY, 1.0, -26));
  timeLayer_->setContentsScale(HomeSectionListView::backingScaleFactor());
  otherLayer_->addSublayer(timeLayer_);

  // The list is built after the overlay, so the overlay's z position of 10 keeps the clock above
  // it.
  createSectionList();

  // Behind everything, the section list's band included.
  kenburnsLayer_ = OXKenBurnsLayer::layer();
  // Inserted at index 0, so the slideshow is drawn first; the vignette, at z 6, is a sublayer of
  // the slideshow layer.
  layer()->insertSublayer(kenburnsLayer_, 0);

  vignette_ = ox::Layer::layer();
  vignette_->setName("vignette");
  vignette_->setZPosition(6);
  vignette_->setFrame(screen);
  vignette_->setContents(ox::imageNamed(QStringLiteral("vignetteHome.png")));
  centreOnSuperlayer(*vignette_);
  kenburnsLayer_->addSublayer(vignette_);

  // This first call starts the clock's minute timer; the text was already set above.
  updateDate();
  setAnimationToOpacity(homeSectionList_->layer(), 1.0f, 0.5f);
  acceptEvents_ = true;
  std::weak_ptr<HomeView> weak = weakSelf();
  // After 0.5 s the whole view animates to opacity 1 over 1 s, easing out.
  performBlockAfterDelay([weak] {
    const auto self = weak.lock();
    if (!self) return;
    ox::Transaction::begin();
    ox::Transaction::setAnimationDuration(1.0);
    ox::Transaction::setAnimationTimingFunction(ox::TimingFunction::easeOut());
    self->layer()->setOpacity(1);
    ox::Transaction::commit();
  }, 0.5);
  updateBackdrop();
}

void HomeView::createSectionList() {
  const QRectF screen = OXPreferencesValues::sharePreferences()->mainScreenFrame();
  // The list and its gradient take the left half of the screen at full height; the gradient is
  // added first, so it lies under the list.
  const QRectF listFrame(0, 0, screen.width() * 0.5, screen.height());
  gradient_ = std::make_shared<OXHomeGradient>(listFrame);
  addSubview(gradient_);
  homeSectionList_ = std::make_shared<HomeSectionListView>(listFrame);
  homeSectionList_->initListWithSections(
      {QStringLiteral("Trailers"), QStringLiteral("Movies"), QStringLiteral("Shows")});
  addSubview(homeSectionList_);
  // Called once the list exists, because the update check's answer adds a row to it.
  needUpdate();
}

void HomeView::activeSection(qint32 section) {
  // A pending row change is dropped first, so its timer cannot override the row set here.
  rowTimer_.cancel();
  if (!homeSectionList_) return;
  quint64 row = 0;
  if (section == 1)
    row = 1;
  else if (section == 2)
    row = 2;
  else
    return;
  activeRow_ = row;
  homeSectionList_->selectItemAt(row);
  newRowSelected();
}

void HomeView::loadBackdrops() {
  OXLibrary* library = OXLibrary::shareLibrary();
  moviesBackdropsArray_ = library->getHomeMovieImagesPath();
  tvshowBackdropsArray_ = library->getHomeShowImagesPath();
}

void HomeView::newRowSelected() {
  // Nothing happens when the list's selection already equals activeRow_, so a settle that ends on
  // the same row keeps the current slideshow going.
  if (!homeSectionList_ || activeRow_ == homeSectionList_->selectedRow()) return;
  backdropTimer_.cancel();
  activeRow_ = homeSectionList_->selectedRow();
  updateBackdrop();
}

bool HomeView::rowIsShows(quint64 row) const {
  const QStringList titles = homeSectionList_ ? homeSectionList_->itemList() : QStringList();
  // Matches by title; a row past the end, or any other title, counts as not Shows and so uses the
  // movie backdrops.
  return row < quint64(titles.size()) && titles[qsizetype(row)] == QLatin1String("Shows");
}

void HomeView::updateBackdrop() {
  const bool shows = rowIsShows(activeRow_);
  const QStringList& list = shows ? tvshowBackdropsArray_ : moviesBackdropsArray_;
  // A reference to the member, so the position advanced below persists for that list between
  // calls.
  qint32& counter = shows ? counterTVShow_ : counterMovie_;
  // A backdrop that does not read gives its turn to the next one rather than showing an empty slide for 9 s, and is
  // not read again while this Home lives; a list of which none reads is an empty one.
  QImage picture;
  // At most one attempt per entry, wrapping at the end. With 3 paths and counter 2 where path 2 is
  // unreadable, the loop tries path 2, wraps to path 0, shows it and leaves counter at 1. An empty
  // list runs no attempt, and the timer below retries after kEmptyRetryTime.
  for (qsizetype tried = 0; tried < list.size() && picture.isNull(); ++tried) {
    if (counter >= list.size()) counter = 0;
    const QString& path = list[counter++];
    if (unreadableBackdrops_.contains(path)) continue;
    picture = pictureAt(path);
    if (!picture.isNull()) continue;
    unreadableBackdrops_.insert(path);
    ox::log(QStringLiteral("Home backdrop %1 could not be read").arg(path));
  }
  double next = kEmptyRetryTime;
  if (!picture.isNull()) {
    next = kPictureTime;
    for (qsizetype ahead = 0; ahead < list.size(); ++ahead) {
      // counter can equal list.size() after the last increment; the modulo wraps it, so with 3
      // paths and counter 3 the prefetch goes to path 0.
      const QString& path = list[(counter + ahead) % list.size()];
      if (unreadableBackdrops_.contains(path)) continue;
      prefetch(path);
      break;
    }
  }
  // A null picture is passed on as well when no backdrop read.
  if (kenburnsLayer_) kenburnsLayer_->nextWithImage(picture);
  std::weak_ptr<HomeView> weak = weakSelf();
  backdropTimer_.start(next, [weak] {
    if (auto self = weak.lock()) self->updateBackdrop();
  });
}

QImage HomeView::pictureAt(const QString& path) {
  {
    std::lock_guard<std::mutex> hold(prefetch_->lock);
    // The decoded-ahead image is used only when it is for this very path and finished; otherwise
    // the file is decoded here, on the calling thread.
    if (prefetch_->path == path && prefetch_->done) return prefetch_->image;
  }
  // A backdrop kept whole is shown; one cut short by an older helper is not, rather than grey below the cut.
  return ox::ImageDecoder::decodeFile(path);
}

void HomeView::prefetch(const QString& path) {
  {
    std::lock_guard<std::mutex> hold(prefetch_->lock);
    // A request for the path already wanted is ignored, so repeated calls queue no extra decodes.
    if (prefetch_->path == path) return;
    prefetch_->path = path;
    prefetch_->image = QImage();
    prefetch_->done = false;
  }
  std::shared_ptr<Prefetch> slot = prefetch_;
  imageQueue_->addOperationWithBlock([slot, path] {
    QImage image = ox::ImageDecoder::decodeFile(path);
    std::lock_guard<std::mutex> hold(slot->lock);
    // A slot that has moved on to another path in the meantime keeps its newer request.
    if (slot->path != path) return;
    slot->image = std::move(image);
    slot->done = true;
  });
}

void HomeView::updateApp() { ox::SoftwareUpdater::shared().checkForUpdates(); }

void HomeView::closeFullScreenMenu() {
  if (fullScreenMenu_) fullScreenMenu_->close();
  // Closing and resetting together means fullScreenMenu() is non-null only while the update menu
  // is open.
  fullScreenMenu_.reset();
}

void HomeView::showUpdateMenu() {
  const auto text = [](const char* english) { return QCoreApplication::translate("Localizable", english); };
  fullScreenMenu_ = OXFullScreenMenu::initWithTitle(text("Ombrix will be closed to install the new update."),
                                                    {text("Install now"), text("Later")});
  const auto self = std::static_pointer_cast<HomeView>(shared_from_this());
  // Entry 0 (Install now) starts the updater's check; entry 1 (Later) closes the menu.
  fullScreenMenu_->addTarget(self, &HomeView::updateApp, 0);
  fullScreenMenu_->addTarget(self, &HomeView::closeFullScreenMenu, 1);
  fullScreenMenu_->open();
}

void HomeView::moveUp() { rowChange(false); }

void HomeView::moveDown() { rowChange(true); }

void HomeView::rowChange(bool down) {
  if (!acceptEvents_) return;
  // Debounce: pressing Down three times within a second moves the highlight three times but runs
  // newRowSelected only once, kRowSettleTime after the last press.
  rowTimer_.cancel();
  if (down)
    homeSectionList_->selectNext();
  else
    homeSectionList_->selectPrevious();
  // The highlight moves at once; the slideshow follows only once the keys have settled.
  std::weak_ptr<HomeView> weak = weakSelf();
  rowTimer_.start(kRowSettleTime, [weak] {
    if (auto self = weak.lock()) self->newRowSelected();
  });
}

void HomeView::keyPlay() {
  if (!acceptEvents_ || !homeSectionList_) return;
  const qint32 code = homeSectionList_->sectionSelected();
  // Codes 1, 2, 5, 6 and 7 open a section, 4 opens the update menu, and any other code is ignored.
  switch (code) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 7: {
      // A second Play during the fade would build the section twice.
      acceptEvents_ = false;
      // The delegate is captured before the fade, and the completion returns without action when
      // it is null.
      std::shared_ptr<AppControllerDelegate> target = delegate();
      setAnimationToOpacity(layer(), 0.0f, 0.4f, [target, code] {
        if (!target) return;
        switch (code) {
          case 1: target->openMovies(); break;
          case 2: target->openTVShows(); break;
          case 5: target->openMoviesStreamers(); break;
          case 6: target->openShowsStreamers(); break;
          // Reached only by code 7, since the outer switch admits only these five codes.
          default: target->openTrailers(); break;
        }
      });
      break;
    }
    case 4: showUpdateMenu(); break;
    default: break;
  }
}

void HomeView::keyMenu() {
  // Fades over 0.6 s, then terminates the application at 0.9 s, after the fade has ended.
  setAnimationToOpacity(layer(), 0.0f, 0.6f);
  performBlockAfterDelay([] { ox::Application::terminate(); }, 0.9);
}

void HomeView::keyDown(const ox::KeyEvent& event) {
  // 13, 32, 27 and 127 are the character codes of Return, Space, Escape and Delete.
  switch (event.firstCharacter()) {
    case 13:
    case 32: keyPlay(); break;
    case 27:
    case 127: keyMenu(); break;
    case ox::UpArrowFunctionKey: moveUp(); break;
    case ox::DownArrowFunctionKey: moveDown(); break;
    default: break;
  }
}

QString HomeView::currentVersion() const { return ox::SoftwareUpdater::shared().currentVersion(); }

void HomeView::needUpdate() {
  // A feed that does not answer holds nothing: Home is up at once, and the row follows the answer.
  std::weak_ptr<HomeView> weak = weakSelf();
  ox::SoftwareUpdater::shared().checkForUpdatesOrJoin([weak](const ox::SoftwareUpdater::CheckResult& result) {
    const auto self = weak.lock();
    // The answer can arrive after this Home has been released or replaced, and is then dropped.
    if (!self || self->hasLeft() || !self->homeSectionList_) return;
    if (result.outcome == ox::SoftwareUpdater::CheckResult::Outcome::NewerVersion)
      self->homeSectionList_->addSection(QStringLiteral("Update Available"));
  });
}

QString HomeView::clockText(const QDateTime& when) {
  // Some locales (the C locale among them) keep seconds in their short style; a clock that ticks each minute
  // shows hours and minutes only.
  static const QRegularExpression kSeconds(QStringLiteral("[:.]ss?"));
  const QLocale locale = QLocale::system();
  // Removes ":ss", ":s" or ".ss" from the pattern, so "HH:mm:ss" becomes "HH:mm"; toUpper turns a
  // lower-case "am" into "AM".
  const QString format = locale.timeFormat(QLocale::ShortFormat).remove(kSeconds);
  return locale.toString(when.time(), format).toUpper();
}

double HomeView::secondsToNextTick(const QTime& now) {
  // At 10:15:42.300, this gives 60 - 42 - 0.3 + 0.05 = 17.75 s, landing at 10:16:00.05, so the
  // text read then already shows the new minute.
  return kClockPeriod - now.second() - now.msec() / 1000.0 + 0.05;
}

void HomeView::updateDate() {
  // The first call (from setupLayers) starts the clock; every tick after it sets the text.
  if (clockStarted_ && timeLayer_) timeLayer_->setString(clockText(QDateTime::currentDateTime()));
  clockStarted_ = true;
  std::weak_ptr<HomeView> weak = weakSelf();
  dateTimer_.start(secondsToNextTick(QTime::currentTime()), [weak] {
    if (auto self = weak.lock()) self->updateDate();
  });
}

bool HomeView::loadLocalFonts(const QString& name) {
  // The fonts are compiled in (resources/) under ":/fonts/".
  return !ox::Fonts::registerFontFile(QStringLiteral(":/fonts/%1.ttf").arg(name));
}

void HomeView::viewDidMoveToWindow() {
  // Timers stop only after the view has once been in a window, so a removal before the first
  // insertion leaves them alone.
  if (window()) {
    wasInWindow_ = true;
  } else if (wasInWindow_) {
    stopTimers();
  }
}

void HomeView::stopTimers() {
  dateTimer_.cancel();
  backdropTimer_.cancel();
  rowTimer_.cancel();
}

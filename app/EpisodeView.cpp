/*
 * Shows one show's episode browser and plays the chosen episode. setupLayers builds the title, the
 * episodes menu and a hidden splash screen, then after kIntroDelay moves the title and menu into
 * place. While acceptEvents_ is true, remote commands drive the menu. Play may go through the
 * resume panel, then fixes playingEpisode_, shows the splash, waits kPlayDelay, checks the file,
 * looks up subtitles and builds the player controller, whose exit notification stores the watched
 * ratio on ratioQueue_. Every ending goes through videoDidClosedWithError, which after
 * kReturnDelay fades the browser back and re-enables the keys; callbacks hold the view weakly and
 * do nothing once it is gone.
 */
#include "app/EpisodeView.h"

#include <QCoreApplication>
#include <cmath>

#include "app/HomeSectionListView.h"
#include "app/MoviesView.h"
#include "app/OXPanelResumeView.h"
#include "app/ShowsView.h"
#include "core/OXLibrary.h"
#include "core/OXPreferencesValues.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/Text.h"
#include "platform/layers/LayoutManager.h"
#include "platform/layers/Transaction.h"
#include "platform/ui/Images.h"
#include "platform/ui/Window.h"
#include "playback/OXVideoOSD.h"

using ox::Constraint;
using ox::ConstraintAttribute;
using ox::LayerPtr;
using ox::Transaction;

namespace {

const QString kFont = QStringLiteral("oxfont-Regular");
// Uniform scale of the title while the menu is hidden; once shown, the title gets an identity
// transform instead.
constexpr double kTitleHiddenScale = 0.714;
// Of the screen's width: what every television shows of a picture, whatever it crops at its edges.
constexpr double kTitleSafeWidth = 0.9;

// Read at each call, so every size and offset below follows the main screen frame's height at the
// moment it is computed.
double screenHeight() { return OXPreferencesValues::sharePreferences()->mainScreenFrame().height(); }

// Ties an attribute to the same attribute of the superlayer, shifted by offset with multiplier 1;
// for example MinY with -0.08 * 1080 gives an offset of -86.4.
Constraint fromSuperlayer(ConstraintAttribute attribute, double offset = 0) {
  return Constraint(attribute, QStringLiteral("superlayer"), attribute, 1.0, offset);
}

// Looks the English text up in the "Localizable" context; QCoreApplication::translate returns the
// English text itself when no translation is loaded.
QString localized(const char* english) { return QCoreApplication::translate("Localizable", english); }

}  // namespace

// The ratio queue exists from construction, so storeRatio and the destructor can always use it;
// layer() asks for the backing layer right away.
EpisodeView::EpisodeView(const QRectF& frame)
    : ox::View(frame), ratioQueue_(std::make_unique<ox::OperationQueue>(1)) {
  layer();
}

// Both observers are removed first, so no notification reaches the view while it is being torn
// down. The wait blocks until every queued ratio write has finished.
EpisodeView::~EpisodeView() {
  stopObservingExit();
  if (panelToken_) ox::NotificationCenter::defaultCenter().removeObserver(panelToken_);
  // A watched ratio handed over is never lost with the view.
  waitForRatioStores();
}

// A constraint layout manager, so the title, menu and splash are placed by the constraints they
// carry rather than by frames.
LayerPtr EpisodeView::makeBackingLayer() {
  LayerPtr l = ox::Layer::layer();
  l->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  return l;
}

// Needs the view to be owned by a std::shared_ptr. shared_from_this throws std::bad_weak_ptr
// otherwise, so none of the weak callbacks below can be armed from the constructor.
std::shared_ptr<EpisodeView> EpisodeView::self() {
  return std::static_pointer_cast<EpisodeView>(shared_from_this());
}

std::shared_ptr<OXEpisodesMenuLayer> EpisodeView::menuLayer(const std::shared_ptr<OXShow>& show) {
  return OXEpisodesMenuLayer::initWithShow(show, false);
}

// --- building

void EpisodeView::setupLayers(const std::shared_ptr<OXShow>& show) {
  const double H = screenHeight();
  MoviesView::loadLocalFonts(QStringLiteral("oxfont"));
  // Everything is built inside one transaction with actions disabled, so the layers appear in
  // place without implicit animations.
  Transaction::begin();
  Transaction::setDisableActions(true);

  titleShowSelected_ = ox::TextLayer::layer();
  titleShowSelected_->setName("title_tvshow");
  titleShowSelected_->setZPosition(3);
  titleShowSelected_->setAlignmentMode(ox::TextAlignment::Center);
  titleShowSelected_->setFont(kFont);
  // Scales with screen height: at 1080 the size is ceil(75.6) = 76.
  titleShowSelected_->setFontSize(std::ceil(0.07 * H));
  titleShowSelected_->setForegroundColor(Qt::white);
  titleShowSelected_->setShadowColor(Qt::black);
  titleShowSelected_->setShadowRadius(5);
  titleShowSelected_->setShadowOpacity(1);
  titleShowSelected_->setShadowOffset(QSizeF(0, 0));
  titleShowSelected_->setContentsScale(HomeSectionListView::backingScaleFactor());
  // A show's title from the services is drawn on one line; one too long for the screen ends in "…".
  titleShowSelected_->setString(show ? ox::oneLineText(show->title()) : QString());
  // Truncation is switched on only when the one-line title is wider than 90% of the view. With
  // bounds 1920 wide, a title wider than 1728 ends in "…", and placeTitleAndMenu then also caps
  // its width.
  if (titleShowSelected_->preferredFrameSize().width() > kTitleSafeWidth * layer()->bounds().width())
    titleShowSelected_->setTruncationMode(ox::TruncationMode::End);
  layer()->addSublayer(titleShowSelected_);

  menuLayer_ = menuLayer(show);
  if (menuLayer_) layer()->addSublayer(menuLayer_);
  // Title and menu start in their hidden placement; the intro timer animates them to the shown
  // one.
  placeTitleAndMenu(false);

  splashScreen_ = ox::Layer::layer();
  splashScreen_->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  // The splash is a 173-point square holding the logo, resized to exactly 173×173, and starts
  // transparent.
  splashScreen_->setFrame(QRectF(0, 0, 173, 173));
  splashScreen_->setZPosition(14);
  splashScreen_->setOpacity(0);
  splashScreen_->setBackgroundColor(Qt::black);
  splashScreen_->setContentsGravity(ox::Gravity::Center);
  QImage logo = ox::imageNamed(QStringLiteral("ombrix_logo.png"));
  if (!logo.isNull()) logo = logo.scaled(173, 173, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  splashScreen_->setContents(logo);
  // Screens less than 1080 points high show the logo smaller.
  const double scale = H * 173 / 1080 < 173 ? H / 1080 : 1.0;
  splashScreen_->setTransform(ox::Transform3D::makeScale(scale, scale, scale));
  splashScreen_->addConstraint(fromSuperlayer(ConstraintAttribute::MidX));
  splashScreen_->addConstraint(fromSuperlayer(ConstraintAttribute::MidY));
  layer()->addSublayer(splashScreen_);

  textLoadingPlayer_ = ox::TextLayer::layer();
  textLoadingPlayer_->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  textLoadingPlayer_->setForegroundColor(Qt::black);
  textLoadingPlayer_->setFont(kFont);
  textLoadingPlayer_->setFontSize(std::ceil(0.0282 * H));
  textLoadingPlayer_->setAlignmentMode(ox::TextAlignment::Left);
  textLoadingPlayer_->setZPosition(1);
  textLoadingPlayer_->setContentsScale(HomeSectionListView::backingScaleFactor());
  textLoadingPlayer_->setString(QStringLiteral("Connected to 0 peers"));
  textLoadingPlayer_->addConstraint(fromSuperlayer(ConstraintAttribute::MidX));
  // The loading text is centred on the splash and offset by 8% of screen height from its MinY, for
  // example -86.4 at 1080.
  textLoadingPlayer_->addConstraint(fromSuperlayer(ConstraintAttribute::MinY, -0.08 * H));
  splashScreen_->addSublayer(textLoadingPlayer_);

  layer()->setNeedsLayout();
  layer()->layoutIfNeeded();
  Transaction::commit();
  // Input is enabled only after every layer exists; the move methods still check menuLayer_,
  // because menuLayer can return null.
  acceptEvents_ = true;

  std::weak_ptr<EpisodeView> weak = self();
  // A weak capture, so a view released before kIntroDelay elapses is never touched.
  introTimer_.start(kIntroDelay, [weak] {
    if (auto s = weak.lock()) s->showTrasition();
  });
}

// Only sets the transform, constraints and opacity and marks layout. The animated callers wrap it
// in their own transaction and call layoutIfNeeded, so the change animates there.
void EpisodeView::placeTitleAndMenu(bool shown) {
  const double H = screenHeight();
  // At 1080, the title's MinY offset is 0.332 × 1080 ≈ 358.6 when shown and 0.066 × 1080 ≈ 71.3
  // when hidden.
  const double s = shown ? 1.0 : kTitleHiddenScale;
  titleShowSelected_->setTransform(shown ? ox::Transform3D() : ox::Transform3D::makeScale(s, s, s));
  std::vector<Constraint> title{fromSuperlayer(ConstraintAttribute::MidX),
                                fromSuperlayer(ConstraintAttribute::MinY, (shown ? 0.332 : 0.066) * H)};
  // Only a truncated title gets the 90% width constraint, so it is cut inside the safe width
  // rather than growing to its full preferred size.
  if (titleShowSelected_->truncationMode() == ox::TruncationMode::End)
    title.emplace_back(ConstraintAttribute::Width, QStringLiteral("superlayer"), ConstraintAttribute::Width,
                       kTitleSafeWidth);
  titleShowSelected_->setConstraints(title);
  if (menuLayer_) {
    menuLayer_->setConstraints({fromSuperlayer(ConstraintAttribute::MidX),
                                fromSuperlayer(ConstraintAttribute::MinY, shown ? 0.0 : -0.3 * H)});
    menuLayer_->setOpacity(shown ? 1 : 0);
  }
  layer()->setNeedsLayout();
}

// Animates title and menu to their shown placement over 0.3 s, easing out.
void EpisodeView::showTrasition() {
  Transaction::begin();
  Transaction::setAnimationDuration(0.3);
  Transaction::setAnimationTimingFunction(ox::TimingFunction::easeOut());
  placeTitleAndMenu(true);
  layer()->layoutIfNeeded();
  Transaction::commit();
}

void EpisodeView::hideMenu() {
  // Cancelling the intro timer keeps a pending showTrasition from bringing the menu back after it
  // has been hidden.
  introTimer_.cancel();
  Transaction::begin();
  Transaction::setAnimationDuration(0.3);
  Transaction::setAnimationTimingFunction(ox::TimingFunction::easeOut());
  placeTitleAndMenu(false);
  layer()->layoutIfNeeded();
  Transaction::commit();
}

// --- commands

void EpisodeView::keyDown(const ox::KeyEvent& event) { OXSendRemoteCommand(*this, OXRemoteCommandForKey(event)); }

// Each move reaches the menu only while input is accepted and a menu exists. Up and Down change
// the season; Left and Right change the episode.
void EpisodeView::moveUp() {
  if (acceptEvents_ && menuLayer_) menuLayer_->previousSeason();
}

void EpisodeView::moveDown() {
  if (acceptEvents_ && menuLayer_) menuLayer_->nextSeason();
}

void EpisodeView::moveLeft() {
  if (acceptEvents_ && menuLayer_) menuLayer_->previousEpisode();
}

void EpisodeView::moveRight() {
  if (acceptEvents_ && menuLayer_) menuLayer_->nextEpisode();
}

// Moves one episode per kRepeatPeriod and re-arms itself after each step. It stops when
// releaseButton cancels the timer, when the view is gone, or when acceptEvents_ is false at the
// next re-arm.
void EpisodeView::repeatWhileHeld(bool right) {
  if (!acceptEvents_) return;
  std::weak_ptr<EpisodeView> weak = self();
  remoteControlRepeatTimer_.start(kRepeatPeriod, [weak, right] {
    const auto s = weak.lock();
    if (!s) return;
    if (right)
      s->moveRight();
    else
      s->moveLeft();
    s->repeatWhileHeld(right);
  });
}

void EpisodeView::holdLeft() { repeatWhileHeld(false); }

void EpisodeView::holdRight() { repeatWhileHeld(true); }

void EpisodeView::releaseButton() { remoteControlRepeatTimer_.cancel(); }

void EpisodeView::keyMenu() {
  // A subtitle lookup under way means an opening is in progress; Menu then ends it the same way a
  // closed player would.
  if (subtitleLookup_.isSearching()) {
    // The opening is cancelled: no player, no alert, and the keys come back with the view.
    videoDidClosedWithError(false);
    return;
  }
  if (!acceptEvents_) return;
  // The view is on its way out: a Play now would fade the browser out behind it for good.
  acceptEvents_ = false;
  // The show view is reached through a weak link; when it is gone, input simply stays off.
  if (auto shows = weakShowView()) shows->backFromEpisodeList();
}

void EpisodeView::holdMenu() { showEpisodeOptions(); }

// --- Play and the resume question

std::shared_ptr<OXEpisode> EpisodeView::selectedEpisode() const {
  // Null when there is no menu or it has no selected episode.
  return menuLayer_ ? menuLayer_->episodeSelected() : nullptr;
}

// 0 when nothing is selected; otherwise the library's stored ratio for the selected episode's ID.
float EpisodeView::selectedRatio() const {
  const auto episode = selectedEpisode();
  return episode ? OXLibrary::shareLibrary()->ratioForEpisodeID(episode->episodeID()) : 0.0f;
}

void EpisodeView::keyPlay() {
  if (!acceptEvents_) return;
  // A show without episodes has nothing to play.
  if (!selectedEpisode()) return;
  // Music is cleared before the question, so the panel appears in silence.
  if (auto shows = weakShowView()) shows->clearMusic();
  std::weak_ptr<EpisodeView> weak = self();
  // askToResume reports whether it opened the panel. If it did, the answer arrives later through
  // panelToken_ and closePanelNotification; if not, playback starts from the beginning.
  const bool asked =
      PanelResume::askToResume(selectedRatio(), panelResume_, panelToken_, [weak](const ox::Notification& n) {
        if (auto s = weak.lock()) s->closePanelNotification(n);
      });
  if (!asked) playEpisodeWithRatio(0);
}

void EpisodeView::closePanelNotification(const ox::Notification& notification) {
  // takeAnswer yields the chosen row, or a negative value when the notification carries no usable
  // answer, in which case nothing plays.
  const qint64 index = PanelResume::takeAnswer(notification, panelToken_);
  if (index < 0) return;
  // Row 0 resumes at the ratio PanelResume derives from the stored one; any other row starts at 0.
  playEpisodeWithRatio(index == 0 ? PanelResume::resumeRatio(selectedRatio()) : 0.0f);
}

// --- playback

void EpisodeView::playEpisodeWithRatio(float ratio) {
  // The splash fades in and input turns off before the delay, so no key can start a second
  // playback in between.
  showSplashScreen();
  if (auto shows = weakShowView()) shows->clearMusic();
  acceptEvents_ = false;
  // Taken here, on the main thread: the ratio is stored for the episode asked for, whatever the menu shows later.
  playingEpisode_ = selectedEpisode();
  std::weak_ptr<EpisodeView> weak = self();
  // openEpisode runs after kPlayDelay, with the ratio captured now.
  playDelay_.start(kPlayDelay, [weak, ratio] {
    if (auto s = weak.lock()) s->openEpisode(ratio);
  });
}

void EpisodeView::openEpisode(float ratio) {
  // No playing episode, or an episode without a file, gives an empty path, which fails the
  // existence check below.
  const std::shared_ptr<OXFile> file = playingEpisode_ ? playingEpisode_->file() : nullptr;
  const QString path = file ? file->filePath() : QString();
  if (!ox::isFileAtPath(path)) {
    // Re-enabling input before the close also stops the splash's pending fade-in, which only shows
    // while acceptEvents_ is false.
    acceptEvents_ = true;
    videoDidClosedWithError(false);
    return;
  }
  // The splash screen stays while OpenSubtitles answers; Menu meanwhile cancels.
  std::weak_ptr<EpisodeView> weak = self();
  // subtitleLookup_ keeps the request. keyMenu and videoDidClosedWithError cancel it, and the
  // player is built only from the callback.
  subtitleLookup_.start(playingEpisode_, subtitleOrder(), [weak, ratio](const QVariantList& subtitles) {
    if (auto s = weak.lock()) s->openPlayer(ratio, subtitles);
  });
}

void EpisodeView::openPlayer(float ratio, const QVariantList& subtitles) {
  // A null controller means the player could not be built; the error alert follows.
  videoPlayer_ = OXPlayerController::initWithData(playingEpisode_, ratio, subtitles);
  if (!videoPlayer_) {
    videoDidClosedWithError(true);
    return;
  }
  // The view becomes the controller's delegate, which is how videoDidLoaded, videoDidFailed and
  // videoDidClosedWithError reach it.
  videoPlayer_->setDelegate(self());
  observeExitPlayer();
}

OXSubtitleLookup::Order EpisodeView::subtitleOrder() const { return OXSubtitleLookup::Order::SearchThenEmpty; }

void EpisodeView::observeExitPlayer() {
  // A non-zero token means an observer is already registered, so a second playback never adds a
  // duplicate.
  if (exitToken_) return;
  std::weak_ptr<EpisodeView> weak = self();
  exitToken_ = ox::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(::exitPlayerNotification), nullptr, [weak](const ox::Notification& n) {
        if (auto s = weak.lock()) s->exitPlayerNotification(n);
      });
}

void EpisodeView::stopObservingExit() {
  if (exitToken_) ox::NotificationCenter::defaultCenter().removeObserver(exitToken_);
  // Zero marks "not observing", which makes both this method and observeExitPlayer safe to call
  // repeatedly.
  exitToken_ = 0;
}

// Fades the title, the menu and the whole show view behind them together.
void EpisodeView::setContentOpacity(double opacity) {
  titleShowSelected_->setOpacity(opacity);
  if (menuLayer_) menuLayer_->setOpacity(opacity);
  if (auto shows = weakShowView()) shows->layer()->setOpacity(opacity);
}

void EpisodeView::showSplashScreen() {
  std::weak_ptr<EpisodeView> weak = self();
  // The browser fades out over 0.3 s. Only when that fade completes does the splash appear, and
  // only if input is still off.
  Transaction::begin();
  Transaction::setAnimationDuration(0.3);
  Transaction::setCompletionBlock([weak] {
    // Not once the view is on its way back.
    const auto s = weak.lock();
    if (s && !s->acceptEvents_) s->splashScreen_->setOpacity(1);
  });
  setContentOpacity(0);
  Transaction::commit();
}

// The player has content to show, so the splash fades out over 0.3 s.
void EpisodeView::videoDidLoaded() {
  Transaction::begin();
  Transaction::setAnimationDuration(0.3);
  splashScreen_->setOpacity(0);
  Transaction::commit();
}

void EpisodeView::closeSplashScreen() {
  // The reverse of showSplashScreen: the splash fades out first, and the content fades back in
  // from the completion block.
  std::weak_ptr<EpisodeView> weak = self();
  Transaction::begin();
  Transaction::setAnimationDuration(0.3);
  Transaction::setCompletionBlock([weak] {
    if (auto s = weak.lock()) s->setContentOpacity(1);
  });
  splashScreen_->setOpacity(0);
  Transaction::commit();
}

void EpisodeView::videoDidFailed() { videoDidClosedWithError(true); }

void EpisodeView::videoDidClosedWithError(bool error) {
  // However the opening ended, a search for its subtitles still under way gives nothing any more.
  subtitleLookup_.cancel();
  // The controller calls from inside its own close, which keeps it alive until it returns.
  videoPlayer_.reset();
  if (error) {
    errorPanel_ = OXFullScreenMenu::initAlertWithTexts({localized("We're unable to open this file."),
                                                        localized("If you bought it on the iTunes store,"),
                                                        localized("it's probably DRM protected.")});
    errorPanel_->open();
  }
  std::weak_ptr<EpisodeView> weak = self();
  // After kReturnDelay the splash disappears without animation, music restarts, and the content
  // fades back over 0.3 s. Input and playingEpisode_ are restored only when that fade completes,
  // so keys stay off during the fade.
  returnDelay_.start(kReturnDelay, [weak] {
    const auto s = weak.lock();
    if (!s) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    s->splashScreen_->setOpacity(0);
    Transaction::commit();
    if (auto shows = s->weakShowView()) shows->startMusic();
    Transaction::begin();
    Transaction::setAnimationDuration(0.3);
    Transaction::setCompletionBlock([weak] {
      if (auto back = weak.lock()) {
        back->acceptEvents_ = true;
        back->playingEpisode_.reset();
      }
    });
    s->setContentOpacity(1);
    Transaction::commit();
  });
}

void EpisodeView::exitPlayerNotification(const ox::Notification& notification) {
  // The window is brought to the front first so focus returns to the browser.
  if (const auto w = window()) w->makeKeyAndOrderFront();
  // Both the episode and the player are copied to locals, because close may run
  // videoDidClosedWithError, which resets videoPlayer_ and later playingEpisode_.
  const std::shared_ptr<OXEpisode> episode = playingEpisode_;
  // A missing "percentage" entry is an invalid QVariant, whose toFloat gives 0.
  const float ratio = notification.userInfo.value(QStringLiteral("percentage")).toFloat();
  if (const std::shared_ptr<OXPlayerController> player = videoPlayer_) player->close(false);
  storeRatio(ratio, episode);
  stopObservingExit();
  if (auto shows = weakShowView()) shows->startMusic();
}

void EpisodeView::storeRatio(float ratio, const std::shared_ptr<OXEpisode>& episode) {
  // A null episode stores nothing. The ID is copied out, so the background block never touches the
  // episode object.
  if (!episode) return;
  const quint64 id = episode->episodeID();
  // The file write stays off the main thread; the store guards its list itself.
  ratioQueue_->addOperationWithBlock([ratio, id] { OXLibrary::shareLibrary()->setRatioEpisodeID(ratio, id); });
  // The menu is updated only if the same episode is still selected; otherwise the stored value
  // shows when that episode is next read.
  if (menuLayer_ && menuLayer_->episodeSelected() == episode) menuLayer_->setRatioToEpisodeSelected(ratio);
}

void EpisodeView::waitForRatioStores() {
  if (ratioQueue_) ratioQueue_->waitUntilAllOperationsAreFinished();
}

// --- watched marks

QStringList EpisodeView::episodeOptions(float ratio) {
  // Below 0.25 offers only Watched; strictly between 0.25 and 0.75 offers both; 0.25 itself or
  // 0.75 and above offers only Unwatched. For example, 0.5 gives three entries.
  if (ratio < 0.25f) return {localized("Mark as Watched"), localized("Cancel")};
  if (ratio > 0.25f && ratio < 0.75f)
    return {localized("Mark as Unwatched"), localized("Mark as Watched"), localized("Cancel")};
  return {localized("Mark as Unwatched"), localized("Cancel")};
}

void EpisodeView::showEpisodeOptions() {
  if (!selectedEpisode()) return;
  const float ratio = selectedRatio();
  const QStringList entries = episodeOptions(ratio);
  optionEpisodeMenu_ = OXFullScreenMenu::initWithTitle(QString(), entries);
  const auto me = self();
  // Menu actions are bound by entry index, so they follow the order episodeOptions returns; Cancel
  // is always the last index.
  if (entries.size() == 3) {
    optionEpisodeMenu_->addTarget(me, &EpisodeView::markLikeEpisodeUnseen, 0);
    optionEpisodeMenu_->addTarget(me, &EpisodeView::markLikeEpisodeSeen, 1);
  } else if (ratio < 0.25f) {
    optionEpisodeMenu_->addTarget(me, &EpisodeView::markLikeEpisodeSeen, 0);
  } else {
    optionEpisodeMenu_->addTarget(me, &EpisodeView::markLikeEpisodeUnseen, 0);
  }
  optionEpisodeMenu_->addTarget(optionEpisodeMenu_, &OXFullScreenMenu::close, quint64(entries.size() - 1));
  optionEpisodeMenu_->open();
}

void EpisodeView::markLikeEpisodeUnseen() {
  if (const auto episode = selectedEpisode()) {
    // Only the selected episode is reset, and it is written on the calling thread rather than
    // through ratioQueue_.
    OXLibrary::shareLibrary()->setRatioEpisodeID(0, episode->episodeID());
    menuLayer_->setRatioToEpisodeSelected(0);
  }
  if (optionEpisodeMenu_) optionEpisodeMenu_->close();
}

void EpisodeView::markLikeEpisodeSeen() {
  const auto selected = selectedEpisode();
  if (selected) {
    OXLibrary* library = OXLibrary::shareLibrary();
    bool marked = false;
    // Every library episode of the same show up to the selected one is set to 1.0. With S2E3
    // selected, all of season 1 and S2E1 to S2E3 are marked, but not S2E4.
    for (const auto& e : library->episodeList()) {
      if (e->showID() != selected->showID()) continue;
      const bool before = e->seasonNumber() < selected->seasonNumber() ||
                          (e->seasonNumber() == selected->seasonNumber() &&
                           e->episodeNumber() <= selected->episodeNumber());
      if (!before) continue;
      library->setRatioEpisodeID(1.0f, e->episodeID());
      marked = true;
    }
    // The menu is refreshed only when at least one episode matched in the library.
    if (marked) menuLayer_->markLikeSeenEpisodeSelectedAndPrevious();
  }
  if (optionEpisodeMenu_) optionEpisodeMenu_->close();
}

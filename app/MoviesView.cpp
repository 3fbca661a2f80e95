// The movie browser's layers, selection, footer, preview, backdrop and clock.
#include "app/MoviesView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>

#include "app/CALayer_Transitions.h"
#include "app/HomeSectionListView.h"
#include "app/HomeView.h"
#include "app/MyLayoutManager.h"
#include "core/OXApplicationSupport.h"
#include "core/OXLibrary.h"
#include "core/OXPreferencesValues.h"
#include "platform/foundation/ImageDecoder.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/layers/CALayer_AFNetworking.h"
#include "platform/layers/LayoutManager.h"
#include "platform/layers/Transaction.h"
#include "platform/ui/Images.h"
#include "playback/NSCursor_Hide.h"

using ox::Constraint;
using ox::ConstraintAttribute;
using ox::LayerPtr;
using ox::Transaction;

namespace {

const QString kFont = QStringLiteral("oxfont-Regular");
const QString kGlyphFont = QStringLiteral("OmbrixeGlyph");

// Adds the two constraints that keep this layer's centre on its superlayer's centre. The callers
// here put such layers under a layer that lays out by constraints (makeBackingLayer or
// screenLayer).
void centreOnSuperlayer(ox::Layer& l) {
  l.addConstraint(Constraint(ConstraintAttribute::MidX, "superlayer", ConstraintAttribute::MidX));
  l.addConstraint(Constraint(ConstraintAttribute::MidY, "superlayer", ConstraintAttribute::MidY));
}

// The contents scale follows the backing scale factor, so the text is drawn at the screen's pixel
// density and not at one pixel per point.
std::shared_ptr<ox::TextLayer> textLayer(const QString& font, double size, ox::TextAlignment alignment) {
  auto t = ox::TextLayer::layer();
  t->setFont(font);
  t->setFontSize(size);
  t->setAlignmentMode(alignment);
  t->setContentsScale(HomeSectionListView::backingScaleFactor());
  return t;
}

// A plain layer over the whole view, laying out its sublayers by their constraints.
LayerPtr screenLayer(const QRectF& frame, double z) {
  LayerPtr l = ox::Layer::layer();
  l->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  l->setFrame(frame);
  l->setZPosition(z);
  centreOnSuperlayer(*l);
  return l;
}

// attribute = the superlayer's same attribute + offset.
void pin(ox::Layer& l, ConstraintAttribute attribute, double offset) {
  // For example, pin(t, MaxX, -44) keeps t's MaxX edge 44 points short of the superlayer's MaxX
  // edge, because the scale is 1.0 and only the offset is added.
  l.addConstraint(Constraint(attribute, "superlayer", attribute, 1.0, offset));
}

// A black shadow with zero offset and radius 2 falls evenly on all sides of the glyphs, so the
// header text stays readable over any backdrop.
void shadowed(ox::TextLayer& t) {
  t.setShadowColor(Qt::black);
  t.setShadowRadius(2);
  t.setShadowOpacity(1);
  t.setShadowOffset(QSizeF(0, 0));
}

// A picture drawn for a rectangle: the layer shows it at that size, whatever size it was made at.
QImage renderedFor(const QImage& image, const QSizeF& size) {
  // A null image or an empty size returns the image untouched. When the image already has the
  // right pixel size, the scaling step is skipped.
  if (image.isNull() || size.isEmpty()) return image;
  // toSize rounds each side. On a 1080-point-high screen, the ground's 0.814 * 1080 = 879.12
  // becomes 879 pixels.
  const QSize pixels = size.toSize();
  return image.size() == pixels ? image : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QRectF screenFrame() { return OXPreferencesValues::sharePreferences()->mainScreenFrame(); }

// Where the helper keeps its copy of an address's file in one of the library's cache folders; empty for an address
// that names no safe file.
QString cachedFile(const QString& folder, const QUrl& address) {
  const QString name = OXApplicationSupport::cacheFileNameForURL(address);
  // An empty name yields an empty path, and every caller takes an empty path to mean that nothing
  // is cached.
  return name.isEmpty() ? QString() : OXLibrary::shareLibrary()->pathWithFolder(folder, name);
}

}  // namespace

MoviesView::MoviesView(const QRectF& frame)
    : OXSectionView(frame), imageQueue_(std::make_unique<ox::OperationQueue>(2)) {
  NSCursor_Hide::hideCursor();
  layer();
}

MoviesView::~MoviesView() {
  // The timers are stopped before anything else, so no pending callback runs against a view that
  // is half torn down.
  stopTimers();
  stopObservingExit();
  if (panelToken_) ox::NotificationCenter::defaultCenter().removeObserver(panelToken_);
  cancelImageWork();
  // Never waits here: a poster server that does not answer would freeze the whole program.
  ox::OperationQueue::dispose(std::move(imageQueue_));
}

void MoviesView::cancelImageWork() {
  // imageCancel_ is the object that each backdrop request carries, so this one call ends every
  // download that holds it. The queue check covers a queue that has already been handed to
  // dispose.
  imageCancel_->cancel();
  if (imageQueue_) imageQueue_->cancelAllOperations();
  if (movieBackdrop_) ox::cancelImageRequestOperation(movieBackdrop_);
}

LayerPtr MoviesView::makeBackingLayer() {
  // The view's own layer lays out by constraints, so the pin and centre constraints on its direct
  // sublayers take effect.
  LayerPtr l = ox::Layer::layer();
  l->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  return l;
}

// This requires the view to be owned by a shared_ptr; otherwise shared_from_this has no owner to
// share. The timer callbacks take a weak pointer from it.
std::shared_ptr<MoviesView> MoviesView::self() { return std::static_pointer_cast<MoviesView>(shared_from_this()); }

void MoviesView::setupLayers() {
  // H is the main screen's height from the preferences, not this view's frame height.
  const double H = screenFrame().height();
  // Home registers the text face before any section opens; a section shown on its own needs it as much.
  loadLocalFonts(QStringLiteral("oxfont"));

  headerBaseLayer_ = screenLayer(frame(), 2);
  layer()->addSublayer(headerBaseLayer_);

  // For example, H = 1080 gives a 40-point font, and H = 720 gives ceil(26.67) = 27.
  titleSectionLayer_ = textLayer(kFont, std::ceil(float(H / 27)), ox::TextAlignment::Left);
  titleSectionLayer_->setName("titulo_otherlayer");
  // This shows "0 Movies" until getLibrary replaces it with the count of the filter in force.
  titleSectionLayer_->setString(QStringLiteral("0 %1").arg(sectionName()));
  titleSectionLayer_->setZPosition(1);
  shadowed(*titleSectionLayer_);
  pin(*titleSectionLayer_, ConstraintAttribute::MaxX, -44);
  pin(*titleSectionLayer_, ConstraintAttribute::MaxY, -34);
  headerBaseLayer_->addSublayer(titleSectionLayer_);

  timeLayer_ = textLayer(kFont, std::ceil(float(H / 27)), ox::TextAlignment::Right);
  timeLayer_->setName("time_otherlayer");
  // The clock is filled in at once, so the header is never blank before updateDate's first tick.
  timeLayer_->setString(HomeView::clockText(QDateTime::currentDateTime()));
  shadowed(*timeLayer_);
  pin(*timeLayer_, ConstraintAttribute::MinX, 44);
  pin(*timeLayer_, ConstraintAttribute::MaxY, -26);
  headerBaseLayer_->addSublayer(timeLayer_);

  // setupMovie has to come first: getLibrary adds posters to coverflowLayer_ and writes to the
  // footer and header layers that it creates.
  setupMovie();
  getLibrary();
}

void MoviesView::setupMovie() {
  const QRectF screen = screenFrame();
  const double W = screen.width(), H = screen.height();
  // For example, on a 1920-wide screen, 1920 * 0.209375 * 0.8 = 321.6 rounds to 322, and 1920 *
  // 0.3104166… * 0.8 = 476.8 rounds to 477.
  posterWidth_ = float(std::round(W * 0.209375 * 0.8));
  posterHeight_ = float(std::round(W * 0.3104166666666667 * 0.8));

  movieBackdrop_ = screenLayer(frame(), 0);
  // The backdrop fills the whole screen, keeping its aspect ratio and cropping whatever overflows.
  movieBackdrop_->setContentsGravity(ox::Gravity::ResizeAspectFill);
  layer()->addSublayer(movieBackdrop_);
  LayerPtr ground = ox::Layer::layer();
  ground->setFrame(frame());
  ground->setContents(renderedFor(ox::imageNamed(QStringLiteral("bottomGround.png")), QSizeF(W, 0.814 * H)));
  movieBackdrop_->addSublayer(ground);

  coverflowLayer_ = ox::Layer::layer();
  coverflowLayer_->setZPosition(0.5);
  // The cover-flow layout manager is given the poster size computed above. The row itself is
  // placed only by its two constraints.
  coverflowLayer_->setLayoutManager(MyLayoutManager::layoutManagerWithImageSize(QSizeF(posterWidth_, posterHeight_)));
  pin(*coverflowLayer_, ConstraintAttribute::MidX, 0);
  pin(*coverflowLayer_, ConstraintAttribute::MinY, 0.374 * H);
  // This stores -1 while the row is still empty. selectedIndex then reads it as quint64(-1), and
  // objectSelected returns null until a real index is set.
  setSelectedIndex(-1);
  layer()->addSublayer(coverflowLayer_);

  footerBaseLayer_ = screenLayer(frame(), 1);
  layer()->addSublayer(footerBaseLayer_);
  // Each footer line lays out its own sublayers by constraints and is added to the footer in the
  // order it is created.
  const auto footerLine = [&](const QString& font, double size, ox::TextAlignment alignment, double z, double opacity) {
    auto t = textLayer(font, size, alignment);
    t->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
    t->setZPosition(z);
    t->setOpacity(opacity);
    footerBaseLayer_->addSublayer(t);
    return t;
  };
  const auto placeAbove = [](ox::TextLayer& t, double y) {
    pin(t, ConstraintAttribute::MidX, 0);
    pin(t, ConstraintAttribute::MinY, y);
  };
  titleSelectedMovie_ = footerLine(kFont, std::ceil(float(H / 20)), ox::TextAlignment::Center, 1, 1);
  placeAbove(*titleSelectedMovie_, 0.078 * H);
  loadLocalFonts(QStringLiteral("ombrixeglyph"));
  // The rating starts hidden. The footer rotation shows the genres first, then the stars, then the
  // running time.
  ratingMovieBack_ = footerLine(kGlyphFont, std::ceil(float(0.068 * H)), ox::TextAlignment::Left, 3, 0);
  ratingMovieBack_->setName("ratingBack");
  // Five full stars at half opacity form the track that ratingMovie_'s stars are drawn over.
  ratingMovieBack_->setString(QStringLiteral("11111"));
  ratingMovieBack_->setForegroundColor(QColor::fromRgbF(1, 1, 1, 0.5f));
  placeAbove(*ratingMovieBack_, 0.05 * H);
  ratingMovie_ = footerLine(kGlyphFont, std::ceil(float(0.068 * H)), ox::TextAlignment::Left, 4, 0);
  ratingMovie_->setString(selectedCoverRating());
  // This looks up the layer by the name "ratingBack" set above, so renaming that layer breaks the
  // alignment. Both layers are left-aligned, so the filled stars start at the track's left edge.
  ratingMovie_->addConstraint(Constraint(ConstraintAttribute::MinX, "ratingBack", ConstraintAttribute::MinX));
  ratingMovie_->addConstraint(Constraint(ConstraintAttribute::MidY, "ratingBack", ConstraintAttribute::MidY));
  genreMovie_ = footerLine(kFont, std::ceil(float(0.0282 * H)), ox::TextAlignment::Left, 1, 1);
  placeAbove(*genreMovie_, 0.042 * H);
  // The running time shares the genres' place, and only one of them is shown at a time.
  durationMovie_ = footerLine(kFont, std::ceil(float(0.0282 * H)), ox::TextAlignment::Left, 1, 0);
  placeAbove(*durationMovie_, 0.042 * H);

  splashScreen_ = screenLayer(frame(), 14);
  splashScreen_->setName("splashScreenBackground");
  // The splash screen sits at z 14, above everything else, and stays invisible until a title
  // opens.
  splashScreen_->setOpacity(0);
  splashScreen_->setBackgroundColor(Qt::black);
  layer()->addSublayer(splashScreen_);
  LayerPtr logo = ox::Layer::layer();
  logo->setName("splashScreen");
  logo->setLayoutManager(ox::ConstraintLayoutManager::layoutManager());
  logo->setFrame(QRectF(0, 0, 173, 173));
  logo->setZPosition(14);
  logo->setBackgroundColor(Qt::black);
  logo->setContentsGravity(ox::Gravity::Center);
  logo->setContents(renderedFor(ox::imageNamed(QStringLiteral("ombrix_logo.png")), QSizeF(173, 173)));
  // Screens less than 1080 points high show the logo smaller.
  const double scale = H * 173 / 1080 < 173 ? H / 1080 : 1.0;
  logo->setTransform(ox::Transform3D::makeScale(scale, scale, scale));
  centreOnSuperlayer(*logo);
  splashScreen_->addSublayer(logo);
  textLoadingPlayer_ = textLayer(kFont, std::ceil(float(0.0282 * H)), ox::TextAlignment::Left);
  textLoadingPlayer_->setForegroundColor(Qt::black);
  textLoadingPlayer_->setZPosition(1);
  textLoadingPlayer_->setString(QStringLiteral("Connected to 0 peers"));
  // Under the logo (the layer named "splashScreen"), not under the screen's lower edge.
  textLoadingPlayer_->addConstraint(Constraint(ConstraintAttribute::MidX, "splashScreen", ConstraintAttribute::MidX));
  // The text sits 0.08 * H below the logo's MinY edge, which is 86.4 points on a 1080-point-high
  // screen.
  textLoadingPlayer_->addConstraint(
      Constraint(ConstraintAttribute::MinY, "splashScreen", ConstraintAttribute::MinY, 1.0, -0.08 * H));
  splashScreen_->addSublayer(textLoadingPlayer_);

  // When reached through setupLayers, this runs before getLibrary builds enableMovies_, so the
  // footer is filled only if browsable posters already exist.
  if (numberOfCovers() != 0) {
    titleSelectedMovie_->setString(footerTitle());
    genreMovie_->setString(selectedCoverGenre());
    durationMovie_->setString(QStringLiteral("%1 Minutes").arg(selectedCoverRuntime()));
  }

  // Both calls reschedule themselves from then on, until stopTimers cancels them.
  updateDate();
  scheduleFooterRotation();

  coverflowLayer_->setNeedsLayout();
  setAnimationToOpacity(coverflowLayer_, 1.0f, 0.4f);
}

void MoviesView::getLibrary() {
  // One poster is made for every record, veiled or not, and each is first marked "isEnable".
  for (const ox::CodingPtr& record : contentList()) {
    LayerPtr poster = newPosterLayer();
    poster->setValue("modelObject", QVariant::fromValue(record));
    poster->setValue("isEnable", true);
    coverflowLayer_->addSublayer(poster);
  }
  // Until buildFilterMenu fills enableMovies_, numberOfCovers is 0. From here on, the header
  // counts only the posters of the first filter, not all the sublayers of the row.
  buildFilterMenu();
  titleSectionLayer_->setString(QStringLiteral("%1 %2").arg(numberOfCovers()).arg(sectionName()));
  if (numberOfCovers() != 0) {
    // Selecting index 0 also calls keepPicturesNearSelection, and titleMovieAppear fills the
    // footer and starts the preview.
    setSelectedIndex(0);
    titleMovieAppear();
    updateBackdrops();
  }
  titleSectionLayer_->setNeedsLayout();
  coverflowLayer_->setNeedsLayout();
  layer()->setNeedsLayout();
  keepPicturesNearSelection();
}

QString MoviesView::sectionName() const { return QStringLiteral("Movies"); }

// The sort is stable, so records with equal titles keep the library's order.
QList<ox::CodingPtr> MoviesView::contentList() const { return sortedByTitle(OXLibrary::shareLibrary()->movieList()); }

// --- selection

void MoviesView::setSelectedIndex(qint64 index) {
  // The index is stored as a signed value on the row's layer. selectedIndex reads it back as
  // unsigned, so -1 reads as the largest quint64.
  coverflowLayer_->setValue("selectedIndex", index);
  coverflowLayer_->setNeedsLayout();
  keepPicturesNearSelection();
}

quint64 MoviesView::selectedIndex() const {
  // With no row yet, the result is the same "no selection" value that -1 gives.
  return coverflowLayer_ ? quint64(coverflowLayer_->value("selectedIndex").toLongLong()) : quint64(-1);
}

quint64 MoviesView::numberOfCovers() const { return enableMovies_.posters.size(); }

ox::CodingPtr MoviesView::objectSelected() const {
  if (!coverflowLayer_) return nullptr;
  const qint64 index = coverflowLayer_->value("selectedIndex").toLongLong();
  // A negative index or one past the end returns null. Every selectedCover* accessor then falls
  // back to an empty title, 0, no address or a blank rating.
  if (index < 0 || quint64(index) >= numberOfCovers()) return nullptr;
  return enableMovies_.posters[std::size_t(index)]->value("modelObject").value<ox::CodingPtr>();
}

const OXMediaFields* MoviesView::fieldsOf(const ox::CodingPtr& record) {
  return dynamic_cast<const OXMediaFields*>(record.get());
}

QString MoviesView::selectedCoverTitle() const {
  const OXMediaFields* f = fieldsOf(objectSelected());
  return f ? f->title() : QString();
}

QString MoviesView::ratingStars(float rating) {
  // NaN, infinities and negative ratings all give a blank.
  if (!std::isfinite(rating) || rating < 0) return QStringLiteral(" ");
  // Entries are indexed by the whole part of the rating: each two points add a full star "1", and
  // an odd whole number adds a half star "2". For example, 7.9 truncates to 7, which gives "1112".
  static const char* const kStars[] = {" ", "2", "1", "12", "11", "112", "111", "1112", "1111", "11112"};
  const float whole = std::trunc(rating);
  // Checking for 10 and above keeps the index within 0-9; any rating of 10 or more shows five full
  // stars.
  return whole >= 10 ? QStringLiteral("11111") : QString::fromLatin1(kStars[int(whole)]);
}

QString MoviesView::selectedCoverRating() const {
  const OXMediaFields* f = fieldsOf(objectSelected());
  return ratingStars(f ? f->rating() : 0);
}

QUrl MoviesView::selectedCoverMusic() const {
  const OXMediaFields* f = fieldsOf(objectSelected());
  return f ? f->soundtrack() : QUrl();
}

quint64 MoviesView::selectedCoverRuntime() const {
  const OXMediaFields* f = fieldsOf(objectSelected());
  return f ? f->runtime() : 0;
}

QString MoviesView::selectedCoverGenre() const {
  const OXMediaFields* f = fieldsOf(objectSelected());
  if (!f) return QString();
  QStringList genres = f->genres();
  // Four or more genres are cut to the first three, so "Drama, Crime, Thriller, War" shows as
  // "Drama, Crime, Thriller".
  if (genres.size() >= 4) genres = genres.mid(0, 3);
  return ox::oneLineText(genres.join(QStringLiteral(", ")));
}

QString MoviesView::footerTitle() const {
  // Titles come from the services and the files' names: the footer draws them on its one line.
  return truncate(ox::oneLineText(selectedCoverTitle()), kTitleLength);
}

QString MoviesView::selectedCoverFilePath() const {
  // Only OXMovie records have a file, so a show or any other record gives an empty path.
  const auto movie = std::dynamic_pointer_cast<OXMovie>(objectSelected());
  const auto file = movie ? movie->file() : nullptr;
  return file ? file->filePath() : QString();
}

QString MoviesView::objectID() const {
  const auto movie = std::dynamic_pointer_cast<OXMovie>(objectSelected());
  return movie ? movie->imdb() : QString();
}

float MoviesView::selectedCoverPercentage() const {
  const QString code = objectID();
  // A record without an IMDb code has no stored ratio and counts as 0.
  return code.isEmpty() ? 0.0f : OXLibrary::shareLibrary()->ratioForIMDB(code);
}

void MoviesView::coverUp() {
  const quint64 index = selectedIndex();
  // At the last poster nothing changes. From the -1 state, index + 1 wraps to 0, so Right selects
  // the first poster.
  if (index + 1 < numberOfCovers()) setSelectedIndex(qint64(index + 1));
}

void MoviesView::coverDown() {
  const quint64 index = selectedIndex();
  // This stops at 0 and ignores any index outside the list, the -1 state included.
  if (numberOfCovers() != 0 && index != 0 && index < numberOfCovers()) setSelectedIndex(qint64(index - 1));
}

void MoviesView::titleMovieAppear() {
  if (numberOfCovers() == 0) return;
  // The preview starts before the empty-title check, so it plays even when the footer is left
  // unchanged.
  startMusic();
  Transaction::begin();
  // Actions are disabled for the text changes so the strings swap at once, and every return path
  // commits the transaction begun here.
  Transaction::setDisableActions(true);
  const QString title = footerTitle();
  if (title.isEmpty()) {
    Transaction::commit();
    return;
  }
  titleSelectedMovie_->setString(title);
  genreMovie_->setString(selectedCoverGenre());
  ratingMovie_->setString(selectedCoverRating());
  const quint64 runtime = selectedCoverRuntime();
  // A running time of 0 shows "- Minutes".
  durationMovie_->setString(runtime ? QStringLiteral("%1 Minutes").arg(runtime) : QStringLiteral("- Minutes"));
  Transaction::commit();
  // updateSubtitle hides the whole footer when the row is empty, so it is made visible again here.
  footerBaseLayer_->setOpacity(1);
  updateBackdrops();
}

void MoviesView::updateSubtitle() {
  // An empty row hides the footer and skips the rotation, but scheduleFooterRotation keeps
  // scheduling the next step.
  if (!coverflowLayer_ || coverflowLayer_->sublayers().empty()) {
    if (footerBaseLayer_) footerBaseLayer_->setOpacity(0);
    return;
  }
  // The step is chosen by exact opacity values, starting from setupMovie's state with the genres
  // shown. If none of the three checks matches, the else branch goes back to the genres.
  if (genreMovie_->opacity() == 1) {
    genreMovie_->setOpacity(0);
    ratingMovie_->setOpacity(1);
    ratingMovieBack_->setOpacity(1);
  } else if (ratingMovie_->opacity() == 1) {
    ratingMovie_->setOpacity(0);
    ratingMovieBack_->setOpacity(0);
    durationMovie_->setOpacity(1);
  } else {
    durationMovie_->setOpacity(0);
    genreMovie_->setOpacity(1);
  }
  titleSelectedMovie_->setOpacity(1);
}

void MoviesView::scheduleFooterRotation() {
  // The callback holds only a weak pointer, so a pending step neither keeps the view alive nor
  // runs after it is gone. Each step schedules the next one kFooterPeriod (3 s) later.
  std::weak_ptr<MoviesView> weak = self();
  subtitleTimer_.start(kFooterPeriod, [weak] {
    if (auto s = weak.lock()) {
      s->updateSubtitle();
      s->scheduleFooterRotation();
    }
  });
}

QString MoviesView::truncate(const QString& text, quint64 length) {
  // A null string stays null. Sizes count UTF-16 code units, so with length 36 a 36-unit title is
  // already cut and ends in an ellipsis.
  if (text.isNull()) return QString();
  if (quint64(text.size()) < length) return text;
  return ox::leftWhole(text, qsizetype(length)) + QChar(0x2026);
}

void MoviesView::startMusic() {
  if (!OXLibrary::shareLibrary()->listenSoundtracks()) return;
  // The previous preview stops before each new selection's preview, even when the new selection
  // has no preview.
  clearMusic();
  const QUrl music = selectedCoverMusic();
  if (music.isEmpty()) return;
  const QString path = cachedFile(QStringLiteral("soundtrack.preview"), music);
  // The preview is the helper's download; it is never fetched from here.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  player_ = ox::AVPlayer::playerWithURL(QUrl::fromLocalFile(path));
  if (!player_) {
    ox::log(QStringLiteral("Error loading music : %1 cannot be opened").arg(path));
    return;
  }
  // The player itself is the connection's context, so the failure handler goes away with that
  // player.
  QObject::connect(player_.get(), &ox::AVPlayer::failed, player_.get(),
                   [](const QString& error) { ox::log(QStringLiteral("Error loading music : %1").arg(error)); });
  player_->setVolume(0.1f);
  // A loop count of -1 keeps the preview looping until clearMusic.
  player_->setNumberOfLoops(-1);
  player_->play();
}

void MoviesView::clearMusic() {
  // The player is paused before it is released, so the sound stops even when another owner, such
  // as a caller of player(), still holds it.
  if (player_) player_->pause();
  player_.reset();
}

void MoviesView::updateBackdrops() {
  // The previous title's request is cancelled first, so a late download cannot replace this
  // title's backdrop.
  ox::cancelImageRequestOperation(movieBackdrop_);
  const OXMediaFields* f = fieldsOf(objectSelected());
  const QUrl address = f ? f->backdrops() : QUrl();
  const QString path = cachedFile(QStringLiteral("backdrops"), address);
  // Decoded on the main thread, so only within the decoder's bounds: a cached file that is not whole is fetched.
  const QImage cached = path.isEmpty() ? QImage() : ox::ImageDecoder::decodeFile(path);
  if (!cached.isNull()) {
    movieBackdrop_->setContents(renderedFor(cached, screenFrame().size()));
  } else {
    // On a cache miss, the fetch uses the address from get1920ModeFromURL. When that address is
    // empty, nothing is fetched and the backdrop keeps its current contents.
    const QString wide = OXApplicationSupport::get1920ModeFromURL(address);
    if (!wide.isEmpty()) {
      ox::HttpRequest request = ox::AFImageLoader::imageRequest(QUrl(wide));
      // Another title's backdrop ends this download, and so does a view that leaves.
      request.cancel = imageCancel_;
      ox::setImageWithURLRequest(movieBackdrop_, request, QImage(), nullptr, nullptr);
    }
  }
  // The fade to full opacity runs whether the picture came from the cache, is still downloading,
  // or was not requested at all.
  setAnimationToOpacity(movieBackdrop_, 1.0f, 0.6f);
}

void MoviesView::updateDate() {
  if (timeLayer_) {
    timeLayer_->setString(QString());
    timeLayer_->setString(HomeView::clockText(QDateTime::currentDateTime()));
  }
  std::weak_ptr<MoviesView> weak = self();
  // Each tick waits the seconds to the next clock tick from now and then reschedules itself. A
  // callback that fires after the view has gone does nothing.
  dateTimer_.start(HomeView::secondsToNextTick(QTime::currentTime()), [weak] {
    if (auto s = weak.lock()) s->updateDate();
  });
}

bool MoviesView::loadLocalFonts(const QString& name) { return HomeView::loadLocalFonts(name); }

void MoviesView::stopTimers() {
  // playDelay_ and returnDelay_ are not cancelled here.
  dateTimer_.cancel();
  subtitleTimer_.cancel();
  appearTimer_.cancel();
  remoteControlRepeatTimer_.cancel();
  clearMusic();
}

void MoviesView::viewDidMoveToWindow() {
  // Timers stop only when a view that has been in a window leaves it. A view that never had a
  // window keeps them, and moving back into a window does not restart them.
  if (window()) {
    wasInWindow_ = true;
  } else if (wasInWindow_) {
    // Replaced: no preview, clock or poster work goes on behind the next section.
    stopTimers();
    cancelImageWork();
  }
}

// The options panel of the on-screen display: the audio, subtitle and subtitle-delay rolls, their focus and
// selections, and the subtitles they apply (downloaded ones fetched on a queue and loaded back on the main thread).
#include <QTextBoundaryFinder>
#include <QTimer>
#include <cmath>

#include "core/OXApplicationSupport.h"
#include "core/OXLibrary.h"
#include "core/OXPreferencesValues.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Text.h"
#include "platform/layers/LayoutManager.h"
#include "platform/layers/Transaction.h"
#include "platform/ui/Window.h"
#include "playback/OXSubtitleDownload.h"
#include "playback/OXVideoOSD.h"
#include "playback/RollLayout.h"

using namespace ox;

namespace {

// Wait in milliseconds after the last step on the subtitle roll before the choice is applied,
// started again by each step.
constexpr int kSubtitleRestMs = 1000;
// Given to the text of the subtitle roll's first row, the "Disable" row, each time the panel is
// shown.
const QColor kFirstRowColour = QColor::fromRgbF(0.1133f, 0.422f, 0.8086f, 1.0f);

// Keys of the track entries in audioTracks_ and subtitlesTracks_, and of the values each roll
// layer holds for its selection and focus.
const QString kIndex = QStringLiteral("index");
const QString kName = QStringLiteral("name");
const QString kUrl = QStringLiteral("url");
const QString kSelected = QStringLiteral("selectedIndex");
const QString kType = QStringLiteral("type");

// A roll that does not exist reads as row 0, the same as the "Disable" or first-track row.
qint64 selectedIndex(const LayerPtr& roll) { return roll ? roll->value(kSelected).toLongLong() : 0; }

// Subtitle downloads run here, so that a display that goes never waits for one.
OperationQueue& downloadQueue() {
  // Made once on first use and kept for the program's life, so blocks still queued never outlive
  // it.
  static OperationQueue* queue = new OperationQueue(2);
  return *queue;
}

// Names of the library's subtitle languages whose "enable" flag is set; createOptionsRoll keeps
// only service results in these languages.
QStringList enabledLanguages() {
  QStringList names;
  for (const QVariant& entry : OXLibrary::shareLibrary()->subtitleLanguages()) {
    const QVariantMap language = entry.toMap();
    if (language.value(QStringLiteral("enable")).toBool()) names << language.value(QStringLiteral("LanguageName")).toString();
  }
  return names;
}

// A new cache object for the "Player" folder on each call; newSubtitleTrackSelected gives up when
// it comes back null.
std::unique_ptr<OXApplicationSupport> playerCache() {
  return OXApplicationSupport::initWithFolderName(QStringLiteral("Player"));
}

}  // namespace

// Cuts a name to a length in characters taken from the main screen's width, so wider screens show
// longer names.
QString OXVideoOSD::trackRowText(const QString& name) {
  const double W = OXPreferencesValues::sharePreferences()->mainScreenFrame().width();
  // For a 1920-wide screen: 1920 * 0.2 / 20 = 19.2, rounded to 19 characters; a shorter name comes
  // back whole because the loop also stops at the line's end.
  const auto longest = qsizetype(std::roundf(float(W * 0.2 / 20)));
  // A name from the media or the subtitle service is drawn on the row's one line.
  const QString line = ox::oneLineText(name);
  // Characters as read: an emoji or an accent made of two code units is kept or left out whole, never split into a
  // glyph of its own.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
  qsizetype end = 0;
  for (qsizetype n = 0; n < longest && end < line.size(); ++n) end = characters.toNextBoundary();
  return line.left(end);
}

// Rebuilds all three rolls from the player's tracks and the service results, then resets the
// selections and sets the player to the first audio track with subtitles off. Without a player or
// roll layers it returns having only stored the results.
void OXVideoOSD::createOptionsRoll(const QVariantList& subtitles) {
  subtitles_ = subtitles;
  auto player = vlcMediaPlayer();
  if (!player || !audioLayerContents_) return;
  // Volume is forced to 100, so the bar is set to the full width of its background: 100 * width *
  // 0.01.
  player->audio()->setVolume(100);
  if (volumeBarBackground_)
    setVolumeBarWidth(player->audio()->volume() * volumeBarBackground_->bounds().width() * 0.01);

  audioTracks_.clear();
  const QList<int> audioIndexes = player->audioTrackIndexes();
  const QStringList audioNames = player->audioTrackNames();
  // Track lists are used only when indexes and names line up and hold more than the "off" entry.
  if (audioIndexes.size() == audioNames.size() && audioIndexes.size() >= 2) {
    // The first entry is the player's "off".
    for (qsizetype i = 1; i < audioIndexes.size(); ++i) audioTracks_ << QVariantMap{{kIndex, audioIndexes[i]}, {kName, audioNames[i]}};
  } else {
    // This row has no index: newAudioTrackSelected ignores it, and the default of 0 is used
    // further down.
    audioTracks_ << QVariantMap{{kName, QStringLiteral("Disabled")}};
  }

  subtitlesTracks_.clear();
  const QStringList enabled = enabledLanguages();
  for (const QVariant& result : subtitles) {
    const QVariantMap r = result.toMap();
    const QString language = r.value(QStringLiteral("LanguageName")).toString();
    if (!enabled.contains(language)) continue;
    // Index -2 and a URL mark a downloaded subtitle; newSubtitleTrackSelected tells it apart from
    // embedded tracks by the URL alone.
    subtitlesTracks_ << QVariantMap{{kIndex, -2}, {kName, language}, {kUrl, r.value(QStringLiteral("ZipDownloadLink"))}};
  }
  const QList<int> subtitleIndexes = player->videoSubTitlesIndexes();
  const QStringList subtitleNames = player->videoSubTitlesNames();
  if (subtitleIndexes.size() == subtitleNames.size() && subtitleIndexes.size() >= 2) {
    // Each embedded track goes to the front, so they end up reversed ahead of the downloads; the
    // player's -1 "off" is skipped. Indexes [-1, 3, 5] give [5, 3, downloads…], then "Disable" in
    // front.
    for (qsizetype i = 0; i < subtitleIndexes.size(); ++i)
      if (subtitleIndexes[i] != -1) subtitlesTracks_.prepend(QVariantMap{{kIndex, subtitleIndexes[i]}, {kName, subtitleNames[i]}});
  }
  // "Disable" is always row 0: subtitleSelected, moveRow and the delay roll's showing all treat
  // row 0 as no subtitle.
  subtitlesTracks_.prepend(QVariantMap{{kIndex, -1}, {kName, QStringLiteral("Disable")}});

  // Old rows are removed and new ones added in one transaction with actions off, so the rebuild is
  // not animated.
  Transaction::begin();
  Transaction::setDisableActions(true);
  for (const LayerPtr& roll : {audioLayerContents_, subtitleLayerContents_, subtitleDelayLayerContents_})
    while (!roll->sublayers().empty()) roll->sublayers().back()->removeFromSuperlayer();
  for (const QVariant& entry : audioTracks_)
    audioLayerContents_->addSublayer(layerForTrack(trackRowText(entry.toMap().value(kName).toString())));
  for (const QVariant& entry : subtitlesTracks_)
    subtitleLayerContents_->addSublayer(layerForTrack(trackRowText(entry.toMap().value(kName).toString())));
  // Seven delay rows from -0.3 to +0.3 in steps of 0.1; the ±0.05 bounds absorb rounding so i = 3
  // reads "No delay", and i = 0 reads "0.3 s. before".
  for (int i = 0; i < 7; ++i) {
    const double v = 0.1 * i - 0.3;
    QString text = QStringLiteral("No delay");
    if (v < -0.05) text = QString::asprintf("%0.1f s. before", std::abs(v));
    if (v > 0.05) text = QString::asprintf("%0.1f s. after", std::abs(v));
    subtitleDelayLayerContents_->addSublayer(layerForTrack(text, true));
  }
  fitOptionRows();
  audioLayerContents_->setValue(kSelected, qint64(0));
  subtitleLayerContents_->setValue(kSelected, qint64(0));
  subtitleDelayLayerContents_->setValue(kSelected, qint64(1));
  subtitleDelayLayerContents_->setValue(QStringLiteral("positionIndex"), 0.0);
  // Type 0 marks the focused roll and -1 the others, with audio focused, as applyColumnFocus does
  // for column 0.
  audioLayerContents_->setValue(kType, qint32(0));
  subtitleLayerContents_->setValue(kType, qint32(-1));
  subtitleDelayLayerContents_->setValue(kType, qint32(-1));
  // The rows read the delay the roll has come to (none, unless they are made again during a playback), row 3 in the
  // middle.
  if (auto delay = std::dynamic_pointer_cast<OXInfiniteRollLayout>(subtitleDelayLayerContents_->layoutManager()))
    delay->reloadTexts(subtitleDelayLayerContents_.get());
  Transaction::commit();

  // The first audio row's index, or 0 for the "Disabled" row, which has none; subtitles go off to
  // match row 0.
  player->setCurrentAudioTrackIndex(audioTracks_.first().toMap().value(kIndex, 0).toInt());
  player->setCurrentVideoSubTitleIndex(-1);
  audioLayerContents_->setNeedsLayout();
  subtitleLayerContents_->setNeedsLayout();
}

// Any row but 0 ("Disable") counts as a subtitle chosen.
bool OXVideoOSD::subtitleSelected() const { return selectedIndex(subtitleLayerContents_) != 0; }

// Focused column's title at full opacity, others at 0.2; the delay title drops to 0 when no
// subtitle is chosen, since its roll is hidden then. Column 1 with a subtitle gives 0.2, 1.0, 0.2.
void OXVideoOSD::applyColumnFocus() {
  const bool sub = subtitleSelected();
  const double dimmedDelay = sub ? 0.2 : 0.0;
  const double audio[] = {1.0, 0.2, 0.2}, subtitle[] = {0.2, 1.0, 0.2}, delay[] = {dimmedDelay, dimmedDelay, 1.0};
  // Clamped so an out-of-range column still indexes the three-entry arrays.
  const quint64 c = std::min<quint64>(columnOption_, 2);
  audioTitle_->setOpacity(audio[c]);
  subtitleTitle_->setOpacity(subtitle[c]);
  subtitleDelayTitle_->setOpacity(delay[c]);
  audioLayerContents_->setValue(kType, qint32(c == 0 ? 0 : -1));
  subtitleLayerContents_->setValue(kType, qint32(c == 1 ? 0 : -1));
  subtitleDelayLayerContents_->setValue(kType, qint32(c == 2 ? 0 : -1));
}

void OXVideoOSD::showOptions() {
  if (!audioLayerContents_) return;
  // Returns above without roll layers, leaving the panel flag unset.
  optionsPanel_ = true;
  if (!subtitleLayerContents_->sublayers().empty()) {
    const LayerPtr first = subtitleLayerContents_->sublayers().front();
    if (auto text = rowText(first))
      text->setForegroundColor(kFirstRowColour);
    first->setNeedsLayout();
  }
  if (auto w = window()) {
    w->animateAlphaValue(1.0);
    w->animateBackgroundColor(QColor(0, 0, 0, 178));
  }
  audioLayerContents_->setOpacity(1);
  subtitleLayerContents_->setOpacity(1);
  // The delay roll shows only while a subtitle row is chosen.
  subtitleDelayLayerContents_->setOpacity(subtitleSelected() ? 1 : 0);
  applyColumnFocus();
}

// Window alpha is left as it is; each panel layer fades to 0, skipping null ones.
void OXVideoOSD::hideOptions() {
  optionsPanel_ = false;
  if (auto w = window()) w->animateBackgroundColor(Qt::transparent);
  for (const LayerPtr& l : panelLayers())
    if (l) l->setOpacity(0);
}

// Right goes from audio to subtitles, and on to the delay column only while a subtitle is chosen;
// left stops at audio. A move that cannot happen returns before any focus or layout change.
void OXVideoOSD::moveColumn(int step) {
  if (step > 0) {
    if (columnOption_ == 0)
      columnOption_ = 1;
    else if (columnOption_ == 1 && subtitleSelected())
      columnOption_ = 2;
    else
      return;
  } else {
    if (columnOption_ == 0) return;
    columnOption_ -= 1;
  }
  applyColumnFocus();
  for (const LayerPtr& roll : {audioLayerContents_, subtitleLayerContents_, subtitleDelayLayerContents_})
    roll->setNeedsLayout();
}

void OXVideoOSD::incrementOne() { moveRow(+1); }

void OXVideoOSD::decrementOne() { moveRow(-1); }

// In the delay column the roll is handed 4 or 2 for a step up or down, and the delay sent to the
// player comes from the position its layout reaches: 0.3 gives 30000.
void OXVideoOSD::moveRow(int step) {
  if (!audioLayerContents_) return;
  if (columnOption_ == 2) {
    subtitleDelayLayerContents_->setValue(kSelected, qint64(step > 0 ? 4 : 2));
    subtitleDelayLayerContents_->setNeedsLayout();
    // The roll counts the step in its layout pass: lay it out first, so the delay applied is the row shown.
    subtitleDelayLayerContents_->layoutIfNeeded();
    const double position = subtitleDelayLayerContents_->value(QStringLiteral("positionIndex")).toDouble();
    if (auto player = vlcMediaPlayer()) player->setCurrentVideoSubTitleDelay(qint64(std::llround(position * 100000)));
    return;
  }
  const LayerPtr roll = columnOption_ == 0 ? audioLayerContents_ : subtitleLayerContents_;
  const qint64 count = qint64(roll->sublayers().size());
  const qint64 from = selectedIndex(roll), to = from + step;
  // Steps past either end are ignored: the roll neither wraps nor lays out again.
  if (to < 0 || to >= count) return;
  roll->setValue(kSelected, to);
  roll->setNeedsLayout();
  // An audio choice applies at once; a subtitle choice waits for the timer.
  if (columnOption_ == 0) {
    newAudioTrackSelected();
    return;
  }
  // Leaving row 0 brings the delay roll in, and returning to row 0 takes it out.
  if (from == 0) showSubtitleDelayRoll();
  if (to == 0) hideSubtitleDelayRoll();
  // Made on first use and owned by this display, so the timer and its callback go with it.
  if (!subtitleTimer_) {
    subtitleTimer_ = std::make_unique<QTimer>();
    subtitleTimer_->setSingleShot(true);
    subtitleTimer_->setInterval(kSubtitleRestMs);
    QObject::connect(subtitleTimer_.get(), &QTimer::timeout, [this] { newSubtitleTrackSelected(); });
  }
  // Only a choice that rests applies: every step starts the wait again.
  subtitleTimer_->start();
}

// With the delay roll shown, audio moves to -1.1 X and subtitles to the centre; without it the two
// columns sit at ±0.5 X. Titles sit 180 off each roll's middle, and the delay roll is not moved
// here.
void OXVideoOSD::placeColumns(bool delayShown) {
  const double X = columnX();
  const double audioX = delayShown ? -1.1 * X : -0.5 * X, subtitleX = delayShown ? 0.0 : 0.5 * X;
  const QString super = QStringLiteral("superlayer");
  auto place = [&](const LayerPtr& l, double dx, double dy) {
    l->setConstraints({Constraint(ConstraintAttribute::MidX, super, ConstraintAttribute::MidX, 1.0, dx),
                       Constraint(ConstraintAttribute::MidY, super, ConstraintAttribute::MidY, 1.0, dy)});
  };
  place(audioLayerContents_, audioX, 0);
  place(audioTitle_, audioX, 180);
  place(subtitleLayerContents_, subtitleX, 0);
  place(subtitleTitle_, subtitleX, 180);
  // Laid out inside the caller's transaction, so the columns slide with its pacing.
  layer()->layoutIfNeeded();
}

void OXVideoOSD::showSubtitleDelayRoll() {
  Transaction::begin();
  Transaction::setAnimationDuration(0.2);
  Transaction::setAnimationTimingFunction(TimingFunction::easeOut());
  placeColumns(true);
  subtitleDelayLayerContents_->setOpacity(1);
  // 0.2 marks the delay title unfocused: focus is still on the subtitle column.
  subtitleDelayTitle_->setOpacity(0.2);
  Transaction::commit();
}

// Fades the delay roll first, then slides the columns back once the fade completes, unless a
// subtitle was chosen again in between. The weak pointer lets the completion do nothing once the
// display is gone.
void OXVideoOSD::hideSubtitleDelayRoll() {
  std::weak_ptr<View> weak = weak_from_this();
  Transaction::begin();
  Transaction::setAnimationDuration(0.2);
  Transaction::setAnimationTimingFunction(TimingFunction::easeOut());
  Transaction::setCompletionBlock([weak] {
    auto self = std::static_pointer_cast<OXVideoOSD>(weak.lock());
    if (!self || self->subtitleSelected()) return;  // brought back in meanwhile
    Transaction::begin();
    Transaction::setAnimationDuration(0.2);
    Transaction::setAnimationTimingFunction(TimingFunction::easeOut());
    self->placeColumns(false);
    Transaction::commit();
  });
  subtitleDelayLayerContents_->setOpacity(0);
  subtitleDelayTitle_->setOpacity(0);
  Transaction::commit();
}

QVariantMap OXVideoOSD::currentAudioSelected() const {
  const qint64 i = selectedIndex(audioLayerContents_);
  // An index out of range gives an empty map, which newAudioTrackSelected ignores.
  return i >= 0 && i < audioTracks_.size() ? audioTracks_.at(i).toMap() : QVariantMap();
}

QVariantMap OXVideoOSD::currentSubtitleSelected() const {
  const qint64 i = selectedIndex(subtitleLayerContents_);
  return i >= 0 && i < subtitlesTracks_.size() ? subtitlesTracks_.at(i).toMap() : QVariantMap();
}

void OXVideoOSD::newAudioTrackSelected() {
  auto player = vlcMediaPlayer();
  const QVariantMap entry = currentAudioSelected();
  if (player && entry.contains(kIndex)) player->setCurrentAudioTrackIndex(entry.value(kIndex).toInt());
}

// Embedded tracks and "Disable" (-1) apply their index directly; a downloaded one loads its known
// file, or is fetched first when none is known or it has left the cache.
void OXVideoOSD::newSubtitleTrackSelected() {
  auto player = vlcMediaPlayer();
  const QVariantMap entry = currentSubtitleSelected();
  if (!player || entry.isEmpty()) return;
  if (!entry.contains(kUrl)) {
    player->setCurrentVideoSubTitleIndex(entry.value(kIndex).toInt());
    return;
  }
  const QString language = entry.value(kName).toString();
  auto cache = playerCache();
  if (!cache) return;
  // The service's language name becomes a folder name: it must stay one folder inside "Subtitles".
  const QString name = OXApplicationSupport::safeName(language);
  // Its download found the file where it unpacked: the folder is not looked through again here.
  const auto downloaded = subtitleFiles_.constFind(name);
  if (downloaded == subtitleFiles_.cend() || !cache->existFileForLanguage(name)) {
    startDownload(entry, name, cache->pathForSubtitleLanguageNameZIP(name), cache->pathForSubtitleLanguageName(name));
    return;
  }
  loadDownloadedSubtitle(language, *downloaded);
}

void OXVideoOSD::loadDownloadedSubtitle(const QString& language, const QString& srt) {
  auto player = vlcMediaPlayer();
  // Nothing is opened without a player or with an empty path.
  if (!player || srt.isEmpty()) return;
  if (player->openVideoSubTitlesFromFile(srt))
    ox::log(QStringLiteral("Se pudo abrir subtitulo %1").arg(language));
  else
    ox::log(QStringLiteral("No se pudo abrir subtitulo"));
}

// One download per language name at a time: downloads_ holds names in flight and drops each on the
// main thread when it ends, success or not, so a failed one is tried again the next time it is
// chosen.
void OXVideoOSD::startDownload(const QVariantMap& entry, const QString& name, const QString& zipPath,
                               const QString& folder) {
  const QString language = entry.value(kName).toString();
  if (downloads_.contains(name)) return;  // already on its way
  const QUrl url(entry.value(kUrl).toString());
  // Bad input returns before the name is marked, so nothing is left in downloads_.
  if (zipPath.isEmpty() || folder.isEmpty() || !url.isValid()) return;
  downloads_.insert(name);
  std::weak_ptr<View> weak = weak_from_this();
  downloadQueue().addOperationWithBlock([weak, url, zipPath, folder, language, name] {
    QString srt;
    const bool ok = OXSubtitleDownload::downloadAndUnpack(url, zipPath, folder, &srt);
    // The result is handled on the main thread, where downloads_ and subtitleFiles_ are also read.
    dispatchMain([weak, ok, srt, language, name] {
      auto self = std::static_pointer_cast<OXVideoOSD>(weak.lock());
      if (!self) return;
      self->downloads_.remove(name);
      // The file is recorded even if the user has moved on, so choosing this language later loads
      // it without another download.
      if (ok) self->subtitleFiles_.insert(name, srt);
      // The user may have moved on while it came: only the language still chosen is loaded.
      const QVariantMap chosen = self->currentSubtitleSelected();
      if (!ok || !chosen.contains(kUrl) || chosen.value(kName).toString() != language) return;
      self->loadDownloadedSubtitle(language, srt);
    });
  });
}

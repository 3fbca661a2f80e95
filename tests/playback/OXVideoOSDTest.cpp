// The display during playback: keys and remote commands against a playing title, the options rolls, and the
// downloaded subtitle that a resting choice fetches and loads.
#include "playback/OXVideoOSD.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "core/OXApplicationSupport.h"
#include "core/OXLibrary.h"
#include "core/OXPreferencesValues.h"
#include "platform/foundation/Info.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/layers/LayerClock.h"
#include "platform/layers/Renderer.h"
#include "platform/layers/Transaction.h"
#include "platform/ui/WindowServer.h"
#include "playback/OXOpenSubtitleController.h"
#include "playback/OXPlayerController.h"
#include "tests/support/LoopbackServer.h"
#include "tests/playback/ExitWatch.h"
#include "tests/support/MediaSamples.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestUtil.h"

using namespace ox;

namespace {

#define REQUIRE_SAMPLES()                                 \
  const oxtest::MediaSamples& s = oxtest::mediaSamples(); \
  if (!s.ok) GTEST_SKIP() << "ffmpeg could not make the sample media";

struct Caller : OXPlayerControllerDelegate {
  bool loaded = false;
  void videoDidFailed() override {}
  void videoDidLoaded() override { loaded = true; }
  void videoDidClosedWithError(bool) override {}
};

// A playback of `path` that has started, with the display holding the player.
struct Playback {
  std::shared_ptr<OXPlayerController> controller;
  std::shared_ptr<Caller> caller = std::make_shared<Caller>();
  std::shared_ptr<VLCMediaPlayer> player;
  std::shared_ptr<OXVideoOSD> osd;
  Playback(const QString& path, const QVariantList& subtitles) {
    auto movie = OXMovie::initWithStreamerDictionary({{"id", "tt9000001"}, {"title", "The Glass Harbour"}});
    auto file = OXFile::initWithType(OXFile::kTypeMovie);
    file->setFilePath(path);
    movie->setFile(file);
    controller = OXPlayerController::initWithData(movie, 0, subtitles);
    controller->setDelegate(caller);
    player = controller->videoPlayerCore()->player();
    osd = controller->videoPlayerOSD()->osd();
  }
  bool started() { return oxtest::spinUntil([&] { return caller->loaded; }, 60000); }
  ~Playback() { controller->close(false); }
};

// Through the key window, as the keyboard reaches the display.
void press(const QString& characters) { WindowServer::shared().dispatchKeyEvent(KeyEvent::withCharacters(characters)); }
const QString kRight{QChar(RightArrowFunctionKey)}, kLeft{QChar(LeftArrowFunctionKey)}, kUp{QChar(UpArrowFunctionKey)},
    kDown{QChar(DownArrowFunctionKey)}, kEscape{QChar(27)};

QStringList rowTexts(const LayerPtr& roll) {
  QStringList out;
  for (const LayerPtr& row : roll->sublayers())
    out << std::dynamic_pointer_cast<TextLayer>(row->layerValue("__holderLayer"))->string();
  return out;
}

// The text drawn in the middle of a roll now: the row that stands, unturned, at its centre.
QString middleRowText(const LayerPtr& roll) {
  const double now = LayerClock::now();
  for (const LayerPtr& row : roll->sublayers()) {
    const LayerPtr text = row->layerValue("__holderLayer");
    if (row->presentation(now).position == roll->bounds().center() && text->presentation(now).transform.isIdentity())
      return std::dynamic_pointer_cast<TextLayer>(text)->string();
  }
  return {};
}

// The delay row that a subtitle delay in microseconds reads as.
QString delayRow(qint64 delay) {
  if (delay == 0) return "No delay";
  return QString::asprintf("%0.1f s. %s", std::abs(delay) / 1e6, delay < 0 ? "before" : "after");
}

class LanguagesSet {
 public:
  explicit LanguagesSet(const QList<QPair<QString, bool>>& languages) : saved_(OXLibrary::shareLibrary()->subtitleLanguages()) {
    QVariantList list;
    for (const auto& [name, on] : languages) list << QVariantMap{{"LanguageName", name}, {"enable", on}};
    OXLibrary::shareLibrary()->setSubtitleLanguages(list);
  }
  ~LanguagesSet() { OXLibrary::shareLibrary()->setSubtitleLanguages(saved_); }

 private:
  QVariantList saved_;
};

// Draws each layer alone, the others hidden, and answers the boxes of ink of those that show.
QList<QPair<QString, QRect>> inkBoxes(OXVideoOSD& osd, const QSize& size, const std::vector<LayerPtr>& layers) {
  Transaction::flush();
  LayerClock::advance(1);
  QList<QPair<QString, QRect>> ink;
  for (const auto& layer : layers) {
    for (const auto& l : layers) l->setHidden(l != layer);
    const QImage img = Renderer().renderToImage(osd.layer(), size, LayerClock::now());
    QRect box;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) >= 16) box |= QRect(x, y, 1, 1);
    const auto text = std::dynamic_pointer_cast<TextLayer>(layer);
    if (!box.isEmpty()) ink << qMakePair(text ? text->string() : layer->name(), box);
  }
  for (const auto& l : layers) l->setHidden(false);
  return ink;
}

// Draws each label of the panel alone and expects `shown` of them to show, their boxes of ink all apart.
void expectLabelsApart(OXVideoOSD& osd, const QSize& size, int shown) {
  std::vector<LayerPtr> labels{osd.audioTitle(), osd.subtitleTitle(), osd.subtitleDelayTitle()};
  for (const LayerPtr& roll : {osd.audioLayerContents(), osd.subtitleLayerContents(), osd.subtitleDelayLayerContents()})
    for (const LayerPtr& row : roll->sublayers()) labels.push_back(row->layerValue("__holderLayer"));
  const QList<QPair<QString, QRect>> ink = inkBoxes(osd, size, labels);
  EXPECT_EQ(ink.size(), shown);
  for (qsizetype i = 0; i < ink.size(); ++i)
    for (qsizetype j = i + 1; j < ink.size(); ++j)
      EXPECT_FALSE(ink[i].second.intersects(ink[j].second)) << ink[i].first.toStdString() << " meets "
                                                           << ink[j].first.toStdString();
}

}  // namespace

TEST(OXVideoOSD, TimeTextsAndNumbersWithoutAPlayer) {
  EXPECT_EQ(OXVideoOSD::timeText(3725), "01:02:05");
  EXPECT_EQ(OXVideoOSD::timeText(59), "00:00:59");
  OXVideoOSD osd(QRectF(0, 0, 640, 360));
  EXPECT_EQ(osd.currentTimeAsPercentage(), 0.0f);
  EXPECT_EQ(osd.currentTimeAsString(), "00:00:00");
  EXPECT_EQ(osd.durationToEndAsString(), "-00:00:00");
  EXPECT_EQ(osd.remainingTime(), 0.0f);
  osd.keyPlay();  // nothing to drive: nothing happens
  EXPECT_FALSE(osd.loadLocalFonts("ombrixeglyph"));
  EXPECT_TRUE(osd.loadLocalFonts("no-such-font"));
}

TEST(OXVideoOSD, KeysPauseJumpAndLeaveWithTheReachedFractionOnce) {
  REQUIRE_SAMPLES();
  ExitWatch exits;
  Playback p(s.longClip, {});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->length() > 0 && p.player->isPlaying(); }, 5000));

  press(" ");
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->state() == VLCMediaPlayerStatePaused; }, 5000));
  EXPECT_EQ(p.osd->glyphsPlayPause()->string(), "5");
  EXPECT_EQ(p.osd->barLayer()->opacity(), 1.0);
  press(" ");
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->isPlaying(); }, 5000));
  EXPECT_EQ(p.osd->glyphsPlayPause()->string(), "4");

  // With under a minute left and gone, every jump is the short one, 10 s.
  const qint64 start = p.player->time().value();
  press(kRight);
  EXPECT_GE(p.player->time().value(), start + 9000);
  press(kUp);
  EXPECT_GE(p.player->time().value(), start + 19000);
  press(kDown);
  EXPECT_LT(p.player->time().value(), start + 12000);
  press(kLeft);
  EXPECT_LT(p.player->time().value(), start + 2000);
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->time().value() >= 1000; }, 5000));

  // "m" opens the options; Escape then only closes them, a second Escape leaves.
  press("m");
  EXPECT_TRUE(p.osd->optionsPanel());
  press(kEscape);
  EXPECT_FALSE(p.osd->optionsPanel());
  EXPECT_TRUE(exits.percentages.empty());
  const float reached = float(p.player->time().value()) / float(p.player->length());
  press(kEscape);
  ASSERT_EQ(exits.percentages.size(), 1u);
  EXPECT_NEAR(exits.percentages.front(), reached, 0.05);
  EXPECT_GT(exits.percentages.front(), 0.0f);
  EXPECT_TRUE(p.player->audio()->isMuted());
  // Once per playback, also when the title then ends.
  press(kEscape);
  p.player->setTime(p.player->length() - 500);
  oxtest::spinFor(1500);
  EXPECT_EQ(exits.percentages.size(), 1u);
}

TEST(OXVideoOSD, AStreamOfUnknownLengthPausedStaysPausedUntilPlayedOrLeft) {
  REQUIRE_SAMPLES();
  ExitWatch exits;
  Playback p(s.rawStream, {});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->isPlaying(); }, 5000));
  EXPECT_EQ(p.player->length(), 0);  // raw H.264 has no length to tell

  press(" ");
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->state() == VLCMediaPlayerStatePaused; }, 5000));
  oxtest::spinFor(500);
  EXPECT_TRUE(exits.percentages.empty());
  EXPECT_EQ(p.player->state(), VLCMediaPlayerStatePaused);
  EXPECT_EQ(p.osd->glyphsPlayPause()->string(), "5");
  press(" ");
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->isPlaying(); }, 5000));
  EXPECT_TRUE(exits.percentages.empty());
  // Menu still leaves, with no fraction to tell.
  press(kEscape);
  ASSERT_EQ(exits.percentages.size(), 1u);
  EXPECT_EQ(exits.percentages.front(), 0.0f);
}

TEST(OXVideoOSD, HeldArrowsRepeatUntilReleased) {
  struct Counting : OXVideoOSD {
    using OXVideoOSD::OXVideoOSD;
    int rights = 0, lefts = 0;
    void moveRight() override { ++rights; }
    void moveLeft() override { ++lefts; }
  };
  auto osd = std::make_shared<Counting>(QRectF(0, 0, 640, 360));
  osd->holdRight();
  ASSERT_TRUE(oxtest::spinUntil([&] { return osd->rights >= 3; }, 2000));
  osd->holdLeft();  // takes the place of the first
  const int rights = osd->rights;
  ASSERT_TRUE(oxtest::spinUntil([&] { return osd->lefts >= 3; }, 2000));
  osd->releaseButton();
  const int lefts = osd->lefts;
  oxtest::spinFor(200);
  EXPECT_EQ(osd->rights, rights);
  EXPECT_EQ(osd->lefts, lefts);
}

TEST(OXVideoOSD, OptionRollsFollowTheTracksTheLanguagesAndTheResting) {
  REQUIRE_SAMPLES();
  LanguagesSet languages({{"English", true}, {"French", true}, {"German", false}});
  oxtest::LoopbackServer server;
  const QVariantList results{QVariantMap{{"LanguageName", "French"}, {"ZipDownloadLink", server.url("/fr.zip")}},
                             QVariantMap{{"LanguageName", "German"}, {"ZipDownloadLink", server.url("/de.zip")}},
                             QVariantMap{{"LanguageName", "English"}, {"ZipDownloadLink", server.url("/en.zip")}}};
  Playback p(s.longClip, results);
  ASSERT_TRUE(p.started());
  // A subtitle file of the media's own, then the rolls made again, as at the start of a title that has one.
  const int before = int(p.player->videoSubTitlesIndexes().size());
  ASSERT_TRUE(p.player->openVideoSubTitlesFromFile(s.subtitles));
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->videoSubTitlesIndexes().size() > before; }, 5000));
  // libvlc selects an added file a moment after its track appears; start from subtitles off, as a title does.
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->currentVideoSubTitleIndex() != -1; }, 5000));
  p.player->setCurrentVideoSubTitleIndex(-1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->currentVideoSubTitleIndex() == -1; }, 5000));
  p.osd->createOptionsRoll(results);
  const QList<int> tracks = p.player->videoSubTitlesIndexes();
  const QList<int> audio = p.player->audioTrackIndexes();
  ASSERT_EQ(audio.size(), 3);

  // Audio: the two tracks after "off". Subtitles: off, the media's own (last first), the enabled results in order.
  EXPECT_EQ(p.osd->audioTracks().size(), 2);
  EXPECT_EQ(p.osd->audioTracks().value(1).toMap().value("index"), audio[2]);
  const auto longest = qsizetype(std::roundf(float(OXPreferencesValues::sharePreferences()->mainScreenFrame().width() * 0.2 / 20)));
  QStringList expected{"Disable"};
  for (int i = int(tracks.size()) - 1; i >= 0; --i)
    if (tracks[i] != -1) expected << p.player->videoSubTitlesNames()[i].left(longest);
  expected << "French" << "English";
  EXPECT_EQ(rowTexts(p.osd->subtitleLayerContents()), expected);
  EXPECT_EQ(p.player->currentVideoSubTitleIndex(), -1);

  press("o");
  ASSERT_TRUE(p.osd->optionsPanel());
  press(kDown);
  EXPECT_EQ(p.player->currentAudioTrackIndex(), audio[2]);
  press(kRight);
  EXPECT_EQ(p.osd->columnOption(), 1u);
  press(kRight);  // no further while subtitles are off
  EXPECT_EQ(p.osd->columnOption(), 1u);

  // Three quick steps rest on the media's track: only that one applies, a second after the last step.
  press(kDown);
  press(kDown);
  press(kUp);
  EXPECT_EQ(p.player->currentVideoSubTitleIndex(), -1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->currentVideoSubTitleIndex() == tracks.back(); }, 3000));
  EXPECT_EQ(server.requestCount(), 0);

  // The delay column: one step later is 0.1 s, two steps back -0.1 s, and the middle row says so.
  const LayerPtr delay = p.osd->subtitleDelayLayerContents();
  // Once the roll has been relabelled about the delay the player has, its middle row reads that delay.
  const auto middleReadsThePlayersDelay = [&] {
    const QString shown = delayRow(p.player->currentVideoSubTitleDelay());
    return oxtest::spinUntil([&] { return rowTexts(delay).value(3) == shown && !delay->sublayers()[3]->hasAnimationsAfter(LayerClock::now()); }, 2000) &&
           middleRowText(delay) == shown;
  };
  press(kRight);
  EXPECT_EQ(p.osd->columnOption(), 2u);
  EXPECT_TRUE(middleReadsThePlayersDelay());
  press(kDown);
  EXPECT_EQ(p.player->currentVideoSubTitleDelay(), 100000);
  EXPECT_TRUE(middleReadsThePlayersDelay());
  ASSERT_TRUE(oxtest::spinUntil([&] { return rowTexts(delay).value(3) == "0.1 s. after"; }, 2000));
  press(kUp);
  press(kUp);
  EXPECT_EQ(p.player->currentVideoSubTitleDelay(), -100000);
  EXPECT_TRUE(middleReadsThePlayersDelay());
  ASSERT_TRUE(oxtest::spinUntil([&] { return rowTexts(delay).value(3) == "0.1 s. before"; }, 2000));
  // A run of steps, some quicker than the roll slides, then the panel closed and opened again.
  for (int i = 0; i < 12; ++i) {
    press(kDown);
    if (i % 4 == 0) {
      EXPECT_TRUE(middleReadsThePlayersDelay()) << i;
    }
  }
  EXPECT_EQ(p.player->currentVideoSubTitleDelay(), 1100000);
  EXPECT_TRUE(middleReadsThePlayersDelay());
  press(kEscape);
  EXPECT_FALSE(p.osd->optionsPanel());
  press("o");
  ASSERT_TRUE(p.osd->optionsPanel());
  EXPECT_TRUE(middleReadsThePlayersDelay());
  press(kUp);
  EXPECT_EQ(p.player->currentVideoSubTitleDelay(), 1000000);
  EXPECT_TRUE(middleReadsThePlayersDelay());
  EXPECT_EQ(middleRowText(delay), "1.0 s. after");
  press(kEscape);
  EXPECT_FALSE(p.osd->optionsPanel());
}

TEST(OXVideoOSD, DownloadedSubtitleIsFetchedOnceUnpackedAndLoadedWhileChosen) {
  REQUIRE_SAMPLES();
  oxtest::StandIn& standIn = oxtest::StandIn::shared();
  ASSERT_TRUE(standIn.isRunning());
  standIn.clear();
  LanguagesSet languages({{"English", true}, {"French", true}});
  ox::registerInfoValues({{"CFBundleName", "Ombrix"}});
  auto cache = OXApplicationSupport::initWithFolderName("Player");
  ASSERT_TRUE(cache);
  cache->cleanSubtitleFolder();
  auto search = OXOpenSubtitleController::init();
  ASSERT_TRUE(search);
  const QVariantList results = search->searchAllSubtitleForParameters({{"imdbid", "tt9000001"}});
  ASSERT_EQ(results.size(), 2);
  const auto downloads = [&] {
    int n = 0;
    for (const QVariant& r : standIn.requests("opensubtitles"))
      if (r.toMap().value("route").toString().startsWith("/download/")) ++n;
    return n;
  };

  Playback p(s.longClip, results);
  ASSERT_TRUE(p.started());
  const qsizetype tracks = p.player->videoSubTitlesNames().size();
  press("m");
  press(kRight);
  // An archive without a subtitle (a readme alone, from Python's zipfile) is no download: the next choice fetches.
  const char* readme = "UEsDBBQAAAAAAAAAIVCMphsBBQAAAAUAAAAKAAAAcmVhZG1lLm5mb25vdGVzUEsBAhQDFAAAAAAAAAAhUIymGwEFAAAA"
                       "BQAAAAoAAAAAAAAAAAAAAIABAAAAAHJlYWRtZS5uZm9QSwUGAAAAAAEAAQA4AAAALQAAAAAA";
  ASSERT_TRUE(standIn.command({{"cmd", "fault"}, {"service", "opensubtitles"}, {"kind", "answer"}, {"count", 1},
                               {"path", "/download/"}, {"base64", true}, {"body", readme}}).value("ok").toBool());
  press(kDown);  // "English", applied once the choice rests
  ASSERT_EQ(p.osd->currentSubtitleSelected().value("name"), "English");
  ASSERT_TRUE(
      oxtest::spinUntil([&] { return downloads() == 1 && p.osd->downloadsInFlight().isEmpty(); }, 10000));
  EXPECT_FALSE(cache->existFileForLanguage("English"));
  // Asked for again while it comes: still one download. Nothing else applies a choice from here on, so the one
  // load shows in the player's list before the next step looks at it.
  p.osd->newSubtitleTrackSelected();
  p.osd->newSubtitleTrackSelected();
  p.osd->newSubtitleTrackSelected();
  EXPECT_EQ(p.osd->downloadsInFlight(), QSet<QString>({"English"}));
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.player->videoSubTitlesNames().size() > tracks; }, 10000));
  const QString folder = cache->pathForSubtitleLanguageName("English");
  EXPECT_FALSE(QDir(folder).entryList({"*.srt"}, QDir::Files).isEmpty());
  EXPECT_EQ(downloads(), 2);

  // A download that arrives after the user moved on is kept but not loaded.
  press(kDown);  // "French"
  p.osd->newSubtitleTrackSelected();
  press(kUp);
  press(kUp);  // back to "Disable" before it arrives
  const qsizetype loaded = p.player->videoSubTitlesNames().size();
  ASSERT_TRUE(oxtest::spinUntil([&] { return p.osd->downloadsInFlight().isEmpty(); }, 10000));
  EXPECT_TRUE(cache->existFileForLanguage("French"));
  EXPECT_TRUE(oxtest::spinUntil([&] { return p.player->currentVideoSubTitleIndex() == -1; }, 10000));
  oxtest::spinFor(1300);
  EXPECT_EQ(p.player->videoSubTitlesNames().size(), loaded);
  EXPECT_EQ(downloads(), 3);

  // A later choice opens the file its download found and looks through nothing: with that file gone and another
  // .srt in its folder, nothing is loaded and nothing fetched again.
  const QStringList found = QDir(folder).entryList({"*.srt"}, QDir::Files);
  ASSERT_EQ(found.size(), 1);
  ASSERT_TRUE(QFile::rename(folder + "/" + found[0], folder + "/0-other.srt"));
  press(kDown);  // "English"
  oxtest::spinFor(1300);
  EXPECT_EQ(p.player->videoSubTitlesNames().size(), loaded);
  EXPECT_EQ(downloads(), 3);
  cache->cleanSubtitleFolder();
}

TEST(OXVideoOSD, OptionLabelsKeepToTheirColumnsOnEveryScreen) {
  ASSERT_FALSE(OXVideoOSD::loadLocalFonts("oxfont"));
  ManualClock clock(100.0);
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 720), QSize(1024, 768), QSize(3840, 2160)}) {
    SCOPED_TRACE(size.width());
    OXPreferencesValues::sharePreferences()->setScreenGeometryForTesting(QRect(QPoint(0, 0), size));
    auto osd = std::make_shared<OXVideoOSD>(QRectF(QPointF(0, 0), size));
    osd->setupLayers();
    // The rows as long track names fill them at the start of a playback.
    for (const char* name : {"Track 1 - [English] Director's commentary", "Track 2 - [French] Audio description"})
      osd->audioLayerContents()->addSublayer(osd->layerForTrack(name));
    for (const char* name : {"Disable", "Track 1 - [English] Hearing impaired", "English", "French"})
      osd->subtitleLayerContents()->addSublayer(osd->layerForTrack(name));
    for (int i = -3; i <= 3; ++i)
      osd->subtitleDelayLayerContents()->addSublayer(osd->layerForTrack(
          i ? QString::asprintf("0.%d s. %s", std::abs(i), i < 0 ? "before" : "after") : "No delay", true));
    osd->subtitleDelayLayerContents()->setValue("selectedIndex", qint64(1));
    osd->showOptions();
    osd->moveDown();  // the second audio track, full size beside the subtitles' first row
    expectLabelsApart(*osd, size, 7);
    osd->moveRight();
    osd->moveDown();  // a long subtitle track: the delay column comes in, every column's chosen row on one line
    expectLabelsApart(*osd, size, 14);
    // Ten seconds and more, as the delay rows read once the delay has moved that far, still read whole.
    for (const LayerPtr& row : osd->subtitleDelayLayerContents()->sublayers()) {
      const auto text = std::dynamic_pointer_cast<TextLayer>(row->layerValue("__holderLayer"));
      if (!text->string().front().isDigit()) continue;
      text->setString("1" + text->string());
      Transaction::flush();
      EXPECT_LE(text->preferredFrameSize().width(), text->bounds().width()) << text->string().toStdString();
    }
  }
  OXPreferencesValues::sharePreferences()->setScreenGeometryForTesting(std::nullopt);
}

TEST(OXVideoOSD, TracksThatDifferPastTheirFirstWordsStillLookDifferentOnEveryScreen) {
  ASSERT_FALSE(OXVideoOSD::loadLocalFonts("oxfont"));
  ManualClock clock(100.0);
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 720), QSize(3840, 2160), QSize(1024, 768)}) {
    SCOPED_TRACE(size.width());
    OXPreferencesValues::sharePreferences()->setScreenGeometryForTesting(QRect(QPoint(0, 0), size));
    // The panel of a film with these audio tracks and these subtitles, rows made and sized as createOptionsRoll
    // makes them, the first track chosen in both columns (the delay column in).
    const auto panel = [&](const QStringList& audio, const QStringList& subtitles) {
      auto osd = std::make_shared<OXVideoOSD>(QRectF(QPointF(0, 0), size));
      osd->setupLayers();
      for (const QString& name : audio) osd->audioLayerContents()->addSublayer(osd->layerForTrack(OXVideoOSD::trackRowText(name)));
      for (const QString& name : QStringList{"Disable"} + subtitles)
        osd->subtitleLayerContents()->addSublayer(osd->layerForTrack(OXVideoOSD::trackRowText(name)));
      for (int i = -3; i <= 3; ++i)
        osd->subtitleDelayLayerContents()->addSublayer(osd->layerForTrack(
            i ? QString::asprintf("0.%d s. %s", std::abs(i), i < 0 ? "before" : "after") : "No delay", true));
      osd->fitOptionRows();
      osd->showOptions();
      return osd;
    };
    // The chosen audio row of a film's panel, with the row's name as the panel cuts it.
    const auto chosenRow = [&](const QString& name) {
      auto osd = panel({name}, {});
      Transaction::flush();
      LayerClock::advance(1);
      return Renderer().renderToImage(osd->layer(), size, LayerClock::now());
    };
    // Below 1280 wide the cut keeps too few characters to tell these apart.
    const bool cutPastTheirDifferences = size.width() >= 1280;
    if (cutPastTheirDifferences) {
      const QImage english = chosenRow("Track 1 - [English]");
      EXPECT_TRUE(english != chosenRow("Track 1 - [French]"));
      EXPECT_TRUE(english != chosenRow("Track 2 - [English]"));
    }
    // The cut keeps an emoji whole or leaves it out, never half of it.
    EXPECT_FALSE(OXVideoOSD::trackRowText(QString::fromUtf8("Track 1 - [English😀😀😀😀😀😀😀😀😀😀]")).back().isHighSurrogate());

    // Names as libvlc gives a release's titled tracks, names that differ only in the last character the cut keeps,
    // and names as wide as a name of that many characters gets (every one a W, 38 of them on a screen 3840 wide,
    // where the columns can stand no further apart): each row shows its cut name whole, never cut again, and no two
    // labels meet.
    const qsizetype longest = OXVideoOSD::trackRowText(QString(100, u'x')).size();
    const QString kept = QString("Director's Cut Stereo Mix, Remastered With Notes").left(longest - 1);
    QList<QPair<QString, QString>> pairs{{"Commentary 1 - [English]", "Commentary 2 - [English]"},
                                         {"COMMENTARY 1 - [ENGLISH]", "COMMENTARY 2 - [ENGLISH]"},
                                         {kept + "A", kept + "B"}};
    pairs.append({QString(longest - 1, u'W') + "1", QString(longest - 1, u'W') + "2"});
    for (const auto& [first, second] : pairs) {
      SCOPED_TRACE(first.toStdString());
      auto osd = panel({first, second}, {first, second});
      osd->moveRight();
      osd->moveDown();  // the first subtitle: the delay column comes in
      for (const LayerPtr& roll : {osd->audioLayerContents(), osd->subtitleLayerContents()})
        for (const LayerPtr& row : roll->sublayers()) {
          const auto text = std::dynamic_pointer_cast<TextLayer>(row->layerValue("__holderLayer"));
          Transaction::flush();
          EXPECT_LE(text->preferredFrameSize().width(), text->bounds().width()) << text->string().toStdString();
        }
      EXPECT_EQ(rowTexts(osd->audioLayerContents()),
                QStringList({OXVideoOSD::trackRowText(first), OXVideoOSD::trackRowText(second)}));
      expectLabelsApart(*osd, size, 13);  // three titles, two audio rows, three subtitle rows, five delay rows
      if (cutPastTheirDifferences) {
        EXPECT_TRUE(chosenRow(first) != chosenRow(second));
      }
    }
  }
  OXPreferencesValues::sharePreferences()->setScreenGeometryForTesting(std::nullopt);
}

TEST(OXVideoOSD, ALongTitleStaysBetweenTheTimesAndOnTheScreen) {
  ASSERT_FALSE(OXVideoOSD::loadLocalFonts("oxfont"));
  ManualClock clock(100.0);
  const QString strangelove = "Dr. Strangelove or: How I Learned to Stop Worrying and Love the Bomb (Director's Edition)";
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 720)}) {
    // A title's line break or tab keeps it on one line.
    for (const QString& title : {strangelove, QString("The Longest Title ").repeated(12).left(200),
                                 QString(strangelove).replace(" or:", "\nor:").replace(" Love", "\tLove")}) {
      SCOPED_TRACE(QStringLiteral("%1 wide, %2 characters").arg(size.width()).arg(title.size()).toStdString());
      OXPreferencesValues::sharePreferences()->setScreenGeometryForTesting(QRect(QPoint(0, 0), size));
      auto osd = std::make_shared<OXVideoOSD>(QRectF(QPointF(0, 0), size));
      osd->setContentTitle(title);
      osd->setupLayers();
      osd->timeStart()->setString("01:38:47");
      osd->timeEnd()->setString("-00:26:08");
      osd->showProgressBar();
      osd->barBackLayer()->setHidden(true);
      osd->barProgressLayer()->setHidden(true);
      const auto ink = inkBoxes(*osd, size, {osd->titleText(), osd->glyphsPlayPause(), osd->timeStart(), osd->timeEnd()});
      ASSERT_EQ(ink.size(), 4);
      const QRect shown = ink[0].second;
      EXPECT_GT(shown.left(), 0);
      EXPECT_LT(shown.right(), size.width() - 1);
      EXPECT_GT(shown.width(), size.width() / 3);  // cut where it must be, not to nothing
      EXPECT_LT(shown.height(), 2 * ink[2].second.height());
      for (qsizetype i = 1; i < ink.size(); ++i) EXPECT_FALSE(shown.intersects(ink[i].second)) << ink[i].first.toStdString();
    }
  }
  OXPreferencesValues::sharePreferences()->setScreenGeometryForTesting(std::nullopt);
}

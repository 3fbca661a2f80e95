// The show browser and the episode view on a show of this test alone, with the player's side left out (the
// end-to-end test plays for real): veiled shows, the episode view held over the browser, resume, watched marks, and
// the ratio stored for the episode that was asked for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "app/OXMainInterface.h"
#include "app/OXWindow.h"
#include "app/ShowsView.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/layers/LayerClock.h"
#include "platform/layers/Renderer.h"
#include "platform/layers/Transaction.h"
#include "platform/ui/WindowServer.h"
#include "playback/OXVideoOSD.h"
#include "tests/app/AppTestUtil.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestUtil.h"

namespace {

// Episode IDs are built from this show's number range by idOf below. Each episode the fixture adds
// points its "showid" at this show.
constexpr quint64 kShow = 7701;

// The resume panel's answer, as it posts it.
void answer(qint64 index) {
  // The notification is posted with no sender. The tests read index 1 as "play from the start" and
  // index 0 as "resume at the stored ratio", as traced in the resume test.
  ox::NotificationCenter::defaultCenter().post(QString::fromLatin1(closePanelResumeNotification), nullptr,
                                               {{QString::fromLatin1(closePanelResumeIndexKey), index}});
}

// What the override point is asked to play.
struct RecordingEpisodes : EpisodeView {
  using EpisodeView::EpisodeView;
  // Holds one entry per play request, in order, so a test can check which ratio playback would
  // have begun at without opening a player.
  QList<float> plays;
  void playEpisodeWithRatio(float ratio) override { plays << ratio; }
};

// The library comes from OXLibrary::shareLibrary(), which every test reaches, so TearDown has to
// undo everything SetUp and the tests put into it.
class ShowsEpisodeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::supportFolder();
    OXMainInterface::registerInfoValues();
    // From here on, delayed calls fire only when a test moves the clock with advanceManualTime.
    // TearDown switches this back off.
    ox::DelayedCall::useManualTime(true);
    library()->setListenSoundtracks(false);
    // The line break in the title is there on purpose: the browser test expects it to be shown as
    // "Harbour Nights".
    show = OXShow::initWithStreamerDictionary({{"id", kShow}, {"title", "Harbour\nNights"}});
    library()->addContent(show);
    // Season 1 of four episodes, season 2 of four; the files of season 1 exist, those of season 2 are gone.
    for (quint64 season : {1, 2})
      for (quint64 number = 1; number <= 4; ++number) addEpisode(season, number, season == 1);
  }
  void TearDown() override {
    for (const auto& e : episodes) {
      // Ratios stored by the tests (0.4, 0.625, 1.0) are reset to 0 before each episode is
      // removed, so none of them carry over into the next test through the shared library.
      library()->setRatioEpisodeID(0, e->episodeID());
      library()->removeContent(e);
    }
    library()->removeContent(show);
    ox::DelayedCall::useManualTime(false);
  }
  static OXLibrary* library() { return OXLibrary::shareLibrary(); }
  // For example, season 2 episode 3 gives 770000 + 200 + 3 = 770203.
  static quint64 idOf(quint64 season, quint64 number) { return 770000 + season * 100 + number; }
  // When present is false, the path is set but no file is created. Season 2 therefore always lands
  // on the missing-file path when it is played.
  void addEpisode(quint64 season, quint64 number, bool present) {
    auto e = OXEpisode::initWithStreamerDictionary({{"id", idOf(season, number)}, {"showid", kShow},
                                                    {"season", season}, {"episode", number},
                                                    {"title", QStringLiteral("Episode %1").arg(number)}});
    auto file = OXFile::initWithType(OXFile::kTypeEpisode);
    file->setFilePath(files.filePath(QStringLiteral("%1.mkv").arg(idOf(season, number))));
    // Opening for writing creates an empty file. The temporary QFile closes it at the end of the
    // statement, and the folder goes away with the fixture's QTemporaryDir.
    if (present) QFile(file->filePath()).open(QIODevice::WriteOnly);
    e->setFile(file);
    library()->addContent(e);
    episodes << e;
  }
  // The View parameter lets a test build a subclass such as RecordingEpisodes in place of the
  // plain view.
  template <class View = EpisodeView>
  std::shared_ptr<View> episodeView() {
    auto view = EpisodeView::initWithFrame<View>(OXPreferencesValues::sharePreferences()->mainScreenFrame(), show);
    // Moves the manual clock past kIntroDelay so the intro's delayed steps have run before the
    // test sends any keys.
    ox::DelayedCall::advanceManualTime(EpisodeView::kIntroDelay);
    return view;
  }
  void toSeason2(const std::shared_ptr<EpisodeView>& view) {
    view->moveDown();
    // Flushes pending layer transactions on each turn and waits up to 3000 ms until season 2 is
    // current and the menu has finished changing season.
    ASSERT_TRUE(oxtest::spinUntil([&] {
      ox::Transaction::flush();
      return view->episodesMenu()->currentSeason() == 2 && !view->episodesMenu()->changingSeason();
    }, 3000));
  }
  // key(27) is the Escape character, which the tests send as the Menu key.
  static QString key(char16_t c) { return QString(QChar(c)); }
  // The show browser alone in a window on screen.
  static std::shared_ptr<ShowsView> showsOnScreen(const std::shared_ptr<OXWindow>& window) {
    // A fresh plain content view replaces whatever the window held, so the browser is its only
    // subview.
    window->setContentView(std::make_shared<ox::View>());
    auto shows = std::make_shared<ShowsView>(OXPreferencesValues::sharePreferences()->mainScreenFrame());
    shows->setupLayers();
    window->contentView()->addSubview(shows);
    window->makeKeyAndOrderFront();
    return shows;
  }

  apptest::Screen1080 screen;
  QTemporaryDir files;
  std::shared_ptr<OXShow> show;
  // Filled in the order added: season 1 episodes 1–4, then season 2 episodes 1–4. So
  // episodes[0..3] are the season 1 entries whose files exist.
  QList<std::shared_ptr<OXEpisode>> episodes;
};

}  // namespace

TEST_F(ShowsEpisodeViewTest, AShowIsVeiledOnlyWhenNoneOfItsEpisodeFilesExists) {
  const OXLibrary::EpisodeList all = library()->episodeList();
  // The episode list is taken once, yet the answers below change. That shows the files are checked
  // on disk at each call.
  EXPECT_FALSE(ShowsView::hasNoEpisodeFile(*show, all));
  auto empty = OXShow::initWithStreamerDictionary({{"id", 7702}, {"title", "Nothing Yet"}});
  EXPECT_TRUE(ShowsView::hasNoEpisodeFile(*empty, all));
  // One file left among the missing ones keeps the show available.
  for (quint64 n = 1; n <= 3; ++n) QFile::remove(episodes[int(n - 1)]->file()->filePath());
  EXPECT_FALSE(ShowsView::hasNoEpisodeFile(*show, all));
  QFile::remove(episodes[3]->file()->filePath());
  EXPECT_TRUE(ShowsView::hasNoEpisodeFile(*show, all));
}

TEST_F(ShowsEpisodeViewTest, PlayHoldsOneEpisodeViewOverTheBrowserAndMenuTakesItAway) {
  auto window = OXWindow::create();
  auto shows = showsOnScreen(window);
  auto switcher = std::make_shared<apptest::RecordingSwitcher>();
  shows->setDelegate(switcher);
  window->makeFirstResponder(shows);
  // The fixture's show is the one counted in the title.
  EXPECT_EQ(shows->titleSectionLayer()->string(), "1 Shows");

  // Return on the browser opens the episode view and makes it first responder.
  shows->keyDown(ox::KeyEvent::withCharacters("\r"));
  const auto first = shows->episodeView();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->weakShowView(), shows);
  EXPECT_EQ(window->firstResponder(), first);
  EXPECT_EQ(first->titleShowSelected()->string(), "Harbour Nights");  // its line break read as a space
  // A title too long for the screen ends in "…" short of its edges.
  {
    auto saga = OXShow::initWithStreamerDictionary(
        {{"id", 7703}, {"title", "The Long and Winding Chronicles of the Northern Harbour Watch and Its Keepers"}});
    auto view =
        EpisodeView::initWithFrame<EpisodeView>(OXPreferencesValues::sharePreferences()->mainScreenFrame(), saga);
    ox::DelayedCall::advanceManualTime(EpisodeView::kIntroDelay);
    // Hiding the menu leaves only the title to put bright pixels into the measured columns.
    view->episodesMenu()->setHidden(true);
    ox::Transaction::flush();
    const QImage drawn = ox::Renderer().renderToImage(view->layer(), QSize(1920, 1080), ox::LayerClock::now() + 1);
    // "Ink" is any pixel whose HSV value is above 100. The two 48-pixel edge strips must have
    // none, while the strip starting at x 96 must have some.
    const auto ink = [](const QColor& c) { return c.value() > 100; };
    EXPECT_EQ(apptest::countPixels(drawn, QRect(0, 0, 48, 1080), ink), 0);
    EXPECT_EQ(apptest::countPixels(drawn, QRect(1872, 0, 48, 1080), ink), 0);
    EXPECT_GT(apptest::countPixels(drawn, QRect(96, 0, 200, 1080), ink), 0);  // cut where it must be, not to nothing
  }
  // Play once more while it is held: the earlier one leaves the window.
  shows->keyPlay();
  const auto second = shows->episodeView();
  ASSERT_NE(second, first);
  EXPECT_FALSE(first->superview());
  EXPECT_FALSE(first->weakShowView());
  EXPECT_EQ(window->contentView()->subviews().size(), 2u);

  second->keyDown(ox::KeyEvent::withCharacters(key(27)));
  ASSERT_TRUE(oxtest::spinUntil([&] { return !shows->episodeView(); }, 3000));
  EXPECT_FALSE(second->superview());
  EXPECT_EQ(window->firstResponder(), shows);
  EXPECT_EQ(window->contentView()->subviews().size(), 1u);
  shows->keyMenu();
  ASSERT_TRUE(oxtest::spinUntil([&] { return !switcher->calls.isEmpty(); }, 3000));
  // The delegate receives exactly one call after Menu on the browser, once the episode view is
  // gone.
  EXPECT_EQ(switcher->calls, QStringList{"home 2"});
  window->close();
}

TEST_F(ShowsEpisodeViewTest, PlayRightAfterMenuLeavesTheBrowserVisibleAndTakingTheKeys) {
  auto window = OXWindow::create();
  auto shows = showsOnScreen(window);
  window->makeFirstResponder(shows);
  shows->keyPlay();
  // Held weakly so the test itself does not keep the view alive. Expiry then proves the browser
  // let go of it.
  std::weak_ptr<EpisodeView> episodes = shows->episodeView();
  ASSERT_TRUE(episodes.lock());
  ox::DelayedCall::advanceManualTime(EpisodeView::kIntroDelay);
  episodes.lock()->keyMenu();
  // Return comes only 0.1 s of manual time after Menu, so it arrives while the view is leaving.
  ox::DelayedCall::advanceManualTime(0.1);
  episodes.lock()->keyDown(ox::KeyEvent::withCharacters("\r"));
  ASSERT_TRUE(oxtest::spinUntil([&] { return episodes.expired(); }, 3000));
  // Runs every pending play and return step. The browser must still end fully opaque, with its
  // ground band back at y 0 and the keys its own.
  ox::DelayedCall::advanceManualTime(EpisodeView::kPlayDelay + EpisodeView::kReturnDelay);
  oxtest::spinFor(500);
  ox::Transaction::flush();
  EXPECT_EQ(shows->layer()->opacity(), 1);
  EXPECT_EQ(shows->coverflowLayer()->opacity(), 1);
  EXPECT_EQ(shows->movieBackdrop()->sublayers().front()->frame().y(), 0);  // the ground band back in place
  EXPECT_EQ(window->firstResponder(), shows);
  window->close();
}

TEST_F(ShowsEpisodeViewTest, AStoredRatioAsksToResumeTheEpisodeSelectedWhenTheAnswerComes) {
  auto window = OXWindow::create();
  window->setContentView(std::make_shared<ox::View>());
  auto view = episodeView<RecordingEpisodes>();
  window->contentView()->addSubview(view);
  window->makeKeyAndOrderFront();
  window->makeFirstResponder(view);
  const quint64 selected = view->episodesMenu()->episodeSelected()->episodeID();
  view->keyPlay();
  // With no stored ratio, play goes straight through at 0.0 and no resume panel appears.
  EXPECT_EQ(view->plays, QList<float>{0.0f});
  EXPECT_FALSE(view->panelResume());

  library()->setRatioEpisodeID(0.4f, selected);
  view->keyPlay();
  ASSERT_TRUE(view->panelResume());
  answer(1);  // Play: from the start
  // The panel has already closed after the first answer, so this second answer adds no play and
  // the list stays at two entries.
  answer(0);  // nobody listens any more
  EXPECT_EQ(view->plays, QList<float>({0.0f, 0.0f}));
  view->keyPlay();
  // Answer 0 resumes at the ratio stored for the selected episode, so the third play is 0.4.
  answer(0);
  ASSERT_EQ(view->plays.size(), 3);
  EXPECT_FLOAT_EQ(view->plays.last(), 0.4f);
  oxtest::spinFor(400);
  window->close();
}

TEST_F(ShowsEpisodeViewTest, WatchedMarksOfferWhatTheRatioAllowsAndMarkTheEarlierEpisodesOfTheShow) {
  // These traced values show 0.2 offering only "watched", 0.5 offering both, and 0.25 and 0.9
  // offering only "unwatched".
  EXPECT_EQ(EpisodeView::episodeOptions(0.2f), QStringList({"Mark as Watched", "Cancel"}));
  EXPECT_EQ(EpisodeView::episodeOptions(0.5f), QStringList({"Mark as Unwatched", "Mark as Watched", "Cancel"}));
  EXPECT_EQ(EpisodeView::episodeOptions(0.9f), QStringList({"Mark as Unwatched", "Cancel"}));
  EXPECT_EQ(EpisodeView::episodeOptions(0.25f), QStringList({"Mark as Unwatched", "Cancel"}));

  auto view = episodeView();
  toSeason2(view);
  view->episodesMenu()->setSelectedIndex(2);
  // Index 2 in season 2 is episode 3, which is ID 770203.
  ASSERT_EQ(view->episodesMenu()->episodeSelected()->episodeID(), idOf(2, 3));
  view->keyDown(ox::KeyEvent::withCharacters("m"));
  ASSERT_TRUE(view->optionEpisodeMenu());
  const auto& entries = view->optionEpisodeMenu()->panel()->buttons();
  ASSERT_EQ(entries.size(), 2u);
  entries[0]->sendAction();  // "Mark as Watched"
  // Marking watched sets a ratio of 1.0 on every earlier episode of the show as well: all of
  // season 1 and season 2 episodes 1–3. Episode 4 of season 2 stays at 0.
  for (quint64 season : {1, 2})
    for (quint64 n = 1; n <= 4; ++n)
      EXPECT_EQ(library()->ratioForEpisodeID(idOf(season, n)), season == 1 || n <= 3 ? 1.0f : 0.0f) << season << n;

  view->markLikeEpisodeUnseen();
  EXPECT_EQ(library()->ratioForEpisodeID(idOf(2, 3)), 0.0f);
  oxtest::spinFor(50);
  // The third tile of the current season's list belongs to the selected episode. After a 50 ms
  // spin, its circle must show the mark image for 0.
  const auto tile = view->episodesMenu()->layerValue("currentSeasonLayer")->layerValue("episodeListLayer")->sublayers()[2];
  EXPECT_EQ(tile->layerValue("circleLayer")->contents(), OXEpisodesMenuLayer::watchedMarkImage(0));
  oxtest::spinFor(400);
}

TEST_F(ShowsEpisodeViewTest, TheRatioIsStoredForTheEpisodeAskedForAndKeysWaitUntilTheViewIsBack) {
  auto view = episodeView();
  view->episodesMenu()->setSelectedIndex(1);
  const auto asked = view->episodesMenu()->episodeSelected();
  // Called directly, so the plain view records this episode as the one playing.
  view->playEpisodeWithRatio(0);
  EXPECT_EQ(view->playingEpisode(), asked);
  // While the episode is opening, moves are dropped and the selection stays at index 1. The
  // watched-marks menu still opens.
  view->moveRight();  // ignored while the episode opens
  EXPECT_EQ(view->episodesMenu()->selectedIndex(), 1);
  view->holdMenu();  // the watched-marks key works regardless
  EXPECT_TRUE(view->optionEpisodeMenu());
  // The selection moves behind the view's back before the display leaves.
  view->episodesMenu()->nextEpisode();
  // The selection has moved to episode 3 by now. The 0.625 from the exit notification must still
  // go to the episode that was played, and episode 3 keeps 0.
  view->exitPlayerNotification({QString::fromLatin1(exitPlayerNotification), nullptr, {{"percentage", 0.625f}}});
  // Waits for the ratio stores still pending, so the reads below see the stored value.
  view->waitForRatioStores();
  EXPECT_FLOAT_EQ(library()->ratioForEpisodeID(asked->episodeID()), 0.625f);
  EXPECT_EQ(library()->ratioForEpisodeID(idOf(1, 3)), 0.0f);
  view->optionEpisodeMenu()->close();
  oxtest::spinFor(400);
}

TEST_F(ShowsEpisodeViewTest, AMissingEpisodeFileBringsTheViewBackWithoutAnAlert) {
  auto view = episodeView();
  toSeason2(view);
  view->keyPlay();
  // Input is refused from play until kPlayDelay has passed.
  EXPECT_FALSE(view->acceptEvents());
  ox::DelayedCall::advanceManualTime(EpisodeView::kPlayDelay);
  EXPECT_TRUE(view->acceptEvents());
  // With the file missing, no player and no error panel come up. After kReturnDelay, the splash
  // screen is transparent and the menu is fully shown again.
  EXPECT_FALSE(view->videoPlayer());
  EXPECT_FALSE(view->errorPanel());
  ox::DelayedCall::advanceManualTime(EpisodeView::kReturnDelay);
  EXPECT_EQ(view->splashScreen()->opacity(), 0);
  EXPECT_EQ(view->episodesMenu()->opacity(), 1);
}

TEST_F(ShowsEpisodeViewTest, MenuWhileAMissingEpisodeComesBackLeavesTheBrowserVisible) {
  auto window = OXWindow::create();
  auto shows = showsOnScreen(window);
  shows->keyPlay();
  std::weak_ptr<EpisodeView> episodes = shows->episodeView();
  ox::DelayedCall::advanceManualTime(EpisodeView::kIntroDelay);
  toSeason2(episodes.lock());
  episodes.lock()->keyPlay();
  ox::Transaction::flush();
  // With no file, input comes back before the view has returned, so Menu lands in the middle of
  // the view's return.
  ox::DelayedCall::advanceManualTime(EpisodeView::kPlayDelay);  // no file: input is back before the view is
  episodes.lock()->keyMenu();
  ASSERT_TRUE(oxtest::spinUntil([&] { return episodes.expired(); }, 3000));
  ox::DelayedCall::advanceManualTime(EpisodeView::kReturnDelay);
  oxtest::spinFor(500);
  ox::Transaction::flush();
  EXPECT_EQ(shows->layer()->opacity(), 1);
  EXPECT_EQ(window->firstResponder(), shows);
  window->close();
}

TEST_F(ShowsEpisodeViewTest, PlayWhileOpenSubtitlesDoesNotAnswerKeepsTheLoopTurningAndMenuCancelsTheOpening) {
  oxtest::StandIn& service = oxtest::StandIn::shared();
  ASSERT_TRUE(service.isRunning());
  ASSERT_TRUE(service.fault("opensubtitles", "stall", -1, "/xml-rpc", 60));
  auto window = OXWindow::create();
  auto shows = showsOnScreen(window);
  shows->keyPlay();
  const std::shared_ptr<EpisodeView> view = shows->episodeView();
  ASSERT_TRUE(view);
  ox::DelayedCall::advanceManualTime(EpisodeView::kIntroDelay);
  // Real time from here on: the loop has to keep turning for the stall measurement, and delays
  // must elapse on their own.
  ox::DelayedCall::useManualTime(false);
  view->keyPlay();
  // The play delay, then a log-in that gets no answer: every turn of the loop is short meanwhile.
  EXPECT_LT(apptest::longestLoopStallMs(1000), 1000);
  EXPECT_EQ(service.waitForRequests("opensubtitles", 1).size(), 1);
  EXPECT_FALSE(view->acceptEvents());
  EXPECT_TRUE(view->playingEpisode());
  EXPECT_FALSE(view->videoPlayer());
  view->keyDown(ox::KeyEvent::withCharacters(key(27)));
  view->keyDown(ox::KeyEvent::withCharacters(key(27)));  // a second one while the view comes back does nothing
  // Cancelled, not gone back to the browser: the episode view comes back, and the service's answer is too late.
  service.clear();
  EXPECT_LT(apptest::longestLoopStallMs(1000), 1000);
  ASSERT_TRUE(oxtest::spinUntil([&] { return view->acceptEvents(); }, 5000));
  ox::Transaction::flush();
  EXPECT_FALSE(view->videoPlayer());
  EXPECT_FALSE(view->errorPanel());
  EXPECT_EQ(shows->episodeView(), view);
  EXPECT_EQ(view->splashScreen()->opacity(), 0);
  EXPECT_EQ(view->episodesMenu()->opacity(), 1);
  window->close();
}

TEST(ShowsFrames, TheEpisodeViewKeepsTheBrowsersPictureInPlaceAndLowersOnlyItsGroundBand) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  // The frames for "shows" are drawn into the temporary folder, and an empty string means drawing
  // succeeded.
  ASSERT_EQ(apptest::drawFrames(out.path(), {"shows"}), QString());
  const QImage episodes(out.filePath("episode_view.png"));
  ASSERT_EQ(episodes.size(), QSize(1920, 1080));
  const auto dark = [](const QColor& c) { return c.value() < 25; };
  // "Dark" means an HSV value below 25. The top 100 rows must have none.
  EXPECT_EQ(apptest::countPixels(episodes, QRect(0, 0, 1920, 100), dark), 0);
  // The ground band still darkens the bottom, lowered with the row.
  EXPECT_GT(apptest::countPixels(episodes, QRect(0, 1040, 300, 40), dark), 9000);
}

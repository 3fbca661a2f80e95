/*
 * Tests the helper's settings window: the sources page with its drop zone, folder chooser and
 * per-folder counts, the subtitle language table, the general page's controls, and how switching
 * tabs resizes the window. Most tests start from resetHelperState and open a page with showPage,
 * which waits for the switch to end. Tests that start a scan wait for the engine to go idle before
 * they return, so the next test does not begin with a scan running. Checks read the shared library
 * in memory, a library loaded again from its files, the root list, user defaults, the login item
 * and the workspace's URL opener.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/OXLibrary.h"
#include "helper/OXAppleRemoteController.h"
#include "helper/OXDragDropView.h"
#include "helper/OXPanelListController.h"
#include "helper/OXServer.h"
#include "helper/OXSettingsWindowController.h"
#include "helper/OXSourceTableController.h"
#include "helper/OXSubtitleTableController.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItem.h"
#include "platform/system/SoftwareUpdater.h"
#include "platform/system/Workspace.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewTag.h"
#include "scanner/OXCoreLibrary.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/StandIn.h"
#include "tests/support/TemporaryDir.h"
#include "tests/support/TestUtil.h"

namespace {

// The identifier the login item file is written under.
const QString kHelperID = QStringLiteral("Varnel.OmbrixHelper");

// Drags `urls` over the drop zone to `x` (window coordinates) and lets go; answers whether the zone took the drag.
bool dropFolders(OXDragDropView* zone, const QList<QUrl>& urls, int x) {
  // The drag carries only URLs; the drop zone decides from them whether to take it.
  QMimeData data;
  data.setUrls(urls);
  // The tests use x = 256 for the movie side of the zone and x = 257 for the show side; y = 120
  // stays inside the zone.
  const QPoint at(x, 120);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(zone, &enter);
  // A refused enter ends the drag as a real drag would: no move or drop follows.
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(zone, &move);
  // Where it is let go does not count: the last move does.
  QDropEvent drop(QPointF(0, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(zone, &drop);
  // The answer is whether the zone accepted the drop event.
  return drop.isAccepted();
}

QString countsOfRow(OXSourceTableController* table, int row) {
  // Tag 3 in a source row is its counts label; a row whose view is not built yet gives an empty
  // string, so callers using spinUntil keep waiting.
  auto* label = ox::viewWithTag<QLabel>(table->sourceTable()->viewAtRow(row), 3);
  return label ? label->text() : QString();
}

// The first row whose column 0 text equals `title`, or -1 if none does.
int rowTitled(const QAbstractItemModel& model, const QString& title) {
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.index(row, 0).data().toString() == title) return row;
  return -1;
}

QCheckBox* languageBox(OXSubtitleTableController* languages, const QString& name) {
  const int row = rowTitled(*languages, name);
  // Row views are built only when visible, so the row is scrolled to and its view waited for
  // before its check box at tag 1 is taken.
  languages->tableView()->scrollTo(languages->index(row, 0));
  QWidget* view = nullptr;
  oxtest::spinUntil([&] { return (view = languages->tableView()->viewAtRow(row)) != nullptr; });
  return ox::viewWithTag<QCheckBox>(view, 1);
}

bool enabledInFile(const QString& name) {
  // Saves run in the background; waiting first lets the reload below see the latest change.
  OXLibrary::shareLibrary()->waitForSaves();
  // A second library read from disk, apart from the shared one, so the check sees the file rather
  // than memory.
  const auto stored = OXLibrary::libraryWithSupportFolder({});
  for (const QVariant& entry : stored->subtitleLanguages())
    if (entry.toMap().value("LanguageName").toString() == name) return entry.toMap().value("enable").toBool();
  // A missing language fails the test and counts as disabled.
  ADD_FAILURE() << "no language " << qPrintable(name);
  return false;
}

// A click on the box itself, not on the empty part of its row.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

void showPage(OXSettingsWindowController& settings, int tag) {
  OXPanelListController::bringWindowForward(settings.window());
  settings.switchView(tag);
  // The page is in place only once isSwitchingView turns false.
  ASSERT_TRUE(oxtest::spinUntil([&] { return !settings.isSwitchingView(); }));
}

// An empty helper whose engine is idle, with the settings window of its panel list on the sources page. The panel
// list is the engine's delegate: what the scan lists reaches the counts through it. None when the engine stays busy.
std::unique_ptr<OXPanelListController> panelListOnSources() {
  helpertest::resetHelperState();
  // Waits up to 60 s for a leftover scan; a nullptr answer lets the caller fail through
  // ASSERT_TRUE rather than hang.
  if (!oxtest::spinUntil([] { return !OXCoreLibrary::shareCoreLibrary()->isUpdating(); }, 60000)) return nullptr;
  auto list = std::make_unique<OXPanelListController>();
  showPage(*list->settingsWindowController(), OXSettingsWindowController::kSourcesTag);
  return list;
}

}  // namespace

TEST(SourceFolders, ADroppedFolderIsScannedAndARemovedOneLeavesTheLibrary) {
  ASSERT_TRUE(oxtest::StandIn::shared().isRunning());
  const auto list = panelListOnSources();
  ASSERT_TRUE(list);
  OXSettingsWindowController& settings = *list->settingsWindowController();
  OXCoreLibrary* engine = OXCoreLibrary::shareCoreLibrary();
  OXSourceTableController* movies = settings.movieSourceTableController();
  OXSourceTableController* shows = settings.showSourceTableController();
  // A fresh library has one movie source, the default Movies folder, shown as a row that can be
  // neither selected nor removed.
  ASSERT_EQ(movies->rowCount(), 1);
  EXPECT_EQ(movies->index(0, 0).data().toString(), "Movies");
  EXPECT_FALSE(movies->segment(OXSourceTableController::kRemoveSegment)->isEnabled());
  EXPECT_FALSE(movies->flags(movies->index(0, 0)) & Qt::ItemIsSelectable);

  QTemporaryDir home;
  const QString folder = home.filePath("Films");
  // Films2 begins with the same letters as Films, yet must not count toward the dropped folder.
  helpertest::writeVideoFile(folder + "/Garden.mkv");
  helpertest::writeVideoFile(home.filePath("Films2/Other.mkv"));  // a sibling: not the folder's
  QDir().mkpath(home.filePath("Series"));

  // A drag holding a file is refused as a whole.
  const QList<QUrl> mixed{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/Garden.mkv")};
  // The folder and a file inside it are refused together, and the zone is not left in its drag
  // state.
  EXPECT_FALSE(dropFolders(settings.dragDropView(), mixed, 100));
  EXPECT_FALSE(settings.dragDropView()->isDragZone());
  // So is one holding no folder at all.
  QMimeData text;
  text.setText(folder);
  QDragEnterEvent enter(QPoint(100, 120), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(settings.dragDropView(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(settings.dragDropView()->isDragZone());

  // Left of the line, a movie folder: both tables reload, and the scan that follows lists its file.
  ASSERT_TRUE(dropFolders(settings.dragDropView(), {QUrl::fromLocalFile(folder)}, 256));
  EXPECT_FALSE(settings.dragDropView()->isDragZone());
  // After a drop, the drag image's position is back at the null point.
  EXPECT_EQ(settings.dragDropView()->draggedImageLocation(), QPointF());
  const auto roots = OXLibrary::shareLibrary()->rootList();
  ASSERT_EQ(roots->moviePaths().size(), 1);
  // The stored URL gives back the folder's path once made canonical.
  EXPECT_EQ(OXRootList::canonicalFolderPath(roots->moviePaths()[0]), folder);
  EXPECT_TRUE(roots->episodePaths().isEmpty());
  ASSERT_EQ(movies->rowCount(), 2);
  EXPECT_EQ(movies->index(1, 0).data().toString(), "Films");
  EXPECT_EQ(shows->rowCount(), 1);
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));
  ASSERT_EQ(OXLibrary::shareLibrary()->unknownMovieList().size(), 1);
  // StandIn does not identify Garden.mkv, so the Films row reads one file in total and one not
  // recognized; Films2/Other.mkv is not counted.
  EXPECT_TRUE(oxtest::spinUntil([&] { return countsOfRow(movies, 1) == "1 Total, 1 not recognized"; }))
      << qPrintable(countsOfRow(movies, 1));

  // Right of the line, a TV-show folder.
  ASSERT_TRUE(dropFolders(settings.dragDropView(), {QUrl::fromLocalFile(home.filePath("Series"))}, 257));
  // Only the episode paths and the show table grow: 2 show rows, and still 2 movie rows.
  EXPECT_EQ(roots->episodePaths().size(), 1);
  EXPECT_EQ(shows->rowCount(), 2);
  EXPECT_EQ(movies->rowCount(), 2);
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));

  // The folder row clicked and the remove segment pressed: the folder goes, and the next scan purges its file.
  QWidget* row = movies->sourceTable()->viewAtRow(1);
  ASSERT_NE(row, nullptr);
  // A click inside the row's view selects it, and that enables the remove segment.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 20));
  ASSERT_TRUE(movies->segment(OXSourceTableController::kRemoveSegment)->isEnabled());
  QTest::mouseClick(movies->segment(OXSourceTableController::kRemoveSegment), Qt::LeftButton);
  // Removal changes the root list at once; the library loses the file only after the scan that
  // follows.
  EXPECT_TRUE(roots->moviePaths().isEmpty());
  EXPECT_EQ(movies->rowCount(), 1);
  EXPECT_FALSE(movies->segment(OXSourceTableController::kRemoveSegment)->isEnabled());
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));
  EXPECT_TRUE(OXLibrary::shareLibrary()->unknownMovieList().isEmpty());
  EXPECT_EQ(roots->episodePaths().size(), 1);
}

// A folder named in Latin-1 (an old disk, a share) comes from a file manager as the URL of its bytes: it is added as
// it is on disk, its film is found, identified and served, and the row shows its name as people read it.
TEST(SourceFolders, ALatin1FolderDroppedIsScannedIdentifiedAndServed) {
  ASSERT_TRUE(oxtest::StandIn::shared().isRunning());
  const auto list = panelListOnSources();
  ASSERT_TRUE(list);
  OXSettingsWindowController& settings = *list->settingsWindowController();
  OXCoreLibrary* engine = OXCoreLibrary::shareCoreLibrary();

  oxtest::TemporaryDir home;
  // The folder name is raw bytes holding a Latin-1 é, and it is created with mkdir so no text
  // conversion happens on the way.
  const QByteArray folder = QFile::encodeName(home.path()) + "/Caf\xe9 Films";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  // 3 × 1024 × 1024 + 5 = 3145733 bytes, each computed from its index, so the served body matches
  // only if every byte comes back in order.
  QByteArray film(3 * 1024 * 1024 + 5, Qt::Uninitialized);
  for (qsizetype i = 0; i < film.size(); ++i) film[i] = char(i * 7 + i / 4093);
  QFile out;
  // The file is opened by its byte path with O_EXCL, so it must be new, then written through
  // QFile, which closes the descriptor.
  const int fd = ::open((folder + "/Caf\xe9 No\xebl 2007.mkv").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_TRUE(fd >= 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
  ASSERT_EQ(out.write(film), film.size());
  out.close();

  // The URL is built from the percent-encoded bytes, keeping '/' as it is, the way a file manager
  // hands such a folder over.
  const QUrl dropped = QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"));
  ASSERT_TRUE(dropFolders(settings.dragDropView(), {dropped}, 100));
  const auto roots = OXLibrary::shareLibrary()->rootList();
  ASSERT_EQ(roots->moviePaths().size(), 1);
  EXPECT_EQ(ox::encodeFileName(OXRootList::canonicalFolderPath(roots->moviePaths()[0])), folder);
  // The root list keeps the dropped URL's own encoding, with a trailing slash added.
  EXPECT_EQ(roots->moviePaths()[0].toString(QUrl::FullyEncoded), dropped.toString(QUrl::FullyEncoded) + "/");
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));
  const QList<std::shared_ptr<OXMovie>> movies = OXLibrary::shareLibrary()->movieList();
  ASSERT_EQ(movies.size(), 1);
  EXPECT_EQ(movies[0]->imdb(), "tt9000004");
  EXPECT_TRUE(OXLibrary::shareLibrary()->unknownMovieList().isEmpty());
  OXSourceTableController* table = settings.movieSourceTableController();
  ASSERT_EQ(table->rowCount(), 2);
  // The row decodes the name into the letters it holds.
  EXPECT_EQ(table->index(1, 0).data().toString(), "Caf\u00e9 Films");
  EXPECT_TRUE(oxtest::spinUntil([&] { return countsOfRow(table, 1) == "1 Total, 0 not recognized"; }))
      << qPrintable(countsOfRow(table, 1));

  // Port 0 lets the system choose a free port, which port() reads back.
  OXServer server(OXLibrary::shareLibrary(), 0, false);
  ASSERT_GT(server.port(), 0);
  ox::HttpRequest request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/movies/tt9000004").arg(server.port()));
  // Connection: close asks the server to close the connection after this one response.
  request.headers.append({QByteArray("Connection"), QByteArray("close")});
  const ox::HttpResponse served = ox::httpPerform(request);
  EXPECT_EQ(served.status, 200);
  // On failure the body's size is printed rather than megabytes of bytes.
  EXPECT_TRUE(served.body == film) << served.body.size();
}

TEST(SourceFolders, TheFolderChooserAddsTheChosenFolderAndCancelAddsNothing) {
  helpertest::resetHelperState();
  OXSettingsWindowController settings;
  showPage(settings, OXSettingsWindowController::kSourcesTag);
  OXSourceTableController* shows = settings.showSourceTableController();
  QTemporaryDir series;
  // First a cancelled chooser, which must add nothing, then an accepted one on the same folder.
  for (const bool confirm : {false, true}) {
    QTest::mouseClick(shows->segment(OXSourceTableController::kAddSegment), Qt::LeftButton);
    QFileDialog* chooser = shows->openPanel();
    ASSERT_NE(chooser, nullptr);
    // The chooser's parent is the settings window.
    EXPECT_EQ(chooser->parentWidget(), settings.window());
    chooser->setDirectory(series.path());
    chooser->selectFile(series.path());
    QDialog* dialog = chooser;  // its accept() checks the choice, as its Open button does
    confirm ? dialog->accept() : dialog->reject();
    // openPanel() becomes null once the chooser has closed, either way.
    ASSERT_TRUE(oxtest::spinUntil([&] { return shows->openPanel() == nullptr; }));
    // 0 then 1 episode paths; 1 then 2 rows, counting the default row.
    EXPECT_EQ(OXLibrary::shareLibrary()->rootList()->episodePaths().size(), confirm ? 1 : 0);
    EXPECT_EQ(shows->rowCount(), confirm ? 2 : 1);
  }
  EXPECT_TRUE(OXLibrary::shareLibrary()->rootList()->moviePaths().isEmpty());
  OXCoreLibrary* engine = OXCoreLibrary::shareCoreLibrary();
  // Adding a source starts a scan; waiting lets it end before the next test.
  ASSERT_TRUE(oxtest::spinUntil([&] { return !engine->isUpdating(); }, 30000));
}

TEST(SourceFolders, CountsKeepToTheFolderAndNamesShowWhole) {
  helpertest::resetHelperState();
  OXLibrary* library = OXLibrary::shareLibrary();
  // The paths are only named: the counts below work from the records' paths, not from the disk.
  library->addUnknown(helpertest::fileAt("/media/Movies/a.mkv", 1));
  library->addUnknown(helpertest::fileAt("/media/Movies2/b.mkv", 1));
  library->addContent(helpertest::movieRecord("tt9000001", "Glass", "/media/Movies/inner/c.mkv"));
  library->addContent(helpertest::episodeRecord(7, 70, 1, 1, "/media/Movies/d.S01E01.mkv"));  // a show table's
  // For /media/Movies, a.mkv (unknown) and inner/c.mkv (identified) make 2 files and 1 unknown;
  // b.mkv is in Movies2, and the episode belongs to show tables, so neither counts.
  OXSourceTableController movies(1, nullptr);
  // The folder counts the same with or without a trailing slash.
  for (const QUrl& url : {QUrl("file:///media/Movies/"), QUrl("file:///media/Movies")}) {
    EXPECT_EQ(movies.numberOfFilesInPath(url), 2u) << qPrintable(url.toString());
    EXPECT_EQ(movies.numberOfUnknownInPath(url), 1u);
  }
  // A URL that is not a file URL counts nothing.
  EXPECT_EQ(movies.numberOfFilesInPath(QUrl("http://example.test/media/Movies/")), 0u);
  OXSourceTableController shows(2, nullptr);
  // A show table made with 2 reports type 3 and counts only the episode, which is identified.
  EXPECT_EQ(shows.type(), 3);
  EXPECT_EQ(shows.numberOfFilesInPath(QUrl("file:///media/Movies/")), 1u);
  EXPECT_EQ(shows.numberOfUnknownInPath(QUrl("file:///media/Movies/")), 0u);

  // The name is the last part of the path, decoded and with its dots kept; the root URL names
  // itself "/".
  EXPECT_EQ(OXSourceTableController::nameOfSource(QUrl("file:///media/My%20Films/")), "My Films");
  EXPECT_EQ(OXSourceTableController::nameOfSource(QUrl("file:///media/Films.HD/")), "Films.HD");
  EXPECT_EQ(OXSourceTableController::nameOfSource(QUrl("file:///")), "/");
  // Removes the records added above so they do not reach later tests.
  library->clearLibrary();
}

TEST(SourceFolders, LongFolderNamesEndInAnEllipsisFromTheFirstPaint) {
  const auto list = panelListOnSources();
  ASSERT_TRUE(list);
  OXSettingsWindowController& settings = *list->settingsWindowController();
  QTemporaryDir home;
  QList<QUrl> folders;
  for (const QString& name : {QString("Films Recorded From The Television Over Many Long Winters"),
                              QString::fromUtf8("حكاية المنارة البعيدة في ليلة شتاء طويلة جدا")}) {
    QDir().mkpath(home.filePath(name));
    folders << QUrl::fromLocalFile(home.filePath(name));
  }
  // Both folders are dropped at x = 100, on the movie side.
  ASSERT_TRUE(dropFolders(settings.dragDropView(), folders, 100));
  ox::TableView* table = settings.movieSourceTableController()->sourceTable();
  // Row 0 is the default Movies folder; the two long names are rows 1 and 2, each checked against
  // the viewport.
  ASSERT_TRUE(oxtest::spinUntil([&] { return table->viewAtRow(2) != nullptr; }));
  for (int row : {1, 2})
    EXPECT_TRUE(helpertest::expectTextFits(ox::viewWithTag<QLabel>(table->viewAtRow(row), 2), table->viewport()));
  // The drop starts a scan, which must end before the test does.
  EXPECT_TRUE(oxtest::spinUntil([] { return !OXCoreLibrary::shareCoreLibrary()->isUpdating(); }, 30000));
}

TEST(SubtitleLanguages, ASwitchedLanguageMovesToItsPlaceAndReachesTheLibraryFile) {
  helpertest::resetHelperState();
  OXLibrary* library = OXLibrary::shareLibrary();
  // Starting from the default languages makes the counts below hold: 35 rows, 6 of them enabled.
  library->setSubtitleLanguages(OXLibrary::defaultLanguagesDictionary());
  OXSettingsWindowController settings;
  showPage(settings, OXSettingsWindowController::kSubtitlesTag);
  OXSubtitleTableController* languages = settings.subtitleTableController();
  ASSERT_EQ(languages->rowCount(), 35);
  const int enabled = int(languages->enableArray().size());
  ASSERT_EQ(enabled, 6);
  // Row 0 is the Enabled Languages header and rows 1 to 6 are the enabled languages, so the
  // Disabled Languages header is at row 7.
  EXPECT_EQ(languages->index(enabled + 1, 0).data().toString(), "Disabled Languages");

  // Ticked, a disabled language goes to its alphabetical place among the enabled ones, and into the file.
  ASSERT_FALSE(enabledInFile("Dutch"));
  QCheckBox* dutch = languageBox(languages, "Dutch");
  ASSERT_NE(dutch, nullptr);
  // The box's text is indented by four spaces.
  EXPECT_EQ(dutch->text(), "    Dutch");
  tick(dutch);
  const QStringList rows = helpertest::modelTitles(*languages);
  // With Dutch on, 7 languages are enabled in alphabetical order, which moves the disabled header
  // to row 8.
  EXPECT_EQ(rows.mid(0, 9), (QStringList{"Enabled Languages", "Dutch", "English", "French", "German", "Italian",
                                         "Portuguese", "Spanish", "Disabled Languages"}));
  EXPECT_TRUE(enabledInFile("Dutch"));

  // Unticked, it goes back among the disabled ones; nothing is ever selected.
  QCheckBox* again = languageBox(languages, "Dutch");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isChecked());
  tick(again);
  // Unticking brings the count back to 6, and the file follows.
  EXPECT_EQ(languages->enableArray().size(), 6);
  EXPECT_FALSE(enabledInFile("Dutch"));
  EXPECT_EQ(settings.subtitleTableView()->selectionMode(), QAbstractItemView::NoSelection);

  // "Disable All" empties the enabled section, and the file says so too.
  QTest::mouseClick(settings.disableAllButton(), Qt::LeftButton);
  // With nothing enabled, the disabled header moves to row 1, right after the enabled header.
  EXPECT_TRUE(languages->enableArray().isEmpty());
  EXPECT_EQ(languages->index(1, 0).data().toString(), "Disabled Languages");
  EXPECT_FALSE(enabledInFile("English"));
  for (const QVariant& entry : library->subtitleLanguages()) EXPECT_FALSE(entry.toMap().value("enable").toBool());
  // Restores and saves the defaults, so the library file is as the test found it.
  library->setSubtitleLanguages(OXLibrary::defaultLanguagesDictionary());
  library->saveLibrary();
}

TEST(SettingsWindow, EachControlActsAtOnce) {
  helpertest::resetHelperState();
  // Defaults set before the window exists are what it reads when it opens.
  ox::UserDefaults::setValue("controlAppleRemote", true);
  ox::UserDefaults::setValue("refreshTime", 9);  // an edited value outside the choices
  OXSettingsWindowController settings;
  showPage(settings, OXSettingsWindowController::kGeneralTag);
  EXPECT_TRUE(settings.controlAppleRemoteButton()->isChecked());
  // The refresh menu then shows index 0.
  EXPECT_EQ(settings.refreshTimeButton()->currentIndex(), 0);
  EXPECT_FALSE(settings.startAtLoginButton()->isChecked());

  // The login item: written on, removed off.
  const QString autostart = ox::LoginItem::desktopFilePath(kHelperID);
  tick(settings.startAtLoginButton());
  EXPECT_TRUE(QFile::exists(autostart));
  EXPECT_TRUE(ox::LoginItem::isInLoginItems(kHelperID));
  tick(settings.startAtLoginButton());
  EXPECT_FALSE(QFile::exists(autostart));
  // A login item that cannot be written leaves the box off.
  const QString folder = QFileInfo(autostart).absolutePath();
  // Replacing the autostart folder with a plain file of the same name makes writing the login item
  // fail.
  ASSERT_TRUE(QDir().rmdir(folder));
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  tick(settings.startAtLoginButton());
  // The box stays off when the write fails; the blocking file is removed afterwards.
  EXPECT_FALSE(settings.startAtLoginButton()->isChecked());
  QFile::remove(folder);

  // The refresh interval: the index chosen is stored, and the engine's timer follows it.
  helpertest::NotificationCounter posts({"timeRefreshUpdated", "AppleRemoteChangeNotification"});
  settings.refreshTimeButton()->setFocus();
  // Each Down key moves one item and posts timeRefreshUpdated: three keys from index 0 give index
  // 3, three posts, and an engine interval of 3600.
  for (int i = 0; i < 3; ++i) QTest::keyClick(settings.refreshTimeButton(), Qt::Key_Down);
  EXPECT_EQ(ox::UserDefaults::value("refreshTime").toInt(), 3);
  EXPECT_EQ(posts.count("timeRefreshUpdated"), 3);
  ASSERT_TRUE(oxtest::spinUntil([] { return OXCoreLibrary::shareCoreLibrary()->timerInterval() == 3600; }));
  // Reading the settings again shows the stored index.
  settings.readSettings();
  EXPECT_EQ(settings.refreshTimeButton()->currentIndex(), 3);

  // The remote: the controller hears the box and keeps the setting.
  OXAppleRemoteController remote;
  // The box starts on from the defaults; ticking it turns the setting off and posts one
  // AppleRemoteChangeNotification.
  tick(settings.controlAppleRemoteButton());
  EXPECT_EQ(posts.count("AppleRemoteChangeNotification"), 1);
  EXPECT_FALSE(ox::UserDefaults::value("controlAppleRemote").toBool());

  // Theme music changes the library's flag at once, and the file with it.
  OXLibrary* library = OXLibrary::shareLibrary();
  ASSERT_TRUE(library->listenSoundtracks());
  // Unticking changes the shared library's flag and, once saves are done, the flag in the file.
  tick(settings.listenSoundtrackButton());
  EXPECT_FALSE(library->listenSoundtracks());
  EXPECT_FALSE(settings.listenSoundtrackButton()->isChecked());
  library->waitForSaves();
  EXPECT_FALSE(OXLibrary::libraryWithSupportFolder({})->listenSoundtracks());
  // Puts the flag back on and saves it for later tests.
  library->setListenSoundtracks(true);
  library->saveLibrary();

  // Updates: the box sets the updater's choice, and reads it again when another program changed it.
  tick(settings.updatesAutomaticallyButton());
  EXPECT_TRUE(ox::SoftwareUpdater::shared().automaticallyChecksForUpdates());
  // A change made to the updater directly shows in the box once it is refreshed.
  ox::SoftwareUpdater::shared().setAutomaticallyChecksForUpdates(false);
  settings.refreshUpdatesAutomaticallyButtonState();
  EXPECT_FALSE(settings.updatesAutomaticallyButton()->isChecked());

  QList<QUrl> opened;
  // An opener that records URLs instead of opening them; it is removed right after.
  ox::Workspace::shared().setURLOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  for (int tag : {1, 2, 3}) settings.openURL(tag);
  ox::Workspace::shared().setURLOpener({});
  // Of tags 1, 2 and 3, only two open a URL: the movie database site and the TVDb site.
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(OXSettingsWindowController::kMovieDatabaseSite),
                                 QUrl(OXSettingsWindowController::kTVDbSite)}));
  EXPECT_TRUE(settings.versionLabel()->text().contains("themoviedb.org"));
  // The version line keeps its double spaces around the two site names.
  EXPECT_EQ(OXSettingsWindowController::versionLine("1.2"),
            "Ombrix 1.2 - We use  themoviedb.org  and  thetvdb.com  for some data!");
}

TEST(SettingsWindow, TabsResizeTheWindowUnderAFixedTopEdge) {
  helpertest::resetHelperState();
  OXSettingsWindowController settings;
  showPage(settings, OXSettingsWindowController::kSubtitlesTag);
  QMainWindow* window = settings.window();
  // Geometry on the subtitles page, the taller of the two pages.
  const QRect tall = window->geometry();
  EXPECT_EQ(settings.contentView(), settings.subtitlesView());

  settings.switchView(OXSettingsWindowController::kGeneralTag);
  EXPECT_TRUE(settings.isSwitchingView());
  // While the size changes, the content view is neither page.
  EXPECT_NE(settings.contentView(), settings.generalView());  // a blank while the size changes
  ASSERT_TRUE(oxtest::spinUntil([&] { return !settings.isSwitchingView(); }));
  const QRect shorter = window->geometry();
  EXPECT_EQ(shorter.top(), tall.top());
  EXPECT_EQ(shorter.left(), tall.left());
  // The top-left corner stays, the height shrinks by exactly the difference between the two pages'
  // heights, and the width becomes the general page's.
  EXPECT_EQ(tall.height() - shorter.height(), settings.subtitlesView()->height() - settings.generalView()->height());
  EXPECT_EQ(shorter.width(), settings.generalView()->width());
  EXPECT_EQ(settings.contentView(), settings.generalView());
  EXPECT_EQ(settings.tagSelected(), OXSettingsWindowController::kGeneralTag);

  // Any other tag is the subtitles page; the sources open from the panel's message land on their tab.
  EXPECT_EQ(settings.viewForTag(7), settings.subtitlesView());
  settings.showSources();
  ASSERT_TRUE(oxtest::spinUntil([&] { return !settings.isSwitchingView(); }));
  EXPECT_EQ(settings.contentView(), settings.sourcesView());
  EXPECT_TRUE(settings.toolbarItem(OXSettingsWindowController::kSourcesTag)->isChecked());

  // From the panel: the gear's "Settings..." and the message's "add sources" bring the window forward.
  OXPanelListController list;
  // Opening sources from a panel list shows that list's own settings window on the sources tab.
  list.showSources();
  OXSettingsWindowController* own = list.settingsWindowController();
  EXPECT_TRUE(own->window()->isVisible());
  EXPECT_EQ(own->tagSelected(), OXSettingsWindowController::kSourcesTag);
}

TEST(SettingsWindow, OpenedFirstOnItsSourcesTheWindowIsPlacedAsAnyOpeningIs) {
  helpertest::resetHelperState();
  // A first window, on the general page, sets where a settings window opens.
  OXSettingsWindowController general;
  OXPanelListController::bringWindowForward(general.window());
  OXSettingsWindowController sources;
  sources.showSources();  // the message's "Add ... sources" button
  OXPanelListController::bringWindowForward(sources.window());
  ASSERT_TRUE(oxtest::spinUntil([&] { return !sources.isSwitchingView(); }));
  EXPECT_FALSE(sources.window()->testAttribute(Qt::WA_Moved));  // left to the desktop, as the first opening is
  // The second window opens at the same position as the first.
  EXPECT_EQ(sources.window()->pos(), general.window()->pos());
  EXPECT_EQ(sources.contentView(), sources.sourcesView());
  // Its height is the sources page plus the toolbar, with nothing left over from another page.
  EXPECT_EQ(sources.window()->height() - sources.toolbar()->height(), sources.sourcesView()->height());
}

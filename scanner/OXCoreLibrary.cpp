/*
 * Keeps the library store up to date through update cycles. The timer, the "timeRefreshUpdated"
 * notification and the commands all reach updateLibrary, which lets one cycle in at a time under
 * mutex_ and queues runCycle on the scan queue. runCycle walks the folders, purges, runs the
 * resource steps and builds one identification operation: scanMovieFiles creates it, addScanBlocks
 * fills it, and scanUnknowns queues it with a completion that saves and then calls cycleEnded.
 * Queued blocks are wrapped by guarded so the cancel token stops them after shutdown. Callbacks
 * sent to the main thread hold a weak reference to life_, so they do nothing once the engine is
 * destroyed.
 */
#include "scanner/OXCoreLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "core/OXServiceHosts.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PowerAssertion.h"

const QString OXCoreLibrary::kScanningState = QStringLiteral("StatusBarScanningState");
const QString OXCoreLibrary::kStopScanningState = QStringLiteral("StatusBarStopScanningState");

namespace {

const QString kRefreshTime = QStringLiteral("refreshTime");
const QString kLastHashScan = QStringLiteral("lastHashScanTimestamp");
const QString kTimeRefreshUpdated = QStringLiteral("timeRefreshUpdated");

void post(const QString& name) { ox::NotificationCenter::defaultCenter().post(name); }

}  // namespace

OXCoreLibrary* OXCoreLibrary::shareCoreLibrary() {
  // A function-local static, so it is built once even with concurrent first callers; it is never
  // deleted.
  static OXCoreLibrary* engine = [] {
    OXLibrary* shared = OXLibrary::shareLibrary();
    // The shared store lives for the process; the engine only borrows it.
    return new OXCoreLibrary(std::shared_ptr<OXLibrary>(shared, [](OXLibrary*) {}));
  }();
  return engine;
}

OXCoreLibrary::OXCoreLibrary(std::shared_ptr<OXLibrary> library, bool start, Identification identification)
    : library_(std::move(library)),
      identification_(std::move(identification)),
      cancel_(std::make_shared<ox::HttpCancel>()) {
  // With start, the timer is armed and the first cycle queued before the refresh observer is
  // registered.
  if (start) {
    timeRefreshUpdated();
    updateLibrary();
  }
  // Captures this raw; shutdown removes the observer, and the destructor always calls shutdown.
  refreshObserver_ = ox::NotificationCenter::defaultCenter().addObserver(
      kTimeRefreshUpdated, nullptr, [this](const ox::Notification&) { timeRefreshUpdated(); });
}

OXCoreLibrary::~OXCoreLibrary() { shutdown(); }

// ---------------------------------------------------------------------------------------------------------------
// Timer and cycle

int OXCoreLibrary::refreshIntervalForIndex(qint64 index) {
  static const int table[] = {300, 300, 900, 3600, 21600, 86400};
  // Indexes 0 to 5 map through the table, so index 3 gives 3600 s. Any other index, negative
  // included, gives 300.
  return index >= 0 && index <= 5 ? table[index] : 300;
}

int OXCoreLibrary::timerInterval() const {
  std::lock_guard hold(mutex_);
  return timerInterval_;
}

void OXCoreLibrary::timeRefreshUpdated() {
  // Off the main thread the call is re-posted there; the weak reference to life_ drops it if the
  // engine has gone.
  if (!ox::isMainThread()) {
    std::weak_ptr<int> alive = life_;
    ox::dispatchMain([this, alive] {
      if (alive.lock()) timeRefreshUpdated();
    });
    return;
  }
  // After shutdown no new timer is armed.
  if (isShutDown()) return;
  const int seconds = refreshIntervalForIndex(ox::UserDefaults::value(kRefreshTime, 0).toLongLong());
  // Replacing the pointer destroys the previous QTimer, which stops it and breaks its connection,
  // so only one timer ever fires.
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(seconds * 1000);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { updateLibrary(); });
  timer_->start();
  // Written under the lock because timerInterval() may read it from any thread.
  std::lock_guard hold(mutex_);
  timerInterval_ = seconds;
}

void OXCoreLibrary::actionUpdateLibraryFromOutside() {
  timeRefreshUpdated();
  updateLibrary();
}

void OXCoreLibrary::updateLibrary() {
  {
    std::lock_guard hold(mutex_);
    // The test and the set of cycleActive_ share one lock, so two callers can never both start a
    // cycle. Any number of requests during a cycle collapse into the single followUp_ flag.
    if (shutDown_) return;
    if (cycleActive_) {
      followUp_ = true;
      return;
    }
    cycleActive_ = true;
  }
  // Waiting scan work is dropped before the new cycle is queued.
  scanQueue_.cancelAllOperations();
  // ran is set only once the body really starts; after that, the cycle's end comes from
  // completeIdentification instead.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto cycle = std::make_shared<ox::Operation>(guarded([this, ran] {
    *ran = true;
    runCycle();
  }));
  // A cycle cancelled before it started ends here, so the next one is not held back for ever.
  std::weak_ptr<int> alive = life_;
  cycle->setCompletionBlock([this, ran, alive] {
    if (*ran) return;
    ox::dispatchMain([this, alive] {
      if (alive.lock()) cycleEnded();
    });
  });
  scanQueue_.addOperation(cycle);
}

void OXCoreLibrary::shutdown() {
  // exchange leaves the member at 0, so the destructor's second call does not hand the same token
  // over again.
  ox::NotificationCenter::defaultCenter().removeObserver(std::exchange(refreshObserver_, 0));
  // The timer goes first, so no timeout can start another cycle while the queues shut down.
  timer_.reset();
  {
    std::lock_guard hold(mutex_);
    // shutDown_ makes updateLibrary return at once; clearing followUp_ keeps a cycle that is
    // ending from starting another.
    shutDown_ = true;
    followUp_ = false;
  }
  // Cancelled before the queues, so every guarded block that has yet to start returns at once.
  cancel_->cancel();
  // Nothing waiting starts; what runs ends at its next request, or at once when it is in one.
  scanQueue_.cancelAllOperations();
  streamerRequestQueue_.cancelAllOperations();
  resourcesDownloadQueue_.cancelAllOperations();
  // The scan queue first: its blocks hand work to the other two.
  scanQueue_.close();
  streamerRequestQueue_.close();
  resourcesDownloadQueue_.close();
  std::lock_guard hold(mutex_);
  // Cleared last, after the queues are closed, so isUpdating reports false from here on.
  cycleActive_ = false;
}

bool OXCoreLibrary::isShutDown() const {
  std::lock_guard hold(mutex_);
  return shutDown_;
}

bool OXCoreLibrary::isUpdating() const {
  {
    std::lock_guard hold(mutex_);
    if (cycleActive_) return true;
  }
  // Also true while scan operations are still queued, for example the identification operation
  // after the flag has been cleared.
  return scanQueue_.operationCount() > 0;
}

void OXCoreLibrary::cycleEnded() {
  bool again = false;
  {
    std::lock_guard hold(mutex_);
    cycleActive_ = false;
    // The flag is read and cleared under the lock, but updateLibrary is called outside it, because
    // it takes the same non-recursive mutex.
    again = followUp_;
    followUp_ = false;
  }
  if (again) updateLibrary();
}

std::function<void()> OXCoreLibrary::guarded(std::function<void()> block) const {
  // The block captures the token by shared_ptr and tests it only once, before it starts; a running
  // block is stopped through its requests under the scope.
  return [cancel = cancel_, block = std::move(block)] {
    if (cancel->isCancelled()) return;
    ox::HttpCancelScope scope(cancel);
    block();
  };
}

void OXCoreLibrary::runCycle() {
  // Held for the whole cycle and released explicitly at its end.
  ox::PowerAssertion assertion(QStringLiteral("Updating Ombrix Library"));
  const auto roots = library_->rootList();
  // One walk of the folders serves the purge and the search for new files. Once the program quits, the walk waits
  // for no share, and what it then did not read tells the purge nothing: the purge is left out.
  const auto quitting = [cancel = cancel_] { return cancel->isCancelled(); };
  // With no root list the listing is empty and nothing is purged or scanned.
  const OXFolderListing listing = roots ? roots->listFolders(quitting) : OXFolderListing();
  if (roots && !quitting()) roots->removeElementsOutsideFolderToScan(listing);
  // Each step may wait on the network; after shutdown the rest of the cycle is left out.
  for (auto step : {&OXCoreLibrary::updateTrailers, &OXCoreLibrary::updatePosters, &OXCoreLibrary::updateBackdrops,
                    &OXCoreLibrary::updateHomeBackdrops, &OXCoreLibrary::updateSoundtracks})
    if (!cancel_->isCancelled()) (this->*step)();
  if (!cancel_->isCancelled()) scanNewFiles(listing);
  if (!cancel_->isCancelled()) updateStreamers();
  assertion.release();
}

void OXCoreLibrary::scanNewFiles(const OXFolderListing& listing) {
  const auto roots = library_->rootList();
  // scanMovieFiles must run first: it creates the operation that the episode blocks join and that
  // scanUnknowns queues.
  scanMovieFiles(roots ? roots->getMovieFilesNotScanned(listing) : QStringList{});
  scanEpisodeFiles(roots ? roots->getEpisodeFilesNotScanned(listing) : QStringList{});
  scanUnknowns();
}

void OXCoreLibrary::scanMovieFiles(const QStringList& paths) {
  // The operation's own block only posts the scanning state; the per-file blocks are added to it
  // as execution blocks.
  auto op = std::make_shared<ox::Operation>([] { post(kScanningState); });
  {
    std::lock_guard hold(mutex_);
    scanBlockOperation_ = op;
  }
  addScanBlocks(paths, OXFile::kTypeMovie);
}

void OXCoreLibrary::scanEpisodeFiles(const QStringList& paths) { addScanBlocks(paths, OXFile::kTypeEpisode); }

void OXCoreLibrary::addScanBlocks(const QStringList& paths, int type) {
  std::shared_ptr<ox::Operation> op;
  DelegatePtr delegate;
  {
    std::lock_guard hold(mutex_);
    op = scanBlockOperation_;
    delegate = delegate_;
  }
  // With no operation, or no scanPath hook, the paths are passed over.
  if (!op || !identification_.scanPath) return;
  const auto scan = identification_.scanPath;
  const auto library = library_;
  for (const QString& path : paths)
    op->addExecutionBlock(guarded([scan, path, type, library, delegate] { scan(path, type, library, delegate); }));
}

void OXCoreLibrary::scanUnknowns() {
  std::shared_ptr<ox::Operation> op;
  DelegatePtr delegate;
  {
    std::lock_guard hold(mutex_);
    // Taken and cleared in one step, so a later addScanBlocks finds no operation and adds nothing.
    op = std::exchange(scanBlockOperation_, nullptr);
    delegate = delegate_;
  }
  if (!op) return;
  // After shutdown neither the passes nor the end-of-cycle save run: the program saves once on its way out.
  op->setCompletionBlock(guarded([this, delegate] { completeIdentification(delegate); }));
  scanQueue_.addOperation(op);
}

bool OXCoreLibrary::isDue(const QDateTime& last, qint64 seconds) {
  // With seconds 86400, a last run 25 hours ago gives 90,000,000 ms > 86,400,000, so it is due. A
  // last run 2 hours ahead gives 7,200,000 ms, so it is not. An invalid date is always due.
  return !last.isValid() || std::llabs(last.msecsTo(QDateTime::currentDateTimeUtc())) > seconds * 1000;
}

void OXCoreLibrary::completeIdentification(const DelegatePtr& delegate) {
  const QVariant last = ox::UserDefaults::value(kLastHashScan);
  if (isDue(last.toDateTime(), 86400)) {
    // Stamped and synchronised before the pass, so the next daily pass counts from this one's
    // start.
    ox::UserDefaults::setValue(kLastHashScan, QDateTime::currentDateTimeUtc());
    ox::UserDefaults::synchronize();
    if (identification_.scanHash) {
      for (const auto& file : library_->unknownMovieList())
        identification_.scanHash(file, OXFile::kTypeMovie, library_, delegate);
      for (const auto& file : library_->unknownEpisodeList())
        identification_.scanHash(file, OXFile::kTypeEpisode, library_, delegate);
    }
  }
  if (identification_.findUnknownEpisodesBySameFolder) identification_.findUnknownEpisodesBySameFolder(library_, delegate);
  // After whatever the re-identification queued on the main queue, so the save includes it. The main thread only
  // takes the snapshot; the cycle ends, back on the main thread, once the file is written.
  std::weak_ptr<int> alive = life_;
  ox::dispatchMain([this, alive] {
    if (!alive.lock()) return;
    // The save's result is ignored; the cycle ends either way.
    library_->saveLibraryInBackground([this, alive](bool) {
      ox::dispatchMain([this, alive] {
        if (!alive.lock()) return;
        OXLOG("library updated: %lld movies, %lld shows, %lld episodes, %lld unknown files",
              (long long)library_->movieList().size(), (long long)library_->showList().size(),
              (long long)library_->episodeList().size(),
              (long long)(library_->unknownMovieList().size() + library_->unknownEpisodeList().size()));
        post(kStopScanningState);
        cycleEnded();
      });
    });
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void OXCoreLibrary::addURLsToRootList(const QList<QUrl>& urls, int type) {
  const auto roots = library_->rootList();
  // added is false when there is no root list; the store is still saved, but no cycle starts.
  const bool added = roots && roots->addURLs(urls, type);
  library_->saveLibraryInBackground();
  if (added) updateLibrary();
}

void OXCoreLibrary::removeFolderAtIndexes(const QList<qsizetype>& indexes, int type) {
  // Waiting scan work is dropped before the folder list changes under it.
  scanQueue_.cancelAllOperations();
  QList<qsizetype> sorted = indexes;
  // Sorted descending and de-duplicated, so removing a higher position never shifts a lower one.
  // For example, {2, 5, 2} becomes {5, 2}, which removes 0-based 4, then 1; positions below 1 are
  // skipped.
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (const auto roots = library_->rootList())
    for (qsizetype index : sorted)
      if (index >= 1) roots->removeObjectAtIndex(index - 1, type);
  updateLibrary();
}

namespace {

// Every entry named `name` takes "enable" = `enable`; the list is changed as a copy and put back whole.
void switchLanguage(OXLibrary* library, const QString& name, bool enable) {
  library->changeSubtitleLanguages([&](QVariantList& languages) {
    for (QVariant& entry : languages) {
      QVariantMap map = entry.toMap();
      if (map.value(QStringLiteral("LanguageName")).toString() != name) continue;
      map.insert(QStringLiteral("enable"), enable);
      entry = map;
    }
  });
  library->saveLibraryInBackground();
}

}  // namespace

void OXCoreLibrary::enableSubtitleLanguage(const QString& name) { switchLanguage(library_.get(), name, true); }
void OXCoreLibrary::disableSubtitleLanguage(const QString& name) { switchLanguage(library_.get(), name, false); }

bool OXCoreLibrary::saveLibrary() { return library_->saveLibrary(); }
bool OXCoreLibrary::saveRatios() { return library_->saveRatios(); }

void OXCoreLibrary::clearLibrary() {
  library_->clearLibrary();
  library_->saveLibraryInBackground();
  // The three resource steps are called directly, outside any cycle.
  updatePosters();
  updateBackdrops();
  updateSoundtracks();
}

OXCoreLibrary::DelegatePtr OXCoreLibrary::delegate() const {
  std::lock_guard hold(mutex_);
  return delegate_;
}

void OXCoreLibrary::setDelegate(const DelegatePtr& delegate) {
  std::lock_guard hold(mutex_);
  delegate_ = delegate;
}

// How a listing is taken: the walks of the chosen folders, those that may lie on a share on threads of their own.
#include "core/OXFolderListing.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "core/OXRootList.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/Patience.h"

namespace {

// The path of `folder` is, or goes through, a link or a folder that something other than the root's file system is
// mounted on now: asking the system about it may wait on a share. A name at a time from the top, each asked of the
// system only once no folder above it is a mount point.
bool mayWait(const QString& folder, const OXMounts& mounts) {
  for (qsizetype end = folder.indexOf(QLatin1Char('/'), 1);; end = folder.indexOf(QLatin1Char('/'), end + 1)) {
    const QString step = end < 0 ? folder : folder.left(end);
    if (mounts.isMountPoint(step)) return true;
    struct stat st {};
    if (::lstat(ox::encodeFileName(step).constData(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    if (end < 0) return false;
  }
}

FolderWalk unanswered() {
  FolderWalk walk;
  walk.error = ETIMEDOUT;
  return walk;
}

// What a walk on a thread of its own found, where its folder really is, and whether it went down the tree.
struct WalkJob {
  QString real;
  FolderWalk walk;
  bool whole = false;
  std::atomic<bool> done{false};  // all the above is written
  std::chrono::steady_clock::time_point doneAt;
};

// Walks given up that went on alone, by the key they ran under. The first listing that asks for the same walk after
// one ended takes what it found rather than walk again: a share slower than the patience at every answer is still
// read, a cycle late. Never freed, as the walks that fill it may end while the process leaves.
struct LateWalks {
  std::mutex mutex;
  QHash<QString, std::shared_ptr<WalkJob>> walks;
};
LateWalks& lateWalks() {
  static LateWalks* const late = new LateWalks;
  return *late;
}

// The walk that ended under `key` after a listing gave it up, taken; none where there is none, it still runs, or it
// ended reading nothing.
std::shared_ptr<WalkJob> takeLateWalk(const QString& key) {
  LateWalks& late = lateWalks();
  const std::lock_guard hold(late.mutex);
  // One that nobody took within a day is of a folder no longer walked.
  const auto dayAgo = std::chrono::steady_clock::now() - std::chrono::hours(24);
  late.walks.removeIf([&](const auto& entry) {
    return entry.value()->done.load(std::memory_order_acquire) && entry.value()->doneAt < dayAgo;
  });
  const auto found = late.walks.constFind(key);
  if (found == late.walks.constEnd() || !(*found)->done.load(std::memory_order_acquire)) return nullptr;
  // One that could not read its folder (its share went) tells less than walking it again.
  std::shared_ptr<WalkJob> walk = late.walks.take(key);
  return walk->walk.listed ? walk : nullptr;
}

// The walks of one listing that run on threads of their own, by the path each walks: the chosen folders that may
// wait, and the folders below a walked one that something is mounted on, which any walk hands off to here as it meets
// them. All run at once, and one wait, with patience, covers them all.
class WalkJobs : public std::enable_shared_from_this<WalkJobs> {
 public:
  WalkJobs(QStringList suffixes, OXMounts mounts, const std::function<bool()>& quitting, QStringList chosen)
      : suffixes_(std::move(suffixes)), mounts_(std::move(mounts)), chosen_(std::move(chosen)), patience_(quitting) {}

  // Walks `folder` on a thread of its own, once a listing, unless a walk of it given up earlier has ended since: its
  // findings are taken instead. A chosen one (`chosen`) that really lies in another is read on its own level only, as
  // the other's walk sees into it; `whole` walks it down its tree all the same. False once the listing is taken.
  bool start(const QString& folder, bool chosen, bool whole = false) {
    const QString key = keyOf(folder, whole);
    std::unique_lock hold(mutex_);
    if (closed_) return false;
    if (jobs_.contains(key)) return true;
    // Run, and taken over, by the mount its name lies on too: a walk still waiting on a share gone holds no share
    // mounted on the same folder since.
    const quint64 mount = mounts_.idOn(mounts_.pointHolding(folder));
    const QString run = mount ? QStringLiteral("%1 @%2").arg(key).arg(mount) : key;
    if (auto late = takeLateWalk(run)) {
      jobs_.insert(key, late);
      adopted_.insert(key);
      hold.unlock();
      // What it handed off went to a listing gone since: walked for this one, or taken where it too ended late.
      for (const auto& handed : late->walk.handedOff) start(handed.first, false, true);
      return true;
    }
    auto job = std::make_shared<WalkJob>();
    jobs_.insert(key, job);
    runs_.insert(key, run);
    const bool started =
        patience_.start(run, [self = shared_from_this(), folder, chosen, whole, job](const ox::Patience::Beat& beat) {
          job->real = ox::realPathAt(folder);
          beat();
          job->whole = whole || !chosen || !self->liesInAnotherChosen(folder, job->real);
          job->walk = walkFolder(folder, self->suffixes_, job->whole, self->hooks(folder, job->real, beat));
          job->doneAt = std::chrono::steady_clock::now();
          job->done.store(true, std::memory_order_release);
        });
    if (started) started_.insert(key);
    return true;
  }

  bool wait() { return patience_.wait(); }
  // The listing is taken: a walk given up goes on alone, walking what it meets itself, for a later listing to take.
  void close() {
    const std::lock_guard hold(mutex_);
    closed_ = true;
    LateWalks& late = lateWalks();
    const std::lock_guard all(late.mutex);
    for (const QString& key : std::as_const(started_))
      if (!patience_.ended(runs_.value(key))) late.walks.insert(runs_.value(key), jobs_.value(key));
  }

  // The job that walked `folder`, where it ended in time or was taken over.
  std::shared_ptr<const WalkJob> ended(const QString& folder, bool whole = false) const {
    const QString key = keyOf(folder, whole);
    const std::lock_guard hold(mutex_);
    return adopted_.contains(key) || patience_.ended(runs_.value(key)) ? jobs_.value(key) : nullptr;
  }

  // The walk of a folder handed off, with those it handed off in turn.
  std::optional<FolderWalk> walkOf(const QString& folder) const {
    const auto job = ended(folder, true);
    if (!job) return std::nullopt;
    return job->walk;
  }

  // A chosen folder's real path lies in (or is) another chosen folder.
  bool liesInAnotherChosen(const QString& folder, const QString& real) const {
    return !real.isEmpty() && std::any_of(chosen_.begin(), chosen_.end(), [&](const QString& other) {
      return other != folder && (real == other || OXRootList::pathLiesInFolder(real, other));
    });
  }

  // For the walk of `folder` (`real` where it really is): the folders below it that something is mounted on now are
  // handed off here, by the walk's names for them.
  WalkHooks hooks(const QString& folder, const QString& real, const ox::Patience::Beat& beat = {}) {
    WalkHooks hooks;
    hooks.beat = beat;
    QSet<QString> below;
    for (const QString& point : mounts_.pointsBelow(real))
      below.insert(OXFolderListing::underLink(folder, real, point));
    if (!below.isEmpty())
      hooks.handsOff = [self = weak_from_this(), below](const QString& path) {
        const auto jobs = self.lock();
        // Walked down its tree under a key of its own: a chosen folder it also is may be read on its own level only.
        return jobs && below.contains(path) && jobs->start(path, false, true);
      };
    return hooks;
  }

 private:
  static QString keyOf(const QString& folder, bool whole) {
    return QStringLiteral("walk%1 %2").arg(whole ? QStringLiteral(" whole") : QString(), folder);
  }

  const QStringList suffixes_;
  const OXMounts mounts_;
  const QStringList chosen_;
  ox::Patience patience_;
  mutable std::mutex mutex_;
  QHash<QString, std::shared_ptr<WalkJob>> jobs_;
  QHash<QString, QString> runs_;  // the key a walk started here runs under, with its mount's id
  QSet<QString> started_;  // the walks started here
  QSet<QString> adopted_;  // the walks taken over from earlier listings
  bool closed_ = false;
};

}  // namespace

OXFolderListing OXFolderListing::ofFolders(const QStringList& folders, const QStringList& suffixes,
                                           const std::function<bool()>& quitting) {
  OXFolderListing listing;
  listing.system_ = OXMounts::read();
  listing.quitting_ = quitting;
  struct Chosen {
    QString folder;
    bool shared = false;  // it may wait: walked on a thread of its own
    QString real;  // where it really is; empty where that is not known
    std::optional<FolderWalk> walk;  // none where it did not answer in time
    bool whole = false;  // the walk went down its tree
  };
  QList<Chosen> order;
  QStringList distinct;
  for (const QString& folder : folders)
    if (!folder.isEmpty() && !distinct.contains(folder)) distinct << folder;
  const auto jobs = std::make_shared<WalkJobs>(suffixes, listing.system_, quitting, distinct);
  // Those that may lie on a share first, so that their walks run while the others are walked here; a folder below
  // any walk that something is mounted on is handed off to a thread of its own as the walk meets it.
  for (const QString& folder : distinct) {
    const bool shared = mayWait(folder, listing.system_);
    if (shared) jobs->start(folder, true);
    order.append({folder, shared, {}, std::nullopt});
  }
  for (Chosen& c : order) {
    if (c.shared) continue;
    c.real = ox::realPathAt(c.folder);
    c.whole = !jobs->liesInAnotherChosen(c.folder, c.real);
    c.walk = walkFolder(c.folder, suffixes, c.whole, jobs->hooks(c.folder, c.real));
  }
  jobs->wait();
  // The folders walked on threads of their own that answered: what their titles need looked up is asked with
  // patience too.
  const auto walkOf = [&](const QString& folder) {
    std::optional<FolderWalk> walk = jobs->walkOf(folder);
    if (walk) listing.shares_.insert(folder);
    return walk;
  };
  for (Chosen& c : order) {
    if (c.shared) {
      if (const auto job = jobs->ended(c.folder)) {
        c.real = job->real;
        c.walk = job->walk;
        c.whole = job->whole;
        listing.shares_.insert(c.folder);
      }
    }
    if (c.walk) takeHandedOff(*c.walk, walkOf);
  }

  // Outer folders first, by where they really are, so that a nested one knows whether the walk that holds it saw into
  // it, and a link to a folder that another chosen one holds comes after it.
  const auto key = [](const Chosen& c) { return (c.real.isEmpty() ? c.folder : c.real).size(); };
  std::stable_sort(order.begin(), order.end(), [&](const Chosen& a, const Chosen& b) { return key(a) < key(b); });
  const OXFolderSet chosen(QSet<QString>(distinct.begin(), distinct.end()));
  QList<std::pair<QString, QString>> walkedDown;  // a folder walked down its tree, where it really is
  for (Chosen& c : order) {
    const QString& folder = c.folder;
    const QString& real = c.real;
    const QString outer = chosen.holding(folder);
    QString walked = outer.isEmpty() ? QString() : listing.walkedIn_.value(outer, outer);
    // Inside a chosen link to a folder another walk read, it is that walk's by the link's target, as below.
    bool seen = !walked.isEmpty() && OXRootList::pathLiesInFolder(folder, walked) && listing.sawInto(walked, folder);
    // A link to a folder that a walk reads anyway (one inside that walk's folder, or the folder itself): its files
    // are that walk's, found once, and named under the link for the link's own kind.
    QString target;
    for (qsizetype i = 0; !seen && !real.isEmpty() && i < walkedDown.size(); ++i) {
      const auto& [root, rootReal] = walkedDown[i];
      if (real != rootReal && !OXRootList::pathLiesInFolder(real, rootReal)) continue;
      target = OXRootList::cleanedPath(root + QLatin1Char('/') + real.mid(rootReal.size()));
      walked = root;
      seen = listing.sawInto(root, target);
    }
    if (seen) {
      listing.walkedIn_.insert(folder, walked);
      if (!target.isEmpty()) {
        listing.links_.insert(folder, target);
        listing.sources_.insert(folder);
      }
      FolderWalk own = c.walk ? std::move(*c.walk) : unanswered();
      own.paths.clear();
      listing.walks_.insert(folder, std::move(own));
      continue;
    }
    // Read on its own level only, as it lay in another chosen folder, whose walk did not see into it after all (a
    // folder on the way that cannot be read, say): walked down its tree now, but where it lies on a share that did
    // not answer. A link's files would then have its names, where that walk's have theirs: only where that walk is
    // kept out for good, or a film there would be listed twice the cycle it is not.
    const bool link = !real.isEmpty() && real != folder;
    if (c.walk && !c.whole && !listing.timedOut(folder) && (!link || listing.shutOutForGood(real))) {
      if (c.shared) {
        jobs->start(folder, true, true);
        jobs->wait();
        const auto job = jobs->ended(folder, true);
        c.walk = job ? std::optional<FolderWalk>(job->walk) : std::nullopt;
      } else {
        c.walk = walkFolder(folder, suffixes, true, jobs->hooks(folder, real));
        jobs->wait();
      }
      if (c.walk) takeHandedOff(*c.walk, walkOf);
      c.whole = true;
    }
    if (!c.walk || !c.whole) {
      listing.add(folder, unanswered());
      continue;
    }
    listing.add(folder, std::move(*c.walk));
    if (!real.isEmpty()) walkedDown.append({folder, real});
  }
  jobs->close();
  listing.titled_.assign(listing.files_.size(), 0);
  return listing;
}

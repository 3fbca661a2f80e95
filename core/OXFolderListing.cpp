#include "core/OXFolderListing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "core/OXRootList.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/HttpClient.h"

namespace {

// Where a folder really is, links resolved; empty when it cannot be told (it is missing, say).
QString realPathOf(const QString& folder) {
  char* real = ::realpath(ox::encodeFileName(folder).constData(), nullptr);
  if (!real) return {};
  const QString path = ox::decodeFileName(QByteArray(real));
  std::free(real);
  return path;
}

}  // namespace

OXFolderListing OXFolderListing::ofFolders(const QStringList& folders, const QStringList& suffixes) {
  OXFolderListing listing;
  // Outer folders first, by where they really are, so that a nested one knows whether the walk that holds it saw into
  // it, and a link to a folder that another chosen one holds comes after it. A chosen folder may be, lie on or lead
  // to a share that stopped answering, where whatever the system is asked of the path waits for good, telling where
  // it really is too: one that may is looked at with the time limit first, and one that does not answer is not asked
  // more.
  QList<std::pair<QString, QString>> order;  // a folder, where it really is
  QSet<QString> unanswered;
  for (const QString& folder : folders) {
    if (folder.isEmpty() || std::any_of(order.begin(), order.end(), [&](const auto& f) { return f.first == folder; }))
      continue;
    if (listing.mayWait(folder) && !listing.answers(folder)) unanswered.insert(folder);
    order.append({folder, unanswered.contains(folder) ? QString() : realPathOf(folder)});
  }
  const auto key = [](const std::pair<QString, QString>& f) {
    return (f.second.isEmpty() ? f.first : f.second).size();
  };
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  QSet<QString> all;
  for (const auto& f : order) all.insert(f.first);
  const OXFolderSet chosen(all);
  for (const QString& point : mountPointsInTable()) listing.tableMounts_.insert(OXRootList::cleanedPath(point));
  QList<std::pair<QString, QString>> walkedDown;  // as `order`, for the folders walked down their tree
  for (const auto& [folder, real] : order) {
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
      FolderWalk own = walkFolder(folder, suffixes, false);
      own.paths.clear();
      listing.walks_.insert(folder, std::move(own));
      continue;
    }
    if (unanswered.contains(folder)) {
      listing.add(folder, FolderWalk(listing.lookAt(folder)));
      continue;
    }
    // So is a folder below it that something is mounted on now, before the walk opens it.
    QSet<QString> mounted;  // by the walk's names
    for (const QString& point : listing.mountPoints())
      if (!real.isEmpty() && OXRootList::pathLiesInFolder(point, real)) mounted.insert(underLink(folder, real, point));
    std::function<bool(const QString&)> enters;
    if (!mounted.isEmpty())
      enters = [&](const QString& path) { return !mounted.contains(path) || listing.answers(path); };
    listing.add(folder, walkFolder(folder, suffixes, true, enters));
    if (!real.isEmpty()) walkedDown.append({folder, real});
  }
  listing.titled_.assign(listing.files_.size(), 0);
  return listing;
}

void OXFolderListing::add(const QString& folder, FolderWalk&& walk) {
  const uint32_t first = files_.size();
  files_.reserve(size_t(first) + size_t(walk.paths.size()));
  for (const QString& path : walk.paths) files_.id(path);
  ranges_.insert(folder, {first, files_.size()});
  walk.paths.clear();
  for (auto it = walk.unseen.constBegin(); it != walk.unseen.constEnd(); ++it) {
    unseen_.insert(it.key(), it.value());
    bounds_.insert(it.key());
  }
  bounds_.insert(folder);
  sources_.insert(folder);
  if (walk.mountRoot) mounts_.insert(folder);
  for (const QString& path : walk.mounts) mounts_.insert(path);
  for (const QString& path : walk.mountsWithPaths) mountsWithFiles_.insert(path);
  walks_.insert(folder, std::move(walk));
}

QStringList OXFolderListing::pathsBelow(const QStringList& folders, uint8_t unnoted) const {
  QStringList out;
  std::vector<bool> taken(files_.size());
  // By the names the walks gave first, so that a file that a chosen link reaches too keeps the name it had.
  for (const bool linked : {false, true}) {
    for (const QString& folder : folders) {
      const auto link = links_.constFind(folder);
      if ((link != links_.constEnd()) != linked) continue;
      const auto outer = walkedIn_.constFind(folder);
      const bool inner = outer != walkedIn_.constEnd();
      const QString& within = linked ? *link : folder;
      const auto range = ranges_.value(inner ? *outer : folder);
      for (uint32_t i = range.first; i < range.second; ++i) {
        if (taken[i] || (titled_[i] & unnoted)) continue;
        const QString& path = files_.text(i);
        if (inner && !OXRootList::pathLiesInFolder(path, within)) continue;
        taken[i] = true;
        out << (linked ? underLink(folder, within, path) : path);
      }
    }
  }
  return out;
}

QString OXFolderListing::seenAs(const QString& path) const {
  if (links_.isEmpty()) return path;
  const QString source = sources_.holding(path);
  const auto link = links_.constFind(source);
  return link == links_.constEnd() ? path : underLink(*link, source, path);
}

QString OXFolderListing::underLink(const QString& to, const QString& from, const QString& path) {
  if (to.size() == 1) return from.size() == 1 ? path : path.mid(from.size());
  return to + path.mid(from.size() == 1 ? 0 : from.size());
}

bool OXFolderListing::noteTitled(const QString& path, uint8_t kind) const {
  const uint32_t id = files_.find(path);
  if (id == ox::TextIds::kNone) return false;
  titled_[id] |= kind;
  return true;
}

namespace {

bool holdsSomething(const FolderWalk& walk) { return walk.listed && !walk.empty; }

// A look that did not end in time (see lookWithin): the folder may lie on a share that stopped answering.
bool timedOut(const FolderWalk& walk) { return !walk.listed && walk.error == ETIMEDOUT; }

// A folder no walk reads lies behind a link the user no longer chose, maybe on a share that stopped answering, where
// any look waits for good: it is looked at on a thread of its own and taken as unreadable when that has not ended in
// time. A look still waiting from an earlier cycle is not started again. The program on its way out (its work
// cancelled) waits for none, so that its quit is not held a look at a time.
constexpr auto kLookWait = std::chrono::seconds(2);
constexpr auto kCancelCheck = std::chrono::milliseconds(50);

FolderWalk lookWithin(const QString& folder) {
  struct Looks {
    std::mutex mutex;
    std::condition_variable ended;
    QSet<QString> running;
  };
  static Looks* const looks = new Looks;  // never freed: a look that hangs may end while the process leaves
  FolderWalk unanswered;
  unanswered.error = ETIMEDOUT;
  auto walk = std::make_shared<std::optional<FolderWalk>>();
  std::unique_lock hold(looks->mutex);
  if (looks->running.contains(folder)) return unanswered;
  try {
    std::thread([folder, walk] {
      FolderWalk seen = walkFolder(folder, {}, false);
      const std::lock_guard done(looks->mutex);
      *walk = std::move(seen);
      looks->running.remove(folder);
      looks->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    hold.unlock();
    return walkFolder(folder, {}, false);
  }
  looks->running.insert(folder);
  const auto deadline = std::chrono::steady_clock::now() + kLookWait;
  while (!walk->has_value() && !ox::HttpCancelScope::isCancelled() && std::chrono::steady_clock::now() < deadline)
    looks->ended.wait_for(hold, kCancelCheck, [&] { return walk->has_value(); });
  return walk->has_value() ? std::move(**walk) : unanswered;
}

}  // namespace

bool OXFolderListing::isPresent(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  return walk != walks_.constEnd() && holdsSomething(*walk);
}

QString OXFolderListing::absence(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  if (walk != walks_.constEnd() && !isPresent(folder)) {
    if (walk->empty) return QStringLiteral("it is empty");
    if (walk->error) return QString::fromLocal8Bit(std::strerror(walk->error));
    return QStringLiteral("it could not be read whole");
  }
  if (const auto unseen = unseen_.constFind(folder); unseen != unseen_.constEnd()) {
    if (*unseen == FolderWalk::kLink)
      return QStringLiteral("it is a link, not followed, to a folder that cannot be reached, is empty or has no drive");
    if (*unseen == FolderWalk::kTooDeep)
      return QStringLiteral("it lies more than %1 folders deep").arg(FolderWalk::kDeepest);
    return QString::fromLocal8Bit(std::strerror(*unseen));
  }
  return QStringLiteral("no drive is mounted on it");
}

const FolderWalk& OXFolderListing::lookAt(const QString& folder) const {
  auto look = looks_.find(folder);
  if (look == looks_.end()) look = looks_.insert(folder, lookWithin(folder));
  return *look;
}

bool OXFolderListing::answers(const QString& folder) const { return !timedOut(lookAt(folder)); }

bool OXFolderListing::waitsOn(const QString& path) const {
  const QString seen = seenAs(path);
  const auto holds = [&](const QString& folder, const FolderWalk& walk) {
    return timedOut(walk) && OXRootList::pathLiesInFolder(seen, folder);
  };
  for (auto walk = walks_.cbegin(); walk != walks_.cend(); ++walk)
    if (holds(walk.key(), *walk)) return true;
  for (auto look = looks_.cbegin(); look != looks_.cend(); ++look)
    if (holds(look.key(), *look)) return true;
  for (auto unseen = unseen_.cbegin(); unseen != unseen_.cend(); ++unseen)
    if (*unseen == ETIMEDOUT && OXRootList::pathLiesInFolder(seen, unseen.key())) return true;
  return false;
}

bool OXFolderListing::mayWait(const QString& folder) const {
  // A name at a time from the top, each asked of the system only once no folder above it is a mount point but the
  // root's.
  for (qsizetype end = folder.indexOf(QLatin1Char('/'), 1);; end = folder.indexOf(QLatin1Char('/'), end + 1)) {
    const QString step = end < 0 ? folder : folder.left(end);
    if (mountPoints().contains(step)) return true;
    struct stat st {};
    if (::lstat(ox::encodeFileName(step).constData(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    if (end < 0) return false;
  }
}

const QSet<QString>& OXFolderListing::mountPoints() const {
  if (!mountPoints_) {
    mountPoints_.emplace();
    for (const QString& point : mountPointsNow()) mountPoints_->insert(OXRootList::cleanedPath(point));
  }
  return *mountPoints_;
}

bool OXFolderListing::isMounted(const QString& folder) const {
  if (mounts_.contains(folder)) return true;
  return (unseen_.contains(folder) || !unseenFolderHolding(folder).isEmpty()) && lookAt(folder).mountRoot;
}

std::optional<bool> OXFolderListing::isMissingBelow(const QString& unseen, const QString& path) const {
  if (unseen_.value(unseen) != FolderWalk::kLink || !OXRootList::pathLiesInFolder(path, unseen)) return std::nullopt;
  // Down from the link a name at a time, as the system resolves the path, but told apart: a link that leads to
  // nothing (or to an empty mount point) is a drive away; a folder missing on the way is one deleted with the file.
  for (qsizetype end = unseen.size();; end = path.indexOf(QLatin1Char('/'), end + 1)) {
    if (end < 0) end = path.size();
    const QString step = path.left(end);
    // A share mounted on the way since a walk saw it, which no drive check looked at: where it stopped answering, a
    // look of the system's waits for good, so it is looked at with the time limit first.
    if (end > unseen.size() && isMountPoint(step) && !lookAt(step).listed) return std::nullopt;
    struct stat st {};
    if (::lstat(ox::encodeFileName(step).constData(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? std::optional<bool>(true) : std::nullopt;
    if (end == path.size()) return false;
    if (S_ISLNK(st.st_mode) && !leadsToADrivePresent(step)) return std::nullopt;
  }
}

bool OXFolderListing::leadsToADrivePresent(const QString& link) const {
  const FolderWalk& look = lookAt(link);
  if (!holdsSomething(look)) return false;
  return look.mountRoot || tableMounts_.isEmpty() || !tableMounts_.contains(OXRootList::cleanedPath(realPathOf(link)));
}

bool OXFolderListing::isMountPoint(const QString& folder) const {
  const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
  if (mountPoints().isEmpty() || slash <= 0) return false;
  const QString parent = folder.left(slash);
  auto real = realPaths_.constFind(parent);
  if (real == realPaths_.constEnd()) real = realPaths_.insert(parent, realPathOf(parent));
  return !real->isEmpty() && mountPoints().contains(OXRootList::cleanedPath(*real + folder.mid(slash)));
}

QString OXFolderListing::unseenFolderHolding(const QString& path) const {
  const QString bound = bounds_.holding(path);
  // A folder walked down its tree below an unseen one (a chosen folder behind a link) saw what lies under it, where
  // it could read it: a link whose drive is away leaves that unknown.
  const auto walk = walks_.constFind(bound);
  return walk != walks_.constEnd() && walk->listed && !walkedIn_.contains(bound) ? QString() : bound;
}

bool OXFolderListing::sawInto(const QString& walked, const QString& folder) const {
  const auto walk = walks_.constFind(walked);
  return walk != walks_.constEnd() && walk->listed && unseenFolderHolding(folder + QLatin1Char('/')).isEmpty();
}

/*
 * Answers the questions a cycle asks of one listing of the chosen folders. add stores each walk:
 * its paths get ids in files_ in walk order, and ranges_ keeps each walked folder's id range, so
 * pathsBelow reads a folder's files by range and marks them in a bitmap. bounds_ and sources_ are
 * searched for the deepest entry above a path: unseenFolderHolding starts from bounds_, and
 * sawInto, timedOut and shutOutForGood build on it. titled_ is sized only at the end of ofFolders,
 * so noteTitled needs a finished listing.
 */
#include "core/OXFolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/OXRootList.h"

void OXFolderListing::add(const QString& folder, FolderWalk&& walk) {
  // Ids from here on belong to this folder; the range is half-open, so a walk of 3 files after 10
  // earlier ones records {10, 13}, and one with none records an empty range.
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
  // One flag per id, so a file that several folders or a link reach is output only once.
  std::vector<bool> taken(files_.size());
  // By the names the walks gave first, so that a file that a chosen link reaches too keeps the name it had.
  for (const bool linked : {false, true}) {
    for (const QString& folder : folders) {
      const auto link = links_.constFind(folder);
      if ((link != links_.constEnd()) != linked) continue;
      const auto outer = walkedIn_.constFind(folder);
      const bool inner = outer != walkedIn_.constEnd();
      const QString& within = linked ? *link : folder;
      // A folder inside another has no range of its own: it reads the outer walk's range and keeps
      // only paths within itself, or within the link's target.
      const auto range = ranges_.value(inner ? *outer : folder);
      for (uint32_t i = range.first; i < range.second; ++i) {
        // `unnoted` is a bit mask: a file noted for any of those kinds is skipped; with the
        // default 0, none is.
        if (taken[i] || (titled_[i] & unnoted)) continue;
        const QString& path = files_.text(i);
        if (inner && !OXRootList::pathLiesInFolder(path, within)) continue;
        taken[i] = true;
        // A link /l whose target is /m/x turns /m/x/a.mkv into /l/a.mkv.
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
  // A one-character path is the root, which has no prefix to keep or drop: to "/", from "/a", path
  // "/a/b.mkv" gives "/b.mkv"; to "/l", from "/", path "/b.mkv" gives "/l/b.mkv".
  if (to.size() == 1) return from.size() == 1 ? path : path.mid(from.size());
  return to + path.mid(from.size() == 1 ? 0 : from.size());
}

bool OXFolderListing::noteTitled(const QString& path, uint8_t kind) const {
  const uint32_t id = files_.find(path);
  if (id == ox::TextIds::kNone) return false;
  // The method is const but titled_ is mutable, so the purge marks files on a listing it only
  // reads.
  titled_[id] |= kind;
  return true;
}

bool OXFolderListing::holdsFilesBelow(const QString& folder) const {
  const std::vector<QString>& all = files_.texts();
  // A linear scan over every listed file.
  return std::any_of(all.begin(), all.end(), [&](const QString& path) {
    return OXRootList::pathLiesInFolder(path, folder);
  });
}

bool OXFolderListing::isPresent(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  return walk != walks_.constEnd() && walk->listed && !walk->empty;
}

QString OXFolderListing::absence(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  // The folder's own walk is asked first, then the codes of folders the walks could not see into;
  // anything else is taken as a mount point with nothing on it.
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

bool OXFolderListing::timedOut(const QString& folder) const {
  const auto timesOut = [&](const QString& f) {
    const auto walk = walks_.constFind(f);
    return (walk != walks_.constEnd() && !walk->listed && walk->error == ETIMEDOUT) || unseen_.value(f) == ETIMEDOUT;
  };
  if (timesOut(folder)) return true;
  // A folder with no timeout of its own still counts as timed out when the unseen folder above it
  // did.
  const QString unseen = unseenFolderHolding(folder);
  return !unseen.isEmpty() && timesOut(unseen);
}

bool OXFolderListing::shutOutForGood(const QString& folder) const {
  const QString unseen = unseenFolderHolding(folder + QLatin1Char('/'));
  // With no unseen folder above, nothing kept the walks out. A walk's own error is read before an
  // unseen code.
  if (unseen.isEmpty()) return true;
  const auto walk = walks_.constFind(unseen);
  const int error = walk != walks_.constEnd() ? walk->error : unseen_.value(unseen);
  return error == EACCES || error == EPERM || error == FolderWalk::kTooDeep;
}

QString OXFolderListing::unseenFolderHolding(const QString& path) const {
  const QString bound = bounds_.holding(path);
  // A folder walked down its tree below an unseen one (a chosen folder behind a link) saw what lies under it, where
  // it could read it: a link whose drive is away leaves that unknown.
  const auto walk = walks_.constFind(bound);
  // A folder walked down its own tree that read its top saw what lies under it, so nothing is
  // unseen; one read inside another's walk is returned. With no bound above the path, the empty
  // bound comes back, meaning none.
  return walk != walks_.constEnd() && walk->listed && !walkedIn_.contains(bound) ? QString() : bound;
}

bool OXFolderListing::sawInto(const QString& walked, const QString& folder) const {
  const auto walk = walks_.constFind(walked);
  return walk != walks_.constEnd() && walk->listed && unseenFolderHolding(folder + QLatin1Char('/')).isEmpty();
}

#include "core/OXFolderListing.h"

#include <algorithm>
#include <cstring>

#include "core/OXRootList.h"

OXFolderListing OXFolderListing::ofFolders(const QStringList& folders, const QStringList& suffixes) {
  // Outer folders first, so that a nested one knows whether the walk that holds it saw into it.
  QStringList order;
  for (const QString& folder : folders)
    if (!folder.isEmpty() && !order.contains(folder)) order << folder;
  std::stable_sort(order.begin(), order.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
  const OXFolderSet chosen(QSet<QString>(order.begin(), order.end()));
  OXFolderListing listing;
  for (const QString& folder : order) {
    const QString outer = chosen.holding(folder);
    const QString walked = outer.isEmpty() ? QString() : listing.walkedIn_.value(outer, outer);
    // Seen into when the walk read its own folder whole and no folder between that one and this one (itself
    // included) escaped it.
    const auto walk = listing.walks_.constFind(walked);
    if (walk != listing.walks_.constEnd() && walk->listed &&
        listing.unseenFolderHolding(folder + QLatin1Char('/')).isEmpty()) {
      listing.walkedIn_.insert(folder, walked);
      FolderWalk own = walkFolder(folder, suffixes, false);
      own.paths.clear();
      listing.walks_.insert(folder, std::move(own));
      continue;
    }
    listing.add(folder, walkFolder(folder, suffixes));
  }
  // Made once all is walked, so the index is sized once.
  listing.index_.reserve(size_t(listing.paths_.size()));
  for (qsizetype i = 0; i < listing.paths_.size(); ++i) listing.index_.emplace(listing.paths_[i], uint32_t(i));
  listing.titled_.assign(size_t(listing.paths_.size()), 0);
  return listing;
}

void OXFolderListing::add(const QString& folder, FolderWalk&& walk) {
  ranges_.insert(folder, {paths_.size(), paths_.size() + walk.paths.size()});
  paths_ += walk.paths;
  walk.paths.clear();
  for (auto it = walk.unseen.constBegin(); it != walk.unseen.constEnd(); ++it) {
    unseen_.insert(it.key(), it.value());
    bounds_.insert(it.key());
  }
  bounds_.insert(folder);
  if (walk.mountRoot) mounts_.insert(folder);
  for (const QString& path : walk.mounts) mounts_.insert(path);
  for (const QString& path : walk.mountsWithPaths) mountsWithFiles_.insert(path);
  walks_.insert(folder, std::move(walk));
}

QStringList OXFolderListing::pathsBelow(const QString& folder, uint8_t unnoted) const {
  const auto outer = walkedIn_.constFind(folder);
  const auto range = ranges_.value(outer == walkedIn_.constEnd() ? folder : *outer);
  QStringList out;
  const bool inner = outer != walkedIn_.constEnd();
  for (qsizetype i = range.first; i < range.second; ++i)
    if (!(titled_[size_t(i)] & unnoted) && (!inner || OXRootList::pathLiesInFolder(paths_[i], folder)))
      out << paths_[i];
  return out;
}

bool OXFolderListing::noteTitled(const QString& path, uint8_t kind) const {
  const auto at = index_.find(path);
  if (at == index_.end()) return false;
  titled_[at->second] |= kind;
  return true;
}

bool OXFolderListing::isPresent(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  return walk != walks_.constEnd() && walk->listed && !walk->empty;
}

QString OXFolderListing::absence(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  if (walk != walks_.constEnd() && !isPresent(folder)) {
    if (walk->empty) return QStringLiteral("it is empty");
    if (walk->error) return QString::fromLocal8Bit(std::strerror(walk->error));
    return QStringLiteral("it could not be read whole");
  }
  if (const auto unseen = unseen_.constFind(folder); unseen != unseen_.constEnd()) {
    if (*unseen == FolderWalk::kLink) return QStringLiteral("it is a link, which is not followed");
    return QString::fromLocal8Bit(std::strerror(*unseen));
  }
  return QStringLiteral("no drive is mounted on it");
}

QString OXFolderListing::unseenFolderHolding(const QString& path) const {
  if (unseen_.isEmpty()) return {};
  const QString bound = bounds_.holding(path);
  // A walked folder below an unseen one (a chosen folder behind a link) saw what lies under it.
  return walks_.contains(bound) && !walkedIn_.contains(bound) ? QString() : bound;
}

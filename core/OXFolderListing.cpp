#include "core/OXFolderListing.h"

#include <cstring>

#include "core/OXRootList.h"

OXFolderListing OXFolderListing::ofFolders(const QStringList& folders, const QStringList& suffixes) {
  OXFolderListing listing;
  for (const QString& folder : folders) {
    if (folder.isEmpty() || listing.walks_.contains(folder)) continue;
    QString outer;
    for (const QString& other : folders)
      if (OXRootList::pathLiesInFolder(folder, other) && (outer.isEmpty() || other.size() < outer.size())) outer = other;
    if (!outer.isEmpty()) listing.walkedIn_.insert(folder, outer);
    FolderWalk walk = walkFolder(folder, suffixes, outer.isEmpty());
    if (outer.isEmpty()) {
      listing.files_.reserve(listing.files_.size() + walk.paths.size());
      for (const QString& path : walk.paths) listing.files_.insert(path);
      for (const QString& path : walk.unseen) listing.unseen_.insert(path);
      for (const QString& path : walk.mounts) listing.mounts_.insert(path);
    } else {
      walk.paths.clear();
    }
    listing.walks_.insert(folder, std::move(walk));
  }
  return listing;
}

QStringList OXFolderListing::pathsBelow(const QString& folder) const {
  const auto outer = walkedIn_.constFind(folder);
  if (outer == walkedIn_.constEnd()) return walks_.value(folder).paths;
  QStringList out;
  for (const QString& path : walks_.value(*outer).paths)
    if (OXRootList::pathLiesInFolder(path, folder)) out << path;
  return out;
}

bool OXFolderListing::isPresent(const QString& folder) const {
  const auto walk = walks_.constFind(folder);
  return walk != walks_.constEnd() && walk->listed && !walk->empty;
}

QString OXFolderListing::absence(const QString& folder) const {
  if (!walks_.contains(folder)) return QStringLiteral("no drive is mounted on it");
  const FolderWalk walk = walks_.value(folder);
  if (walk.empty) return QStringLiteral("it is empty");
  if (walk.error) return QString::fromLocal8Bit(std::strerror(walk.error));
  return QStringLiteral("it could not be read whole");
}

bool OXFolderListing::mayBeUnseen(const QString& path) const {
  if (unseen_.isEmpty()) return false;
  for (qsizetype end = path.size(); end > 0; end = path.lastIndexOf(QLatin1Char('/'), end - 1))
    if (unseen_.contains(path.left(end))) return true;
  return false;
}

QString OXFolderListing::folderHolding(const QSet<QString>& folders, const QString& path) {
  if (folders.isEmpty()) return {};
  for (qsizetype end = path.lastIndexOf(QLatin1Char('/')); end > 0; end = path.lastIndexOf(QLatin1Char('/'), end - 1))
    if (folders.contains(path.left(end))) return path.left(end);
  return {};
}

/*
 * Finds which stored folder holds a path most deeply: while there are few folders, it tests a list
 * kept longest first; with many, it looks up each ancestor of the path, deepest first.
 */
#include "core/OXFolderSet.h"

#include <algorithm>

#include "core/OXRootList.h"

OXFolderSet::OXFolderSet(const QSet<QString>& folders) {
  for (const QString& folder : folders) insert(folder);
}

void OXFolderSet::insert(const QString& folder) {
  if (folder.isEmpty() || folders_.contains(folder)) return;
  folders_.insert(folder);
  // Once past kFew, the ordered list is dropped and holding switches to ancestor lookups.
  if (folders_.size() > kFew) {
    longestFirst_.clear();
    return;
  }
  // Goes before the first shorter folder, so "/a/b" precedes "/a" and the deeper match wins.
  const auto at = std::find_if(longestFirst_.begin(), longestFirst_.end(),
                               [&](const QString& other) { return other.size() < folder.size(); });
  longestFirst_.insert(at, folder);
}

QString OXFolderSet::holding(const QString& path) const {
  if (folders_.size() <= kFew) {
    for (const QString& folder : longestFirst_)
      if (OXRootList::pathLiesInFolder(path, folder)) return folder;
    return {};
  }
  for (qsizetype end = path.lastIndexOf(QLatin1Char('/')); end > 0; end = path.lastIndexOf(QLatin1Char('/'), end - 1))
    if (const QString folder = path.left(end); folders_.contains(folder)) return folder;
  // The loop stops at end 0, so the root folder is checked here, last.
  if (path.size() > 1 && path.startsWith(QLatin1Char('/')) && folders_.contains(QStringLiteral("/")))
    return QStringLiteral("/");
  return {};
}

#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/OXFolderWalk.h"

// What one walk of the chosen folders saw. A cycle's purge and its search for new files both read it, so the folders
// are walked once a cycle, and a known file counts as gone only where a walk read its folder and did not find it.
class OXFolderListing {
 public:
  OXFolderListing() = default;
  // Walks each of `folders` (cleaned paths) that lies in no other of them; one that does is only read on its own
  // level, to tell whether it is there.
  static OXFolderListing ofFolders(const QStringList& folders, const QStringList& suffixes);

  // The files below `folder` (one of the folders walked), in the walk's order.
  QStringList pathsBelow(const QString& folder) const;
  bool holds(const QString& path) const { return files_.contains(path); }
  const QSet<QString>& files() const { return files_; }
  // The folder was read whole and held an entry. A drive that is away leaves its mount point missing or empty.
  bool isPresent(const QString& folder) const;
  // Why a folder that is not present is not: for the line logged when its titles are kept.
  QString absence(const QString& folder) const;
  // `path` lies under a folder the walk could not see into (unreadable, or a link it did not follow).
  bool mayBeUnseen(const QString& path) const;
  // Folders below the walked ones with a drive mounted on them now.
  const QSet<QString>& mounts() const { return mounts_; }
  // The deepest of `folders` that `path` lies below, or an empty string.
  static QString folderHolding(const QSet<QString>& folders, const QString& path);

 private:
  QHash<QString, FolderWalk> walks_;
  QHash<QString, QString> walkedIn_;  // a folder inside another -> the one whose walk holds its files
  QSet<QString> files_;
  QSet<QString> unseen_;
  QSet<QString> mounts_;
};

#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/OXFolderSet.h"
#include "core/OXFolderWalk.h"
#include "platform/foundation/TextIds.h"

// What one walk of the chosen folders saw. A cycle's purge and its search for new files both read it, so the folders
// are walked once a cycle, and a known file counts as gone only where a walk read its folder and did not find it.
class OXFolderListing {
 public:
  OXFolderListing() = default;
  // Walks each of `folders` (cleaned paths) down its tree, but one that lies in another and that the other's walk
  // saw into, or that is a link to a folder a walk saw: that one is read on its own level only, to tell whether it is
  // there, and its files are the other's (under a link, by the link's name). So a chosen folder behind a link, or
  // below a folder that cannot be listed, is walked too, and each file is listed once.
  static OXFolderListing ofFolders(const QStringList& folders, const QStringList& suffixes);

  // The files below any of `folders` (folders walked, of one kind), each once, in the walks' order; without those
  // noted as titled for a kind of `unnoted` (see noteTitled). A file that a chosen link reaches is named under the
  // link only where none of the others reaches it.
  QStringList pathsBelow(const QStringList& folders, uint8_t unnoted = 0) const;
  // The name the walks gave the file at `path`: a path under a chosen link whose folder another walk read is named
  // as that walk named it. Files, drives and unseen folders are looked up by it.
  QString seenAs(const QString& path) const;
  bool holds(const QString& path) const { return files_.find(path) != ox::TextIds::kNone; }
  // Whether the walks listed `path`; if so, notes that a title of `kind` (a bit of the caller's choosing) has it.
  // The purge, which asks for every title, so tells the search for new files which files need no asking.
  bool noteTitled(const QString& path, uint8_t kind) const;
  // Every file listed, in the walks' order.
  const std::vector<QString>& files() const { return files_.texts(); }
  // The folder was read whole and held an entry. A drive that is away leaves its mount point missing or empty.
  bool isPresent(const QString& folder) const;
  // Why a folder (a walked one, one the walk could not see into, or a drive's) cannot be seen: for the line logged
  // when its titles are kept.
  QString absence(const QString& folder) const;
  // The folder the walk could not see into (unreadable, or a link it did not follow) that `path` lies under, or an
  // empty string.
  QString unseenFolderHolding(const QString& path) const;
  // Below a folder the walk could not see into (see unseenFolderHolding): whether the file at `path` is missing,
  // looked up by itself; none where that cannot be told. It can below a link, while the link leads to a folder that
  // holds something and is no mount point of the system's table with no drive on it, and so does each link on the way
  // down to the file, and each folder on the way that something is mounted on answers in time: a drive away leaves
  // none, an empty mount point, or one holding a marker.
  std::optional<bool> isMissingBelow(const QString& unseen, const QString& path) const;
  // The file at `path` lies in a folder that did not answer in time (a share that stopped answering): whatever the
  // system is asked of it may wait for good.
  bool waitsOn(const QString& path) const;
  // Folders with a drive mounted on them now: walked ones that are a mount's root, and folders below them.
  const QSet<QString>& mounts() const { return mounts_; }
  // Whether a drive is mounted on `folder` now: one of the mounts, or, where no walk saw, a mount's root looked at.
  bool isMounted(const QString& folder) const;
  // Those of the mounts below which the walk listed a file.
  const QSet<QString>& mountsWithFiles() const { return mountsWithFiles_; }
  // The mount points the system's table names (see mountPointsInTable), cleaned.
  const QSet<QString>& tableMounts() const { return tableMounts_; }

 private:
  void add(const QString& folder, FolderWalk&& walk);
  // The walk of `walked` read its folder and saw into `folder`, which lies in it.
  bool sawInto(const QString& walked, const QString& folder) const;
  // `path`, lying in `from`, named as lying in `to` instead.
  static QString underLink(const QString& to, const QString& from, const QString& path);
  // A folder no walk read, looked at on its own level (once a listing); as unreadable where it does not answer.
  const FolderWalk& lookAt(const QString& folder) const;
  // The look at `folder` ended in time.
  bool answers(const QString& folder) const;
  // The path of `folder` is, or goes through, a link or a folder that something other than the root's file system is
  // mounted on now: asking the system about it may wait on a share.
  bool mayWait(const QString& folder) const;
  // The folders something is mounted on now, where they really are (read on first need, once a listing).
  const QSet<QString>& mountPoints() const;
  // A link, not followed, leads to a folder whose files can be looked up (see isMissingBelow).
  bool leadsToADrivePresent(const QString& link) const;
  // Something is mounted on `folder`, a folder below a link no walk follows, by where it really is.
  bool isMountPoint(const QString& folder) const;

  QHash<QString, FolderWalk> walks_;  // their paths moved into files_
  QHash<QString, QString> walkedIn_;  // a folder inside another -> the one whose walk holds its files
  QHash<QString, QString> links_;  // of those, a link to a folder a walk read -> that folder as the walk named it
  OXFolderSet sources_;  // the folders walked down their tree and those links: the deepest above a path names it
  QHash<QString, std::pair<uint32_t, uint32_t>> ranges_;  // a folder walked down its tree -> the ids of its files
  ox::TextIds files_;  // numbered in the walks' order
  mutable std::vector<uint8_t> titled_;  // by id: the kinds noted
  QHash<QString, int> unseen_;
  // The folders walked down their tree and the folders their walks could not see into: the deepest of these above
  // a path tells whether a walk saw it.
  OXFolderSet bounds_;
  QSet<QString> mounts_;
  QSet<QString> mountsWithFiles_;
  QSet<QString> tableMounts_;
  mutable QHash<QString, FolderWalk> looks_;
  mutable std::optional<QSet<QString>> mountPoints_;  // read on first need
  mutable QHash<QString, QString> realPaths_;  // folders below such links -> where they really are
};

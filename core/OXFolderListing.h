#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/OXFolderSet.h"
#include "core/OXFolderWalk.h"
#include "core/OXMounts.h"
#include "platform/foundation/TextIds.h"

// What one walk of the chosen folders saw. A cycle's purge and its search for new files both read it, so the folders
// are walked once a cycle, and a known file counts as gone only where a walk read its folder and did not find it.
//
// A folder that may lie on a share (a chosen one whose path is or goes through a link or a mount point, and a folder
// below a chosen one that something is mounted on) is walked on a thread of its own, all of them at once, and waited
// for with patience (ox::Patience): however slowly it answers, it is read; one that stops answering, at its top or
// anywhere below, is given up and taken as a folder that does not answer, its titles kept as for a drive away. The
// questions below start nothing and wait on nothing.
class OXFolderListing {
 public:
  OXFolderListing() = default;
  // Walks each of `folders` (cleaned paths) down its tree, but one that lies in another and that the other's walk
  // saw into, or that is a link to a folder a walk saw: that one is read on its own level only, to tell whether it is
  // there, and its files are the other's (under a link, by the link's name). So a chosen folder behind a link, or
  // below a folder that cannot be listed, is walked too, and each file is listed once. `quitting` answers true once
  // the program is on its way out: nothing is waited for then.
  static OXFolderListing ofFolders(const QStringList& folders, const QStringList& suffixes,
                                   const std::function<bool()>& quitting = {});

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
  // Whether a file was listed below `folder`.
  bool holdsFilesBelow(const QString& folder) const;
  // The folder was read whole and held an entry. A drive that is away leaves its mount point missing or empty.
  bool isPresent(const QString& folder) const;
  // Why a folder (a walked one, one the walk could not see into, or a drive's) cannot be seen: for the line logged
  // when its titles are kept.
  QString absence(const QString& folder) const;
  // The folder the walk could not see into (unreadable, not answering, or a link it did not follow) that `path` lies
  // under, or an empty string.
  QString unseenFolderHolding(const QString& path) const;
  // The folder is one the walk could not see into, or lies under one.
  bool liesUnseen(const QString& folder) const {
    return unseen_.contains(folder) || !unseenFolderHolding(folder).isEmpty();
  }
  // The folder is a link inside a chosen folder that no walk followed: what lies below it can be looked up by itself
  // (see OXPathLooks).
  bool isUnfollowedLink(const QString& folder) const { return unseen_.value(folder) == FolderWalk::kLink; }
  // The folder, or the one the walk could not see into that holds it, did not answer in time: whatever is asked of
  // it may wait for good.
  bool timedOut(const QString& folder) const;
  // What kept the walks out of `folder` (a walked one, or one lying under one the walk could not see into) stays while
  // it does: no permission, or too deep; not an error that comes and goes, nor a share that did not answer. True
  // where nothing kept them out.
  bool shutOutForGood(const QString& folder) const;
  // The folder walked on a thread of its own (a share, or a drive below a chosen folder) that holds `path`, or an
  // empty string: a file there is looked up with patience too.
  QString shareHolding(const QString& path) const { return shares_.holding(path); }
  // Folders with a drive mounted on them now: walked ones that are a mount's root, and folders below them.
  const QSet<QString>& mounts() const { return mounts_; }
  bool isMounted(const QString& folder) const { return mounts_.contains(folder); }
  // Those of the mounts below which the walk listed a file.
  const QSet<QString>& mountsWithFiles() const { return mountsWithFiles_; }
  // The mount points the system's table names (see OXMounts::table), cleaned.
  const QSet<QString>& tableMounts() const { return system_.table(); }
  // What the listing was taken with, to tell that the program is on its way out: the purge's look-ups go by it too.
  const std::function<bool()>& quitting() const { return quitting_; }
  // `path`, lying in `from`, named as lying in `to` instead.
  static QString underLink(const QString& to, const QString& from, const QString& path);

 private:
  void add(const QString& folder, FolderWalk&& walk);
  // The walk of `walked` read its folder and saw into `folder`, which lies in it.
  bool sawInto(const QString& walked, const QString& folder) const;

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
  OXFolderSet shares_;  // the folders walked on threads of their own that answered
  QSet<QString> mounts_;
  QSet<QString> mountsWithFiles_;
  OXMounts system_;
  std::function<bool()> quitting_;
};

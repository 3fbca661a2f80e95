#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "platform/foundation/Patience.h"

// What one walk below a folder saw.
struct FolderWalk {
  // Every entry below the folder whose path ends with one of the suffixes asked for (see pathsBelowFolder).
  QStringList paths;
  // Folders below it whose entries the walk could not read whole (no permission, an I/O error, a stale handle), links
  // it did not follow, and folders deeper than kDeepest below it: what lies under them is unknown, not gone. Each
  // with the errno of its failure, kLink for a link, kTooDeep for one too deep.
  QHash<QString, int> unseen;
  static constexpr int kLink = -1;
  static constexpr int kTooDeep = -2;
  // So deep a walk goes, so that no tree, however deep, exhausts the thread's stack.
  static constexpr int kDeepest = 256;
  // Folders below it on another mount than their parent's: where a drive is mounted now.
  QStringList mounts;
  // Of those, and of the folder itself when it is a mount's root, the ones under which a path asked for was listed.
  QStringList mountsWithPaths;
  // The folder was read whole; and, read so, it held no entry at all (as a mount point with its drive away).
  bool listed = false;
  bool empty = false;
  // The folder itself is the root of a mount: a drive is mounted on it now.
  bool mountRoot = false;
  int error = 0;  // errno of the folder's own opening or listing, when it failed
  // Folders below it that another walk takes (see WalkHooks::handsOff), each with where in `paths` theirs belong.
  QList<std::pair<QString, qsizetype>> handedOff;
};

// What a walk tells, and asks, as it goes.
struct WalkHooks {
  // Given each time a call of the system returned: the walk is alive (see ox::Patience).
  ox::Patience::Beat beat;
  // Asked, by its path, before a folder below the walked one is looked into: true where another walk takes it.
  std::function<bool(const QString&)> handsOff;
};

// Every entry below `folder` (files, folders, links and hidden entries alike), depth first with the entries of
// each folder in name order, each given as the folder path, "/" and the entry's path relative to the folder.
// Only those whose path ends with one of `suffixes` (compared case-sensitively) are answered. Symbolic links are
// listed but never followed, so a link cycle cannot trap the walk. A missing folder gives an empty list.
QStringList pathsBelowFolder(const QString& folder, const QStringList& suffixes);
// The same walk, with what it could not see. `descend` false reads the folder's own entries only.
FolderWalk walkFolder(const QString& folder, const QStringList& suffixes, bool descend = true,
                      const WalkHooks& hooks = {});
// Puts into `walk` the walks of the folders it handed off, each where its paths belong, as `walkOf` gives them (with
// theirs, in turn): none for one that did not end in time, which is left unseen as one that does not answer
// (ETIMEDOUT), its titles kept as for a drive away.
void takeHandedOff(FolderWalk& walk, const std::function<std::optional<FolderWalk>(const QString&)>& walkOf);

#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

#include "core/OXFolderListing.h"
#include "platform/foundation/KeyedArchiver.h"

class OXLibrary;

// The folders the user gave to the helper: movie folders and TV-show folders. Over them it answers which video
// files are not scanned yet and purges the library of entries whose files are gone or lie outside every folder.
//
// Content type codes: 1 movie, 2 show, 3 episode; 4 and 5 name the library's lists of unknown movie and episode
// files. Folders are kept as directory URLs ("file:///home/u/Movies/"); paths are compared in their cleaned form,
// and "lies in a folder" means below it: "/home/u/Movies" does not hold "/home/u/Movies2/x".
class OXRootList final : public ox::Coding {
 public:
  OXRootList();
  static std::shared_ptr<OXRootList> initWithCoder(const ox::Decoder& coder);
  void encodeWithCoder(ox::Coder& coder) const override;
  QString archiveClassName() const override { return QStringLiteral("OXRootList"); }

  // Adds the folders the list does not hold yet; YES when the set of top-level folders gained one.
  bool addURLs(const QList<QUrl>& urls, int type);
  // The stored folders of the kind (1 movies, else TV shows) that lie in no other stored folder, in order.
  QList<QUrl> folderToScanType(int type) const;
  QStringList getMovieFilesNotScanned() const;
  QStringList getEpisodeFilesNotScanned() const;
  // The same from a listing the caller took (listFolders), so that one walk serves a whole cycle.
  QStringList getMovieFilesNotScanned(const OXFolderListing& listing) const;
  QStringList getEpisodeFilesNotScanned(const OXFolderListing& listing) const;
  // One walk of every chosen folder of both kinds; `quitting` answers true once the program is on its way out, and
  // nothing is waited for then (see OXFolderListing).
  OXFolderListing listFolders(const std::function<bool()>& quitting = {}) const;
  // Every video file below the folder (".mkv", ".mp4", ".mov", ".mpg", ".m4v", ".avi", ".ts", case-sensitive).
  static QStringList getAllVideoFilesFromPath(const QString& path);
  quint64 numberOfMovieRootPaths() const;
  quint64 numberOfEpisodesRootPaths() const;
  // Purges the four lists of the library, then the shows left without episodes; posts "reloadContentList" and
  // "libraryChanged" on the calling thread. Saves nothing. An entry, the first case that fits deciding:
  // - lying in no chosen folder, goes;
  // - listed by a walk, stays;
  // - in a chosen folder missing, unreadable or empty, stays: its drive is away (one line logged a folder, as for the
  //   next two cases);
  // - under a folder, chosen or below a chosen one, where a drive was seen mounted (remembered in the user defaults),
  //   while none is mounted, stays whatever that folder holds meanwhile, but for the files found in it since; so does
  //   one under a folder that the system's table of file systems names as a mount point and that holds no video file
  //   (a drive's mount point before any drive was seen on it: empty, or holding a marker);
  // - under a folder the walk could not see into, stays; below a link whose folder can be reached, it goes when its
  //   file, looked up itself, is missing;
  // - else, it goes when its file is missing.
  // What these ask of the system about files no walk listed is looked up with patience (OXPathLooks): a question
  // that gets no answer in time keeps its title, as a drive away does.
  void removeElementsOutsideFolderToScan();
  void removeElementsOutsideFolderToScan(const OXFolderListing& listing);
  // `list`: entries of the library list named by `contentType` (1, 3, 4 or 5).
  void removeDeprecatedFilesFromList(const QList<ox::CodingPtr>& list, int contentType);
  bool isInRootPath(const QString& path, int contentType) const;
  void cleanShowsWithOutEpisodes();
  // Type 1 removes a movie folder, type 3 a TV-show folder; an index outside the list or another type does nothing.
  void removeObjectAtIndex(qsizetype index, int type);

  QList<QUrl> moviePaths() const;
  void setMoviePaths(const QList<QUrl>& paths);
  QList<QUrl> episodePaths() const;
  void setEpisodePaths(const QList<QUrl>& paths);

  // The library whose lists this root list reads and purges; without one, the process's shared library.
  void setLibrary(const std::weak_ptr<OXLibrary>& library);

  // A folder URL's path in the form used for every comparison (no trailing "/"), kept bytes as the file paths keep
  // them (platform/foundation/FileName.h); empty for a non-file URL.
  static QString canonicalFolderPath(const QUrl& url);
  // `path` lies below `folder` (both in canonical form).
  static bool pathLiesInFolder(const QString& path, const QString& folder);
  // A path in the form used for every comparison (QDir::cleanPath's), at the cost of one look for a path that is
  // in that form already; empty for an empty path.
  static QString cleanedPath(const QString& path);

 private:
  std::shared_ptr<OXLibrary> library() const;
  QList<QUrl> pathsOfKind(int type) const;
  QStringList filesNotScanned(const QList<QUrl>& folders, int type, const OXFolderListing& listing) const;
  // The folders where a drive is mounted now, was seen mounted, or is to be mounted by the system's table while they
  // hold no video file, of those chosen or lying in a chosen folder: one above every chosen folder is not walked, so
  // whether a drive is on it now is not known.
  OXFolderSet drivesOfChosen(const OXFolderListing& listing) const;
  // The chosen folders of a list's kind (content type 1, 3, 4 or 5), in the form used for every comparison.
  QSet<QString> foldersOfList(int contentType) const;
  // What one purge goes by (OXRootList.cpp).
  struct Purge;
  Purge purgeOf(const OXFolderListing& listing) const;
  // Ask: the title waits on a question to the system (OXPathLooks), decided once the looks ran.
  enum class Fate { Stays, Goes, Outside, Away, Ask };
  // The rule above, case by case, for a title of the file at `path` (cleaned) in the `chosen` folders of its kind,
  // which notes its file titled for `kind` (see OXFolderListing::noteTitled). Away names in `keeper` the folder that
  // cannot be seen.
  static Fate fateOf(const QString& path, const OXFolderSet& chosen, uint8_t kind, Purge& purge, QString& keeper);
  // Purges one list by the rule above; answers the entries that wait on the looks, to purge again once they ran.
  template <class T>
  QList<std::shared_ptr<T>> purgeList(const QList<std::shared_ptr<T>>& list, int contentType, Purge& purge);
  static void logAway(const Purge& purge);
  // Remembers, in the user defaults, the drives whose titles stay while they are away, and the files found in their
  // empty mount points.
  void rememberDrives(Purge& purge);

  // The folder lists change on the helper's main thread while the scanning queue and saves read them.
  mutable std::mutex mutex_;
  QList<QUrl> moviePaths_;
  QList<QUrl> episodePaths_;
  bool hasLibrary_ = false;
  std::weak_ptr<OXLibrary> library_;
};

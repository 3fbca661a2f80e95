#include "core/OXRootList.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "core/OXDetachedCopy.h"
#include "core/OXFolderWalk.h"
#include "core/OXLibrary.h"
#include "core/OXPathLooks.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr int kMovie = 1;
constexpr int kEpisode = 3;
constexpr int kUnknownMovie = 4;
constexpr int kUnknownEpisode = 5;

// No empty, "." or ".." component and no "/" at the end: what QDir::cleanPath leaves as it is.
bool isClean(const QString& path) {
  // Most paths hold no "//", no "/." and no "." at their start: clean at a glance, slash to slash.
  if (!path.startsWith(QLatin1Char('.')) && !path.endsWith(QLatin1Char('/'))) {
    qsizetype at = path.indexOf(QLatin1Char('/'));
    while (at >= 0 && path.at(at + 1) != QLatin1Char('/') && path.at(at + 1) != QLatin1Char('.'))
      at = path.indexOf(QLatin1Char('/'), at + 1);
    if (at < 0) return true;
  }
  const QChar* c = path.constData();
  const qsizetype n = path.size();
  for (qsizetype start = 0, i = 0; i <= n; ++i) {
    if (i < n && c[i] != QLatin1Char('/')) continue;
    const qsizetype length = i - start;
    if ((length == 0 && start != 0) || (length == 1 && c[start] == QLatin1Char('.')) ||
        (length == 2 && c[start] == QLatin1Char('.') && c[start + 1] == QLatin1Char('.')))
      return false;
    start = i + 1;
  }
  return true;
}

QString cleanPath(const QString& path) { return OXRootList::cleanedPath(path); }

const QStringList& videoSuffixes() {
  static const QStringList suffixes = {
      QStringLiteral(".mkv"), QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".mpg"),
      QStringLiteral(".m4v"), QStringLiteral(".avi"), QStringLiteral(".ts")};
  return suffixes;
}

// A folder as stored: a directory URL of its cleaned path, ending in "/", its name's bytes as the disk has them.
QUrl directoryUrl(const QString& canonical) {
  return ox::fileURLOfPath(canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/'));
}

// The cleaned path of a record's file; empty for a record without one.
QString pathOfEntry(const std::shared_ptr<OXFile>& file) { return file ? cleanPath(file->filePath()) : QString(); }
QString pathOfEntry(const std::shared_ptr<OXMovie>& movie) { return pathOfEntry(movie->file()); }
QString pathOfEntry(const std::shared_ptr<OXEpisode>& episode) { return pathOfEntry(episode->file()); }
QString pathOfEntry(const ox::CodingPtr& entry) {
  if (auto movie = std::dynamic_pointer_cast<OXMovie>(entry)) return pathOfEntry(movie);
  if (auto episode = std::dynamic_pointer_cast<OXEpisode>(entry)) return pathOfEntry(episode);
  return pathOfEntry(std::dynamic_pointer_cast<OXFile>(entry));
}

// The note a title of a list's kind leaves on its file in a listing.
uint8_t titledBit(int contentType) { return contentType == kMovie || contentType == kUnknownMovie ? 1 : 2; }

// A record that lies in no chosen folder: a file record leaves the unknown lists, a title the library.
template <class T>
void removeOutside(OXLibrary& library, const std::shared_ptr<T>& entry) {
  if constexpr (std::is_same_v<T, OXFile>) {
    library.removeUnknown(entry);
  } else if constexpr (std::is_same_v<T, ox::Coding>) {
    if (const auto file = std::dynamic_pointer_cast<OXFile>(entry))
      library.removeUnknown(file);
    else
      library.removeContent(entry);
  } else {
    library.removeContent(entry);
  }
}

// The drive folder a file lies on, by the walks' name for it (`seen`), else by its own: a drive seen below a chosen
// link while it was walked on its own is remembered by the link's name until a walk sees it by another.
QString driveHolding(const OXFolderSet& drives, const QString& path, const QString& seen) {
  const QString drive = drives.holding(seen);
  return drive.isEmpty() && seen != path ? drives.holding(path) : drive;
}

// Folders, chosen or below chosen ones, where a drive was seen mounted and titles were found on it. Kept across
// runs, so that a drive away when the helper starts keeps its titles too.
const QString kDriveFolders = QStringLiteral("driveFolders");
// Video files found in such a folder while no drive was mounted on it: the folder's own, handled as any other file.
const QString kMountPointFiles = QStringLiteral("mountPointFiles");

QSet<QString> storedSet(const QString& key) {
  const QStringList list = ox::UserDefaults::value(key).toStringList();
  return QSet<QString>(list.begin(), list.end());
}

// Stores the set as a sorted list when it differs from what is stored; answers whether it did.
bool storeSet(const QString& key, const QSet<QString>& set) {
  if (set == storedSet(key)) return false;
  QStringList list(set.begin(), set.end());
  list.sort();
  if (list.isEmpty())
    ox::UserDefaults::remove(key);
  else
    ox::UserDefaults::setValue(key, list);
  return true;
}

}  // namespace

OXRootList::OXRootList() = default;

QString OXRootList::cleanedPath(const QString& path) {
  if (path.isEmpty()) return {};
  return isClean(path) ? path : QDir::cleanPath(path);
}

QString OXRootList::canonicalFolderPath(const QUrl& url) {
  return cleanPath(ox::pathOfFileURL(url));
}

bool OXRootList::pathLiesInFolder(const QString& path, const QString& folder) {
  if (folder.isEmpty() || path.size() <= folder.size()) return false;
  if (folder == QLatin1String("/")) return path.startsWith(folder);
  return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

void OXRootList::setLibrary(const std::weak_ptr<OXLibrary>& library) {
  std::lock_guard hold(mutex_);
  library_ = library;
  hasLibrary_ = true;
}

std::shared_ptr<OXLibrary> OXRootList::library() const {
  {
    std::lock_guard hold(mutex_);
    if (hasLibrary_) return library_.lock();
  }
  return OXLibrary::shareLibrary()->shared_from_this();
}

QList<QUrl> OXRootList::moviePaths() const {
  std::lock_guard hold(mutex_);
  return detachedCopy(moviePaths_);
}

void OXRootList::setMoviePaths(const QList<QUrl>& paths) {
  QList<QUrl> copy = detachedCopy(paths);
  std::lock_guard hold(mutex_);
  moviePaths_.swap(copy);
}

QList<QUrl> OXRootList::episodePaths() const {
  std::lock_guard hold(mutex_);
  return detachedCopy(episodePaths_);
}

void OXRootList::setEpisodePaths(const QList<QUrl>& paths) {
  QList<QUrl> copy = detachedCopy(paths);
  std::lock_guard hold(mutex_);
  episodePaths_.swap(copy);
}

quint64 OXRootList::numberOfMovieRootPaths() const { return quint64(moviePaths().size()); }
quint64 OXRootList::numberOfEpisodesRootPaths() const { return quint64(episodePaths().size()); }

QList<QUrl> OXRootList::pathsOfKind(int type) const { return type == kMovie ? moviePaths() : episodePaths(); }

QList<QUrl> OXRootList::folderToScanType(int type) const {
  const QList<QUrl> folders = pathsOfKind(type);
  QStringList canonical;
  for (const QUrl& url : folders) canonical << canonicalFolderPath(url);
  QList<QUrl> out;
  for (qsizetype i = 0; i < folders.size(); ++i) {
    bool nested = false;
    for (qsizetype j = 0; j < folders.size() && !nested; ++j)
      nested = canonical[j] != canonical[i] && pathLiesInFolder(canonical[i], canonical[j]);
    if (!nested) out << folders[i];
  }
  return out;
}

bool OXRootList::addURLs(const QList<QUrl>& urls, int type) {
  QSet<QString> before;
  for (const QUrl& url : folderToScanType(type)) before.insert(canonicalFolderPath(url));
  {
    std::lock_guard hold(mutex_);
    QList<QUrl>& list = type == kMovie ? moviePaths_ : episodePaths_;
    QSet<QString> held;
    for (const QUrl& url : list) held.insert(canonicalFolderPath(url));
    for (const QUrl& url : urls) {
      const QString canonical = canonicalFolderPath(url);
      if (canonical.isEmpty() || held.contains(canonical)) continue;  // not a folder on disk, or held already
      held.insert(canonical);
      list << directoryUrl(canonical);
    }
  }
  for (const QUrl& url : folderToScanType(type))
    if (!before.contains(canonicalFolderPath(url))) return true;
  return false;
}

QStringList OXRootList::getAllVideoFilesFromPath(const QString& path) {
  return pathsBelowFolder(path, videoSuffixes());
}

OXFolderListing OXRootList::listFolders(const std::function<bool()>& quitting) const {
  QStringList folders;
  for (const QUrl& url : moviePaths() + episodePaths()) folders << canonicalFolderPath(url);
  return OXFolderListing::ofFolders(folders, videoSuffixes(), quitting);
}

QStringList OXRootList::filesNotScanned(const QList<QUrl>& folders, int type, const OXFolderListing& listing) const {
  QStringList paths;
  for (const QUrl& folder : folders) paths << canonicalFolderPath(folder);
  // The walk gives paths in cleaned form (a cleaned folder and plain names), so they are looked up as they are. A
  // file under two chosen folders (one inside the other) is listed once. Files the purge found titled in the kind's
  // lists are known; the rest are asked of the library as it is now.
  const QStringList found = listing.pathsBelow(paths, titledBit(type));
  const auto lib = library();
  return lib ? lib->unlistedPaths(found, type) : found;
}

QStringList OXRootList::getMovieFilesNotScanned() const { return getMovieFilesNotScanned(listFolders()); }
QStringList OXRootList::getEpisodeFilesNotScanned() const { return getEpisodeFilesNotScanned(listFolders()); }

QStringList OXRootList::getMovieFilesNotScanned(const OXFolderListing& listing) const {
  return filesNotScanned(moviePaths(), kMovie, listing);
}

QStringList OXRootList::getEpisodeFilesNotScanned(const OXFolderListing& listing) const {
  return filesNotScanned(episodePaths(), kEpisode, listing);
}

QSet<QString> OXRootList::foldersOfList(int contentType) const {
  QList<QUrl> urls;
  if (contentType == kMovie || contentType == kUnknownMovie)
    urls = moviePaths();
  else if (contentType == kEpisode || contentType == kUnknownEpisode)
    urls = episodePaths();
  QSet<QString> folders;
  for (const QUrl& url : urls) folders.insert(canonicalFolderPath(url));
  folders.remove(QString());
  return folders;
}

bool OXRootList::isInRootPath(const QString& path, int contentType) const {
  return !OXFolderSet(foldersOfList(contentType)).holding(cleanPath(path)).isEmpty();
}

struct OXRootList::Purge {
  using Answer = OXPathLooks::Answer;
  const OXFolderListing& listing;
  // The folders where a drive is mounted now or was seen mounted, and those the table names that hold no video file.
  OXFolderSet drives;
  // Of those, the ones where a drive was seen mounted.
  QSet<QString> seenDrives;
  // Files found in those with no drive mounted: the mount point's own, which go as any other.
  QSet<QString> ownFiles;
  OXPathLooks looks;
  // The folders found away -> the entries each keeps; of those, the ones whose look did not answer in time.
  QHash<QString, int> away = {};
  QSet<QString> silent = {};

  // The drive's folder that a title of the file at `path` (`seen` as the walks name it) lies on, or an empty string;
  // none for a file of the folder's own.
  QString driveOf(const QString& path, const QString& seen) const {
    if (ownFiles.contains(seen) || ownFiles.contains(path)) return {};
    return driveHolding(drives, path, seen);
  }
  // Whether a drive is mounted on the folder: one a walk saw, or one that does not answer (something is mounted on it,
  // whose titles stay as it is given up); where no walk saw, it is looked at.
  Answer mounted(const QString& drive) {
    if (listing.isMounted(drive) || listing.timedOut(drive)) return Answer::Yes;
    return listing.liesUnseen(drive) ? looks.mounted(drive) : Answer::No;
  }
  // A title kept by a look's answer, or the want of one.
  Fate keep(Answer answer, const QString& folder, QString& keeper) {
    keeper = folder;
    if (answer == Answer::Silent) silent.insert(folder);
    return Fate::Away;
  }
};

OXFolderSet OXRootList::drivesOfChosen(const OXFolderListing& listing) const {
  const OXFolderSet chosen(foldersOfList(kMovie) | foldersOfList(kEpisode));
  const QSet<QString> seen = storedSet(kDriveFolders) | listing.mounts();
  OXFolderSet drives;
  // A folder the table names holding films is a plain folder, where a deleted film goes, until a drive is seen on it.
  for (const QString& drive : seen | listing.tableMounts())
    if ((chosen.contains(drive) || !chosen.holding(drive).isEmpty()) &&
        (seen.contains(drive) || !listing.holdsFilesBelow(drive)))
      drives.insert(drive);
  return drives;
}

OXRootList::Purge OXRootList::purgeOf(const OXFolderListing& listing) const {
  return {listing, drivesOfChosen(listing), storedSet(kDriveFolders) | listing.mounts(), storedSet(kMountPointFiles),
          OXPathLooks(listing)};
}

void OXRootList::removeDeprecatedFilesFromList(const QList<ox::CodingPtr>& list, int contentType) {
  const OXFolderListing listing = listFolders();
  Purge purge = purgeOf(listing);
  const auto asked = purgeList(list, contentType, purge);
  purge.looks.run();
  purgeList(asked, contentType, purge);
  logAway(purge);
}

OXRootList::Fate OXRootList::fateOf(const QString& path, const OXFolderSet& chosen, uint8_t kind, Purge& purge,
                                    QString& keeper) {
  using Answer = OXPathLooks::Answer;
  const OXFolderListing& listing = purge.listing;
  // The deepest chosen folder decides: a disk mounted inside another chosen folder is away when its own folder is.
  const QString root = chosen.holding(path);
  if (root.isEmpty()) return Fate::Outside;
  // Under a chosen link to a folder another walk read, the file is looked up by that walk's name for it.
  const QString seen = listing.seenAs(path);
  if (listing.noteTitled(seen, kind)) return Fate::Stays;
  if (!listing.isPresent(root)) {
    keeper = root;
    return Fate::Away;
  }
  // A question to the system decides once the looks ran; the ones after it are asked meanwhile too, so that one run
  // answers them all.
  bool asked = false;
  // A folder a drive was seen mounted on: while none is, the drive's titles stay whatever the folder holds (a marker
  // file, a download, some of the drive's files, nothing, or nothing at all with an automounter). Files found in it
  // meanwhile are its own and go as any other.
  if (const QString drive = purge.driveOf(path, seen); !drive.isEmpty()) {
    const Answer mounted = purge.mounted(drive);
    if (mounted == Answer::Asked) asked = true;
    else if (mounted != Answer::Yes) return purge.keep(mounted, drive, keeper);
  }
  const auto decide = [&](Answer missing, const QString& folder) {
    if (asked || missing == Answer::Asked) return Fate::Ask;
    if (missing == Answer::Yes) return Fate::Goes;
    return missing == Answer::No ? Fate::Stays : purge.keep(missing, folder, keeper);
  };
  if (const QString unseen = listing.unseenFolderHolding(seen); !unseen.isEmpty())
    return decide(listing.isUnfollowedLink(unseen) ? purge.looks.missingBelow(unseen, seen) : Answer::Unknown, unseen);
  // The walk read its folder and did not list it. The path is asked once more, so that a name the walk does not
  // take (or one that came after it) is not taken for gone; on a share, with patience.
  if (const QString share = listing.shareHolding(seen); !share.isEmpty())
    return decide(purge.looks.missingOn(share, path), share);
  if (asked) return Fate::Ask;
  return ox::isMissingAtPath(path) ? Fate::Goes : Fate::Stays;
}

template <class T>
QList<std::shared_ptr<T>> OXRootList::purgeList(const QList<std::shared_ptr<T>>& list, int contentType, Purge& purge) {
  QList<std::shared_ptr<T>> asked;
  const auto lib = library();
  if (!lib) return asked;
  const OXFolderSet folders(foldersOfList(contentType));
  for (const std::shared_ptr<T>& entry : list) {
    const QString path = pathOfEntry(entry);
    if (path.isEmpty()) continue;  // nothing to test a record without a file against
    QString keeper;
    switch (fateOf(path, folders, titledBit(contentType), purge, keeper)) {
      case Fate::Stays: break;
      case Fate::Goes: lib->removeContent(entry); break;
      case Fate::Outside: removeOutside(*lib, entry); break;
      case Fate::Away: ++purge.away[keeper]; break;
      case Fate::Ask: asked << entry; break;
    }
  }
  return asked;
}

void OXRootList::logAway(const Purge& purge) {
  for (auto it = purge.away.constBegin(); it != purge.away.constEnd(); ++it)
    OXLOG("%s cannot be seen (%s), as when its drive is away: its %d %s",
          qUtf8Printable(ox::readableFileName(it.key())),
          qUtf8Printable(purge.silent.contains(it.key()) ? QString::fromLocal8Bit(std::strerror(ETIMEDOUT))
                                                         : purge.listing.absence(it.key())),
          it.value(), it.value() == 1 ? "title stays" : "titles stay");
}

void OXRootList::rememberDrives(Purge& purge) {
  const auto lib = library();
  if (!lib) return;
  const OXFolderListing& listing = purge.listing;
  const OXFolderSet& drives = purge.drives;
  const auto mounted = [&](const QString& drive) { return purge.mounted(drive) == OXPathLooks::Answer::Yes; };
  // A drive's folder is remembered while files are found on the drive or titles lie on it (the files of its empty
  // mount point aside), once a drive was seen on it. With no drive mounted on it, it is forgotten once every title on
  // it is found there: it has become a plain folder. Some of them found there (a copy, a restore) are not enough: the
  // others stay.
  QSet<QString> kept = listing.mountsWithFiles() & drives.folders();
  QSet<QString> ownFiles;
  if (!(drives.folders() - kept).isEmpty()) {
    QHash<QString, QStringList> titlesOn;  // a drive -> its titles' files, by the walks' names
    QStringList paths;
    for (const auto& movie : lib->movieList()) paths << pathOfEntry(movie);
    for (const auto& episode : lib->episodeList()) paths << pathOfEntry(episode);
    for (const auto& file : lib->unknownMovieList() + lib->unknownEpisodeList()) paths << pathOfEntry(file);
    QSet<QString> onDrives;
    for (const QString& path : paths) {
      const QString seen = listing.seenAs(path);
      const QString drive = purge.driveOf(path, seen);
      if (drive.isEmpty()) continue;
      titlesOn[drive] << seen;
      onDrives.insert(seen);
    }
    for (auto it = titlesOn.constBegin(); it != titlesOn.constEnd(); ++it) {
      const auto found = [&](const QString& seen) { return listing.holds(seen); };
      if (purge.seenDrives.contains(it.key()) && (mounted(it.key()) || !std::all_of(it->begin(), it->end(), found)))
        kept.insert(it.key());
    }
    // Files found in the empty mount point of a drive kept are its own, but for the drive's titles.
    for (const QString& path : listing.files())
      if (const QString drive = drives.holding(path);
          kept.contains(drive) && !mounted(drive) && !onDrives.contains(path))
        ownFiles.insert(path);
  }
  const bool changed = storeSet(kDriveFolders, kept);
  if (storeSet(kMountPointFiles, ownFiles) || changed) ox::UserDefaults::synchronize();
}

void OXRootList::cleanShowsWithOutEpisodes() {
  if (const auto lib = library()) lib->removeShowsWithoutEpisodes();
}

void OXRootList::removeElementsOutsideFolderToScan() { removeElementsOutsideFolderToScan(listFolders()); }

void OXRootList::removeElementsOutsideFolderToScan(const OXFolderListing& listing) {
  if (const auto lib = library()) {
    Purge purge = purgeOf(listing);
    const auto movies = purgeList(lib->movieList(), kMovie, purge);
    const auto episodes = purgeList(lib->episodeList(), kEpisode, purge);
    const auto unknownMovies = purgeList(lib->unknownMovieList(), kUnknownMovie, purge);
    const auto unknownEpisodes = purgeList(lib->unknownEpisodeList(), kUnknownEpisode, purge);
    // What waits on the system, all of it at once.
    purge.looks.run();
    purgeList(movies, kMovie, purge);
    purgeList(episodes, kEpisode, purge);
    purgeList(unknownMovies, kUnknownMovie, purge);
    purgeList(unknownEpisodes, kUnknownEpisode, purge);
    logAway(purge);
    rememberDrives(purge);
    cleanShowsWithOutEpisodes();
  }
  ox::NotificationCenter::defaultCenter().post(QStringLiteral("reloadContentList"));
  ox::NotificationCenter::defaultCenter().post(QStringLiteral("libraryChanged"));
}

void OXRootList::removeObjectAtIndex(qsizetype index, int type) {
  if (type != kMovie && type != kEpisode) return;
  std::lock_guard hold(mutex_);
  QList<QUrl>& list = type == kMovie ? moviePaths_ : episodePaths_;
  if (index >= 0 && index < list.size()) list.removeAt(index);
}

void OXRootList::encodeWithCoder(ox::Coder& coder) const {
  QVariantList movies;
  QVariantList episodes;
  for (const QUrl& url : moviePaths()) movies << url;
  for (const QUrl& url : episodePaths()) episodes << url;
  coder.encodeObject(movies, QStringLiteral("moviePaths"));
  coder.encodeObject(episodes, QStringLiteral("episodePaths"));
}

std::shared_ptr<OXRootList> OXRootList::initWithCoder(const ox::Decoder& coder) {
  auto list = std::make_shared<OXRootList>();
  const auto urls = [&](const QString& key) {
    QList<QUrl> out;
    for (const QVariant& v : coder.decodeList(key)) {
      if (v.typeId() == QMetaType::QUrl && !v.toUrl().isEmpty())
        out << v.toUrl();
      else if (v.isValid() && v.typeId() != QMetaType::QUrl)
        coder.noteMismatch(key);
    }
    return out;
  };
  list->moviePaths_ = urls(QStringLiteral("moviePaths"));
  list->episodePaths_ = urls(QStringLiteral("episodePaths"));
  return list;
}

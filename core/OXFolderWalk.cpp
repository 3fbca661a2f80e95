#include "core/OXFolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/OXMounts.h"
#include "platform/foundation/FileName.h"

namespace {

// Untold: the file system gave no kind with the name, so it is asked, but only once the walk knows the entry is not a
// folder another walk takes (asking of a share's mount point waits on the share).
enum class Kind : unsigned char { Folder, Link, Other, Unknown, Untold };

// Small, as a big folder's entries are sorted.
struct Entry {
  uint32_t at = 0;  // where its name, as the file system has it, begins in the folder's name buffer
  uint32_t length = 0;
  uint32_t index = 0;  // its place in the listing, and so of its decoded name where names are decoded
  Kind kind = Kind::Other;
};

// A folder that went between its listing and its opening was deleted; any other failure leaves its content unknown.
bool vanished(int error) { return error == ENOENT || error == ENOTDIR; }

struct Walk {
  const QStringList& suffixes;
  QString lastChars;  // the last character of each suffix: most names end in none of them
  bool everything = false;  // an empty suffix
  FolderWalk& out;
  const WalkHooks& hooks;
  std::vector<char> buffer = std::vector<char>(size_t(1) << 16);
  // The folders with a drive on them met so far, and whether a path asked for was listed below each.
  std::vector<std::pair<QString, bool>> drives = {};

  bool wanted(const QString& name) const {
    if (everything) return true;
    if (name.isEmpty() || !lastChars.contains(name.back())) return false;
    // No suffix holds a "/", so a path ends with one exactly when its last name does.
    for (const QString& s : suffixes)
      if (name.endsWith(s, Qt::CaseSensitive)) return true;
    return false;
  }

  // The same for an ASCII name as its bytes, which are its characters: nothing is decoded for a name not taken.
  bool wanted(const char* name, size_t length) const {
    if (everything) return true;
    if (!length || !lastChars.contains(QLatin1Char(name[length - 1]))) return false;
    for (const QString& s : suffixes) {
      if (size_t(s.size()) > length) continue;
      const char* tail = name + length - size_t(s.size());
      if (std::equal(s.begin(), s.end(), tail, [](QChar c, char b) { return c.unicode() == uchar(b); })) return true;
    }
    return false;
  }

  // A folder's entries by name and kind alone, read straight from the kernel's listing: the kind comes with it
  // (d_type), so nothing is asked of the file system per entry but where it cannot tell (see Kind::Untold). In name
  // order, as QString compares them. `error` is the errno that stopped the kernel's listing before its end, or 0.
  // Where a name is not ASCII, every name is decoded into `decoded`; else none is.
  std::vector<Entry> entriesOf(int fd, std::string& names, int& error, std::vector<QString>& decoded) {
    std::vector<Entry> entries;
    bool ascii = true;
    error = 0;
    for (;;) {
      const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
      if (n < 0) error = errno ? errno : EIO;
      hooks.beat();
      if (n <= 0) break;
      for (ssize_t pos = 0; pos < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + pos);
        pos += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const Kind kind = e->d_type == DT_DIR       ? Kind::Folder
                          : e->d_type == DT_LNK     ? Kind::Link
                          : e->d_type == DT_UNKNOWN ? Kind::Untold
                                                    : Kind::Other;
        const size_t length = std::strlen(name);
        Entry entry{uint32_t(names.size()), uint32_t(length), uint32_t(entries.size()), kind};
        for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(name[i]) < 0x80;
        names.append(name, length + 1);
        entries.push_back(std::move(entry));
      }
    }
    // ASCII names sort the same by their bytes; others as their UTF-16 texts do.
    if (ascii) {
      std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return std::strcmp(names.data() + a.at, names.data() + b.at) < 0;
      });
    } else {
      decoded.reserve(entries.size());
      for (const Entry& e : entries) decoded.push_back(ox::decodeFileName(QByteArray(names.data() + e.at, e.length)));
      std::sort(entries.begin(), entries.end(),
                [&](const Entry& a, const Entry& b) { return decoded[a.index] < decoded[b.index]; });
    }
    return entries;
  }

  // The kind of an entry the listing gave none, asked of the file system; `error` why it cannot be told.
  Kind tell(int fd, const char* name, const QString& path, int& error) {
    struct stat st {};
    const int failed = fd >= 0 ? ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW)
                               : ::lstat(ox::encodeFileName(path).constData(), &st);
    error = failed ? errno : 0;
    hooks.beat();
    if (!failed) return S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    return vanished(error) ? Kind::Other : Kind::Unknown;
  }

  // Another walk takes the folder at `path`.
  bool handsOff(const QString& path) const { return hooks.handsOff && hooks.handsOff(path); }

  // Sub-folders are opened by name relative to their parent, which stays open while its entries are walked. Where
  // descriptors run short (a very deep tree), the parent, whose listing is read already, lets its own go and opens
  // the rest by their whole path.
  // `drive`: the drive (an index into `drives`) that the folder lies on, or -1. Folders deeper than kDeepest below the
  // walked one are left unseen.
  void walk(int fd, const QString& prefix, bool top, bool descend, quint64 parent, int drive, int depth) {
    // A folder on another mount than its parent's has a drive (or a bind mount) on it.
    const quint64 mount = OXMounts::mountOf(fd, parent);
    if (top) out.mountRoot = OXMounts::isMountRoot(fd);
    hooks.beat();
    if (top ? out.mountRoot : mount != parent) {
      const QString folder = prefix.size() > 1 ? prefix.chopped(1) : prefix;
      if (!top) out.mounts << folder;
      drive = int(drives.size());
      drives.emplace_back(folder, false);
    }
    std::string names;
    int error = 0;
    std::vector<QString> decoded;
    const std::vector<Entry> entries = entriesOf(fd, names, error, decoded);
    const bool ascii = decoded.empty();
    if (top) {
      out.listed = !error;
      out.empty = !error && entries.empty();
      out.error = error;
    } else if (error) {
      out.unseen.insert(prefix.chopped(1), error);
    }
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (const Entry& entry : entries) {
      const char* name = names.data() + entry.at;
      const bool listed = ascii ? wanted(name, entry.length) : wanted(decoded[entry.index]);
      Kind kind = entry.kind;
      if (!listed && kind == Kind::Other) continue;
      const QString path =
          ascii ? prefix + QLatin1String(name, qsizetype(entry.length)) : prefix + decoded[entry.index];
      int untold = 0;  // why its kind cannot be told
      bool handed = false;
      if (kind == Kind::Untold) {
        handed = descend && depth < FolderWalk::kDeepest && handsOff(path);
        kind = handed ? Kind::Folder : tell(fd, name, path, untold);
        if (!listed && kind == Kind::Other) continue;
      }
      if (listed) {
        out.paths << path;
        if (drive >= 0) drives[size_t(drive)].second = true;
      }
      if (kind == Kind::Link || kind == Kind::Unknown) {
        if (kind == Kind::Unknown) out.unseen.insert(path, untold);
        else if (!listed) out.unseen.insert(path, FolderWalk::kLink);
        continue;
      }
      if (kind != Kind::Folder || !descend) continue;
      if (depth >= FolderWalk::kDeepest) {
        out.unseen.insert(path, FolderWalk::kTooDeep);
        continue;
      }
      if (handed || handsOff(path)) {
        out.handedOff.append({path, out.paths.size()});
        continue;
      }
      int child = fd >= 0 ? ::openat(fd, names.data() + entry.at, kFlags) : -1;
      if (child < 0 && (fd < 0 || errno == EMFILE || errno == ENFILE)) {
        if (fd >= 0) ::close(std::exchange(fd, -1));
        child = ::open(ox::encodeFileName(path).constData(), kFlags);
      }
      hooks.beat();
      if (child >= 0)
        walk(child, path + QLatin1Char('/'), false, true, mount, drive, depth + 1);
      else if (!vanished(errno))
        out.unseen.insert(path, errno);
    }
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

QStringList pathsBelowFolder(const QString& folder, const QStringList& suffixes) {
  return walkFolder(folder, suffixes).paths;
}

FolderWalk walkFolder(const QString& folder, const QStringList& suffixes, bool descend, const WalkHooks& hooks) {
  FolderWalk out;
  if (folder.isEmpty()) return out;
  QString prefix = folder;
  // The stored forms of folders end with "/"; the entries get exactly one separator.
  while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  const int fd = ::open(ox::encodeFileName(prefix).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  hooks.beat();
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
  Walk walk{suffixes, {}, false, out, hooks};
  for (const QString& s : suffixes) {
    if (s.isEmpty()) walk.everything = true;
    else walk.lastChars += s.back();
  }
  walk.walk(fd, prefix, true, descend, 0, -1, 0);
  for (const auto& [drive, withPaths] : walk.drives)
    if (withPaths) out.mountsWithPaths << drive;
  return out;
}

void takeHandedOff(FolderWalk& walk, const std::function<std::optional<FolderWalk>(const QString&)>& walkOf) {
  if (walk.handedOff.isEmpty()) return;
  QStringList paths;
  qsizetype from = 0;
  for (const auto& [folder, at] : std::exchange(walk.handedOff, {})) {
    paths += walk.paths.mid(from, at - from);
    from = at;
    std::optional<FolderWalk> below = walkOf(folder);
    if (!below) {
      walk.unseen.insert(folder, ETIMEDOUT);
      continue;
    }
    takeHandedOff(*below, walkOf);
    // As the walk that handed it off would have seen it.
    if (!below->listed && (below->error == 0 || !vanished(below->error)))
      walk.unseen.insert(folder, below->error ? below->error : EIO);
    for (auto it = below->unseen.constBegin(); it != below->unseen.constEnd(); ++it) walk.unseen.insert(it.key(), *it);
    if (below->mountRoot) walk.mounts << folder;
    walk.mounts += below->mounts;
    walk.mountsWithPaths += below->mountsWithPaths;
    paths += below->paths;
  }
  paths += walk.paths.mid(from);
  walk.paths = std::move(paths);
}

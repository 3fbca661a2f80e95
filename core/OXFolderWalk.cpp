#include "core/OXFolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/FileName.h"

namespace {

enum class Kind : unsigned char { Folder, Link, Other, Unknown };

// Small, as a big folder's entries are sorted.
struct Entry {
  uint32_t at = 0;  // where its name, as the file system has it, begins in the folder's name buffer
  uint32_t length = 0;
  uint32_t index = 0;  // its place in the listing, and so of its decoded name where names are decoded
  Kind kind = Kind::Other;
  int error = 0;  // why its kind could not be told
};

// A folder that went between its listing and its opening was deleted; any other failure leaves its content unknown.
bool vanished(int error) { return error == ENOENT || error == ENOTDIR; }

// The mount a folder is on: its mount id, or its device where the kernel gives no id (a bind mount of a folder on
// the same file system then looks the same as its parent). `fallback` when it cannot be told.
quint64 mountOf(int fd, quint64 fallback) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &st) != 0) return fallback;
  if (st.stx_mask & STATX_MNT_ID) return st.stx_mnt_id;
  return (quint64(1) << 63) | (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
}

// Whether the folder open on `fd` is a mount's root: the kernel's word, or else a mount other than its parent's.
bool isMountRoot(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) != 0) return false;
  if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return st.stx_attributes & STATX_ATTR_MOUNT_ROOT;
  const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (up < 0) return false;
  const bool root = mountOf(fd, 0) != mountOf(up, 0);
  ::close(up);
  return root;
}

struct Walk {
  const QStringList& suffixes;
  QString lastChars;  // the last character of each suffix: most names end in none of them
  bool everything = false;  // an empty suffix
  FolderWalk& out;
  const std::function<bool(const QString&)>& enters;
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
  // (d_type), so nothing is asked of the file system per entry but where it cannot tell. In name order, as QString
  // compares them. `error` is the errno that stopped the kernel's listing before its end, or 0. Where a name is not
  // ASCII, every name is decoded into `decoded`; else none is.
  std::vector<Entry> entriesOf(int fd, std::string& names, int& error, std::vector<QString>& decoded) {
    std::vector<Entry> entries;
    bool ascii = true;
    error = 0;
    for (;;) {
      const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
      if (n < 0) error = errno ? errno : EIO;
      if (n <= 0) break;
      for (ssize_t pos = 0; pos < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + pos);
        pos += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const Kind kind = e->d_type == DT_DIR ? Kind::Folder : e->d_type == DT_LNK ? Kind::Link : Kind::Other;
        const size_t length = std::strlen(name);
        Entry entry{uint32_t(names.size()), uint32_t(length), uint32_t(entries.size()), kind};
        if (e->d_type == DT_UNKNOWN) {
          struct stat st {};
          if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry.kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
          else if (!vanished(errno)) {
            entry.kind = Kind::Unknown;
            entry.error = errno;
          }
        }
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

  // Sub-folders are opened by name relative to their parent, which stays open while its entries are walked. Where
  // descriptors run short (a very deep tree), the parent, whose listing is read already, lets its own go and opens
  // the rest by their whole path.
  // `drive`: the drive (an index into `drives`) that the folder lies on, or -1. Folders deeper than kDeepest below the
  // walked one are left unseen.
  void walk(int fd, const QString& prefix, bool top, bool descend, quint64 parent, int drive, int depth) {
    // A folder on another mount than its parent's has a drive (or a bind mount) on it.
    const quint64 mount = mountOf(fd, parent);
    if (top) out.mountRoot = isMountRoot(fd);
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
    } else if (error) {
      out.unseen.insert(prefix.chopped(1), error);
    }
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (const Entry& entry : entries) {
      const char* name = names.data() + entry.at;
      const bool listed = ascii ? wanted(name, entry.length) : wanted(decoded[entry.index]);
      if (!listed && entry.kind == Kind::Other) continue;
      const QString path =
          ascii ? prefix + QLatin1String(name, qsizetype(entry.length)) : prefix + decoded[entry.index];
      if (listed) {
        out.paths << path;
        if (drive >= 0) drives[size_t(drive)].second = true;
      }
      if (entry.kind == Kind::Link || entry.kind == Kind::Unknown) {
        if (entry.kind == Kind::Unknown) out.unseen.insert(path, entry.error);
        else if (!listed) out.unseen.insert(path, FolderWalk::kLink);
        continue;
      }
      if (entry.kind != Kind::Folder || !descend) continue;
      if (depth >= FolderWalk::kDeepest) {
        out.unseen.insert(path, FolderWalk::kTooDeep);
        continue;
      }
      if (enters && !enters(path)) {
        out.unseen.insert(path, ETIMEDOUT);
        continue;
      }
      int child = fd >= 0 ? ::openat(fd, names.data() + entry.at, kFlags) : -1;
      if (child < 0 && (fd < 0 || errno == EMFILE || errno == ENFILE)) {
        if (fd >= 0) ::close(std::exchange(fd, -1));
        child = ::open(ox::encodeFileName(path).constData(), kFlags);
      }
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

FolderWalk walkFolder(const QString& folder, const QStringList& suffixes, bool descend,
                      const std::function<bool(const QString&)>& enters) {
  FolderWalk out;
  if (folder.isEmpty()) return out;
  QString prefix = folder;
  // The stored forms of folders end with "/"; the entries get exactly one separator.
  while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  const int fd = ::open(ox::encodeFileName(prefix).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
  Walk walk{suffixes, {}, false, out, enters};
  for (const QString& s : suffixes) {
    if (s.isEmpty()) walk.everything = true;
    else walk.lastChars += s.back();
  }
  walk.walk(fd, prefix, true, descend, 0, -1, 0);
  for (const auto& [drive, withPaths] : walk.drives)
    if (withPaths) out.mountsWithPaths << drive;
  return out;
}

namespace {

QStringList mountPointsOf(const char* file) {
  QStringList points;
  FILE* table = ::setmntent(file, "r");
  if (!table) return points;
  mntent entry{};
  char buffer[4096];
  while (::getmntent_r(table, &entry, buffer, sizeof buffer))
    if (entry.mnt_dir[0] == '/' && std::strcmp(entry.mnt_type, "swap") != 0)
      points << ox::decodeFileName(QByteArray(entry.mnt_dir));
  ::endmntent(table);
  return points;
}

}  // namespace

QStringList mountPointsInTable() { return mountPointsOf("/etc/fstab"); }
QStringList mountPointsNow() { return mountPointsOf("/proc/self/mounts"); }

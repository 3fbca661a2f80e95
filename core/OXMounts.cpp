/*
 * Snapshots two mount tables into an OXMounts value and answers questions against them: the live
 * mounts from /proc/self/mountinfo, mapping each cleaned, decoded mount point to the kernel id of
 * the topmost mount on it, and the mount points that /etc/fstab names. Lookups by path run on
 * these snapshots only. mountOf and isMountRoot instead ask statx about an open descriptor and
 * need no snapshot.
 */
#include "core/OXMounts.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/OXRootList.h"
#include "platform/foundation/FileName.h"

namespace {

// Gives an empty set when the table cannot be opened; it keeps absolute folders other than "/"
// itself and skips swap entries.
QSet<QString> mountPointsOf(const char* file) {
  QSet<QString> points;
  FILE* table = ::setmntent(file, "r");
  if (!table) return points;
  mntent entry{};
  char buffer[4096];
  while (::getmntent_r(table, &entry, buffer, sizeof buffer))
    if (entry.mnt_dir[0] == '/' && entry.mnt_dir[1] != 0 && std::strcmp(entry.mnt_type, "swap") != 0)
      points.insert(OXRootList::cleanedPath(ox::decodeFileName(QByteArray(entry.mnt_dir))));
  ::endmntent(table);
  return points;
}

// "ID PARENT MAJOR:MINOR ROOT POINT ...", a mount a line; the point's blanks, tabs, line breaks and backslashes
// written as octal escapes. Of mounts stacked on one folder, the top one is no other's parent there.
QHash<QString, quint64> mountIdsNow() {
  QHash<QString, QList<std::pair<quint64, quint64>>> stacks;  // point -> (id, parent) of each mount on it
  QFile file(QStringLiteral("/proc/self/mountinfo"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The empty piece after the final line break has fewer than five fields, so the check below
  // skips it.
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5) continue;
    QByteArray point;
    const QByteArray& escaped = fields[4];
    for (qsizetype i = 0; i < escaped.size(); ++i) {
      const auto octal = [&](qsizetype at) { return at < escaped.size() && escaped[at] >= '0' && escaped[at] <= '7'; };
      // A backslash followed by three octal digits becomes one byte, e.g. "\040" gives 0*64 + 4*8
      // + 0 = 32, a blank. Any other backslash is copied as it is.
      if (escaped[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
        point += char((escaped[i + 1] - '0') * 64 + (escaped[i + 2] - '0') * 8 + (escaped[i + 3] - '0'));
        i += 3;
      } else {
        point += escaped[i];
      }
    }
    // "/" has size 1 and is skipped, so the root's file system is never a key.
    if (point.size() > 1 && point[0] == '/') {
      const QString cleaned = OXRootList::cleanedPath(ox::decodeFileName(point));
      stacks[cleaned].append({fields[0].toULongLong(), fields[1].toULongLong()});
    }
  }
  QHash<QString, quint64> points;
  // A stack (21, 1), (35, 21) keeps 35, since 21 is 35's parent; if two mounts both qualify, the
  // later insert replaces the earlier.
  for (auto stack = stacks.cbegin(); stack != stacks.cend(); ++stack)
    for (const auto& mount : *stack)
      if (std::none_of(stack->cbegin(), stack->cend(), [&](const auto& other) { return other.second == mount.first; }))
        points.insert(stack.key(), mount.first);
  return points;
}

}  // namespace

OXMounts OXMounts::read() {
  OXMounts mounts;
  mounts.now_ = mountIdsNow();
  mounts.table_ = mountPointsOf("/etc/fstab");
  return mounts;
}

// An empty folder gives none; pathLiesInFolder needs a strictly longer path, so `real` itself is
// never listed.
QStringList OXMounts::pointsBelow(const QString& real) const {
  QStringList below;
  if (real.isEmpty()) return below;
  for (auto point = now_.keyBegin(); point != now_.keyEnd(); ++point)
    if (OXRootList::pathLiesInFolder(*point, real)) below << *point;
  return below;
}

// For points /mnt and /mnt/a, path /mnt/a/b gives /mnt/a because the longer match replaces the
// shorter.
QString OXMounts::pointHolding(const QString& path) const {
  if (now_.contains(path)) return path;
  QString deepest;
  for (auto point = now_.keyBegin(); point != now_.keyEnd(); ++point)
    if (point->size() > deepest.size() && OXRootList::pathLiesInFolder(path, *point)) deepest = *point;
  return deepest;
}

quint64 OXMounts::mountOf(int fd, quint64 fallback) {
  struct statx st {};
  // An empty path with AT_EMPTY_PATH stats the descriptor itself, and DONT_SYNC takes cached
  // attributes.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &st) != 0) return fallback;
  if (st.stx_mask & STATX_MNT_ID) return st.stx_mnt_id;
  // Packs the device's major into bits 32 and up and its minor below, with the top bit set: major
  // 8, minor 1 gives 0x8000000800000001.
  return (quint64(1) << 63) | (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
}

bool OXMounts::isMountRoot(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) != 0) return false;
  // The kernel's flag is used only when the mask says it supports it.
  if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return st.stx_attributes & STATX_ATTR_MOUNT_ROOT;
  const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (up < 0) return false;
  // With 0 as the fallback, two failed lookups compare equal and give false.
  const bool root = mountOf(fd, 0) != mountOf(up, 0);
  ::close(up);
  return root;
}

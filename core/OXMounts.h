#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// What is mounted where: the system's mount table as it is now (/proc/self/mountinfo) and its table of file systems
// (/etc/fstab), read once and asked many times (a listing's worth), and, of a folder open, its mount by the kernel's
// id. The one answer to "is a drive on this folder" that the walks, the listing and the purge share.
class OXMounts {
 public:
  OXMounts() = default;
  // Both tables as they are now.
  static OXMounts read();
  // Something other than the root's file system is mounted on `real` (cleaned, where it really is) now.
  bool isMountPoint(const QString& real) const { return now_.contains(real); }
  // The folders something is mounted on now that lie below `real`.
  QStringList pointsBelow(const QString& real) const;
  // The deepest folder something other than the root's file system is mounted on now that `path` is or lies in, by
  // its names (a link on the way is not followed). Empty where that is the root's.
  QString pointHolding(const QString& path) const;
  // The kernel's id of the mount on `point` now (the topmost, where several are stacked); 0 where none is. A drive
  // mounted again on the same folder has another.
  quint64 idOn(const QString& point) const { return now_.value(point); }
  // The mount points the table of file systems names, cleaned: folders of a drive even while none is mounted on
  // them.
  const QSet<QString>& table() const { return table_; }
  // The mount the folder open on `fd` is on: its mount id, or its device where the kernel gives no id (a bind mount
  // of a folder on the same file system then looks the same as its parent). `fallback` when it cannot be told.
  static quint64 mountOf(int fd, quint64 fallback);
  // The folder open on `fd` is a mount's root: the kernel's word, or else a mount other than its parent's.
  static bool isMountRoot(int fd);

 private:
  QHash<QString, quint64> now_;  // mount point -> id
  QSet<QString> table_;
};

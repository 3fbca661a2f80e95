#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// Folders (paths in cleaned form) that answer, for any path, the deepest of them it lies below: the one answer to which
// chosen folder, which drive, or which folder a walk could not see into holds a path.
class OXFolderSet {
 public:
  OXFolderSet() = default;
  explicit OXFolderSet(const QSet<QString>& folders);
  void insert(const QString& folder);
  bool isEmpty() const { return folders_.isEmpty(); }
  bool contains(const QString& folder) const { return folders_.contains(folder); }
  const QSet<QString>& folders() const { return folders_; }
  // The deepest of the folders that `path` lies below, or an empty string.
  QString holding(const QString& path) const;

 private:
  static constexpr qsizetype kFew = 16;
  QSet<QString> folders_;
  // While they are few, each is compared, the longest first; with many, each folder above the path is looked up.
  QStringList longestFirst_;
};

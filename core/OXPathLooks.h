#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class OXFolderListing;

// What a purge asks of the system about titles that no walk listed: whether a file below a link no walk follows is
// missing, whether one on a share a walk read is, and whether a drive is mounted on a folder no walk saw. Any of these
// may lie on a share that stopped answering, so the purge asks them all first, and then they are looked up at once,
// each link, share and folder on a thread of its own, with patience (ox::Patience): one that does not answer leaves
// its questions without an answer, and its titles stay, as for a drive away.
class OXPathLooks {
 public:
  // Asked: noted, to be looked up (before run). Unknown: looked up, but it cannot be told. Silent: no answer came in
  // time (or it was not asked before run).
  enum class Answer { Asked, Yes, No, Unknown, Silent };

  explicit OXPathLooks(const OXFolderListing& listing) : listing_(listing) {}
  // Whether the file at `path`, below `link` (a link inside a chosen folder that no walk follows), is missing, looked
  // up a name at a time down from the link: told only while the link, and each link on the way down, leads to a
  // folder that holds something and is no mount point of the system's table with no drive on it. A drive away leaves
  // none, an empty mount point, or one holding a marker.
  Answer missingBelow(const QString& link, const QString& path);
  // Whether the file at `path`, which lies on `share` (a folder a walk read on a thread of its own), is missing.
  Answer missingOn(const QString& share, const QString& path);
  // Whether a drive is mounted on `folder`, which no walk saw into.
  Answer mounted(const QString& folder);
  bool hasQuestions() const { return !belowLinks_.isEmpty() || !onShares_.isEmpty() || !folders_.isEmpty(); }
  // Looks up everything asked: one patience at most in all, and nothing once the program quits.
  void run();
  bool ran() const { return ran_; }

 private:
  static Answer answer(const QHash<QString, Answer>& answers, const QString& key);

  const OXFolderListing& listing_;
  bool ran_ = false;
  QHash<QString, QStringList> belowLinks_;  // a link -> the files asked below it
  QHash<QString, QStringList> onShares_;  // a share -> the files asked on it
  QSet<QString> folders_;
  QHash<QString, Answer> missing_;  // by file
  QHash<QString, Answer> mounted_;  // by folder
};

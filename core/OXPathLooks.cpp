/*
 * Carries out the questions OXPathLooks collects. Before run, each ask records its key and answers
 * Asked. run starts one patience task per link, per share and per folder, waits for them, then
 * copies whatever answers arrived. After run, asks read those copies, and a key with no entry
 * answers Silent. BelowLink walks a path down from a link one name at a time and caches, per link,
 * whether it leads to a present drive.
 */
#include "core/OXPathLooks.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

#include "core/OXFolderListing.h"
#include "core/OXRootList.h"
#include "platform/foundation/FileName.h"
#include "platform/foundation/Patience.h"

namespace {

// The answers, as the looks give them, each under the lock: a look given up keeps those it gave in time.
struct Answers {
  using Answer = OXPathLooks::Answer;
  std::mutex mutex;
  QHash<QString, Answer> missing;
  QHash<QString, Answer> mounted;
  // An empty optional is stored as Unknown, true as Yes, false as No.
  void set(QHash<QString, Answer> Answers::*which, const QString& key, std::optional<bool> value) {
    const std::lock_guard hold(mutex);
    (this->*which).insert(key, !value ? Answer::Unknown : *value ? Answer::Yes : Answer::No);
  }
};

// Down from a link no walk follows, on the look's own thread.
class BelowLink {
 public:
  BelowLink(QSet<QString> table, ox::Patience::Beat beat) : table_(std::move(table)), beat_(std::move(beat)) {}

  // A name at a time, as the system resolves the path, but told apart: a link that leads to nothing (or to an empty
  // mount point) is a drive away; a folder missing on the way is one deleted with the file.
  std::optional<bool> missing(const QString& link, const QString& path) {
    // The first step is the link itself, then each following slash: link /a/l and path /a/l/x/f
    // give /a/l, /a/l/x, /a/l/x/f. It assumes `path` begins with `link`.
    for (qsizetype end = link.size();; end = path.indexOf(QLatin1Char('/'), end + 1)) {
      if (end < 0) end = path.size();
      const QString step = path.left(end);
      struct stat st {};
      // lstat examines a link at this step without following it; the check below decides whether
      // its target counts.
      const int failed = ::lstat(ox::encodeFileName(step).constData(), &st) == 0 ? 0 : errno;
      beat_();
      // ENOENT or ENOTDIR means missing; any other error cannot be told.
      if (failed) return failed == ENOENT || failed == ENOTDIR ? std::optional<bool>(true) : std::nullopt;
      if (end == path.size()) return false;
      // Past a link that does not lead to a present drive, a later failure would not prove
      // deletion, so the answer is unknown.
      if (S_ISLNK(st.st_mode) && !leadsToADrivePresent(step)) return std::nullopt;
    }
  }

 private:
  bool leadsToADrivePresent(const QString& link) {
    const auto known = leads_.constFind(link);
    if (known != leads_.constEnd()) return *known;
    const FolderWalk look = walkFolder(link, {}, false, {beat_, {}});
    // Leads only when the walk listed something. A folder that is not a mount root but whose real
    // path the table names is an empty mount point.
    bool leads = look.listed && !look.empty;
    if (leads && !look.mountRoot && !table_.isEmpty()) {
      leads = !table_.contains(OXRootList::cleanedPath(ox::realPathAt(link)));
      beat_();
    }
    leads_.insert(link, leads);
    return leads;
  }

  const QSet<QString> table_;
  const ox::Patience::Beat beat_;
  QHash<QString, bool> leads_;
};

}  // namespace

// A key no task answered, or one not asked before run, gives Silent.
OXPathLooks::Answer OXPathLooks::answer(const QHash<QString, Answer>& answers, const QString& key) {
  return answers.value(key, Answer::Silent);
}

OXPathLooks::Answer OXPathLooks::missingBelow(const QString& link, const QString& path) {
  if (ran_) return answer(missing_, path);
  belowLinks_[link] << path;
  return Answer::Asked;
}

OXPathLooks::Answer OXPathLooks::missingOn(const QString& share, const QString& path) {
  if (ran_) return answer(missing_, path);
  onShares_[share] << path;
  return Answer::Asked;
}

OXPathLooks::Answer OXPathLooks::mounted(const QString& folder) {
  if (ran_) return answer(mounted_, folder);
  folders_.insert(folder);
  return Answer::Asked;
}

void OXPathLooks::run() {
  // Set before the early return, so every later ask reads answers and none is queued.
  ran_ = true;
  if (!hasQuestions()) return;
  ox::Patience patience(listing_.quitting());
  // Each task holds a copy of the pointer, so the answers outlive run while any task still runs.
  const auto answers = std::make_shared<Answers>();
  const QSet<QString> table = listing_.tableMounts();
  for (auto it = belowLinks_.constBegin(); it != belowLinks_.constEnd(); ++it)
    patience.start(QStringLiteral("look below ") + it.key(),
                   [answers, table, link = it.key(), paths = *it](const ox::Patience::Beat& beat) {
                     BelowLink below(table, beat);
                     for (const QString& path : paths) answers->set(&Answers::missing, path, below.missing(link, path));
                   });
  for (auto it = onShares_.constBegin(); it != onShares_.constEnd(); ++it)
    patience.start(QStringLiteral("look on ") + it.key(), [answers, paths = *it](const ox::Patience::Beat& beat) {
      for (const QString& path : paths) {
        const bool missing = ox::isMissingAtPath(path);
        beat();
        answers->set(&Answers::missing, path, missing);
      }
    });
  for (const QString& folder : folders_)
    patience.start(QStringLiteral("look at ") + folder, [answers, folder](const ox::Patience::Beat& beat) {
      // Yes or No only: walkFolder's mountRoot gives no Unknown.
      answers->set(&Answers::mounted, folder, walkFolder(folder, {}, false, {beat, {}}).mountRoot);
    });
  patience.wait();
  // The lock is taken because tasks that were given up may still be writing.
  const std::lock_guard hold(answers->mutex);
  missing_ = answers->missing;
  mounted_ = answers->mounted;
}

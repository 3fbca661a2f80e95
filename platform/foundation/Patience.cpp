#include "platform/foundation/Patience.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ox {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the beats and asks whether the program quits; a work that ends wakes it at once.
constexpr auto kLook = std::chrono::milliseconds(50);

std::atomic<qint64> standardMs{Patience::kPatience.count()};

// The keys of the works running, whoever started them. Never freed: a work that hangs may end while the process
// leaves.
struct Running {
  std::mutex mutex;
  QSet<QString> keys;
};
Running& running() {
  static Running* const all = new Running;
  return *all;
}

}  // namespace

struct Patience::Group {
  struct Work {
    std::shared_ptr<std::atomic<quint64>> beats;
    quint64 seen = 0;
    Clock::time_point life;
    bool ended = false;
    bool givenUp = false;  // for good: one that ends later still counts as not ended
  };
  std::mutex mutex;
  std::condition_variable changed;
  QHash<QString, Work> works;
  std::function<bool()> quitting;
  std::chrono::milliseconds patience{kPatience};
  bool quit = false;
};

Patience::Patience(std::function<bool()> quitting) : group_(std::make_shared<Group>()) {
  group_->quitting = std::move(quitting);
  group_->patience = standard();
}

Patience::Patience(Patience&&) noexcept = default;
Patience& Patience::operator=(Patience&&) noexcept = default;
Patience::~Patience() = default;

bool Patience::start(const QString& key, std::function<void(const Beat&)> work) {
  const std::shared_ptr<Group> group = group_;
  const auto beats = std::make_shared<std::atomic<quint64>>(0);
  {
    const std::lock_guard hold(group->mutex);
    if (group->works.contains(key)) return false;
    Group::Work entry;
    entry.beats = beats;
    entry.life = Clock::now();
    {
      const std::lock_guard all(running().mutex);
      entry.givenUp = running().keys.contains(key);
      if (!entry.givenUp) running().keys.insert(key);
    }
    group->works.insert(key, entry);
    if (entry.givenUp) return false;
  }
  const auto end = [group, key] {
    {
      const std::lock_guard all(running().mutex);
      running().keys.remove(key);
    }
    const std::lock_guard hold(group->mutex);
    group->works[key].ended = true;
    group->changed.notify_all();
  };
  try {
    std::thread([work = std::move(work), beats, end] {
      try {
        work(Beat(beats));
      } catch (...) {  // what it made is incomplete, but it ended: nobody waits on it
      }
      end();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the work cannot run within a patience, so it does not run at all this time.
    {
      const std::lock_guard all(running().mutex);
      running().keys.remove(key);
    }
    const std::lock_guard hold(group->mutex);
    group->works[key].givenUp = true;
    return false;
  }
  return true;
}

bool Patience::wait() {
  Group& group = *group_;
  std::unique_lock hold(group.mutex);
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point due = now + kLook;
    bool pending = false;
    for (Group::Work& work : group.works) {
      if (work.ended || work.givenUp) continue;
      if (const quint64 beats = work.beats->load(std::memory_order_relaxed); beats != work.seen) {
        work.seen = beats;
        work.life = now;
      }
      if (now - work.life >= group.patience) {
        work.givenUp = true;
        continue;
      }
      pending = true;
      due = std::min(due, work.life + group.patience);
    }
    if (!pending) break;
    if (group.quitting) {
      hold.unlock();
      const bool quitting = group.quitting();
      hold.lock();
      if (quitting) {
        group.quit = true;
        for (Group::Work& work : group.works) work.givenUp = work.givenUp || !work.ended;
        break;
      }
    }
    group.changed.wait_until(hold, due);
  }
  return std::none_of(group.works.cbegin(), group.works.cend(), [](const Group::Work& work) { return work.givenUp; });
}

bool Patience::ended(const QString& key) const {
  const std::lock_guard hold(group_->mutex);
  const auto work = group_->works.constFind(key);
  return work != group_->works.constEnd() && work->ended && !work->givenUp;
}

bool Patience::quit() const {
  const std::lock_guard hold(group_->mutex);
  return group_->quit;
}

std::chrono::milliseconds Patience::standard() { return std::chrono::milliseconds(standardMs.load()); }

Patience::Scoped::Scoped(std::chrono::milliseconds patience) : previous_(standard()) {
  standardMs.store(patience.count());
}

Patience::Scoped::~Scoped() { standardMs.store(previous_.count()); }

}  // namespace ox

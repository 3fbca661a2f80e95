#pragma once
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ox {

// Work that may wait on the system for good (a call to a network share whose server went, a hard mount) runs on a
// thread of its own, and whoever needs what it makes waits only while it shows signs of life: each call of the
// system that returns is one (a beat). Work that goes a whole patience without one is given up, and so is work asked
// for again while an earlier start of it still runs: it goes on alone and ends by itself, and what it makes then is
// nobody's. A slow answer, however slow, is waited for as long as the answers keep coming.
class Patience {
 public:
  // Far longer than a disk takes to spin up (5-10 s) or a NAS to wake its disks, and than one answer of a share that
  // lists a big folder in pieces; short enough that a share whose server went holds a cycle half a minute at most.
  static constexpr std::chrono::milliseconds kPatience{30000};

  // A sign of life. Copies beat for the same work; a default one beats for none.
  class Beat {
   public:
    Beat() = default;
    void operator()() const noexcept {
      if (beats_) beats_->fetch_add(1, std::memory_order_relaxed);
    }

   private:
    friend class Patience;
    explicit Beat(std::shared_ptr<std::atomic<quint64>> beats) : beats_(std::move(beats)) {}
    std::shared_ptr<std::atomic<quint64>> beats_;
  };

  // `quitting`, asked while waiting: once it answers true (the program on its way out), nothing is waited for.
  explicit Patience(std::function<bool()> quitting = {});
  Patience(Patience&&) noexcept;
  Patience& operator=(Patience&&) noexcept;
  ~Patience();

  // Runs `work` on a thread of its own, unless work started under the same `key` (by any Patience) still runs, or no
  // thread can be had: then it does not run, counts as given up, and the answer is false. Safe from any thread, the
  // works' own among them.
  bool start(const QString& key, std::function<void(const Beat&)> work);
  // Waits until every work started here, those started meanwhile too, has ended or is given up, or until quitting;
  // answers whether every one ended. What an ended work wrote before it returned is seen after this.
  bool wait();
  // Whether the work started under `key` ended before it was given up: one that ends after, or that a wait was
  // quitting on, does not count, so that every question about it answers alike.
  bool ended(const QString& key) const;
  // Whether `quitting` has answered true during a wait.
  bool quit() const;

  // The patience of the ones made from now on: kPatience, but where a test sets another (Patience::Scoped).
  static std::chrono::milliseconds standard();
  class Scoped {
   public:
    explicit Scoped(std::chrono::milliseconds patience);
    ~Scoped();
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    std::chrono::milliseconds previous_;
  };

 private:
  struct Group;
  std::shared_ptr<Group> group_;
};

}  // namespace ox

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/foundation/Patience.h"
#include "tests/support/TestUtil.h"

using namespace std::chrono_literals;
using ox::Patience;

// Work that keeps answering is waited for however long it takes in all; work that goes silent is given up after one
// patience, all of them together, and is not started again while it still runs.
TEST(Patience, WorkThatKeepsAnsweringIsWaitedForAndSilentWorkIsGivenUpOnceForAll) {
  const Patience::Scoped scoped(300ms);
  // Shared with the works, which may outlive the test by a moment.
  const auto release = std::make_shared<std::atomic<bool>>(false);
  const auto slowDone = std::make_shared<std::atomic<int>>(0);
  Patience patience;
  ASSERT_TRUE(patience.start("slow", [slowDone](const Patience::Beat& beat) {
    for (int i = 0; i < 8; ++i) {  // 800 ms in all, never 300 without an answer
      std::this_thread::sleep_for(100ms);
      beat();
    }
    *slowDone = 1;
  }));
  for (const char* key : {"silent 1", "silent 2", "silent 3"})
    ASSERT_TRUE(patience.start(key, [release](const Patience::Beat&) {
      while (!*release) std::this_thread::sleep_for(10ms);
    }));
  ASSERT_FALSE(patience.start("slow", [](const Patience::Beat&) {}));  // once a wait
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(patience.wait());
  EXPECT_GE(clock.elapsed(), 700);
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_EQ(slowDone->load(), 1);
  EXPECT_TRUE(patience.ended("slow"));
  EXPECT_FALSE(patience.ended("silent 1"));

  // A later wait, while the silent ones still run: they are not started again and cost nothing.
  Patience next;
  EXPECT_FALSE(next.start("silent 2", [](const Patience::Beat&) {}));
  clock.restart();
  EXPECT_FALSE(next.wait());
  EXPECT_LT(clock.elapsed(), 200);
  // Once they ended, they run again; one given up before it ended stays given up where it was.
  *release = true;
  std::unique_ptr<Patience> again;
  ASSERT_TRUE(oxtest::spinUntil([&] {
    again = std::make_unique<Patience>();
    return again->start("silent 2", [](const Patience::Beat&) {});
  }, 5000));
  EXPECT_TRUE(again->wait());
  EXPECT_TRUE(again->ended("silent 2"));
  EXPECT_FALSE(patience.ended("silent 2"));
}

// The program on its way out waits for nothing.
TEST(Patience, QuittingEndsTheWaitAtOnce) {
  std::atomic<bool> quitting{false};
  const auto release = std::make_shared<std::atomic<bool>>(false);
  Patience patience([&] { return quitting.load(); });
  ASSERT_TRUE(patience.start("hung", [release](const Patience::Beat&) {
    while (!*release) std::this_thread::sleep_for(10ms);
  }));
  std::thread quit([&] {
    std::this_thread::sleep_for(200ms);
    quitting = true;
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(patience.wait());
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(patience.quit());
  quit.join();
  *release = true;
}

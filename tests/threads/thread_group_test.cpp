// The thread group: the first failure of any body is the group's, the
// others are asked to stop, every thread is joined however the owner's
// scope ends, and a start that fails in any way is one thread fewer.
#include "zacc/threads/thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/failing_starts.h"

namespace zacc::testing {
namespace {

using threads::thread_group;

std::string failure_of(thread_group &group) {
  try {
    group.rethrow_failure();
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "not a std::exception";
  }
  return "";
}

TEST(thread_group, keeps_the_first_failure_and_stops_the_others) {
  thread_group group;
  std::atomic<int> stopped{0};
  // The first body fails at once; the others wait for the request to stop,
  // then fail too: their failures come later and are not the group's.
  ASSERT_TRUE(group.start([] { throw std::runtime_error("first"); }));
  for (int k = 0; k < 4; ++k)
    ASSERT_TRUE(group.start([&] {
      while (!group.stop_requested()) std::this_thread::yield();
      ++stopped;
      throw std::runtime_error("later");
    }));
  EXPECT_EQ(failure_of(group), "first");
  EXPECT_EQ(stopped.load(), 4);
  EXPECT_TRUE(group.failed());
}

TEST(thread_group, a_failure_on_the_calling_thread_is_the_group_s_too) {
  thread_group group;
  std::atomic<bool> saw_stop{false};
  ASSERT_TRUE(group.start([&] {
    while (!group.stop_requested()) std::this_thread::yield();
    saw_stop = true;
  }));
  group.run_here([] { throw 7; });  // not a std::exception: kept all the same
  EXPECT_EQ(failure_of(group), "not a std::exception");
  EXPECT_TRUE(saw_stop.load());
}

TEST(thread_group, without_failures_rethrows_nothing_and_asks_no_stop) {
  thread_group group;
  std::atomic<int> ran{0};
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(group.start([&] { ++ran; }));
  group.run_here([&] { ++ran; });
  EXPECT_EQ(failure_of(group), "");
  EXPECT_EQ(ran.load(), 9);
  EXPECT_FALSE(group.stop_requested());
  EXPECT_EQ(group.size(), 8u);
}

// The owner's scope left by an exception, or without asking for the
// outcome: the destructor asks the threads to stop and waits for them.
TEST(thread_group, joins_when_its_owner_unwinds) {
  std::atomic<bool> ended{false};
  try {
    thread_group group;
    ASSERT_TRUE(group.start([&] {
      while (!group.stop_requested()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ended = true;
    }));
    throw std::runtime_error("the owner's own failure");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(ended.load());
  {
    thread_group group;
    ASSERT_TRUE(group.start([&] { throw std::runtime_error("never asked for"); }));
  }
}

// Whatever a start throws, it starts nothing and answers false; the group
// goes on with the threads it has.
TEST(thread_group, a_failed_start_of_any_kind_is_one_thread_fewer) {
  using failing_starts::thrown;
  for (const thrown what : {thrown::system_error, thrown::bad_alloc, thrown::other}) {
    SCOPED_TRACE(static_cast<int>(what));
    const failing_starts::armed armed(failing_starts::failing::only_the_nth, 2, what);
    thread_group group;
    std::atomic<int> ran{0};
    EXPECT_TRUE(group.start([&] { ++ran; }));
    EXPECT_FALSE(group.start([&] { ran += 100; }));
    EXPECT_TRUE(group.start([&] { ++ran; }));
    EXPECT_EQ(failure_of(group), "");
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(group.size(), 2u);
    EXPECT_FALSE(group.failed());
  }
}

}  // namespace
}  // namespace zacc::testing

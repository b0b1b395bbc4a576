// Thread starts that fail on demand, through the thread group's hook for
// tests: counted from arming, the n-th start fails (and, if asked, every one
// after it) by throwing what the case says, as a system without threads,
// or without memory for one, would.
#ifndef ZACC_TESTS_SUPPORT_FAILING_STARTS_H
#define ZACC_TESTS_SUPPORT_FAILING_STARTS_H

#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>

#include "zacc/threads/thread_group.h"

namespace zacc::testing::failing_starts {

enum class failing { only_the_nth, from_the_nth_on };
enum class thrown { system_error, bad_alloc, other };

struct state {
  std::atomic<std::size_t> starts{0};
  std::size_t nth = 0;
  failing how = failing::only_the_nth;
  thrown what = thrown::system_error;
};
inline state current;

inline void hook() {
  const std::size_t n = ++current.starts;
  if (n < current.nth || (n > current.nth && current.how == failing::only_the_nth)) return;
  switch (current.what) {
    case thrown::system_error:
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    case thrown::bad_alloc: throw std::bad_alloc();
    case thrown::other: throw 42;
  }
}

// Armed for its lifetime (`nth` 1-based).
class armed {
 public:
  armed(failing how, std::size_t nth, thrown what = thrown::system_error) {
    current.starts = 0;
    current.nth = nth;
    current.how = how;
    current.what = what;
    threads::thread_group::before_start.store(&hook);
  }
  ~armed() { threads::thread_group::before_start.store(nullptr); }
  armed(const armed &) = delete;
  armed &operator=(const armed &) = delete;
  // Starts asked for since arming.
  std::size_t starts() const { return current.starts.load(); }
};

}  // namespace zacc::testing::failing_starts

#endif

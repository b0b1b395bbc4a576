// The global operator new of a test binary, replaced so that a test can make
// allocations fail on demand: counted from arming, the n-th allocation fails
// (and, if asked, every one after it) by throwing std::bad_alloc, or by
// returning null for the nothrow forms.
#ifndef ZACC_TESTS_OUT_OF_MEMORY_FAILING_NEW_H
#define ZACC_TESTS_OUT_OF_MEMORY_FAILING_NEW_H

#include <cstddef>

namespace zacc::testing::failing_new {

enum class failing { none, only_the_nth, from_the_nth_on };

// `nth` is 1-based; with failing::none allocations are only counted.
void arm(failing how, std::size_t nth = 0);
void disarm();
// Since the last arming.
std::size_t allocations();
std::size_t failures();

// Armed for its lifetime, so that a failed assertion cannot leave the
// binary's later allocations failing.
class armed {
 public:
  armed(failing how, std::size_t nth = 0) { arm(how, nth); }
  ~armed() { disarm(); }
  armed(const armed &) = delete;
  armed &operator=(const armed &) = delete;
};

}  // namespace zacc::testing::failing_new

#endif

// A lower limit on a resource of this process for the children it starts
// meanwhile, restored afterwards. POSIX only.
#ifndef ZACC_TESTS_TOOLS_ACCT_RESOURCE_LIMIT_H
#define ZACC_TESTS_TOOLS_ACCT_RESOURCE_LIMIT_H

#ifndef _WIN32
#include <sys/resource.h>

namespace zacc::acct_test {

class resource_limit {
 public:
  resource_limit(int resource, rlim_t soft) : resource_(resource) {
    if (getrlimit(resource_, &old_) != 0) return;
    rlimit lower = old_;
    lower.rlim_cur = soft;
    set_ = setrlimit(resource_, &lower) == 0;
  }
  ~resource_limit() {
    if (set_) setrlimit(resource_, &old_);
  }
  resource_limit(const resource_limit &) = delete;
  resource_limit &operator=(const resource_limit &) = delete;
  bool set() const { return set_; }

 private:
  int resource_;
  rlimit old_{};
  bool set_ = false;
};

}  // namespace zacc::acct_test

#endif
#endif

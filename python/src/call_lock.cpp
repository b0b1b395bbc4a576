#include "call_lock.h"

namespace zacc::python {

std::mutex &call_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace zacc::python

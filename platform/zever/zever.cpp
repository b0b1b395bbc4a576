// The version service: the product's version text, which a host may replace.
#include "zacc/zever.h"

#include <string>

namespace {
std::string replaced_text;
bool replaced = false;
}  // namespace

extern "C" {

int zever_vfversion(int32_t /*selector*/, const char **text) {
  // Every selector names the product's version here.
  if (text == nullptr) return 1;
  *text = replaced ? replaced_text.c_str() : ZACC_VERSION_TEXT;
  return 0;
}

void zever_set_version(const char *text) {
  // Without memory for the text, the product's own version stays.
  replaced = false;
  try {
    replaced_text = text != nullptr ? text : "";
    replaced = text != nullptr;
  } catch (...) {
  }
}
}

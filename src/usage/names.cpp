// The names of classes and resource types, as the statistics tables hold them.
#include "stats/tables.h"
#include "zacc/format/run_class.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

std::string_view class_name(int class_number) {
  if (class_number < 1 || class_number > class_count) return {};
  return format::run_class_names[static_cast<std::size_t>(class_number)];
}

std::string_view resource_type_name(int type) {
  if (type < 1 || type > resource_type_count) return {};
  return stats::resource_type_texts[static_cast<std::size_t>(type)];
}

}  // namespace zacc::usage

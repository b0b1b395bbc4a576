// A host built against an installed zacc::data: the table names, and a call
// without identifiers that reads nothing and gives totals of none.
#include <zacc/data.h>

int main() {
  if (zacc::data::class_name(1) != "STD" || zacc::data::resource_print_order()[0] != 7) return 1;
  zacc::data::report_request request;
  request.id_kind = 2;
  request.name_words = 2;
  const zacc::data::report_data data = zacc::data::run_report(request);
  return data.identifiers.empty() && data.totals.processed_count == 0 ? 0 : 2;
}

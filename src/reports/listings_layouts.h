// The layouts of the listing lines, as compile-time objects that the
// writers use and the tests read their columns from.
#ifndef ZACC_REPORTS_LISTINGS_LAYOUTS_H
#define ZACC_REPORTS_LISTINGS_LAYOUTS_H

#include "reports/layout.h"

namespace zacc::reports::listings_layouts {

inline constexpr auto processing_line =
    layout_of<R"~(5X,"PROCESSING ID NO ",I3," NAME = ",8A4)~">();
inline constexpr auto record_number_line = layout_of<R"~(5X,"RECORD NUMBER ",I5)~">();
inline constexpr auto damaged_record_line =
    layout_of<R"~(5X,"POSSIBLE GARBAGE RECORD, RECORD NUMBER IS ",I5,", IRN IS ",I5)~">();
inline constexpr auto runs_line =
    layout_of<R"~(5X,"WITH ",I6," TOTAL RUNS,",I6," OF WHICH TERMINATED ABNORMALLY")~">();
inline constexpr auto transaction_records_line =
    layout_of<R"~(10X,"TOTAL OF ",I4," TRANSACTION RECORDS")~">();

}  // namespace zacc::reports::listings_layouts

#endif

// The layouts of the statistics block lines, as compile-time objects that the
// writers use and the tests read their columns from.
#ifndef ZACC_REPORTS_STATISTICS_BLOCKS_LAYOUTS_H
#define ZACC_REPORTS_STATISTICS_BLOCKS_LAYOUTS_H

#include "reports/layout.h"

namespace zacc::reports::statistics_blocks_layouts {

inline constexpr auto characteristics_heading = layout_of<
    R"~(/,/,23X,"PROBLEM CHARACTERISTICS STATISTICS",/,23X,34("-"),/,/,2(1X,"CHARACTERISTICS",9X,"AVG.",5X,"MAX.",5X,"MIN.",5X),/,2(1X,15("-"),9X,4("-"),5X,4("-"),5X,4("-"),5X))~">();
inline constexpr auto characteristics_row = layout_of<R"~(2(1X,4A4,A2,2X,I8,1X,I8,1X,I8,5X))~">();
inline constexpr auto resource_heading = layout_of<
    R"~(/,28X,"RESOURCE UNITS (VFRU) SUMMARY",/,28X,29("-"),/,/,2(1X,"RESOURCE TYPE",2X,"USAGE",4X,"RESOURCE UNITS",5X),/,2(1X,13("-"),2X,5("-"),4X,14("-"),5X))~">();
inline constexpr auto resource_row = layout_of<R"~(2(1X,2A4,7X,I5,9X,F9.2,5X))~">();
inline constexpr auto resource_total = layout_of<R"~(/,30X,"TOTAL VFRU: ",F12.2)~">();

}  // namespace zacc::reports::statistics_blocks_layouts

#endif

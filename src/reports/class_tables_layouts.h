// The layouts of the class table lines, as compile-time objects that the
// writers use and the tests read their columns from.
#ifndef ZACC_REPORTS_CLASS_TABLES_LAYOUTS_H
#define ZACC_REPORTS_CLASS_TABLES_LAYOUTS_H

#include "reports/layout.h"

namespace zacc::reports::class_tables_layouts {

// The leading slash writes an empty line, and a doubled slash leaves one between lines. The last
// rule needs no slash, since the end of the layout writes it.
inline constexpr auto summary_it_heading = layout_of<
    R"~(/," THE FOLLOWING FOUR TABLES PROVIDE ADDITIONAL"," INFORMATION USEFUL FOR",/," ANALYSIS OF INPUT TRANSLATOR AND SIMULATION PROGRAM"," UTILIZATION",/,/,24X,"VESTRAFLOW INPUT TRANSLATOR RUN ANALYSIS",/,24X,40("-"),/,/,9X,"TOTAL             NO. RUNS             ",8X,"   CPU-SEC        ",/,1X,"CLASS   RUNS    AVERAGE   MAXIMUM   MINIMUM   AVERAGE   ","MAXIMUM   MINIMUM",/,1X,5("-"),3X,5("-"),3X,6(7("-"),3X))~">();
inline constexpr auto summary_sp_heading = layout_of<
    R"~(/,/,24X,"VESTRAFLOW SIMULATION PROGRAM RUN ANALYSIS",/,24X,42("-"),/,/,9X,"TOTAL             NO. RUNS             ",8X,"   CPU-SEC        ",/,1X,"CLASS   RUNS    AVERAGE   MAXIMUM   MINIMUM   AVERAGE   ","MAXIMUM   MINIMUM     LINKS   OLDMODS",/,1X,5("-"),3X,5("-"),3X,8(7("-"),3X))~">();
// Values are right-aligned with the heading rules although some fields are one column wider: I6
// ends in column 14 like its 5 dashes, and the first F8.2 in column 54 like its 7.
inline constexpr auto summary_row = layout_of<R"~(1X,A4,3X,I6,3(3X,I7),3(2X,F8.2),2(3X,I7))~">();
// The 27 dashes span the three CPU columns, 48 to 74: three widths of 7 plus two gaps of 3.
inline constexpr auto summary_it_separator = layout_of<R"~(1X,5("-"),3X,5("-"),33X,27("-"))~">();
inline constexpr auto summary_sp_separator =
    layout_of<R"~(1X,5("-"),3X,5("-"),33X,27("-"),2X,2(2X,7("-")))~">();
// The run total ends in column 14 and the last two counts in 84 and 94, under their columns in
// summary_row; changing a caption's length shifts them.
inline constexpr auto summary_total = layout_of<
    R"~(1X,"TOTAL:",1X,I6,18X,"TOTAL CPU TIME:",I3,":",I2,":",I2,":",F5.2,1X,"(DD:HR:MN:SEC)",I7,3X,I7)~">();
inline constexpr auto identifier_heading = layout_of<
    R"~(26X,"VESTRAFLOW RUN ANALYSIS",/,26X,23("-"),/,/,8X,"IT",5X,"<      IT CPU-SEC       >",2X,"SP",5X,"<      SP CPU-SEC       >",/,1X,"CLASS",2(2X,"USAGE",2X,"AVERAGE",2X,"MAXIMUM",2X,"MINIMUM"),2X,"  LINKS",2X,"OLDMODS",/,1X,5("-"),2(2X,5("-"),2X,7("-"),2X,7("-"),2X,7("-")),2X,7("-"),2X,7("-"))~">();
inline constexpr auto identifier_row = layout_of<R"~(1X,A4,1X,2(2X,I5,3(1X,F8.2)),2X,I7,2X,I7)~">();
// Each clock with its caption fills the 25 columns under its rule. The two final slashes leave two
// empty lines after the double rule.
inline constexpr auto identifier_totals = layout_of<
    R"~(8X,5("-"),2X,25("-"),2X,5("-"),2X,25("-"),2X,7("-"),2X,7("-"),/,1X,"TOTAL: ",I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I7,2X,I7,/,8X,5("="),2X,25("="),2X,5("="),2X,25("="),2X,7("="),2X,7("="),/,/)~">();

}  // namespace zacc::reports::class_tables_layouts

#endif

// The layouts of the run analysis matrix lines, as compile-time objects that the
// writers use and the tests read their columns from.
#ifndef ZACC_REPORTS_SUMMARY_MATRIX_LAYOUTS_H
#define ZACC_REPORTS_SUMMARY_MATRIX_LAYOUTS_H

#include "reports/layout.h"

namespace zacc::reports::summary_matrix_layouts {

// Line layouts of the run analysis matrix: page heading, identifier row, separator, totals and
// legend. Heading, row and totals share one column grid, so a width changed in one must be changed
// in the others. Numbers 3 and 7 of the heading have no layout because the writer puts blank lines
// there.
inline constexpr auto heading_line_1 = layout_of<R"~(50X,"VESTRAFLOW RUN ANALYSIS")~">();
inline constexpr auto heading_line_2 = layout_of<R"~(50X,"-----------------------")~">();
inline constexpr auto heading_line_4 = layout_of<
    R"~(36X,"<-----INPUT TRANSLATOR---->        ","<-------------SIMULATION PROGRAM------------->    TOTL")~">();
// The 4A4 field takes the four-word heading of the ID kind.
inline constexpr auto heading_line_5 = layout_of<
    R"~(8X,4A4,"            STD EDT CST DRS TGS ADA PCE K+     ","STD EDT CST DRS TGS  TOT      VFRU    CPU-SEC     RUNS  ABN")~">();
inline constexpr auto heading_line_6 = layout_of<
    R"~(1X,32("-"),3X,8("---",1X),3X,5("---",1X),"----",1X," ---------","  ---------    ----  ---")~">();
// Each I4 spans a blank and three dashes, so counts up to 999 stay apart and a four-digit count
// touches its neighbour.
inline constexpr auto row_line =
    layout_of<R"~(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)~">();
inline constexpr auto separator_line = layout_of<
    R"~(1X,32("="),3X,8("===",1X),3X,5("===",1X),"====",1X," =========","  =========    ====  ===")~">();
// I4 and 30X take the place of the 32-character name and its 2X gap, which keeps the class counts
// in their columns.
inline constexpr auto totals_line =
    layout_of<R"~(1X,I4,30X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)~">();
// One write prints the whole legend: a slash starts a new line, while literals joined by a comma
// alone continue the same line.
inline constexpr auto legend = layout_of<
    R"~(/,/,/,/," LEGEND:",/,"  STD  = STANDARD RUNS",/,"  EDT  = EDIT RUNS",/,"  CST  = COST RUNS",/,"  DRS  = DATA REGRESSION RUNS",/,"  TGS  = TABLE GENERATION RUNS",/,"  ADA  = ASSAY DATA ANALYSIS RUNS",/,"  PCE  = PROPERTY CONSTANT ESTIMATION RUNS",/,"  K+   = KORVEL TOOLSETS RUNS",/,"  TOT  = TOTAL SIMULATION PROGRAM RUNS",/,"  VFRU = VESTRAFLOW RESOURCE UNITS",/,"  TOTL RUNS = TOTAL INPUT TRANSLATOR (IT) AND SIMULATION"," PROGRAM",/,"         (SP) RUNS INITIATED, INCLUDING UNSUCCESSFUL RUNS."," (A RUN",/,"         THAT INCLUDES BOTH IT AND SP IS COUNTED AS ONE RUN)",/,"  ABN  = RUNS THAT TERMINATED ABNORMALLY, I.E., NOT UNDER"," NORMAL",/,"         VESTRAFLOW SYSTEM CONTROL.")~">();

}  // namespace zacc::reports::summary_matrix_layouts

#endif

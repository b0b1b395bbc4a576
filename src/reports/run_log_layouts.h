// The layouts of the run log lines, as compile-time objects that the
// writers use and the tests read their columns from.
#ifndef ZACC_REPORTS_RUN_LOG_LAYOUTS_H
#define ZACC_REPORTS_RUN_LOG_LAYOUTS_H

#include "reports/layout.h"

namespace zacc::reports::run_log_layouts {

// Column layouts for one identifier's run log, written as format strings that layout_of turns into
// constants at compile time. The header lines, the entry lines and the closing lines are separate
// objects, but they share one column grid. A width changed in header_line_6 therefore has to be
// matched in long_line_1 and short_line, or the figures drift from under their dashes.
inline constexpr auto header_line_1 = layout_of<R"~(A1,25X,"VESTRAFLOW RUN LOG FOR ID: ",8A4)~">();
inline constexpr auto header_line_2 =
    layout_of<R"~(28X,"FROM ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)~">();
inline constexpr auto header_line_4 =
    layout_of<R"~(23X,2("RUN",2X),"<",4X,"IT",3X,">",1X,"<",4X,"SP",3X,">",1X,"PDF NAME")~">();
inline constexpr auto header_line_5 = layout_of<
    R"~(4X,"DATE",8X,"TIME",3X,"CLAS",1X,"TYPE",1X,2("RC",2X,"CPU-SEC",1X),"(RUN ID)",1X,"VFRU USED",1X,"ACCOUNT NO",1X,"PROJECT-ID")~">();
inline constexpr auto header_line_6 = layout_of<
    R"~(1X,10("-"),3X,8("-"),2(1X,4("-")),2(1X,"--",1X,8("-")),1(1X,8("-")),1X,9("-"),1X,10("-"),1X,10("-"))~">();
// Each F9.2 covers the blank and the eight dashes of CPU-SEC, so 99999.99 still leaves a gap.
inline constexpr auto long_line_1 =
    layout_of<R"~(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2,1X,2A4,3X,2A4,1X)~">();
inline constexpr auto long_line_2 =
    layout_of<R"~(2X,"  PROJECT-NAME: ",8A4,2X,"  USER-NAME: ",5A4)~">();
// Matches long_line_1 up to the VFRU field, then stops before the account and project columns.
inline constexpr auto short_line =
    layout_of<R"~(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2)~">();
inline constexpr auto input_file_line = layout_of<R"~(2X,"  INPUT FILE NAME: ",20A4)~">();
inline constexpr auto closing_runs_line =
    layout_of<R"~(18X,"TOTAL NO OF RUNS: ",I5,2X,",",I5," OF WHICH TERMINATED ABNORMALLY")~">();
inline constexpr auto closing_vfru_line = layout_of<R"~(57X,"TOTAL VFRUS: ",F10.2)~">();

}  // namespace zacc::reports::run_log_layouts

#endif

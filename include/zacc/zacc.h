// The accounting-report library: its two entries and its shared record.
// Every argument is passed by reference, as a Fortran host passes it.
#ifndef ZACC_ZACC_H
#define ZACC_ZACC_H

#include <stdint.h>

#include "zacc/zacc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Channel numbers and page length, filled by the host before each call of
// ZACC_ACTRPT: 0 accounting, 1 diagnostic, 2 summary, 3 detail, 8 progress,
// 10 page length. Zero when the library is loaded; the library only reads it.
ZACC_API extern int64_t ZACC_ACRCOM[12];

// Writes the complete set of accounting reports for the identifiers of one
// kind (1 logon IDs, 2 accounts, 3 project IDs, 4 project names, 5 user
// names) over one report period. id_names holds 8 text words per row,
// id_order (1-based rows) and id_selected have *id_count entries; dates are
// month, day, year. `unused` is never read.
ZACC_API void ZACC_ACTRPT(const int64_t *id_kind, const int64_t *id_names, const int16_t *id_order,
                          const int64_t *name_words, const int64_t *id_count,
                          const int64_t file_first[3], const int64_t file_last[3],
                          const int64_t report_from[3], const int64_t report_to[3],
                          const void *unused, const int64_t *id_selected);

// Gives the site identifier (4 text words) and the product version (2 text
// words) in the form the report headers print.
ZACC_API void ZACC_ACCSIT(int64_t site[4], int64_t version[2]);

#ifdef __cplusplus
}
#endif

#endif

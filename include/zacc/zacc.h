// The accounting-report library: its two entries and its shared record.
// Every argument is passed by reference, as a Fortran host passes it.
//
// Calls and threads. The library keeps nothing from one call to the next
// and starts no threads unless the host offers them: a call's state is its
// own and ends with it, and
// calls made one after another, from any thread, do not affect each other.
// Calls must not overlap, though: both entries read process-wide records
// (ZACC_ACRCOM, DMS_TINFO, the site and version services), ZACC_ACTRPT
// writes DMS_TINFO's host word, and every call goes through the kvdms units,
// whose table and observers are process-wide too. A host that calls from
// several threads serialises the calls, and leaves ZACC_ACRCOM, DMS_TINFO and
// the units a call uses alone until it returns. The kvdms observers are
// called on the calling thread, during the call.
//
// Worker threads. A host that offers workers for the call's accounting unit
// (kvdms_offer_workers, 2 or more, at most ZACC_MAX_WORKERS counted; the
// tools do) lets a call of ZACC_ACTRPT with several identifiers start up to
// that many threads for the identifiers' statistics and report lines
// (and, with many identifiers, for making their state and reading their
// lines back from the temporary files below).
// They end before the call returns, never call kvdms or the host, and
// change nothing the host sees: the reports, DMS_TINFO's host word, the
// unit's position after the call and the progress notes are those of a call
// without them. A thread that cannot be started (for any reason) leaves its
// work to the calling thread; without workers, or when none can be
// started, the call runs on the calling thread alone.
//
// Memory. A call with several identifiers reads the accounting file once
// in file order and keeps each identifier's report lines until they are
// written out in list order: up to 32 MiB of them in memory, the rest in
// temporary files that the system removes when they are closed or the
// process ends, however it ends. They go to the directory the environment
// variable TMPDIR names when it is set and not empty, else /tmp (on
// Windows, the system's temporary directory: TMP, TEMP, ...); a host that
// reports on large files points TMPDIR at a disk with room. With 512
// identifiers or more, up to 8 MiB more hold lines read back from those
// files ahead of their writing out.
//
// Failures. No exception leaves either entry. When the one pass over the
// file that serves all identifiers of a call finds no memory for their work
// on threads, it runs on the calling thread alone, then with the least of
// their lines in memory (the rest in the temporary files); when it finds
// none even so (or meets a record whose fields depend on the records before it), the
// identifiers after the first run as one pass each after it. Either way the
// call writes the same reports, and tells the host at its end what it did
// instead and why (kvdms_note_slower: the host's reporter hears it as
// KVDMS_SLOWER; kvdms prints it when the host has no reporter). A failure
// nothing can take the place of ends the call, and its reports are
// incomplete: no memory for a report line, a temporary file that cannot be
// made, written in full or read back (a write that fails, or goes out short
// as on a full disk, fails that file for good: nothing more is written to
// it or read from it), a line that does not go out. Every call tells kvdms
// how it ended (kvdms_note_call_outcome): the host asks
// kvdms_last_call_outcome after the call, and its reporter hears a call
// that ended early (KVDMS_CALL_FAILED) with what failed in the system's
// words and, for a temporary file, its directory. Without a reporter, a
// call that ended early for any cause but a line that did not go out is
// said in one line on the standard error stream, "zacc: ZACC_ACTRPT ended
// early (CAUSE); its reports are incomplete".
#ifndef ZACC_ZACC_H
#define ZACC_ZACC_H

#include <stdint.h>

#include "zacc/zacc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// The most worker threads a call uses, whatever the host offers (see
// "Worker threads" above, and data.h's report_request::workers).
enum { ZACC_MAX_WORKERS = 64 };

// Words of ZACC_ACRCOM: the channel numbers and the page length; the
// other words are not read.
enum {
  ZACC_ACRCOM_ACCOUNTING_UNIT = 0,
  ZACC_ACRCOM_DIAGNOSTIC_UNIT = 1,
  ZACC_ACRCOM_SUMMARY_UNIT = 2,
  ZACC_ACRCOM_DETAIL_UNIT = 3,
  ZACC_ACRCOM_PROGRESS_UNIT = 8,
  ZACC_ACRCOM_PAGE_LENGTH = 10,
  ZACC_ACRCOM_WORDS = 12
};

// Channel numbers and page length, filled by the host before each call of
// ZACC_ACTRPT. Zero when the library is loaded; the library only reads it.
ZACC_API extern int64_t ZACC_ACRCOM[ZACC_ACRCOM_WORDS];

// Writes the complete set of accounting reports for the identifiers of one
// kind (1 logon IDs, 2 accounts, 3 project IDs, 4 project names, 5 user
// names) over one report period. id_names holds 8 text words per row,
// id_order (1-based rows) and id_selected have *id_count entries; dates are
// month, day, year. `unused` is never read.
//
// The limits are the host's to keep: kind 1 to 5; name_words 0 to the width
// of the kind's identifier field (6, 2, 2, 8, 5 words); every id_order entry
// of a selected identifier a row of id_names. They are not checked, and a
// value outside them never makes the library read or write outside its own
// storage; it does this instead:
// - a kind outside 1 to 5 has no identifier field: every record reads as a
//   blank identifier ("**BLANK*") and the matrix heading is blank;
// - name_words below 0 or above 8 matches no record, and the listings print
//   no name word or all 8; a count up to 8 but past the kind's field also
//   compares the record words that follow the field;
// - an id_order row below 1 is a name of 8 blank words, which no record has;
// - an id_count of 0 or less processes nothing: headers and a count of 0;
// - a page length (ZACC_ACRCOM_PAGE_LENGTH) of 0 or less starts a new page before
//   every run-log entry and matrix row.
// The host's arrays are read where the arguments point: id_order and
// id_selected for *id_count entries, id_names at the rows named by selected
// entries. Shorter arrays, or a row past the end of id_names, are outside
// what any check in the library can see.
//
// A number too wide for its column prints as asterisks, as the layouts
// always have; the library tells kvdms how many a line has
// (kvdms_note_overflow), so that a host can say so (kvdms_overflow_count).
//
// Every report unit must be open for reports. A line that does not go out
// (a unit that is not, a failed write such as on a full disk) leaves the
// reports incomplete: the call writes nothing more, starts no further
// identifier, and returns; the unit's failure is the host's to see (kvdms
// reports it when the unit is closed).
ZACC_API void ZACC_ACTRPT(const int64_t *id_kind, const int64_t *id_names, const int16_t *id_order,
                          const int64_t *name_words, const int64_t *id_count,
                          const int64_t file_first[3], const int64_t file_last[3],
                          const int64_t report_from[3], const int64_t report_to[3],
                          const void *unused, const int64_t *id_selected);

// Gives the site identifier (4 text words) and the product version (2 text
// words) in the form the report headers print; blank words, and an outcome
// that says why (kvdms_last_call_outcome), when the query fails.
ZACC_API void ZACC_ACCSIT(int64_t site[4], int64_t version[2]);

#ifdef __cplusplus
}
#endif

#endif

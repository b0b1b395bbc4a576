// Stand-in for the host's record input/output service and shared records.
//
// Units are channel numbers: any 32-bit value. An accounting unit holds a Fortran
// unformatted sequential file (4-byte little-endian length markers around
// each record, negative markers chaining the subrecords of records over
// 2 GiB); a report unit is a text file written line by line.
//
// No exception leaves an entry: a failure inside kvdms itself (no memory for
// a unit) is told to the reporter (KVDMS_FAILURE) and the entry returns its
// failure value (-1 from the openings of accounting units).
#ifndef ZACC_KVDMS_H
#define ZACC_KVDMS_H

#include <stdint.h>

#include "zacc/kvdms_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Words of DMS_TINFO: where each text field starts and how many text words
// it has, and the word that receives the host word of every full transaction
// record read.
enum {
  KVDMS_TINFO_PLATFORM = 19,
  KVDMS_TINFO_PLATFORM_WORDS = 2,
  KVDMS_TINFO_VERSION = 21,
  KVDMS_TINFO_VERSION_WORDS = 2,
  KVDMS_TINFO_SITE = 23,
  KVDMS_TINFO_SITE_WORDS = 4,
  KVDMS_TINFO_HOST_WORD = 223,
  KVDMS_TINFO_WORDS = 256
};

// The host's installation record: words 19-20 platform, 21-22 version,
// 23-26 site identifier (text words); word 223 receives the host word of
// every full transaction record read.
KVDMS_API extern int64_t DMS_TINFO[KVDMS_TINFO_WORDS];

// The host's carriage-control record; its first character ('1' unless the
// host changes it) opens every page.
KVDMS_API extern char DMS_CARRC[8];

// Opens an accounting file read-only on `unit` (closing whatever that unit
// had open). 0 = ok; non-zero for a missing or unreadable file or a
// directory, told to the reporter with its cause. The one-file case of
// kvdms_open_accounting_files: "-" is standard input, and a gzip or zstd
// file is read as its decompressed content.
KVDMS_API int kvdms_open_accounting(int32_t unit, const char *path);

// Opens the accounting files paths[0] to paths[count - 1] read-only on
// `unit` as one accounting file, read in that order (closing whatever that
// unit had open), as monthly files are combined. Record positions
// (kvdms_tell, kvdms_seek) are offsets in the files' concatenation. Each
// file's frames are checked within that file: a frame never spans two
// files, so a last frame cut as a record still being written is the end of
// the input only in the last file with bytes, and damage anywhere else.
// Damage in one file ends the whole input there.
//
// "-" is standard input (at most once). A pipe or a device is read into
// memory: as the reading gets there when it is the last file (where the
// system allows: POSIX), else whole when opened; its first frame is judged
// as it arrives, within its first 64 KiB. A file starting with the magic
// bytes of gzip (concatenated members too) or zstd (any number of frames)
// is read as its decompressed content, whatever its name, decompressed as
// it is read: only a stretch of a few MiB of it is held (more only for a
// record that needs it, up to the input limit), a rewind or a seek before
// that stretch decompresses it again from its start, and a compressed file
// before another one is decompressed once when opened, to know its size.
// Its compressed bytes are mapped (a compressed stream's are read whole
// into memory). A corrupt or truncated stream, where found when opened (in
// its first frame), a build without the decompressor, or a first frame past
// the input limit makes it fail to open; found later, it ends the input
// there (KVDMS_INPUT_FAILED).
//
// 0 = ok; k (1 to count) when the k-th file cannot be opened, read or
// decompressed, told to the reporter with its cause, the unit left closed;
// -1 when `count` is below 1 or a path is NULL.
KVDMS_API int kvdms_open_accounting_files(int32_t unit, const char *const *paths, int64_t count);

// The most that the content of a stream (a pipe, standard input) or of a
// compressed file may hold in memory, in bytes: an input past it is not
// read further (see kvdms_set_reporter, KVDMS_INPUT_LIMIT). 0 or less sets
// the default again: half of the machine's physical memory. Applies to
// units opened afterwards.
KVDMS_API void kvdms_set_input_limit(int64_t bytes);
KVDMS_API int64_t kvdms_input_limit(void);

// Whether file `index` (0 to count - 1, in the order opened) of an
// accounting unit begins as an accounting file does: 0 when it is empty or
// its first frame is well formed or a record being written (or, reading
// past damage, reading takes up again within its first MiB); 1 when not,
// with *head and *length set to its first bytes (at most 512, valid until
// the unit is closed; decompressed, for a compressed file) to tell what it
// is instead; -1 for no such unit or file. The unit's position stays.
KVDMS_API int kvdms_check_file_start(int32_t unit, int64_t index, const unsigned char **head,
                                     int64_t *length);

// The file (0 to count - 1) of an accounting unit in which damage ended the
// input, or -1 when none was found (or no such unit).
KVDMS_API int64_t kvdms_damaged_file(int32_t unit);

// Reading past damage, for a host that recovers what it can (off when a
// unit is opened; set before the first read): a damaged frame of an
// accounting unit then ends no input. Reading takes up again, within the
// same file, at the next offset where a frame the engine could have
// written checks out (one subrecord, its markers equal, 1 to 1472 bytes)
// and the frame after it checks out too or ends the file; the bytes
// between are dropped, each stretch told once to the reporter
// (KVDMS_DROPPED) and kept for kvdms_dropped_range. An empty frame is
// dropped likewise (the engine writes none; zeroes are what a crash leaves).
// A last record still being written, a file cut short while open and a
// stream past the input limit end the input as they do otherwise. A stream,
// or a compressed file's window, brings in as much past the damage as that
// search needs (a stream is read to its end by kvdms_file_bytes). A host that
// reads a unit's bytes in place (kvdms_file_bytes) reads them as they are:
// it asks kvdms_reads_past_damage and reads such a unit through
// kvdms_read_record instead. kvdms_read_past_damage: 0 = ok; non-zero for a
// unit that is not an open accounting unit. kvdms_reads_past_damage: 1 when
// the unit reads past damage, else 0.
KVDMS_API int kvdms_read_past_damage(int32_t unit, int on);
KVDMS_API int kvdms_reads_past_damage(int32_t unit);

// The stretches an accounting unit reading past damage has dropped so far,
// in the order of the input: their number (0 for no such unit), and the
// `index`-th (0 to count - 1): its file (0 to the unit's count - 1), the
// offsets of its first and last bytes in that file, and *cause (may be
// NULL; valid until the unit is closed) the damage that began it in words.
// 0 = ok; non-zero for no such stretch.
KVDMS_API int64_t kvdms_dropped_count(int32_t unit);
KVDMS_API int kvdms_dropped_range(int32_t unit, int64_t index, int64_t *file, int64_t *first,
                                  int64_t *last, const char **cause);

// Creates or truncates a report file on `unit` (closing whatever that unit
// had open). 0 = ok; non-zero told to the reporter with its cause.
KVDMS_API int kvdms_open_report(int32_t unit, const char *path);

// Opens a report unit on a file the host has open for writing: `file` is a
// file descriptor (a HANDLE on Windows), which the unit duplicates, so that
// closing the unit leaves the host's own open; `name` is for messages. A
// host that makes its outputs itself (exclusively, never through a link)
// writes them this way without their names being opened again. With
// KVDMS_REPORT_ESCAPE_CONTROLS in `flags`, the control bytes within lines
// are written as \xNN (for a terminal, where they would act). 0 = ok;
// non-zero told to the reporter with its cause.
enum { KVDMS_REPORT_ESCAPE_CONTROLS = 1 };
KVDMS_API int kvdms_open_report_file(int32_t unit, intptr_t file, const char *name, int flags);

// Opens `unit` as a report unit that takes every line and keeps none, for a
// report nobody asked for (closing whatever that unit had open). 0 = ok.
KVDMS_API int kvdms_open_discard(int32_t unit);

// 1 when `unit` is open to discard its lines (kvdms_open_discard), else 0.
// The library asks before a call and does not format lines for such a unit.
KVDMS_API int kvdms_unit_discards(int32_t unit);

// Flushes and closes `unit`. 0 = ok; non-zero when anything on the unit
// failed (a write error, a damaged accounting file) or it was not open.
KVDMS_API int kvdms_close(int32_t unit);

// The host's reporter of problems on units, called once for each as it is
// found, with `path` the unit's file (of an accounting unit over several
// files, the one concerned; "standard input" for "-"), and offsets in that
// file (in the decompressed content of a compressed file):
// - KVDMS_DAMAGE: the first damaged frame of an accounting unit, which ends
//   the file there (`offset` its byte offset, `cause` in words such as
//   "record length past end of file");
// - KVDMS_INCOMPLETE_LAST: the last frame of an accounting file is a record
//   still being written (cut by the end of the file after a head cut short,
//   or a head claiming at most 1472 bytes): the file ends before it, which is
//   not damage (`offset` where it starts);
// - KVDMS_FAILURE: a failed open, or the first failed write or close of a
//   report unit (`offset` -1, `cause` the system's words); also a failure
//   inside kvdms itself, such as no memory for a unit (`path` "" when no
//   file is concerned);
// - KVDMS_INPUT_LIMIT: a stream is larger than the input limit
//   (kvdms_set_input_limit), or a record of a compressed file's content
//   needs more than it: when it is opened (the open fails, `offset` -1), or,
//   for a stream read as it arrives and a compressed content decompressed as
//   it is read, where its reading got to, which ends the input at the first
//   frame not whole in what had arrived (`offset` where that frame starts);
//   `cause` gives the limit in bytes;
// - KVDMS_INPUT_FAILED: a stream read as it arrives could not be read on
//   (`cause` the system's words), or a compressed content turned out corrupt
//   or truncated, which ends the input likewise;
// - KVDMS_SLOWER: a library call reading an accounting unit took a slower
//   way than the one it meant to, and says which and why in `cause` (such as
//   "2 of 4 threads could not be started; their work was done on the calling
//   thread"), once each at the end of the call (see kvdms_note_slower;
//   `offset` -1, `path` the unit's first file). The reports are the same;
// - KVDMS_CALL_FAILED: a library call ended early (see
//   kvdms_note_call_outcome): `unit` 0, `offset` the outcome (a
//   KVDMS_CALL_... value), `path` the directory of the temporary file that
//   failed ("" for other outcomes), `cause` what failed in the system's
//   words.
// - KVDMS_DROPPED: reading past damage (kvdms_read_past_damage), a stretch
//   of the file dropped (`offset` its first byte, `cause` the damage that
//   began it in words, "empty record frame" for an empty one); the input
//   goes on past it;
// KVDMS_INPUT_LIMIT and KVDMS_INPUT_FAILED count as damage for the unit's
// close. Without a reporter, the first two are printed on stderr as
// "kvdms: PATH: damaged record frame at byte offset N: CAUSE" and
// "kvdms: PATH: incomplete last record at byte offset N", a slower way as
// "kvdms: PATH: slower: CAUSE", failures are left to the units' statuses,
// and a call that ended early is said by the library. NULL removes it.
enum {
  KVDMS_DAMAGE = 1,
  KVDMS_INCOMPLETE_LAST = 2,
  KVDMS_FAILURE = 3,
  KVDMS_INPUT_LIMIT = 4,
  KVDMS_INPUT_FAILED = 5,
  KVDMS_SLOWER = 6,
  KVDMS_CALL_FAILED = 7,
  KVDMS_DROPPED = 8
};
typedef void (*kvdms_reporter)(void *context, int32_t unit, const char *path, int kind,
                               int64_t offset, const char *cause);
KVDMS_API void kvdms_set_reporter(kvdms_reporter reporter, void *context);

// Numbers printed as asterisks on a report unit since it was opened, as the
// library told them (kvdms_note_overflow); 0 for a unit that is not an open
// report unit. Asked before the unit is closed.
KVDMS_API int64_t kvdms_overflow_count(int32_t unit);

// The site information service: the installation's site identifier, or
// NULL for none. The text is copied (without memory for it: none, told to
// the reporter).
KVDMS_API void kvdms_set_site_id(const char *site_or_null);

// The site identifier set above, or NULL.
KVDMS_API const char *kvdms_site_id(void);

// Converts a NUL-terminated text into *n characters in text-word form (four
// characters to an 8-byte word, each followed by four blanks), blank-padded.
KVDMS_API void s2hol(const char *text, int64_t *words, const int64_t *n);

// Observer of a host program (a progress display): called after every line
// written to a report unit (text, length) and after every record read from
// an accounting unit (text NULL, length = records read since the last
// rewind; a record read again after a step back counts once). NULL removes
// it.
typedef void (*kvdms_observer)(void *context, int32_t unit, const char *text, int64_t length);
KVDMS_API void kvdms_set_observer(kvdms_observer observer, void *context);

// Observer of how far a library call has got (a progress display), called
// with what the library tells kvdms_note_progress. `position` is the pass:
// an identifier's place in the call's list (1 to `count`, as the listings
// number it), or 0 for the batch engine's first pass, which reads the file
// once for all identifiers; `count` is the number of entries in the list.
// `records` counts the records the pass has handled so far: in a pass that
// reads the file (pass 0, and each identifier's pass when the sequential
// engine runs) the records read since the pass began, a record read again
// after a step back counting once; in the batch engine's pass for one
// identifier, which visits only that identifier's records, those visited.
// Every pass is told at its start (records 0), after every 1024 records,
// and at its end. NULL removes it.
typedef void (*kvdms_progress_observer)(void *context, int64_t position, int64_t count,
                                        int64_t records);
KVDMS_API void kvdms_set_progress_observer(kvdms_progress_observer observer, void *context);

// A host's request that the library call reading accounting units stop
// early (a user's interrupt): from any thread, and from a signal handler.
// From then on every accounting unit reads as though its input ended where
// it is (kvdms_read_record returns -1, which is neither damage nor told to
// the reporter) and kvdms_stop_requested answers 1, until kvdms_clear_stop.
// A library call that walks a unit's bytes in place (kvdms_file_bytes)
// asks kvdms_stop_requested between batches of records. The call then ends
// as at the end of its input, and the host that asked discards what it
// made. One request for the whole process: a host making calls on several
// threads stops them all.
KVDMS_API void kvdms_request_stop(void);
KVDMS_API void kvdms_clear_stop(void);
KVDMS_API int kvdms_stop_requested(void);

// ---- Operations the library calls ------------------------------------------

// Positions an accounting unit before its first record. 0 = ok.
KVDMS_API int kvdms_rewind(int32_t unit);

// Reads the next record of an accounting unit. Returns 0 and sets *bytes and
// *length; *bytes stay valid until the unit is closed. Returns 1 likewise
// when the bytes were assembled from subrecords, or come from a compressed
// file's content (decompressed as it is read): they then stay valid only
// until the next operation on the unit. Returns -1 at end of file (also
// after damaged framing, reported once: see kvdms_set_reporter) and on a unit
// that is not an open accounting unit. Damage ends the file where the
// damaged frame starts: the records before it stay readable after a rewind
// or seek. A file cut short while open is damage at the first frame that no
// longer fits; the unit notices when reading or seeking moves to another
// megabyte of the file or into another of its files, at a rewind, and after
// report output went out.
// Bytes handed out earlier that lie past the cut cannot be protected: the
// host sees a bus error when they are touched.
KVDMS_API int kvdms_read_record(int32_t unit, const unsigned char **bytes, int64_t *length);

// Positions an accounting unit before the record that the last read
// consumed (repeated, it stays there). 0 = ok; non-zero when no record was
// read since the last rewind or seek.
KVDMS_API int kvdms_step_back(int32_t unit);

// Byte offset of the next record's frame (what kvdms_seek takes back).
// Non-zero when the unit does not offer positions.
KVDMS_API int kvdms_tell(int32_t unit, int64_t *position);

// Positions an accounting unit at a frame offset obtained from kvdms_tell.
// Non-zero, the position unchanged, for an offset where no record frame
// starts (or past the end).
KVDMS_API int kvdms_seek(int32_t unit, int64_t position);

// The bytes of an accounting unit of one file as it holds them (a mapping,
// what was read from a pipe, or a compressed file's content), from its start
// to the end of its input as known now (a stream read as it arrives is read
// to its end first; a compressed file's content is decompressed whole into
// memory first, to stay, bounded by the input limit: ask
// kvdms_streams_content before): valid until the unit is closed. For
// a host program's own reading in place; nothing of it is checked, nor
// counted as read. Non-zero for a unit that is not an open accounting unit,
// or one of several files. A stream read as it arrives is read to its end
// first, or to its first damaged frame unless the unit reads past damage.
KVDMS_API int kvdms_file_bytes(int32_t unit, const unsigned char **bytes, int64_t *length);

// 1 when a file of an accounting unit is decompressed as it is read (a gzip
// or zstd file), so that its bytes are not held in place: kvdms_file_bytes
// would hold them all in memory. 0 otherwise, and for no such unit; 0 also
// once each such file was decompressed to its end into a kept file that
// is mapped (kvdms_keep_decompressed): its bytes are then held in place.
KVDMS_API int kvdms_streams_content(int32_t unit);

// Whether the content of an accounting unit's compressed files is kept, as
// it is decompressed from its start, in a temporary file without a name in
// the temporary directory ($TMPDIR, else /tmp), so that a second pass (a
// rewind, a seek back) reads it from there instead of decompressing it
// again: once decompressed to its end, a file's content is mapped from
// there like a plain file's (kvdms_file_bytes, kvdms_offer_walk), or,
// where the process cannot map that much, read through its window from
// there. Its pages are the system's cache, which it can write out. Where
// the directory has no room for it (blocks are reserved before they are
// written), the file is let go of at once and the content is decompressed
// again on every pass, as when off; the records are the same either way.
// A content that the window it is opened with holds whole is never
// decompressed again, and is not kept. `writers`: 0 keeps nothing (as when
// opened); 1 has the reading thread write the file; more has that many
// threads of the file's own write it beside the reading (a system that
// gives a file new pages can take longer over them than decompressing
// took); a thread that cannot be started leaves its share to the others.
// 0 = ok; non-zero for a unit that is not an open accounting unit.
KVDMS_API int kvdms_keep_decompressed(int32_t unit, int writers);

// Whether the compressed files of an accounting unit are decompressed on a
// thread of their own (one at a time), a few MiB ahead of the reading, so
// that decompressing overlaps the reader's work; off when opened (kvdms
// starts no thread unless the host asks). A thread that cannot be started
// leaves the decompressing to the reading. The thread never calls the
// host. 0 = ok; non-zero for a unit that is not an open accounting unit.
KVDMS_API int kvdms_decompress_ahead(int32_t unit, int on);

// How many threads let go of an accounting unit's large mapped files when
// it is closed, each dropping the pages of its own stretch; 1 (the caller's
// alone) when opened (kvdms starts no thread unless the host asks). A
// thread that cannot be started leaves its stretch to the caller's. The
// bytes read are the same either way. 0 = ok; non-zero for a unit that is
// not an open accounting unit.
KVDMS_API int kvdms_release_threads(int32_t unit, int threads);

// Whether an accounting unit answers kvdms_tell/kvdms_seek (on by default).
// A host that turns it off gets the library's sequential passes. Opening the
// unit again offers them again.
KVDMS_API void kvdms_offer_positions(int32_t unit, int on);

// Whether a library call may walk an accounting unit of one file in place
// (its bytes as kvdms_file_bytes gives them, in ranges on the threads the
// unit offers) instead of reading it record by record: off until the host
// turns it on, and only with positions offered. The reports are the same
// either way; a walk reads no record through kvdms_read_record (the
// observer hears none), and a frame that is no sound record leaves the file
// to be read record by record, which reports it. Opening the unit again
// takes the offer back. kvdms_walk_offered: 1 when offered, else 0 (also
// for a unit that reads past damage, whose records are not its bytes).
KVDMS_API void kvdms_offer_walk(int32_t unit, int on);
KVDMS_API int kvdms_walk_offered(int32_t unit);

// Appends one line (without its newline) to a report unit. 0 = ok; non-zero
// when the unit is not a report unit or a write on it has failed.
KVDMS_API int kvdms_write_line(int32_t unit, const char *text, int64_t length);

// Appends many lines at once: `text` holds `length` bytes of whole lines,
// each followed by "\n" and holding no "\n" of its own. The same as
// kvdms_write_line for each line in turn (the observer hears each), in one
// copy. 0 = ok; non-zero as for kvdms_write_line, the lines before the one
// that failed written.
KVDMS_API int kvdms_write_lines(int32_t unit, const char *text, int64_t length);

// Lines written at their places: a report unit writing a regular file (not
// opened to append), that escapes nothing and whose lines no observer hears,
// lets a library write lines straight into the file by offset (from
// several threads, with the system's positional writes). kvdms_take_place
// writes out what the unit buffered and gives the file (a descriptor; the
// unit keeps it open) and the offset of the unit's next line: 0 = ok,
// non-zero when the unit does not offer it (any other unit, or on Windows),
// and nothing is to be written by offset. kvdms_placed then says that
// `length` bytes were written from that offset, after which the unit's lines
// go on; or, with `error` non-zero, that the writing failed with that error
// number, which fails the unit as a failed write does (told to the reporter
// once). 0 = ok; non-zero when the unit has failed.
KVDMS_API int kvdms_take_place(int32_t unit, intptr_t *file, int64_t *offset);
KVDMS_API int kvdms_placed(int32_t unit, int64_t length, int error);

// The thread service: how many threads a library call that reads accounting
// unit `unit` may use for its work besides the calling thread's reading of
// the units. The offer belongs to the unit as it is open now: opening the
// unit again (or closing it) takes it back, and another unit's calls never
// see it. A library asks before each call, for the call's accounting unit;
// it starts threads only when the answer is 2 or more (the threads never
// call kvdms: every operation on a unit and every observer stays on the
// calling thread), and at most the library's own limit (ZACC_MAX_WORKERS in
// zacc.h). kvdms_offer_workers: 0 = ok; non-zero, nothing offered, for a
// unit that is not an open accounting unit. kvdms_workers: the count
// offered, 1 for a unit without an offer (or not open), never below 1.
KVDMS_API int kvdms_offer_workers(int32_t unit, int32_t count);
KVDMS_API int32_t kvdms_workers(int32_t unit);

// A library call reading accounting unit `unit` took a slower way: told to
// the reporter as KVDMS_SLOWER with `cause` (see kvdms_set_reporter). The
// library prints nothing of its own about it.
KVDMS_API void kvdms_note_slower(int32_t unit, const char *cause);

// How far the call has got: passed on to the progress observer, if any (see
// kvdms_set_progress_observer).
KVDMS_API void kvdms_note_progress(int64_t position, int64_t count, int64_t records);

// How a library call ended. The library tells kvdms at the end of every
// call of its entries (ZACC_ACTRPT, ZACC_ACCSIT); the host asks afterwards.
// - KVDMS_CALL_COMPLETE: the call did all it was asked;
// - KVDMS_CALL_WRITE_FAILED: a report line could not be written (the unit
//   that failed has told the reporter why, and kvdms_close fails for it);
// - KVDMS_CALL_OUT_OF_MEMORY;
// - KVDMS_CALL_TEMPORARY_FILE_FAILED: a temporary file (see zacc.h) could
//   not be made, written in full or read back; `directory` names where it was;
// - KVDMS_CALL_INTERNAL_ERROR: anything else.
// After any outcome but complete the call's reports are incomplete.
enum {
  KVDMS_CALL_COMPLETE = 0,
  KVDMS_CALL_WRITE_FAILED = 1,
  KVDMS_CALL_OUT_OF_MEMORY = 2,
  KVDMS_CALL_TEMPORARY_FILE_FAILED = 3,
  KVDMS_CALL_INTERNAL_ERROR = 4
};

// The library's outcome of the call that is ending. `directory` and `cause`
// (NULL for none) are copied, cut at 1023 and 255 bytes. Any outcome but
// complete goes to the reporter (KVDMS_CALL_FAILED); returns 1 when a
// reporter heard it, 0 when there is none (the library then says it on
// stderr) or the call was complete. Allocates nothing.
KVDMS_API int kvdms_note_call_outcome(int outcome, const char *directory, const char *cause);

// The outcome of the last library call, or -1 before any; *directory and
// *cause (either may be NULL) are set to its texts ("" for none), valid
// until the next call.
KVDMS_API int kvdms_last_call_outcome(const char **directory, const char **cause);

// A line the library wrote on a report unit had `fields` numbers too wide for
// their columns, printed as asterisks; the unit adds them up (see
// kvdms_overflow_count).
KVDMS_API void kvdms_note_overflow(int32_t unit, int64_t fields);

#ifdef __cplusplus
}
#endif

#endif

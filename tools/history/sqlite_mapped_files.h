// A SQLite VFS for reading a history in place: the system's own VFS, with
// a database file's pages taken from one read-only mapping of the whole
// file. SQLite's own mapping stops at the size it was built with (2 GB in
// Debian's), so a long history's later pages would be copied in by reads
// one page at a time.
#ifndef ZACC_HISTORY_SQLITE_MAPPED_FILES_H
#define ZACC_HISTORY_SQLITE_MAPPED_FILES_H

namespace zacc::history {

// The VFS's name for sqlite3_open_v2, registered at the first call (not
// as the default); null when it cannot be (no default VFS, no memory):
// SQLite's own VFS then reads.
const char *mapped_files_vfs();

}  // namespace zacc::history

#endif

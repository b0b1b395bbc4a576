#include "sqlite_mapped_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace zacc::history {

namespace {

constexpr const char *vfs_name = "zacc-mapped";

sqlite3_vfs *system_vfs = nullptr;  // the default VFS, which does the work
sqlite3_vfs mapped_vfs{};

// A file of ours: the system VFS's file (right after this, in the room
// SQLite gives each file) and, for a main database file, a descriptor of
// our own and its mapping.
struct mapped_file {
  sqlite3_file base;
  sqlite3_file *real;
  int fd;
  bool checked;  // whether a mapping was tried since the last unmapping
  unsigned char *map;
  sqlite3_int64 mapped;
};

// Room for the system's file after ours, aligned as SQLite aligns files.
constexpr int own_size = static_cast<int>((sizeof(mapped_file) + 7) / 8 * 8);

mapped_file *of(sqlite3_file *f) { return reinterpret_cast<mapped_file *>(f); }
sqlite3_file *real(sqlite3_file *f) { return of(f)->real; }

void unmap(mapped_file *f) {
  if (f->map != nullptr) ::munmap(f->map, static_cast<std::size_t>(f->mapped));
  f->map = nullptr;
  f->mapped = 0;
  f->checked = false;
}

// The whole file mapped, once it is certain that our descriptor reads the
// file the system VFS opened (its first bytes, the database header, agree).
void map_file(mapped_file *f) {
  f->checked = true;
  struct stat st {};
  if (f->fd < 0 || ::fstat(f->fd, &st) != 0 || st.st_size < 100) return;
  void *p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, f->fd, 0);
  if (p == MAP_FAILED) return;
  unsigned char head[100];
  if (f->real->pMethods->xRead(f->real, head, sizeof head, 0) != SQLITE_OK ||
      std::memcmp(head, p, sizeof head) != 0) {
    ::munmap(p, static_cast<std::size_t>(st.st_size));
    return;
  }
  f->map = static_cast<unsigned char *>(p);
  f->mapped = st.st_size;
}

int close_file(sqlite3_file *file) {
  mapped_file *f = of(file);
  unmap(f);
  if (f->fd >= 0) ::close(f->fd);
  f->fd = -1;
  return f->real->pMethods->xClose(f->real);
}
int read_file(sqlite3_file *f, void *out, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xRead(real(f), out, n, at);
}
int write_file(sqlite3_file *f, const void *in, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xWrite(real(f), in, n, at);
}
int truncate_file(sqlite3_file *f, sqlite3_int64 size) {
  unmap(of(f));
  return real(f)->pMethods->xTruncate(real(f), size);
}
int sync_file(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int file_size(sqlite3_file *f, sqlite3_int64 *size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int lock(sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int unlock(sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int check_reserved(sqlite3_file *f, int *out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int file_control(sqlite3_file *f, int op, void *arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int sector_size(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int device_characteristics(sqlite3_file *f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shm_map(sqlite3_file *f, int region, int size, int extend, void volatile **out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int shm_lock(sqlite3_file *f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shm_barrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shm_unmap(sqlite3_file *f, int delete_flag) {
  return real(f)->pMethods->xShmUnmap(real(f), delete_flag);
}
// A page inside the mapping is handed out in place; any other is read.
int fetch(sqlite3_file *file, sqlite3_int64 at, int n, void **out) {
  mapped_file *f = of(file);
  *out = nullptr;
  if (f->map == nullptr && !f->checked) map_file(f);
  if (f->map != nullptr && at >= 0 && at + n <= f->mapped) *out = f->map + at;
  return SQLITE_OK;
}
// p null: SQLite lets go of every page it had, and the file may have
// changed size; the next fetch maps it again.
int unfetch(sqlite3_file *file, sqlite3_int64, void *p) {
  if (p == nullptr) unmap(of(file));
  return SQLITE_OK;
}

// SQLite reads the methods of a version 3 file: the shared-memory ones
// only where the system file has them (WAL).
sqlite3_io_methods methods_of(const sqlite3_io_methods *system) {
  sqlite3_io_methods m{};
  m.iVersion = 3;
  m.xClose = close_file;
  m.xRead = read_file;
  m.xWrite = write_file;
  m.xTruncate = truncate_file;
  m.xSync = sync_file;
  m.xFileSize = file_size;
  m.xLock = lock;
  m.xUnlock = unlock;
  m.xCheckReservedLock = check_reserved;
  m.xFileControl = file_control;
  m.xSectorSize = sector_size;
  m.xDeviceCharacteristics = device_characteristics;
  const bool shm = system->iVersion >= 2 && system->xShmMap != nullptr;
  m.xShmMap = shm ? shm_map : nullptr;
  m.xShmLock = shm ? shm_lock : nullptr;
  m.xShmBarrier = shm ? shm_barrier : nullptr;
  m.xShmUnmap = shm ? shm_unmap : nullptr;
  m.xFetch = fetch;
  m.xUnfetch = unfetch;
  return m;
}

int open_file(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out_flags) {
  mapped_file *f = of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + own_size);
  f->fd = -1;
  f->checked = false;
  f->map = nullptr;
  f->mapped = 0;
  const int rc = system_vfs->xOpen(system_vfs, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods != nullptr) f->real->pMethods->xClose(f->real);
    return rc;
  }
  // One set of methods for each kind of system file (SQLite opens journals
  // and temporary files through the same VFS).
  static std::mutex made;
  static const sqlite3_io_methods *system_methods[4] = {};
  static sqlite3_io_methods ours[4];
  const sqlite3_io_methods *system = f->real->pMethods;
  {
    std::lock_guard lock(made);
    std::size_t k = 0;
    while (k < 4 && system_methods[k] != nullptr && system_methods[k] != system) ++k;
    if (k == 4) {  // more kinds than expected: the system file as it is
      f->real->pMethods->xClose(f->real);
      return SQLITE_CANTOPEN;
    }
    if (system_methods[k] == nullptr) {
      ours[k] = methods_of(system);
      system_methods[k] = system;
    }
    f->base.pMethods = &ours[k];
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr)
    f->fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return SQLITE_OK;
}

int delete_file(sqlite3_vfs *, const char *name, int sync_dir) {
  return system_vfs->xDelete(system_vfs, name, sync_dir);
}
int access_file(sqlite3_vfs *, const char *name, int flags, int *out) {
  return system_vfs->xAccess(system_vfs, name, flags, out);
}
int full_pathname(sqlite3_vfs *, const char *name, int n, char *out) {
  return system_vfs->xFullPathname(system_vfs, name, n, out);
}
void *dl_open(sqlite3_vfs *, const char *name) { return system_vfs->xDlOpen(system_vfs, name); }
void dl_error(sqlite3_vfs *, int n, char *out) { system_vfs->xDlError(system_vfs, n, out); }
void (*dl_sym(sqlite3_vfs *, void *handle, const char *symbol))() {
  return system_vfs->xDlSym(system_vfs, handle, symbol);
}
void dl_close(sqlite3_vfs *, void *handle) { system_vfs->xDlClose(system_vfs, handle); }
int randomness(sqlite3_vfs *, int n, char *out) {
  return system_vfs->xRandomness(system_vfs, n, out);
}
int sleep_for(sqlite3_vfs *, int microseconds) {
  return system_vfs->xSleep(system_vfs, microseconds);
}
int current_time(sqlite3_vfs *, double *out) { return system_vfs->xCurrentTime(system_vfs, out); }
int last_error(sqlite3_vfs *, int n, char *out) {
  return system_vfs->xGetLastError(system_vfs, n, out);
}
int current_time_64(sqlite3_vfs *, sqlite3_int64 *out) {
  return system_vfs->xCurrentTimeInt64(system_vfs, out);
}

bool register_vfs() {
  system_vfs = sqlite3_vfs_find(nullptr);
  if (system_vfs == nullptr || system_vfs->iVersion < 2 || system_vfs->xCurrentTimeInt64 == nullptr)
    return false;
  mapped_vfs.iVersion = 2;
  mapped_vfs.szOsFile = own_size + system_vfs->szOsFile;
  mapped_vfs.mxPathname = system_vfs->mxPathname;
  mapped_vfs.zName = vfs_name;
  mapped_vfs.xOpen = open_file;
  mapped_vfs.xDelete = delete_file;
  mapped_vfs.xAccess = access_file;
  mapped_vfs.xFullPathname = full_pathname;
  mapped_vfs.xDlOpen = dl_open;
  mapped_vfs.xDlError = dl_error;
  mapped_vfs.xDlSym = dl_sym;
  mapped_vfs.xDlClose = dl_close;
  mapped_vfs.xRandomness = randomness;
  mapped_vfs.xSleep = sleep_for;
  mapped_vfs.xCurrentTime = current_time;
  mapped_vfs.xGetLastError = last_error;
  mapped_vfs.xCurrentTimeInt64 = current_time_64;
  return sqlite3_vfs_register(&mapped_vfs, 0) == SQLITE_OK;
}

}  // namespace

const char *mapped_files_vfs() {
  static const bool registered = register_vfs();
  return registered ? vfs_name : nullptr;
}

}  // namespace zacc::history

// One load into the history: every input's new complete records, in one
// transaction, so that the database has all of them or none.
//
// A file is known by its identity: the hash and length of its first
// record's frame. The history keeps, for each file it has loaded from, how
// far it loaded (the end of the last complete record) and the hash of the
// bytes up to there. A file whose identity is known and whose bytes up to
// there are the same is that file again (itself, a copy, a rotated or
// grown version): only records past that point are added. A file whose
// identity is known but whose bytes before that point differ has changed
// since it was loaded, and is refused. Any other file is a new one, whose
// records are all added, equal records of other files or not: a record is
// its file and its offset there.
#ifndef ZACC_HISTORY_HISTORY_LOAD_H
#define ZACC_HISTORY_HISTORY_LOAD_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "database.h"
#include "zacc/accounting/record_fill.h"

namespace zacc::history {

struct record_ref {
  std::uint64_t offset = 0;  // of the record's frame in the file
  std::uint64_t end = 0;     // of the frame
  std::span<const unsigned char> bytes;
};

// An input file's records in order, and its bytes as they were when it
// was opened (a file that grows later is taken as it was then).
class record_input {
 public:
  virtual ~record_input() = default;
  virtual const std::string &name() const = 0;
  virtual std::span<const unsigned char> content() const = 0;
  // False after the last complete record, or at damage.
  virtual bool next(record_ref &record) = 0;
  // After next() returned false: how the records ended, for the loads
  // table ("end", "incomplete last record at byte offset N", "damaged
  // record frame at byte offset N: CAUSE").
  virtual std::string ended() const = 0;
};

struct input_outcome {
  std::uint64_t added = 0;    // records new to the history
  std::uint64_t present = 0;  // records it already had
  bool new_file = false;
};

class history_load {
 public:
  // Begins the transaction and brings the schema to the newest version
  // (a database that is not ours, or newer, is refused before anything is
  // written).
  history_load(database &db, std::string tool_version);
  ~history_load();  // rolls back unless committed
  history_load(const history_load &) = delete;
  history_load &operator=(const history_load &) = delete;

  // Adds the input's records that the history lacks. Throws a refused
  // database_error, naming the input, when it has changed since it was
  // loaded.
  input_outcome add(record_input &input);
  void commit();
  std::int64_t load_id() const { return load_id_; }

 private:
  database &db_;
  std::string tool_version_;
  std::string started_;
  std::int64_t load_id_ = 0;
  std::int64_t input_number_ = 0;
  bool committed_ = false;
  bool indexes_dropped_ = false;
  accounting::record_fill fill_;
};

// A 64-bit hash of the whole 8-byte words of `bytes`, continued from `h`
// (the hash of the words before them).
std::uint64_t content_hash(std::span<const unsigned char> bytes,
                           std::uint64_t h = 0xcbf29ce484222325ull);

}  // namespace zacc::history

#endif

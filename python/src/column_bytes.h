// The bytes of one column of rows, for numpy to own when done. Columns of
// a large file are big and written once, front to back: they are mapped
// memory of their own, in huge pages where the system gives them, so that
// the first touch of a page costs one fault per 2 MiB instead of per 4 KiB
// (page faults, not copying, were most of the time of a pass).
#ifndef ZACC_PYTHON_COLUMN_BYTES_H
#define ZACC_PYTHON_COLUMN_BYTES_H

#include <cstddef>

namespace zacc::python {

// Mapped memory released by free_column_region.
struct column_region {
  void *base = nullptr;
  std::size_t size = 0;
};
void free_column_region(column_region r);

class column_bytes {
 public:
  explicit column_bytes(std::size_t row_size) : row_size_(row_size) {}
  column_bytes(column_bytes &&other) noexcept { *this = static_cast<column_bytes &&>(other); }
  column_bytes &operator=(column_bytes &&other) noexcept;
  ~column_bytes() { free_column_region(region_); }

  // Room for at least `rows` rows; throws std::bad_alloc.
  void reserve(std::size_t rows);
  std::size_t capacity() const { return capacity_; }
  std::size_t row_size() const { return row_size_; }
  // Row `r` of the capacity (reserve first).
  unsigned char *row(std::size_t r) { return data() + r * row_size_; }
  unsigned char *data() { return static_cast<unsigned char *>(region_.base); }
  // The bytes (at least one row's room, even with no rows), for
  // free_column_region.
  column_region release();

 private:
  std::size_t row_size_;
  std::size_t capacity_ = 0;
  column_region region_;
};

}  // namespace zacc::python

#endif

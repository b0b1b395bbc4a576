#include "common/atomic_output.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace zacc::tools {

namespace fs = std::filesystem;

namespace {

// Names tried for one temporary file before giving up: others' files may
// hold a few of them, never this many unless something is wrong.
constexpr int temporary_name_tries = 100;
constexpr int temporary_name_letters = 6;
// The array also holds the closing NUL, hence the "sizeof - 1" below: 36 letters, which gives
// about 2.2 billion names of six.
constexpr char name_letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Every step can be undone (an addition, shifts folded in by xor, odd multipliers), so different
// inputs never give the same result.
std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Unpredictable enough that two runs writing into one directory at once
// rarely try the same name; O_EXCL keeps them apart when they do.
std::uint64_t next_name_bits() {
  static std::uint64_t state = [] {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // random_device may throw where the system has no source to offer.
    try {
      std::random_device device;
      seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception &) {
      // the clock alone, then
    }
    return seed;
  }();
  state = mixed(state);
  return state;
}

std::string temporary_name(const std::string &final_name) {
  std::string name = "." + final_name + ".";
  std::uint64_t bits = next_name_bits();
  for (int i = 0; i < temporary_name_letters; ++i, bits /= sizeof name_letters - 1)
    name += name_letters[bits % (sizeof name_letters - 1)];
  return name;
}

bool is_symlink(const std::string &name) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(name, ec));
}

}  // namespace

std::optional<output_place> place_output(const std::string &name, std::string &error) {
  output_place p;
  p.path = name;
  if (name == standard_output_path) {
    p.mode = output_mode::standard_output;
    p.identity = os::identify_stdout();
    return p;
  }
  bool missing = false;
  p.identity = os::identify(name, error, missing);
  if (!p.identity) {
    if (!missing) return std::nullopt;
    error.clear();
    return p;
  }
  if (is_symlink(name)) return p;  // never written through
  if (p.identity->directory) {
    error = std::strerror(EISDIR);
    return std::nullopt;
  }
  if (!p.identity->regular) p.mode = output_mode::write_through;
  return p;
}

atomic_output::atomic_output(atomic_output &&other) noexcept
    : mode_(other.mode_),
      rules_(other.rules_),
      name_(std::move(other.name_)),
      final_(std::move(other.final_)),
      temporary_(std::exchange(other.temporary_, {})),
      directory_(std::move(other.directory_)),
      file_(std::move(other.file_)),
      final_mode_(other.final_mode_),
      terminal_(other.terminal_),
      ready_(other.ready_) {}

atomic_output &atomic_output::operator=(atomic_output &&other) noexcept {
  if (this != &other) {
    discard();
    mode_ = other.mode_;
    rules_ = other.rules_;
    name_ = std::move(other.name_);
    final_ = std::move(other.final_);
    temporary_ = std::exchange(other.temporary_, {});
    directory_ = std::move(other.directory_);
    file_ = std::move(other.file_);
    final_mode_ = other.final_mode_;
    terminal_ = other.terminal_;
    ready_ = other.ready_;
  }
  return *this;
}

bool atomic_output::check_destination(std::string &error) {
  const auto there = os::look_at(directory_, final_, error);
  if (!there) return false;
  switch (there->type) {
    case os::entry_type::missing: final_mode_ = os::new_file_mode(); return true;
    case os::entry_type::regular: final_mode_ = there->mode; return true;
    case os::entry_type::link:
      if (rules_.replace_links) {
        final_mode_ = os::new_file_mode();
        return true;
      }
      error = "is a symbolic link; not replaced (--replace-links replaces the link itself)";
      return false;
    case os::entry_type::directory: error = std::strerror(EISDIR); return false;
    case os::entry_type::other: error = "not a regular file; left as it was"; return false;
  }
  return false;
}

bool atomic_output::begin(const std::string &name, const output_rules &rules, std::string &error) {
  const auto place = place_output(name, error);
  return place && begin(*place, rules, error);
}

bool atomic_output::begin(const output_place &place, const output_rules &rules, std::string &error,
                          std::vector<os::made_directory> *made) {
  discard();
  mode_ = place.mode;
  rules_ = rules;
  name_ = place.path;
  ready_ = false;
  terminal_ = false;
  if (mode_ == output_mode::standard_output) {
    file_ = os::create_unnamed_temporary(error);
    terminal_ = os::stdout_is_terminal();
    return file_.valid();
  }
  if (mode_ == output_mode::write_through) {
    file_ = os::open_device(name_, error);
    return file_.valid();
  }
  const fs::path target(name_);
  final_ = target.filename().string();
  if (final_.empty() || final_ == "." || final_ == "..") {
    error = std::strerror(EISDIR);
    return false;
  }
  const std::string parent = target.parent_path().string();
  directory_ = os::open_directory(parent.empty() ? "." : parent, made, error);
  if (!directory_.valid() || !check_destination(error)) {
    directory_.reset();
    return false;
  }
  for (int attempt = 0; attempt < temporary_name_tries; ++attempt) {
    std::string name = temporary_name(final_);
    switch (os::create_file(directory_, name, file_, error)) {
      case os::create_result::created: temporary_ = std::move(name); return true;
      case os::create_result::failed: directory_.reset(); return false;
      case os::create_result::exists: break;
    }
  }
  directory_.reset();
  error = std::strerror(EEXIST);
  return false;
}

bool atomic_output::ready(std::string &error) {
  if (temporary_.empty() || ready_) return true;
  if (!os::finish_file(file_, final_mode_, error)) return false;
  if (!os::names_file(directory_, temporary_, file_)) {
    error = "its new file ." + final_ + ".* was replaced by someone else; nothing replaced";
    return false;
  }
  const unsigned mode = final_mode_;
  if (!check_destination(error)) return false;
  final_mode_ = mode;
  ready_ = true;
  return true;
}

bool atomic_output::commit(std::string &error) {
  bool done = true;
  if (mode_ == output_mode::standard_output) {
    if (file_.valid()) done = os::copy_to_stdout(file_, error);
  } else if (!temporary_.empty()) {
    if (!ready(error)) {
      discard();
      return false;
    }
    done = os::rename_file(directory_, file_, temporary_, final_, error);
    temporary_.clear();  // renamed, or removed by rename_file
    // Someone who swapped the new file between the check and the rename
    // put their own under the final name: the output did not arrive.
    if (done && !os::names_file(directory_, final_, file_)) {
      error = "replaced by someone else while being renamed into place";
      done = false;
    }
  }
  file_.reset();
  directory_.reset();
  return done;
}

void atomic_output::discard() {
  if (!temporary_.empty()) {
    file_.reset();  // Windows removes no file that is open
    os::remove_file(directory_, temporary_);
    temporary_.clear();
  }
  file_.reset();
  directory_.reset();
  ready_ = false;
}

}  // namespace zacc::tools

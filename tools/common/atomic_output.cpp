/*
 * Decides where an output's bytes go, stages them in a temporary file and moves them into place.
 * place_output turns a name into an output_place, begin creates the temporary file for it, the
 * caller writes to path(), and commit renames or copies the result. A non-empty temporary_ is what
 * marks an output as staged; commit and discard both empty it, so calling either again does
 * nothing. The temporary file stays tracked until it is removed or renamed.
 */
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

// canonical needs the whole path to exist; weakly_canonical also takes one whose last parts do
// not. If resolving fails, the absolute path is used, and failing that the path as given.
fs::path resolved(const std::string &path, bool exists) {
  std::error_code ec;
  fs::path p = exists ? fs::canonical(path, ec) : fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (!ec) return p;
  p = fs::absolute(path, ec);
  return ec ? fs::path(path) : p;
}

}  // namespace

std::optional<output_place> place_output(const std::string &name, std::string &error) {
  output_place p;
  if (name == standard_output_path) {
    p.mode = output_mode::standard_output;
    p.path = name;
    p.identity = os::identify_stdout();
    return p;
  }
  bool missing = false;
  p.identity = os::identify(name, error, missing);
  if (!p.identity) {
    if (!missing) return std::nullopt;
    // identify has left its cause in error, but a missing file is no failure here: it will be
    // created.
    error.clear();
    p.path = resolved(name, false).string();
    return p;
  }
  if (p.identity->directory) {
    error = std::strerror(EISDIR);
    return std::nullopt;
  }
  if (!p.identity->regular) {
    p.mode = output_mode::write_through;
    p.path = name;
    return p;
  }
  // A link keeps pointing at the new file.
  p.path = resolved(name, true).string();
  return p;
}

std::optional<std::string> create_temporary(const std::string &directory, const std::string &stem,
                                            const std::string &mode_of, std::string &error) {
  // For directory "out" and stem "a.txt" a name looks like "out/.a.txt.k3x09z". An empty directory
  // means the current one.
  const std::string base = (directory.empty() ? std::string(".") : directory) + "/." + stem + ".";
  for (int attempt = 0; attempt < temporary_name_tries; ++attempt) {
    std::string name = base;
    std::uint64_t bits = next_name_bits();
    // Takes the bits as a number in base 36, one digit for each letter, lowest first.
    for (int i = 0; i < temporary_name_letters; ++i, bits /= sizeof name_letters - 1)
      name += name_letters[bits % (sizeof name_letters - 1)];
    switch (os::create_tracked(name, mode_of, error)) {
      case os::create_result::created: return name;
      case os::create_result::failed: return std::nullopt;
      // Leaves the switch only, so the loop goes on to the next name.
      case os::create_result::exists: break;
    }
  }
  error = std::strerror(EEXIST);
  return std::nullopt;
}

// A moved-from string need not be empty. exchange makes it so, or the other object's destructor
// would remove the file that now belongs to this one.
atomic_output::atomic_output(atomic_output &&other) noexcept
    : mode_(other.mode_),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})) {}

atomic_output &atomic_output::operator=(atomic_output &&other) noexcept {
  if (this != &other) {
    // The file held so far must go first, as its name is about to be overwritten.
    discard();
    mode_ = other.mode_;
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
  }
  return *this;
}

bool atomic_output::begin(const output_place &place, std::string_view stdout_stem,
                          std::string &error) {
  discard();
  mode_ = place.mode;
  target_ = place.path;
  // Nothing is staged, so path() gives the target itself.
  if (mode_ == output_mode::write_through) return true;
  std::string directory, stem, mode_of;
  if (mode_ == output_mode::standard_output) {
    directory = os::temporary_directory();
    stem = stdout_stem;
  } else {
    const fs::path target(target_);
    directory = target.parent_path().string();
    stem = target.filename().string();
    mode_of = target_;
  }
  auto temporary = create_temporary(directory, stem, mode_of, error);
  if (!temporary) return false;
  temporary_ = std::move(*temporary);
  return true;
}

bool atomic_output::commit(std::string &error) {
  // Written directly or never begun: there is nothing to move.
  if (!staged()) return true;
  bool done;
  if (mode_ == output_mode::standard_output) {
    done = os::copy_to_stdout(temporary_, error);
    os::remove_tracked(temporary_);
  } else {
    done = os::replace(temporary_, target_, error);
    if (done) {
      // The temporary name is gone after the rename, so it must no longer be up for removal.
      os::untrack(temporary_);
    } else {
      os::remove_tracked(temporary_);
    }
  }
  temporary_.clear();
  return done;
}

void atomic_output::discard() {
  if (!staged()) return;
  os::remove_tracked(temporary_);
  temporary_.clear();
}

}  // namespace zacc::tools

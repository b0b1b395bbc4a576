// A stand-in for the engine appending to its accounting file while a report
// reads it:
//   growing_writer SOURCE TARGET STOP_FILE MAX_PAUSE_MICROSECONDS SEED
// appends the record frames of SOURCE to TARGET one by one, each in two
// writes (its head and a random part of the rest, then the rest) with a
// random pause after each, until every frame is written or STOP_FILE
// exists. It stops only between frames, so TARGET always ends up a prefix
// of whole frames of SOURCE. Exit 0, or 2 when SOURCE is not whole frames.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint32_t marker_at(const std::vector<unsigned char> &b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

bool write_flushed(std::FILE *out, const unsigned char *p, std::size_t n) {
  return std::fwrite(p, 1, n, out) == n && std::fflush(out) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: growing_writer SOURCE TARGET STOP_FILE MAX_PAUSE_US SEED\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> source{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
  std::FILE *out = std::fopen(argv[2], "ab");
  if (out == nullptr) return 2;
  const std::filesystem::path stop(argv[3]);
  const long max_pause = std::strtol(argv[4], nullptr, 10);
  std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)));
  std::uniform_int_distribution<long> pause(0, max_pause);
  const auto rest = [&] { std::this_thread::sleep_for(std::chrono::microseconds(pause(random))); };

  for (std::size_t at = 0; at < source.size();) {
    if (source.size() - at < 8) return 2;
    const std::size_t frame = std::size_t{marker_at(source, at)} + 8;
    if (frame > source.size() - at) return 2;
    // Anywhere from inside the length marker to inside the closing one.
    const std::size_t first = std::uniform_int_distribution<std::size_t>(1, frame - 1)(random);
    if (!write_flushed(out, source.data() + at, first)) return 2;
    rest();
    if (!write_flushed(out, source.data() + at + first, frame - first)) return 2;
    at += frame;
    std::error_code ec;
    if (std::filesystem::exists(stop, ec)) break;
    rest();
  }
  return std::fclose(out) == 0 ? 0 : 2;
}

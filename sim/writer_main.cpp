// vantorix-sim-writer: a service that talks, for following its output. Writes
// numbered lines to standard output as fast as it can, at most --rate a
// second, for --seconds (0: until it is ended), each padded with "x" to
// --bytes when that is longer. Any other argument is only
// carried in its command line, so a process list can find it by a word.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int usage() {
  std::fputs("usage: vantorix-sim-writer [--rate LINES_PER_SECOND] [--seconds N] [--prefix TEXT] [--bytes N] [WORD...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double rate = 10;
  double seconds = 0;
  std::string prefix = "line";
  std::size_t bytes = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate" && hasValue) {
      rate = std::atof(argv[++i]);
    } else if (arg == "--seconds" && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--prefix" && hasValue) {
      prefix = argv[++i];
    } else if (arg == "--bytes" && hasValue) {
      bytes = static_cast<std::size_t>(std::atoll(argv[++i]));
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    }
  }
  if (rate <= 0) return usage();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  unsigned long long written = 0;
  std::string line;
  for (;;) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds > 0 && elapsed >= seconds) break;
    // As many as the rate allows by now: a slow reader delays lines, never doubles them.
    const auto due = static_cast<unsigned long long>(elapsed * rate) + 1;
    if (written >= due) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    for (; written < due; ++written) {
      line = prefix + " " + std::to_string(written + 1) + " ";
      if (line.size() + 1 < bytes) line.append(bytes - line.size() - 1, 'x');
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) return 1;
    }
    if (std::fflush(stdout) != 0) return 1;
  }
  return 0;
}

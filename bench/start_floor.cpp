// The least a full-screen program can do to start: raw mode, the alternate
// screen, one frame of the console's size, then wait for ctrl+c. Only libc, so
// its start-up is the loader's and the kernel's alone; bench_console starts it
// beside the console.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main() {
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  cfmakeraw(&raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;

  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) ws = {24, 80, 0, 0};
  // Alternate screen, hidden cursor, mouse reports, then every row addressed
  // and filled as the console's renderer does.
  static char frame[1 << 16];
  size_t n = static_cast<size_t>(std::snprintf(frame, sizeof frame, "\x1b[?1049h\x1b[?25l\x1b[?1002h\x1b[?1006h"));
  for (int row = 1; row <= ws.ws_row && n + 512 < sizeof frame; ++row) {
    n += static_cast<size_t>(std::snprintf(frame + n, sizeof frame - n, "\x1b[%d;1H\x1b[38;2;86;95;137m", row));
    for (int col = 0; col < ws.ws_col && col < 400; ++col) frame[n++] = static_cast<char>('a' + (row + col) % 26);
    n += static_cast<size_t>(std::snprintf(frame + n, sizeof frame - n, "\x1b[0m\x1b[K"));
  }
  if (write(STDOUT_FILENO, frame, n) < 0) return 1;

  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != 3) {
  }
  const char* reset = "\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[?1049l";
  if (write(STDOUT_FILENO, reset, std::strlen(reset)) < 0) return 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}

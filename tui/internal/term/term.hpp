// The model–update–view runtime: messages, commands and the program loop.
//
// A program is one Model. The loop calls Init() once, then Update(msg) for every
// message, and draws View() once the messages at hand are handled. Commands run
// off the loop (each on its own thread) and each yields at most one message.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// A message is a value of any (copyable) type; an empty Msg means "no message".
using Msg = std::any;

// A command runs off the event loop and yields one message. An empty Cmd is "no command".
using Cmd = std::function<Msg()>;

template <class T>
const T* As(const Msg& msg) {
  return std::any_cast<T>(&msg);
}

// ---- Messages delivered by the runtime -------------------------------------

// A key press, named as the terminal reports it: "up", "down", "left", "right",
// "enter", "esc", "tab", "shift+tab", "backspace", "delete", "home", "end",
// "pgup", "pgdown", "insert", "f1".."f12", "ctrl+a".."ctrl+z", "ctrl+space",
// " " for the space bar, the typed character itself for printable input (one
// UTF-8 character), and "alt+<name>" when Alt/Meta was held (e.g. "alt+b",
// "alt+backspace", "alt+left"). Modified cursor keys: "ctrl+left", "shift+up", ...
struct KeyMsg {
  std::string name;
};

// A bracketed paste, delivered as one message. Its line breaks are "\n" (terminals
// send "\r"); the text is otherwise as pasted: text::Sanitize it before drawing it.
struct PasteMsg {
  std::string text;
};

struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

enum class MouseButton { None, Left, Middle, Right, WheelUp, WheelDown, WheelLeft, WheelRight, Backward, Forward };
enum class MouseAction { Press, Release, Motion };

// Zero-based cell coordinates.
struct MouseMsg {
  int x = 0;
  int y = 0;
  MouseButton button = MouseButton::None;
  MouseAction action = MouseAction::Press;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// ---- Messages the runtime acts on itself ------------------------------------

// Yielded by Batch(): the runtime starts every command concurrently.
struct BatchMsg {
  std::vector<Cmd> cmds;
};

// Yielded by Quit(): the runtime ends after restoring the terminal.
struct QuitMsg {};

// Yielded by Suspend(): the runtime stops the program's job until it is continued.
struct SuspendMsg {};

// ---- Commands ---------------------------------------------------------------

// Batches commands: empty ones are dropped, none gives an empty Cmd, one gives
// that command itself, several give a command yielding BatchMsg.
Cmd Batch(std::vector<Cmd> cmds);

// Waits `d`, then yields fn(now). Under Run, fn is called on the loop: keep it quick.
Cmd Tick(std::chrono::milliseconds d, std::function<Msg(std::chrono::system_clock::time_point)> fn);

// Ends the program.
Cmd Quit();

// Stops the program as ctrl+z at a terminal in cooked mode would: the terminal
// is handed back and the program's job stopped. Once continued, the terminal is
// taken again and the view redrawn. A job no shell could continue (an orphaned
// process group) is not stopped.
Cmd Suspend();

// Hands the memory freed since back to the system, once the message being
// handled is gone. A large answer is parsed into far more memory than the
// records kept from it, and the allocator would otherwise hold on to it all.
// The loop does it itself, after drawing; elsewhere it does nothing.
Cmd ReleaseMemory();

// ---- The program ------------------------------------------------------------

class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() = 0;
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() const = 0;
};

struct Options {
  bool altScreen = true;
  bool mouseCellMotion = true;
  bool bracketedPaste = true;
  // Terminal to use; -1 picks standard input/output, or /dev/tty when they are not terminals.
  int inputFd = -1;
  int outputFd = -1;
  // How long a lone ESC waits for the rest of a sequence.
  std::chrono::milliseconds escTimeout{50};
  // How long a paste waits for more of it, or its end marker, before it is taken as it stands.
  std::chrono::milliseconds pasteTimeout{2000};
};

// Runs the model until a quit command, restoring the terminal on every way out
// (quit, an exception from Init/Update/View, a terminating signal). Returns the
// error text when the runtime cannot run or the model threw; nullopt after a quit.
//
// The first WindowSizeMsg comes before any command's message, another on every
// resize. Each command runs on its own detached thread, with the signals the
// loop hears blocked, started once the frame drawn after the message that
// returned it is out; a Tick's wait is kept by the loop itself and its function
// called there; Batch and Quit need no thread either. One still running
// when Run returns neither holds the process up nor delivers its message, and
// one that throws yields no message. After SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGUSR1, SIGUSR2 or SIGALRM the terminal is restored and the process ends by
// that signal; a SIGTSTP hands the terminal back until SIGCONT, then it is
// taken again and redrawn; after a crash (SIGSEGV, SIGABRT, ...) the screen
// modes and terminal settings are reset before the process dies. One Run at a
// time per process.
std::optional<std::string> Run(Model& model, const Options& options = {});

}  // namespace term

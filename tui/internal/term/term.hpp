// The model–update–view runtime: messages, commands and the program loop.
//
// A program is one Model. The loop calls Init() once, then Update(msg) for every
// message, and draws View() once the messages at hand are handled. Commands run
// off the loop (each on its own thread) and each yields at most one message;
// a stream yields many, until it ends or is cancelled.
#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/clean.hpp"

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
  // The paste was longer than the decoder keeps (KeyDecoder::kMaxPaste bytes):
  // `text` is only its start, and must not be taken as the whole.
  bool cut = false;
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

// ---- Streams ----------------------------------------------------------------

// The most lines, and bytes of them, a stream holds for the model. A stream that
// writes faster than the model takes its lines drops the oldest it holds, and
// says how many.
inline constexpr std::size_t kStreamBacklog = 2000;
inline constexpr std::size_t kStreamBacklogBytes = 1024 * 1024;
// The longest line a stream passes on (in bytes, "…" included); the rest of a
// longer one is dropped.
inline constexpr std::size_t kStreamLineBytes = 16 * 1024;

namespace detail {
class StreamState;
}

// What a stream's producer writes its lines to, from the stream's own thread.
class StreamSink {
 public:
  explicit StreamSink(std::shared_ptr<detail::StreamState> state) : state_(std::move(state)) {}
  // Queues a line (without its "\n") for the model, cleaned to draw on one row
  // and cut to kStreamLineBytes; false once the stream is to stop, when the
  // producer should return.
  bool Push(std::string line);
  bool Stopping() const;
  // Waits up to `d`, returning early once the stream is to stop; true then.
  // For a producer that looks for more now and then (a file that grows).
  bool WaitStop(std::chrono::milliseconds d);

 private:
  std::shared_ptr<detail::StreamState> state_;
};

// Runs on a stream's thread until it has nothing more or the sink says stop.
// Returns what went wrong, nullopt when it ended well; an exception counts as
// its text.
using StreamProducer = std::function<std::optional<std::string>(StreamSink&)>;

// A stream's lines since its previous batch, oldest first. `skipped` lines,
// dropped because the model fell behind, came just before the first of them.
struct StreamLinesMsg {
  std::string id;
  std::vector<text::Line> lines;
  std::size_t skipped = 0;
};

// A stream's last message, once its producer has returned (and its program has
// been waited for). `err` says why it ended when that was not the model's
// cancel: "exit status 2", "signal: killed", a start failure or the producer's
// error, cleaned to draw on one row; nullopt when it ended well or was cancelled.
struct StreamEndMsg {
  std::string id;
  bool cancelled = false;
  std::optional<text::Line> err;
};

// Yielded by Stream() and StreamProgram(): the runtime starts the stream.
// `argv` is the program's (empty for a producer), so a test can see what runs.
struct StartStreamMsg {
  std::string id;
  std::vector<std::string> argv;
  StreamProducer producer;
};

// Yielded by CancelStream(): the runtime ends the stream of that id.
struct CancelStreamMsg {
  std::string id;
};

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

// Starts a stream: `producer` runs on a thread of its own and its lines reach
// the model as StreamLinesMsg, then one StreamEndMsg. A stream started under
// the id of one still running replaces it: the old one is stopped and nothing
// more of it is delivered. Off the loop the command only yields StartStreamMsg.
Cmd Stream(std::string id, StreamProducer producer);

// A stream of the lines a program writes on its standard output and error
// (one pipe, so in the order written; a "\r" before a "\n" is dropped). `argv[0]`
// is a path or a name looked up on PATH. The program runs in a session and
// process group of its own, with no terminal and standard input from the null
// device, and belongs to the stream: a cancel or a replacement ends its group
// (SIGTERM, SIGKILL a second later), ctrl+z and a stop from outside stop
// it with the console and continuing continues it, and it is killed when Run
// returns or the process dies of a signal. When the program ends, what is left
// of its group is killed too.
Cmd StreamProgram(std::string id, std::vector<std::string> argv);

// Ends the stream of `id`: its producer is told to stop (its program ended),
// lines not yet delivered are dropped, and its StreamEndMsg comes with
// `cancelled` set. Nothing happens when no stream has that id.
Cmd CancelStream(std::string id);

// ---- The program ------------------------------------------------------------

// Put in a view just before the cell where the terminal's own cursor belongs
// (a text field's insertion point). The renderer takes it out, never draws it,
// and shows the cursor on that cell once the frame is written; a frame without
// one hides the cursor. It is an escape sequence, so it takes no cell and rides
// through styling, padding and cutting as styles do. Only the first one counts.
inline constexpr std::string_view kCursorMark = "\x1b_cursor\x1b\\";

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
  // The shortest time between two batches of one stream: a stream that writes
  // faster is drawn at most this often, not once per line.
  std::chrono::milliseconds streamInterval{16};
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
// one that throws yields no message. A stream's producer runs on a thread
// started the same way; its lines come at most one batch a frame, and no more
// often than options.streamInterval. After SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGUSR1, SIGUSR2 or SIGALRM the terminal is restored and the process ends by
// that signal; a SIGTSTP hands the terminal back until SIGCONT, then it is
// taken again and redrawn; after a crash (SIGSEGV, SIGABRT, ...) the screen
// modes and terminal settings are reset before the process dies. Streams'
// programs are stopped and continued with the console and never outlive it.
// One Run at a time per process.
std::optional<std::string> Run(Model& model, const Options& options = {});

}  // namespace term

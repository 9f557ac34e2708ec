#include "ui/setup.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "runner/runner.hpp"
#include "text/sanitize.hpp"
#include "ui/frame.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

// Each line is styled alone: as one block they would all be padded to the
// widest, and the log pane would then wrap the padding with their last words.
std::string outputTail(const std::vector<std::string>& lines, std::size_t n) {
  std::size_t from = lines.size() > n ? lines.size() - n : 0;
  std::string joined;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) joined += "\n";
    joined += StyleMuted.Render(text::Sanitize(lines[i]));
  }
  return joined;
}

namespace {

constexpr const char* kBinMissing = "vantorix binary not found";
constexpr const char* kBinMissingHint = "vantorix binary not found — run: pip install vantorix";

// Commands run off the loop, so they take a copy of the configuration, not the shared record.
config::Config snapshot(const config::ConfigPtr& cfg) { return cfg ? *cfg : config::Config{}; }

term::Cmd findToolCheck(config::Config cfg) {
  return [cfg]() -> term::Msg {
    ToolLookup tool = findTool(cfg, "vantorix not found in PATH or ~/.local/bin\n  → run:  pip install vantorix");
    if (tool.err) return setupDoneMsg{"", tool.err};
    return setupDoneMsg{StyleOK.Render("  Found: " + text::Sanitize(tool.path)), std::nullopt};
  };
}

term::Cmd envFileCheck(bool retry) {
  return [retry]() -> term::Msg {
    struct stat st {};
    // Only a missing file stops the wizard; any other answer lets bootstrap speak for itself.
    if (::stat(".env", &st) != 0 && errno == ENOENT) {
      return setupDoneMsg{"", retry ? ".env not found\n  → run:  vantorix init"
                                    : ".env not found in current directory\n  → run:  vantorix init"};
    }
    return setupDoneMsg{};
  };
}

term::Cmd doInitThenBootstrap(config::Config cfg, std::vector<std::string> extraArgs) {
  return [cfg, extraArgs]() -> term::Msg {
    runTool(cfg, {"init"}, kBinMissingHint);  // its outcome is bootstrap's to report
    std::vector<std::string> args = {"bootstrap"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    runner::RunResult r = runTool(cfg, args, kBinMissingHint);
    return setupDoneMsg{outputTail(r.lines, 20), r.err};
  };
}

term::Cmd doVantorixCmd(config::Config cfg, std::vector<std::string> args) {
  return [cfg, args]() -> term::Msg {
    runner::RunResult r = runTool(cfg, args, kBinMissingHint);
    return setupDoneMsg{outputTail(r.lines, 20), r.err};
  };
}

term::Cmd tenantCreate(config::Config cfg, std::string email, std::string password) {
  return [cfg, email, password]() -> term::Msg {
    runner::RunResult r = runTool(cfg, createTenantArgs(email, password), kBinMissing);
    return setupDoneMsg{outputTail(r.lines, 5), r.err};
  };
}

term::Cmd serverStart(config::Config cfg) {
  return [cfg]() -> term::Msg {
    ToolLookup tool = findTool(cfg, kBinMissing);
    if (tool.err) return setupDoneMsg{"", tool.err};
    if (runner::Error err = runner::StartDetached(tool.path, {"serve"})) return setupDoneMsg{"", err};
    return setupDoneMsg{StyleMuted.Render("  Server starting in background…"), std::nullopt};
  };
}

// What StyleBorder adds around the pane's text: a border and a padding row above
// and below, and a padding of two cells on each side inside its width.
constexpr int kPaneFrameRows = 4;
constexpr int kPanePadding = 2;

int newlines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

struct LogLine {
  const style::Style* style;
  const char* text;
};

}  // namespace

// One row of the wizard per labelled step: its label, what entering it and
// retrying it log, and the work both start. Steps 5 and 6 share the admin
// account's row; only the bootstrap reads differently in Bare Metal mode.
struct SetupModel::StepRow {
  int step;
  const char* label;
  std::vector<LogLine> start;  // logged on entering the step
  const char* retry;           // logged when Enter retries it; null: nothing to retry
  bool runs;                   // its work runs in the background
  term::Cmd (SetupModel::*work)(bool retry);
  // Bare Metal mode's texts, where they differ.
  const char* bareLabel = nullptr;
  std::vector<LogLine> bareStart = {};
  const char* bareRetry = nullptr;
};

const std::vector<SetupModel::StepRow>& SetupModel::steps() {
  static const std::vector<StepRow> rows = {
      {sStepVerify, "Find vantorix binary", {{&StyleHeader, "Looking for vantorix binary…"}},
       "Retrying: find vantorix binary…", true, &SetupModel::findToolWork},
      {sStepCheckEnv, "Check .env file", {{&StyleHeader, "Checking for .env file…"}}, "Retrying: check .env file…",
       true, &SetupModel::envFileWork},
      {sStepBootstrap, "Bootstrap services",
       {{&StyleHeader, "Running: vantorix init && vantorix bootstrap  (docker compose up -d)"}},
       "Retrying: vantorix init && vantorix bootstrap", true, &SetupModel::bootstrapWork,
       "Check & start services  (PostgreSQL · Redis · MinIO)",
       {{&StyleHeader, "Running: vantorix init && vantorix bootstrap --mode native"},
        {&StyleMuted, "  Polls PostgreSQL·Redis·MinIO every 2s (90s timeout)"},
        {&StyleMuted, "  Start services manually if they are not running yet:"},
        {&StyleMuted, "    sudo systemctl start postgresql redis minio"}},
       "Retrying: vantorix init && vantorix bootstrap --mode native"},
      {sStepMigrate, "Run migrations", {{&StyleHeader, "Running: vantorix migrate"}}, "Retrying: vantorix migrate",
       true, &SetupModel::migrateWork},
      {sStepTenantForm, "Create admin account", {{&StyleHeader, "Create your admin account:"}}, nullptr, false,
       &SetupModel::openFormWork},
      {sStepOAuth, "Connect OAuth",
       {{&StyleWarning, "→ Switch to tab 6 (OAuth) to connect providers, then press Enter"}}, nullptr, false,
       &SetupModel::noWork},
      {sStepServe, "Launch server", {{&StyleHeader, "Starting: vantorix serve (background)"}},
       "Retrying: vantorix serve (background)", true, &SetupModel::serveWork},
      {sStepDone, "Done!", {{&StyleOK, "✓ Platform is running! Switching to Connect tab…"}}, nullptr, false,
       &SetupModel::finishWork},
  };
  return rows;
}

const SetupModel::StepRow* SetupModel::rowOf(int s) {
  for (const StepRow& row : steps())
    if (row.step == s) return &row;
  return nullptr;
}

SetupModel NewSetupModel(config::ConfigPtr cfg) {
  SetupModel m;
  m.cfg = std::move(cfg);
  m.tenantInputs.resize(2);
  widgets::TextInput& email = m.tenantInputs[0];
  email.Placeholder = "admin@example.com";
  email.CharLimit = 200;
  email.PlaceholderStyle = StyleMuted;
  email.Focus();
  widgets::TextInput& password = m.tenantInputs[1];
  password.Placeholder = "choose a password";
  password.CharLimit = 200;
  password.Echo = widgets::EchoMode::Password;
  password.PlaceholderStyle = StyleMuted;
  return m;
}

int SetupModel::logLinesVisible() const {
  if (height == 0) return 15;
  return std::clamp(height - 21, 5, 40);
}

int SetupModel::paneWidth() const { return std::max(width - 8, 40); }

void SetupModel::log(const style::Style& s, const std::string& text) { lines.push_back(s.Render(text)); }

void SetupModel::scrollUp(int n) {
  int most = std::max(0, static_cast<int>(lines.size()) - logLinesVisible());
  scrollOffset = std::min(scrollOffset + n, most);
}

void SetupModel::scrollDown(int n) { scrollOffset = std::max(scrollOffset - n, 0); }

term::Cmd SetupModel::Update(const term::Msg& msg) {
  if (formOpen()) return updateForm(msg);

  if (auto* done = term::As<setupDoneMsg>(msg)) return complete(*done);
  if (auto* size = term::As<term::WindowSizeMsg>(msg)) {
    width = size->width;
    height = size->height;
    return {};
  }
  auto* key = term::As<term::KeyMsg>(msg);
  if (!key || running) return {};
  const std::string& k = key->name;
  if (k == "h" || k == "left") {
    if (step == sStepIdle) modeCursor = 0;
  } else if (k == "l" || k == "right") {
    if (step == sStepIdle) modeCursor = 1;
  } else if (k == "r") {
    // A restart starts the wizard over, but the window is still as big as it was.
    SetupModel restarted = NewSetupModel(cfg);
    restarted.width = width;
    restarted.height = height;
    restarted.switchDelay = switchDelay;
    *this = std::move(restarted);
  } else if (k == "up") {
    scrollUp(1);
  } else if (k == "pgup") {
    scrollUp(logLinesVisible() / 2);
  } else if (k == "down") {
    scrollDown(1);
  } else if (k == "pgdown") {
    scrollDown(logLinesVisible() / 2);
  } else if (k == "enter") {
    if (step == sStepIdle) mode = modeCursor;
    return lastFailed ? retryCurrentStep() : advance();
  }
  return {};
}

term::Cmd SetupModel::updateForm(const term::Msg& msg) {
  // The size is kept here too, so the pane does not draw with a stale width after the form.
  if (auto* size = term::As<term::WindowSizeMsg>(msg)) {
    width = size->width;
    height = size->height;
  }
  widgets::TextInput& focused = tenantInputs[tenantFocused];
  if (auto* key = term::As<term::KeyMsg>(msg)) {
    const std::string& k = key->name;
    bool toggle = k == "tab" || k == "shift+tab" || k == "up" || k == "down" || (k == "enter" && tenantFocused == 0);
    if (toggle) {
      focused.Blur();
      tenantFocused = 1 - tenantFocused;
      return tenantInputs[tenantFocused].Focus();
    }
    if (k == "enter") return runTenantCreate();
  }
  return focused.Update(msg);
}

term::Cmd SetupModel::complete(const setupDoneMsg& done) {
  running = false;
  if (!done.extra.empty()) lines.push_back(done.extra);
  scrollOffset = 0;
  if (!done.err) {
    lastFailed = false;
    log(StyleOK, "✓ Done");
    return advance();
  }
  log(StyleError, "✗ Error: " + text::Sanitize(*done.err));
  log(StyleWarning, "  Fix the issue, then press Enter to retry.");
  lastFailed = true;
  return {};
}

term::Cmd SetupModel::findToolWork(bool) { return findToolCheck(snapshot(cfg)); }

term::Cmd SetupModel::envFileWork(bool retry) { return envFileCheck(retry); }

term::Cmd SetupModel::bootstrapWork(bool) {
  std::vector<std::string> extraArgs;
  if (mode == setupModeBareMetal) extraArgs = {"--mode", "native"};
  return doInitThenBootstrap(snapshot(cfg), extraArgs);
}

term::Cmd SetupModel::migrateWork(bool) { return doVantorixCmd(snapshot(cfg), {"migrate"}); }

term::Cmd SetupModel::openFormWork(bool) {
  tenantInputs[1].Blur();
  tenantFocused = 0;
  tenantInputs[0].Focus();
  return {};
}

term::Cmd SetupModel::noWork(bool) { return {}; }

term::Cmd SetupModel::serveWork(bool) { return serverStart(snapshot(cfg)); }

term::Cmd SetupModel::finishWork(bool) {
  return term::Tick(switchDelay, [](auto) -> term::Msg { return switchTabMsg{tabConnect}; });
}

term::Cmd SetupModel::advance() {
  // The form's Enter moves on from step 5; the last step waits for "r".
  if (step == sStepTenantForm || step == sStepDone) return {};
  const StepRow* row = rowOf(step == sStepTenant ? sStepOAuth : step + 1);
  if (!row) return {};
  step = row->step;
  running = row->runs;
  const bool bare = mode == setupModeBareMetal && !row->bareStart.empty();
  for (const LogLine& line : bare ? row->bareStart : row->start) log(*line.style, line.text);
  return (this->*row->work)(false);
}

term::Cmd SetupModel::retryCurrentStep() {
  lastFailed = false;
  // The admin account is created again from what the form still holds.
  if (step == sStepTenantForm || step == sStepTenant) return runTenantCreate();
  const StepRow* row = rowOf(step);
  if (!row || !row->retry) return {};
  running = true;
  log(StyleHeader, mode == setupModeBareMetal && row->bareRetry ? row->bareRetry : row->retry);
  return (this->*row->work)(true);
}

term::Cmd SetupModel::runTenantCreate() {
  std::string email = trimSpace(tenantInputs[0].Value());
  std::string password = tenantInputs[1].Value();
  if (email.empty() || password.empty()) {
    log(StyleError, "Email and password are required");
    return {};
  }
  step = sStepTenant;
  running = true;
  log(StyleMuted, fmt::format("  Creating tenant for {}…", text::Sanitize(email)));
  return tenantCreate(snapshot(cfg), email, password);
}

std::string SetupModel::View() const {
  std::string out = StyleHeader.Render("  Onboarding Setup") + "\n\n";

  if (step == sStepIdle) {
    const style::Style& docker = modeCursor == 0 ? StyleTabActive : StyleTabInactive;
    const style::Style& bare = modeCursor == 1 ? StyleTabActive : StyleTabInactive;
    out += "  " + docker.Render("  🐳 Docker Mode  ") + "   " + bare.Render("  ⚙  Bare Metal Mode  ") + "\n\n";
    if (modeCursor == 1) {
      out += "  " + StyleWarning.Render("Guided setup for bare metal / native installs") + "\n";
      out += "  " + StyleMuted.Render("Checks PostgreSQL (5432) · Redis (6379) · MinIO (9000)") + "\n";
      out += "  " + StyleMuted.Render("Tries 'systemctl start' for any service not running") + "\n";
      out += "  " + StyleMuted.Render("Shows install instructions if a service is missing") + "\n\n";
    } else {
      out += "  " + StyleMuted.Render("Starts postgres, redis, minio via docker compose up -d") + "\n";
      out += "  " + StyleMuted.Render("Requires: Docker installed and running") + "\n\n";
    }
    return out + StyleHelp.Render("  ←/→: select mode   Enter: confirm and start");
  }

  bool bare = mode == setupModeBareMetal;
  out += "  " + StyleTabInactive.Render(bare ? " Bare Metal Mode " : " Docker Mode ") + "\n\n";

  int displayStep = step >= sStepTenant ? step - 1 : step;
  int n = 0;
  for (const StepRow& row : steps()) {
    ++n;
    std::string text = fmt::format("Step {}: {}", n, bare && row.bareLabel ? row.bareLabel : row.label);
    if (n < displayStep) {
      out += "  " + StyleOK.Render("✓") + "  " + StyleOK.Render(text) + "\n";
    } else if (n == displayStep) {
      out += "  " + StyleWarning.Render("→") + "  " + StyleWarning.Render(text) + "\n";
    } else {
      out += "     " + StyleMuted.Render(text) + "\n";
    }
  }
  out += "\n";

  const std::string below = formOpen() ? formView() : footerView();
  if (lines.empty()) return out + below;
  std::string note;
  if (scrollOffset > 0) {
    note = StyleMuted.Render(fmt::format("  ↑ {} more lines  (↑↓ pgup/pgdn to scroll)", scrollOffset)) + "\n";
  }
  const int rows = paneRows(newlines(out) + newlines(note) + newlines(below));
  if (rows == 0) return out + below;
  return out + note + StyleBorder.Width(paneWidth()).Render(paneText(rows)) + "\n" + below;
}

std::string SetupModel::formView() const {
  std::string out;
  const std::array<const char*, 2> labels = {"Email   ", "Password"};
  for (int i = 0; i < 2; ++i) {
    const style::Style& ls = i == tenantFocused ? StyleWarning : StyleMuted;
    out += "  " + ls.Render(labels[i]) + "  " + tenantInputs[i].View() + "\n\n";
  }
  const style::Style& button = tenantFocused == 1 ? StyleTabActive : StyleTabInactive;
  return out + "  " + button.Render("  Create Account  ") + "\n\n";
}

// Nothing while a step runs; otherwise the key to press next.
std::string SetupModel::footerView() const {
  if (running || step == sStepTenantForm) return {};
  std::string out;
  if (step == sStepOAuth) {
    out = StyleHelp.Render("Press Enter after connecting OAuth providers");
  } else if (step == sStepDone) {
    // Finished: only the restart key is left to offer.
  } else if (lastFailed) {
    out = StyleError.Render("⚠  Step failed — fix the issue, then press Enter to retry");
  } else {
    out = StyleHelp.Render("Press Enter to continue");
  }
  return out + "\n" + StyleHelp.Render("r: restart wizard");
}

// The pane takes the rows the window leaves, up to logLinesVisible(). An entry
// can span many rows (a tool's output tail), so counting entries could push the
// form or a failure's footer off the screen. `otherNewlines` are those of the
// rest of the tab's view, the pane's own line end aside.
int SetupModel::paneRows(int otherNewlines) const {
  if (height == 0) return logLinesVisible();
  const int left = height - frameRows(width) - otherNewlines - 1 - kPaneFrameRows;
  // The form needs the room more than the log does; otherwise the newest two
  // rows, a failure's error and its hint, stay in view.
  const int least = formOpen() ? 0 : 2;
  return std::max(least, std::min(logLinesVisible(), left));
}

// The newest entries above the scrolled-off ones that fill `rows` rows of the
// pane; the oldest of them loses its first rows when it does not fit whole.
std::string SetupModel::paneText(int rows) const {
  const style::Style wrap = style::Style().Width(paneWidth() - 2 * kPanePadding);
  std::vector<std::string> shown;
  int used = 0;
  for (int i = static_cast<int>(lines.size()) - scrollOffset - 1; i >= 0 && used < rows; --i) {
    const std::string wrapped = wrap.Render(lines[i]);
    const int h = style::Height(wrapped);
    if (used + h <= rows) {
      shown.push_back(lines[i]);
      used += h;
      continue;
    }
    std::size_t from = wrapped.size();
    for (int k = rows - used; k > 0; --k) from = wrapped.rfind('\n', from - 1);
    shown.push_back(wrapped.substr(from + 1));
    used = rows;
  }
  std::string text;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) text += (it == shown.rbegin() ? "" : "\n") + *it;
  return text;
}

}  // namespace ui

#include "ui/setup.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "runner/runner.hpp"
#include "text/sanitize.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

const std::array<const char*, 8> setupStepLabels = {
    "Find vantorix binary", "Check .env file", "Bootstrap services", "Run migrations",
    "Create admin account", "Connect OAuth",   "Launch server",      "Done!"};

constexpr const char* kBinMissing = "vantorix binary not found";
constexpr const char* kBinMissingHint = "vantorix binary not found — run: pip install vantorix";

// Commands run off the loop, so they take a copy of the configuration, not the shared record.
config::Config snapshot(const config::ConfigPtr& cfg) { return cfg ? *cfg : config::Config{}; }

// The last `n` output lines, made safe to draw and muted; empty without output.
// Each line is styled alone: as one block they would all be padded to the
// widest, and the log pane would then wrap the padding with their last words.
std::string outputTail(const std::vector<std::string>& lines, size_t n) {
  size_t from = lines.size() > n ? lines.size() - n : 0;
  std::string joined;
  for (size_t i = from; i < lines.size(); ++i) {
    if (i > from) joined += "\n";
    joined += StyleMuted.Render(text::Sanitize(lines[i]));
  }
  return joined;
}

term::Cmd findToolCheck(config::Config cfg) {
  return [cfg]() -> term::Msg {
    auto [path, found] = cfg.VantorixBin();
    if (!found) return setupDoneMsg{"", "vantorix not found in PATH or ~/.local/bin\n  → run:  pip install vantorix"};
    return setupDoneMsg{StyleOK.Render("  Found: " + text::Sanitize(path)), std::nullopt};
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
    auto [bin, found] = cfg.VantorixBin();
    if (!found) return setupDoneMsg{"", kBinMissingHint};
    runner::RunCommand(bin, {"init"});  // its outcome is bootstrap's to report
    std::vector<std::string> args = {"bootstrap"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    runner::RunResult r = runner::RunCommand(bin, args);
    return setupDoneMsg{outputTail(r.lines, 20), r.err};
  };
}

term::Cmd doVantorixCmd(config::Config cfg, std::vector<std::string> args) {
  return [cfg, args]() -> term::Msg {
    auto [bin, found] = cfg.VantorixBin();
    if (!found) return setupDoneMsg{"", kBinMissingHint};
    runner::RunResult r = runner::RunCommand(bin, args);
    return setupDoneMsg{outputTail(r.lines, 20), r.err};
  };
}

term::Cmd tenantCreate(config::Config cfg, std::string email, std::string password) {
  return [cfg, email, password]() -> term::Msg {
    auto [bin, found] = cfg.VantorixBin();
    if (!found) return setupDoneMsg{"", kBinMissing};
    runner::RunResult r = runner::RunCommand(bin, createTenantArgs(email, password));
    return setupDoneMsg{outputTail(r.lines, 5), r.err};
  };
}

term::Cmd serverStart(config::Config cfg) {
  return [cfg]() -> term::Msg {
    auto [bin, found] = cfg.VantorixBin();
    if (!found) return setupDoneMsg{"", kBinMissing};
    if (runner::Error err = runner::StartDetached(bin, {"serve"})) return setupDoneMsg{"", err};
    return setupDoneMsg{StyleMuted.Render("  Server starting in background…"), std::nullopt};
  };
}

}  // namespace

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
  if (step == sStepTenantForm && !running) return updateForm(msg);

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
    *this = NewSetupModel(cfg);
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

term::Cmd SetupModel::bootstrapCmd() const {
  std::vector<std::string> extraArgs;
  if (mode == setupModeBareMetal) extraArgs = {"--mode", "native"};
  return doInitThenBootstrap(snapshot(cfg), extraArgs);
}

term::Cmd SetupModel::advance() {
  switch (step) {
    case sStepIdle:
      step = sStepVerify;
      running = true;
      log(StyleHeader, "Looking for vantorix binary…");
      return findToolCheck(snapshot(cfg));
    case sStepVerify:
      step = sStepCheckEnv;
      running = true;
      log(StyleHeader, "Checking for .env file…");
      return envFileCheck(false);
    case sStepCheckEnv:
      step = sStepBootstrap;
      running = true;
      if (mode == setupModeBareMetal) {
        log(StyleHeader, "Running: vantorix init && vantorix bootstrap --mode native");
        log(StyleMuted, "  Polls PostgreSQL·Redis·MinIO every 2s (90s timeout)");
        log(StyleMuted, "  Start services manually if they are not running yet:");
        log(StyleMuted, "    sudo systemctl start postgresql redis minio");
      } else {
        log(StyleHeader, "Running: vantorix init && vantorix bootstrap  (docker compose up -d)");
      }
      return bootstrapCmd();
    case sStepBootstrap:
      step = sStepMigrate;
      running = true;
      log(StyleHeader, "Running: vantorix migrate");
      return doVantorixCmd(snapshot(cfg), {"migrate"});
    case sStepMigrate:
      step = sStepTenantForm;
      running = false;
      log(StyleHeader, "Create your admin account:");
      tenantInputs[1].Blur();
      tenantFocused = 0;
      tenantInputs[0].Focus();
      return {};
    case sStepTenant:
      step = sStepOAuth;
      running = false;
      log(StyleWarning, "→ Switch to tab 6 (OAuth) to connect providers, then press Enter");
      return {};
    case sStepOAuth:
      step = sStepServe;
      running = true;
      log(StyleHeader, "Starting: vantorix serve (background)");
      return serverStart(snapshot(cfg));
    case sStepServe:
      step = sStepDone;
      running = false;
      log(StyleOK, "✓ Platform is running! Switching to Connect tab…");
      return term::Tick(switchDelay, [](auto) -> term::Msg { return switchTabMsg{tabConnect}; });
    default:
      return {};
  }
}

term::Cmd SetupModel::retryCurrentStep() {
  lastFailed = false;
  switch (step) {
    case sStepVerify:
      running = true;
      log(StyleHeader, "Retrying: find vantorix binary…");
      return findToolCheck(snapshot(cfg));
    case sStepCheckEnv:
      running = true;
      log(StyleHeader, "Retrying: check .env file…");
      return envFileCheck(true);
    case sStepBootstrap:
      running = true;
      log(StyleHeader, mode == setupModeBareMetal ? "Retrying: vantorix init && vantorix bootstrap --mode native"
                                                  : "Retrying: vantorix init && vantorix bootstrap");
      return bootstrapCmd();
    case sStepMigrate:
      running = true;
      log(StyleHeader, "Retrying: vantorix migrate");
      return doVantorixCmd(snapshot(cfg), {"migrate"});
    case sStepTenantForm:
    case sStepTenant:
      return runTenantCreate();
    case sStepServe:
      running = true;
      log(StyleHeader, "Retrying: vantorix serve (background)");
      return serverStart(snapshot(cfg));
    default:
      return {};
  }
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
  for (int n = 1; n <= static_cast<int>(setupStepLabels.size()); ++n) {
    std::string label = setupStepLabels[n - 1];
    if (n == 3 && bare) label = "Check & start services  (PostgreSQL · Redis · MinIO)";
    std::string text = fmt::format("Step {}: {}", n, label);
    if (n < displayStep) {
      out += "  " + StyleOK.Render("✓") + "  " + StyleOK.Render(text) + "\n";
    } else if (n == displayStep) {
      out += "  " + StyleWarning.Render("→") + "  " + StyleWarning.Render(text) + "\n";
    } else {
      out += "     " + StyleMuted.Render(text) + "\n";
    }
  }
  out += "\n";

  if (!lines.empty()) {
    int total = static_cast<int>(lines.size());
    int end = std::max(total - scrollOffset, 0);
    int start = std::max(end - logLinesVisible(), 0);
    std::string shown;
    for (int i = start; i < end; ++i) {
      if (i > start) shown += "\n";
      shown += lines[i];
    }
    if (scrollOffset > 0) {
      out += StyleMuted.Render(fmt::format("  ↑ {} more lines  (↑↓ pgup/pgdn to scroll)", scrollOffset)) + "\n";
    }
    out += StyleBorder.Width(paneWidth()).Render(shown) + "\n";
  }

  if (step == sStepTenantForm && !running) {
    const std::array<const char*, 2> labels = {"Email   ", "Password"};
    for (int i = 0; i < 2; ++i) {
      const style::Style& ls = i == tenantFocused ? StyleWarning : StyleMuted;
      out += "  " + ls.Render(labels[i]) + "  " + tenantInputs[i].View() + "\n\n";
    }
    const style::Style& button = tenantFocused == 1 ? StyleTabActive : StyleTabInactive;
    out += "  " + button.Render("  Create Account  ") + "\n\n";
  }

  if (running || step == sStepTenantForm) return out;
  if (step == sStepOAuth) {
    out += StyleHelp.Render("Press Enter after connecting OAuth providers");
  } else if (step == sStepDone) {
    // Finished: only the restart key is left to offer.
  } else if (lastFailed) {
    out += StyleError.Render("⚠  Step failed — fix the issue, then press Enter to retry");
  } else {
    out += StyleHelp.Render("Press Enter to continue");
  }
  return out + "\n" + StyleHelp.Render("r: restart wizard");
}

}  // namespace ui

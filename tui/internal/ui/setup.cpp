/*
 * Runs the setup wizard as a state machine over a table of steps. Enter leads through handleKey to
 * advance, which moves to the next row, logs its opening lines and starts its work; a background
 * job reports back as a setupDoneMsg, and settle then either advances again or marks the step
 * failed for Enter to retry. One Enter can thus carry the wizard through several steps, until one
 * fails or has no background work. The running flag holds keys off while a job is out, and the
 * admin form takes the messages for itself while it is open.
 */
#include "ui/setup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/activity.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// Holds pointers and owns nothing: the style and the text must outlive the static table built from
// them. The style is read when the line is logged, not when the table is built.
struct LogLine {
  const style::Style* style;
  const char* text;
};

// Shared by the three key tables below. The same Enter is start in the chooser and advance in the
// others, and move belongs to the form's table.
enum class setupAction { selectMode, start, advance, restart, scrollLine, scrollPage, move };

// The mode choice, before the first step.
const widgets::KeyMap<setupAction>& chooserKeys() {
  static const widgets::KeyMap<setupAction> keys{
      {{"h", "left", "l", "right"}, "←/→", "select mode", setupAction::selectMode, true, "  "},
      {{"enter"}, "Enter", "confirm and start", setupAction::start, true, "   "},
      {{"r"}, "r", "restart wizard", setupAction::restart, false},
  };
  return keys;
}

// The steps: what Enter does is said by the footer above this line.
const widgets::KeyMap<setupAction>& wizardKeys() {
  static const widgets::KeyMap<setupAction> keys{
      {{"enter"}, "Enter", "continue, or retry a failed step", setupAction::advance, false},
      {{"r"}, "r", "restart wizard", setupAction::restart, true, ""},
      {{"up", "down"}, "↑↓", "scroll the log", setupAction::scrollLine, false},
      {{"pgup", "pgdown"}, "PgUp/PgDn", "scroll the log by half a pane", setupAction::scrollPage, false},
  };
  return keys;
}

// The admin form; every other key is typed into the focused field.
const widgets::KeyMap<setupAction>& formKeys() {
  static const widgets::KeyMap<setupAction> keys{
      {{"tab", "shift+tab", "up", "down"}, "Tab/↑↓", "other field", setupAction::move},
      {{"enter"}, "Enter", "next field, create the account on the password", setupAction::advance},
  };
  return keys;
}

}  // namespace

// One row of the wizard per labelled step: its label, what entering it and
// retrying it log, and the work both start. Steps 5 and 6 share the admin
// account's row; only the bootstrap reads differently in Bare Metal mode.
struct SetupModel::StepRow {
  setupStep step;
  const char* label;
  std::vector<LogLine> start;  // logged on entering the step
  const char* retry;           // logged when Enter retries it; null: nothing to retry
  // Copied into running by advance. A row that sets it must have work that ends in a setupDoneMsg,
  // since settle is what clears the flag and lets keys through again.
  bool runs;                   // its work runs in the background
  // Called with false from advance and with true from retryCurrentStep.
  term::Cmd (SetupModel::*work)(bool retry);
  // Bare Metal mode's texts, where they differ.
  const char* bareLabel = nullptr;
  // Empty means that start is used in both modes.
  std::vector<LogLine> bareStart = {};
  const char* bareRetry = nullptr;
};

const std::vector<SetupModel::StepRow>& SetupModel::steps() {
  // The order here is the order of the labels. Stepping goes by the enum value instead, through
  // rowOf, so the two orders have to agree.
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

// Null for a step without a row, such as sStepTenant, which shares the admin account's row. The
// pointer stays valid because the table is static and const.
const SetupModel::StepRow* SetupModel::rowOf(setupStep s) {
  for (const StepRow& row : steps())
    if (row.step == s) return &row;
  return nullptr;
}

std::vector<const char*> SetupModel::stepLabels() const {
  const bool bare = mode == setupModeBareMetal;
  std::vector<const char*> labels;
  for (const StepRow& row : steps()) labels.push_back(bare && row.bareLabel ? row.bareLabel : row.label);
  return labels;
}

// Field 0 is the email and field 1 the password; runTenantCreate reads them back by the same
// numbers. A restart also builds its fresh model here.
SetupModel NewSetupModel(config::ConfigPtr cfg) {
  SetupModel m;
  m.cfg = std::move(cfg);
  widgets::TextInput& email = m.tenantForm.Field(0);
  email.Placeholder = "admin@example.com";
  email.CharLimit = 200;
  email.PlaceholderStyle = StyleMuted;
  widgets::TextInput& password = m.tenantForm.Field(1);
  password.Placeholder = "choose a password";
  password.CharLimit = 200;
  password.Echo = widgets::EchoMode::Password;
  password.PlaceholderStyle = StyleMuted;
  m.tenantForm.Focus(0);
  return m;
}

// The window less 21 rows, of which the frame takes 5 where the tab bar wraps
// onto two rows (any width from 80 to 120).
int SetupModel::logLinesVisible() const {
  // No size has arrived yet, so a middling pane is assumed.
  if (height == 0) return 15;
  // A height of 30 gives 14 lines; 21 or less gives 5, and 56 or more gives 40.
  return std::clamp(height - 16, 5, 40);
}

// A width of 100 gives 92, and anything under 48 is held at 40.
int SetupModel::paneWidth() const { return std::max(width - 8, 40); }

void SetupModel::log(const style::Style& s, const std::string& text) { lines.push_back(s.Render(text)); }

void SetupModel::scrollUp(int n) {
  // The offset counts lines back from the newest. With 50 lines and 15 visible it stops at 35,
  // where the oldest line is in view; a log shorter than the pane cannot scroll.
  int most = std::max(0, static_cast<int>(lines.size()) - logLinesVisible());
  scrollOffset = std::min(scrollOffset + n, most);
}

void SetupModel::scrollDown(int n) { scrollOffset = std::max(scrollOffset - n, 0); }

term::Cmd SetupModel::Update(const term::Msg& msg) {
  // Handled before the form and the running check, so a resize is taken in whatever the wizard is
  // doing.
  if (auto* size = term::As<tabSizeMsg>(msg)) {
    width = size->width;
    height = size->height;
    return {};
  }
  if (formOpen()) return updateForm(msg);

  if (auto* done = term::As<setupDoneMsg>(msg)) return complete(*done);
  auto* key = term::As<term::KeyMsg>(msg);
  // Restart is held back too: otherwise the result of the old job would arrive at a fresh wizard
  // and move it forward.
  if (!key || running) return {};
  return handleKey(key->name);
}

std::vector<widgets::KeyHelp> SetupModel::keyHelp() const {
  if (formOpen()) return formKeys().Keys();
  return (step == sStepIdle ? chooserKeys() : wizardKeys()).Keys();
}

std::string SetupModel::helpLine() const {
  if (formOpen()) return formKeys().HelpLine();
  return (step == sStepIdle ? chooserKeys() : wizardKeys()).HelpLine();
}

term::Cmd SetupModel::handleKey(const std::string& k) {
  // Must choose its table by the same test as keyHelp and helpLine, so that the keys listed are
  // the keys that work.
  const auto* binding = (step == sStepIdle ? chooserKeys() : wizardKeys()).Find(k);
  if (!binding) return {};
  switch (binding->action) {
    // Moves the highlight only; mode, which decides the labels, log texts and commands, is set
    // when Enter starts the wizard.
    case setupAction::selectMode: modeCursor = k == "h" || k == "left" ? setupModeDocker : setupModeBareMetal; break;
    case setupAction::restart: {
      // A restart starts the wizard over, but the window is still as big as it was.
      SetupModel restarted = NewSetupModel(cfg);
      // Without the size the new model would have height 0 and fall back to 15 log lines until the
      // next resize.
      restarted.width = width;
      restarted.height = height;
      restarted.switchDelay = switchDelay;
      *this = std::move(restarted);
      break;
    }
    case setupAction::scrollLine: k == "up" ? scrollUp(1) : scrollDown(1); break;
    case setupAction::scrollPage: k == "pgup" ? scrollUp(logLinesVisible() / 2) : scrollDown(logLinesVisible() / 2); break;
    case setupAction::start: mode = modeCursor; return advance();
    // After a failure the same Enter repeats the step instead of moving on.
    case setupAction::advance: return lastFailed ? retryCurrentStep() : advance();
    case setupAction::move: break;
  }
  return {};
}

term::Cmd SetupModel::updateForm(const term::Msg& msg) {
  if (auto* key = term::As<term::KeyMsg>(msg)) {
    // Enter is caught before the form sees it, because on the last field it has to create the
    // account. All other messages, key presses or not, go on to the form.
    if (const auto* binding = formKeys().Find(key->name); binding && binding->action == setupAction::advance) {
      widgets::Form::Step step = tenantForm.Advance();
      return step.submit ? runTenantCreate() : step.cmd;
    }
  }
  return tenantForm.Update(msg).cmd;
}

// Wraps whatever command settle returns, so the record of what was run is kept for failures as
// well as successes.
term::Cmd SetupModel::complete(const setupDoneMsg& done) {
  return withActivity(settle(done), describeRuns(done.ran));
}

term::Cmd SetupModel::settle(const setupDoneMsg& done) {
  // Cleared before advance below, which sets it again when the next row runs in the background;
  // clearing it afterwards would let keys in during that job.
  running = false;
  if (!done.extra.empty()) lines.push_back(done.extra);
  // Back to the newest line, so the outcome is in view even if the operator had scrolled up.
  scrollOffset = 0;
  if (!done.err) {
    lastFailed = false;
    log(StyleOK, "✓ Done");
    // Chains straight on: a finished migration, for example, opens the admin form with no key
    // pressed.
    return advance();
  }
  log(StyleError, "✗ Error: " + errorWords(*done.err).str());
  log(StyleWarning, "  Fix the issue, then press Enter to retry.");
  lastFailed = true;
  return {};
}

term::Cmd SetupModel::openFormWork(bool) {
  tenantForm.Focus(0);
  return {};
}

term::Cmd SetupModel::noWork(bool) { return {}; }

term::Cmd SetupModel::advance() {
  // The form's Enter moves on from step 5; the last step waits for "r".
  if (step == sStepTenantForm || step == sStepDone) return {};
  // Relies on the enum values following each other in the order of the steps. sStepTenant has no
  // row of its own, so its successor is named outright.
  const StepRow* row = rowOf(step == sStepTenant ? sStepOAuth : static_cast<setupStep>(step + 1));
  if (!row) return {};
  step = row->step;
  running = row->runs;
  // Falls back to the common lines when a row has none for Bare Metal; as the table stands, the
  // bootstrap alone has them.
  const bool bare = mode == setupModeBareMetal && !row->bareStart.empty();
  for (const LogLine& line : bare ? row->bareStart : row->start) log(*line.style, line.text);
  return (this->*row->work)(false);
}

term::Cmd SetupModel::retryCurrentStep() {
  lastFailed = false;
  // The admin account is created again from what the form still holds.
  if (step == sStepTenantForm || step == sStepTenant) return runTenantCreate();
  const StepRow* row = rowOf(step);
  // A null retry text marks a step with nothing to repeat, and Enter then does nothing more than
  // clear the failure.
  if (!row || !row->retry) return {};
  running = true;
  log(StyleHeader, mode == setupModeBareMetal && row->bareRetry ? row->bareRetry : row->retry);
  return (this->*row->work)(true);
}

term::Cmd SetupModel::runTenantCreate() {
  // The email is trimmed but the password is taken as typed, since spaces may be part of it.
  std::string email = trimSpace(tenantForm.Field(0).Value());
  std::string password = tenantForm.Field(1).Value();
  if (email.empty() || password.empty()) {
    log(StyleError, "Email and password are required");
    return {};
  }
  // Leaves sStepTenantForm, from which advance refuses to move; from sStepTenant a success goes on
  // to the OAuth step. The check above returns first, so an empty field leaves the step as it was.
  step = sStepTenant;
  running = true;
  log(StyleMuted, fmt::format("  Creating tenant for {}…", email));  // typed: the field kept it clean
  return tenantWork(email, password);
}

std::vector<std::string> SetupModel::keyNames() { return widgets::KeyNamesOf(chooserKeys(), wizardKeys(), formKeys()); }

}  // namespace ui

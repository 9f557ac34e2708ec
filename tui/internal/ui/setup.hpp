// The Setup tab: the onboarding wizard that drives the platform's tool.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "services/ran.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "ui/tab.hpp"
#include "widgets/form.hpp"
#include "widgets/keymap.hpp"

namespace ui {

enum setupStep : int {
  sStepIdle = 0,
  sStepVerify = 1,
  sStepCheckEnv = 2,
  sStepBootstrap = 3,
  sStepMigrate = 4,
  sStepTenantForm = 5,
  sStepTenant = 6,
  sStepOAuth = 7,
  sStepServe = 8,
  sStepDone = 9,
};

enum setupMode : int { setupModeDocker = 0, setupModeBareMetal = 1 };

struct setupDoneMsg {
  std::string extra;  // already rendered; appended to the log when not empty
  std::optional<text::Line> err;
  services::ProgramRuns ran = {};  // for the Logs tab's activity
};

class SetupModel {
 public:
  setupStep step = sStepIdle;
  setupMode mode = setupModeDocker;
  setupMode modeCursor = setupModeDocker;  // the mode the chooser highlights
  std::vector<std::string> lines;
  bool running = false;
  bool lastFailed = false;
  config::ConfigPtr cfg;
  int width = 0;
  int height = 0;
  int scrollOffset = 0;
  // The admin account's e-mail (0) and password (1).
  widgets::Form tenantForm{2};

  // The pause before the finished wizard shows Connect; shortened in tests.
  std::chrono::milliseconds switchDelay{1000};

  term::Cmd Init() const { return {}; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return formOpen(); }
  unsigned claimedKeys() const { return formOpen() ? claimText : claimNone; }
  // The admin form is shown and takes every message while no step runs.
  bool formOpen() const { return step == sStepTenantForm && !running; }
  // The keys of the state shown: the mode choice, the admin form or the steps.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();
  int logLinesVisible() const;
  int paneWidth() const;

  term::Cmd advance();
  term::Cmd retryCurrentStep();
  term::Cmd runTenantCreate();

 private:
  struct StepRow;
  static const std::vector<StepRow>& steps();
  static const StepRow* rowOf(setupStep step);
  // The steps' labels in order, as the chosen mode words them.
  std::vector<const char*> stepLabels() const;
  // Each step's work, for its first run and for a retry.
  term::Cmd findToolWork(bool retry);
  term::Cmd envFileWork(bool retry);
  term::Cmd bootstrapWork(bool retry);
  term::Cmd migrateWork(bool retry);
  term::Cmd openFormWork(bool retry);
  term::Cmd noWork(bool retry);
  term::Cmd serveWork(bool retry);
  term::Cmd finishWork(bool retry);
  // Creates the admin account from the form's values.
  term::Cmd tenantWork(std::string email, std::string password);

  // The help line of the state shown, from its key map.
  std::string helpLine() const;
  std::string formView() const;
  std::string footerView() const;
  int paneRows(int otherNewlines) const;
  std::string paneText(int rows) const;

  term::Cmd updateForm(const term::Msg& msg);
  term::Cmd handleKey(const std::string& key);
  term::Cmd complete(const setupDoneMsg& done);
  term::Cmd settle(const setupDoneMsg& done);
  void log(const style::Style& s, const std::string& text);
  void scrollUp(int n);
  void scrollDown(int n);
};

SetupModel NewSetupModel(config::ConfigPtr cfg);

// The last `n` lines of a tool's output, made safe to draw and muted, as a step's
// result carries them to the log; empty without output.
std::string outputTail(const std::vector<text::Line>& lines, std::size_t n);

}  // namespace ui

// The Setup tab: the onboarding wizard that drives the platform's tool.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "widgets/textinput.hpp"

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
  std::optional<std::string> err;
};

class SetupModel {
 public:
  int step = sStepIdle;
  int mode = setupModeDocker;
  int modeCursor = 0;
  std::vector<std::string> lines;
  bool running = false;
  bool lastFailed = false;
  config::ConfigPtr cfg;
  int width = 0;
  int height = 0;
  int scrollOffset = 0;
  std::vector<widgets::TextInput> tenantInputs;
  int tenantFocused = 0;

  // The pause before the finished wizard shows Connect; shortened in tests.
  std::chrono::milliseconds switchDelay{1000};

  term::Cmd Init() const { return {}; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  int logLinesVisible() const;
  int paneWidth() const;

  term::Cmd advance();
  term::Cmd retryCurrentStep();
  term::Cmd runTenantCreate();

 private:
  term::Cmd updateForm(const term::Msg& msg);
  term::Cmd complete(const setupDoneMsg& done);
  term::Cmd bootstrapCmd() const;
  void log(const style::Style& s, const std::string& text);
  void scrollUp(int n);
  void scrollDown(int n);
};

SetupModel NewSetupModel(config::ConfigPtr cfg);

}  // namespace ui

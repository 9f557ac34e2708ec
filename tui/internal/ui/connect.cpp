/*
 * Runs the form behind logging in and creating the first account. Both use the same fields, and
 * mode decides which of the two a submit starts. Submitting reads the fields, sets loading and
 * returns a command that owns copies of what it needs; its result comes back to Update as a
 * message, which clears loading and replaces the status. While loading is set, keys and pastes are
 * dropped, so the fields cannot be typed into and no second request can start.
 */
#include "ui/connect.hpp"

#include <string_view>
#include <utility>

#include "api/client.hpp"
#include "os/defaults.hpp"
#include "services/tool.hpp"
#include "style/style.hpp"
#include "ui/activity.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {


enum class connectAction { move, advance, switchMode, back };

// Every other key is typed into the focused field.
const widgets::KeyMap<connectAction>& connectKeys() {
  // handleKey looks actions up here, and View's help line and keyNames read the same table, so a
  // new action also needs its case in handleKey's switch.
  static const widgets::KeyMap<connectAction> keys{
      {{"tab", "down", "shift+tab", "up"}, "Tab/↑↓", "move", connectAction::move},
      {{"enter"}, "Enter", "next/confirm", connectAction::advance},
      {{"ctrl+r"}, "Ctrl+R", "switch mode", connectAction::switchMode},
      {{"esc"}, "Esc", "back to Dashboard", connectAction::back},
  };
  return keys;
}

widgets::TextInput makeInput(std::string placeholder) {
  widgets::TextInput in;
  in.Placeholder = std::move(placeholder);
  in.PlaceholderStyle = StyleMuted;
  in.CharLimit = 200;
  return in;
}

// The password travels only inside this command; it is never kept elsewhere.
term::Cmd loginCmd(std::string server, std::string email, std::string password) {
  // The strings are moved into the command because it runs after doLogin has returned and its
  // locals are gone.
  return [server = std::move(server), email = std::move(email), password = std::move(password)]() -> term::Msg {
    auto result = api::New(server, "")->Login(email, password);
    if (!result.ok()) {
      // Only the error and its kind are filled in on failure, so a receiver has to test err before
      // it reads the token or the account.
      loginResultMsg failed;
      failed.err = std::move(result.err);
      failed.errKind = result.kind;
      return failed;
    }
    const auto& r = result.value;
    // Filled by position: the values must stay in the order loginResultMsg declares its fields.
    // errKind keeps its default, None.
    return loginResultMsg{r.AccessToken, r.Email, r.Name, r.UserID, std::nullopt};
  };
}

// Takes a copy of the configuration so the command never reads the shared record off the loop.
term::Cmd registerCmd(config::Config cfg, std::string email, std::string password) {
  return [cfg = std::move(cfg), email = std::move(email), password = std::move(password)]() -> term::Msg {
    // Filled through the pointer given to runTool and sent with success and failure alike, so
    // Update can describe the run in either case.
    services::ProgramRuns ran;
    // The tool may repeat its arguments in what it says.
    auto run = services::runTool(cfg.VantorixBinOverride, createTenantArgs(email, password),
                                 "vantorix binary not found — run: pip install vantorix", &ran, {password});
    if (!run.err) return registerResultMsg{email, std::nullopt, std::move(ran)};
    return registerResultMsg{"", registerErrorText(run.lines, *run.err), std::move(ran), run.kind};
  };
}

}  // namespace

text::Line registerErrorText(const std::vector<text::Line>& lines, const text::Line& runErr) {
  // With no output there is nothing to join, and the run error stands alone, without parentheses.
  if (lines.empty()) return runErr;
  text::Line joined;
  const std::size_t first = lines.size() > 6 ? lines.size() - 6 : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) joined += " | ";
    joined += lines[i];
  }
  return joined + " (" + runErr + ")";
}

// cfg must not be null, as it is read here at once. The saved address and e-mail are filled in as
// values; the password field starts with only its placeholder.
ConnectModel NewConnectModel(config::ConfigPtr cfg) {
  ConnectModel m;
  m.cfg = std::move(cfg);
  m.form.Field(connectFieldServer) = makeInput(os::defaults::kConnectServerURL);
  m.form.Field(connectFieldServer).SetValue(m.cfg->APIURL);
  m.form.Field(connectFieldEmail) = makeInput("admin@example.com");
  if (!m.cfg->UserEmail.empty()) m.form.Field(connectFieldEmail).SetValue(m.cfg->UserEmail);
  m.form.Field(connectFieldPassword) = makeInput("••••••••");
  m.form.Field(connectFieldPassword).Echo = widgets::EchoMode::Password;
  m.form.Focus(connectFieldServer);
  m.status = {StatusKind::Info, "Welcome! Enter your credentials to log in."};
  return m;
}

// Results are taken before the loading test, since they are what ends it. Messages that are
// neither results nor keys go on to the form, except a paste during loading.
term::Cmd ConnectModel::Update(const term::Msg& msg) {
  if (const auto* r = term::As<loginResultMsg>(msg)) {
    onLogin(*r);
    return noteActivity(loginActivity(*r));
  }
  if (const auto* r = term::As<registerResultMsg>(msg)) {
    onRegister(*r);
    return noteActivity(describeRuns(r->ran));
  }
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    if (loading) return {};
    return handleKey(msg, key->name);
  }
  // A paste is typing too, so it waits like the keys do.
  if (term::As<term::PasteMsg>(msg) && loading) return {};
  return form.Update(msg).cmd;
}

// Keys without a binding are typed into the form. The move keys are handed over whole as well, so
// the form itself picks the direction from the key.
term::Cmd ConnectModel::handleKey(const term::Msg& msg, const std::string& key) {
  const auto* binding = connectKeys().Find(key);
  if (!binding) return form.Update(msg).cmd;
  switch (binding->action) {
    case connectAction::move: return form.Update(msg).cmd;
    case connectAction::advance: {
      // Advance either moves on, giving a command to return, or reports a submit; only then does
      // the mode matter.
      widgets::Form::Step step = form.Advance();
      if (!step.submit) return step.cmd;
      return mode == connectModeRegister ? doRegister() : doLogin();
    }
    case connectAction::switchMode: toggleMode(); return {};
    case connectAction::back: return switchTab(tabDashboard);
  }
  return {};
}

std::vector<widgets::KeyHelp> ConnectModel::keyHelp() const { return connectKeys().Keys(); }

void ConnectModel::toggleMode() {
  if (mode == connectModeRegister) {
    mode = connectModeLogin;
    status = {StatusKind::Info, "Enter your credentials to log in."};
    return;
  }
  mode = connectModeRegister;
  status = {StatusKind::Warning, 
      "Register mode: creates your first admin tenant.\n  The server does NOT need to be running for this step."};
}

// The e-mail trimmed and the password as typed; both must be given.
bool ConnectModel::readCredentials(std::string& email, std::string& password) {
  email = trimSpace(form.Field(connectFieldEmail).Value());
  password = form.Field(connectFieldPassword).Value();
  // The e-mail is tested after trimming, so one made of spaces counts as missing, while a password
  // of spaces passes. The server is not tested here because registering does not use it.
  if (email.empty() || password.empty()) {
    status = {StatusKind::Error, "Email and password are required"};
    return false;
  }
  return true;
}

// Each check returns before loading is set. Setting it earlier would leave the tab ignoring keys,
// with no result on its way to clear it.
term::Cmd ConnectModel::doLogin() {
  std::string email, password;
  if (!readCredentials(email, password)) return {};
  std::string server = trimSpace(form.Field(connectFieldServer).Value());
  // A blank field means the default address, the same one the field shows as its placeholder.
  if (server.empty()) server = os::defaults::kConnectServerURL;
  if (const config::Error refused = config::AddressRefusal(server)) {
    status = {StatusKind::Error, text::Line::Own(*refused)};
    return {};
  }
  loading = true;
  status = {StatusKind::Busy, "Connecting…"};
  // Stored before the answer is known, so the address stays in the shared configuration even if
  // the login fails. loginActivity reads it from there, and the copy has to be made before server
  // is moved below.
  cfg->APIURL = server;
  return loginCmd(std::move(server), std::move(email), std::move(password));
}

// The server field is not read, and an address typed there does not reach the configuration this
// way; only doLogin stores it.
term::Cmd ConnectModel::doRegister() {
  std::string email, password;
  if (!readCredentials(email, password)) return {};
  loading = true;
  status = {StatusKind::Busy, "Creating account…"};
  return registerCmd(*cfg, std::move(email), std::move(password));
}

// Sets only what the tab shows; the token, name and user ID in the message are not read here.
// Failure kinds with an obvious next step get their own advice, the rest show the error's words.
void ConnectModel::onLogin(const loginResultMsg& msg) {
  loading = false;
  if (!msg.err) {
    status = {StatusKind::Ok, "Logged in as " + msg.email};
    return;
  }
  switch (msg.errKind) {
    case api::FailureKind::Unreachable:
      status = {StatusKind::Error, "Server not reachable — press 2 (Setup) to start it"};
      break;
    case api::FailureKind::RefusedCredentials:
      status = {StatusKind::Error, "Invalid credentials — check email/password"};
      break;
    default:
      status = {StatusKind::Error, "Login failed: " + errorWords(*msg.err)};
  }
}

std::vector<text::Line> ConnectModel::loginActivity(const loginResultMsg& msg) const {
  if (msg.err) return {describeFailedRequest("POST /api/tui/auth/login", *msg.err)};
  const std::string server = cfg ? cfg->APIURL : std::string();
  return {"logged in as " + msg.email + text::Line::Own(" at " + server)};
}

void ConnectModel::onRegister(const registerResultMsg& msg) {
  loading = false;
  if (!msg.err) {
    status = {StatusKind::Ok, "✓ Account created! Now press Enter to log in."};
    // The form is left as it is, so the credentials just registered can be submitted again as a
    // login.
    mode = connectModeLogin;
    return;
  }
  if (msg.errKind == runner::FailureKind::Unreachable) {
    status = {StatusKind::Error, "Server not running — press 2 (Setup) to start it"};
  } else {
    status = {StatusKind::Error, "Registration failed: " + errorWords(*msg.err)};
  }
}

std::string ConnectModel::View() const {
  auto button = [](const std::string& label, bool active) {
    return (active ? StyleTabActive : StyleTabInactive).Render(label);
  };
  const bool reg = mode == connectModeRegister;

  std::string s = StyleHeader.Render("  Vantorix AI Platform") + "\n\n";
  s += StyleWarning.Render("  ⚠ FIRST TIME? Press 2 (Setup) to start the server before logging in!") + "\n\n";
  s += "  " + button("  Login  ", !reg) + "  " + button("  Register (first time?)  ", reg) + "\n";
  // Counting text alone, the Register button starts at column 13 (2 + 9 + 2) and is 26 wide; the
  // arrow lands at column 35, under it.
  s += "  " + StyleMuted.Render(std::string(33, ' ') + "↑ Ctrl+R to switch") + "\n\n";
  if (reg) {
    s += "  " + StyleWarning.Render("Register mode: creates your first admin account.") + "\n";
    s += "  " + StyleMuted.Render("The server does NOT need to be running for this step.") + "\n\n";
  }
  // Indexed by connectField, so the order must match that enum. Each label is padded to eight
  // characters to line up the inputs.
  static constexpr std::array<const char*, connectFieldCount> labels = {"Server  ", "Email   ", "Password"};
  for (int i = 0; i < connectFieldCount; ++i) {
    const auto& labelStyle = i == form.Focused() ? StyleWarning : StyleMuted;
    s += "  " + labelStyle.Render(labels[i]) + "  " + form.Field(i).View() + "\n\n";
  }
  s += "  " + button(reg ? "  Create Account  " : "  Login  ", form.OnLast()) + "\n\n";
  // A refused paste is said until the field takes an edit.
  const std::string& refusal = form.PasteRefusal();
  s += "  Status: " + drawStatus(refusal.empty() ? status : Status{StatusKind::Error, text::Line::Own(refusal)}) + "\n";
  // Read from the configuration, not from the last attempt, so it can appear beneath a failed
  // login's status.
  if (cfg->IsLoggedIn()) {
    s += "\n  " + StyleOK.Render("Currently logged in as " + cfg->UserEmail) + "\n";
  }
  s += "\n" + StyleHelp.Render(connectKeys().HelpLine());
  return s;
}

std::vector<std::string> ConnectModel::keyNames() { return widgets::KeyNamesOf(connectKeys()); }

}  // namespace ui

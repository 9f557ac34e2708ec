// Drawing the Setup tab: the mode choice, the steps, the log pane and the admin form.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/setup.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// What StyleBorder adds around the pane's text: a border and a padding row above
// and below, and a padding of two cells on each side inside its width.
constexpr int kPaneFrameRows = 4;
constexpr int kPanePadding = 2;

int newlines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

std::string SetupModel::View() const {
  std::string out = StyleHeader.Render("  Onboarding Setup") + "\n\n";

  if (step == sStepIdle) {
    const style::Style& docker = modeCursor == setupModeDocker ? StyleTabActive : StyleTabInactive;
    const style::Style& bare = modeCursor == setupModeBareMetal ? StyleTabActive : StyleTabInactive;
    out += "  " + docker.Render("  🐳 Docker Mode  ") + "   " + bare.Render("  ⚙  Bare Metal Mode  ") + "\n\n";
    if (modeCursor == setupModeBareMetal) {
      out += "  " + StyleWarning.Render("Guided setup for bare metal / native installs") + "\n";
      out += "  " + StyleMuted.Render("Checks PostgreSQL (5432) · Redis (6379) · MinIO (9000)") + "\n";
      out += "  " + StyleMuted.Render("Tries 'systemctl start' for any service not running") + "\n";
      out += "  " + StyleMuted.Render("Shows install instructions if a service is missing") + "\n\n";
    } else {
      out += "  " + StyleMuted.Render("Starts postgres, redis, minio via docker compose up -d") + "\n";
      out += "  " + StyleMuted.Render("Requires: Docker installed and running") + "\n\n";
    }
    return out + StyleHelp.Render(helpLine());
  }

  bool bare = mode == setupModeBareMetal;
  out += "  " + StyleTabInactive.Render(bare ? " Bare Metal Mode " : " Docker Mode ") + "\n\n";

  int displayStep = step >= sStepTenant ? step - 1 : step;
  int n = 0;
  for (const char* label : stepLabels()) {
    ++n;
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
    const style::Style& ls = i == tenantForm.Focused() ? StyleWarning : StyleMuted;
    out += "  " + ls.Render(labels[i]) + "  " + tenantForm.Field(i).View() + "\n\n";
  }
  // A refused paste is said until the field takes an edit.
  if (const std::string& refusal = tenantForm.PasteRefusal(); !refusal.empty())
    out += "  " + StyleError.Render("✗ " + refusal) + "\n\n";
  const style::Style& button = tenantForm.OnLast() ? StyleTabActive : StyleTabInactive;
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
  return out + "\n" + StyleHelp.Render(helpLine());
}

// The pane takes the rows the tab has left, up to logLinesVisible(). An entry
// can span many rows (a tool's output tail), so counting entries could push the
// form or a failure's footer off the screen. `otherNewlines` are those of the
// rest of the tab's view, the pane's own line end aside.
int SetupModel::paneRows(int otherNewlines) const {
  if (height == 0) return logLinesVisible();
  const int left = height - otherNewlines - 1 - kPaneFrameRows;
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

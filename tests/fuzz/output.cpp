// The screens' reading of the programs they run: one output, split into lines,
// taken as the container listing and inspection docker prints, as pgrep's
// answer and as a process's /proc stat and uptime for the Monitor, and as the
// platform tool's failed registration for Connect. Both screens are drawn and
// what reaches the terminal checked.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame_check.hpp"
#include "runner/runner.hpp"
#include "services/processes.hpp"
#include "style/style.hpp"
#include "text/clean.hpp"
#include "ui/connect.hpp"
#include "ui/monitor.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  style::SetProfile(style::Profile::TrueColor);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string out(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = runner::splitLines(out);
  const ui::TimePoint now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);

  // The rows a scan fills in, as scanProcs does from the programs' answers.
  const services::ContainerMap containers = services::readContainerList(out);
  std::vector<ui::ProcEntry> procs = services::defaultCatalog();
  for (ui::ProcEntry& p : procs) {
    if (p.Kind == services::KindDocker) {
      const auto it = containers.find(p.ContainerKey);
      if (it == containers.end()) continue;
      p.ContName = text::CleanLine(it->second.name);  // as the scan takes them in
      p.Running = it->second.running;
      p.Detail = text::CleanLine(it->second.status);
      if (p.Running) {
        const services::Inspection inspected = services::readInspection(out);
        p.PID = inspected.pid;
        p.StartedAt = inspected.startedAt;
      }
    } else {
      p.PID = services::readInspection(out + "|").pid;
      p.Running = p.PID > 0;
      if (const auto ticks = services::statStartTicks(out)) p.StartedAt = services::startTimeFrom(*ticks, 100, out, now);
      if (!lines.empty()) p.Detail = text::CleanLine(lines.back());
    }
  }
  ui::MonitorModel monitor = ui::NewMonitorModel(nullptr, std::make_shared<config::Config>());
  monitor.now = [now] { return now; };
  monitor.Update(ui::procScanResultMsg{procs});
  monitor.Update(ui::procActionMsg{"api", "start", text::CleanLine(out)});
  fuzz::Screen screen(100, 40);
  screen.Draw(monitor.View());
  monitor.Update(term::KeyMsg{"down"});
  screen.Draw(monitor.View());

  ui::ConnectModel connect = ui::NewConnectModel(std::make_shared<config::Config>());
  std::vector<text::Line> shown;  // as the tool's wrapper hands them over
  for (const std::string& line : lines) shown.push_back(text::CleanLine(line));
  connect.Update(ui::registerResultMsg{"", ui::registerErrorText(shown, "exit status 1")});
  screen.Draw(connect.View());
  return 0;
}

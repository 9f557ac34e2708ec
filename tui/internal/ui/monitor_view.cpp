/*
 * Draws the two views as text from the model's state and changes none of it. A listed view is put
 * together from the part above the list, the rows in the list's window, a range line and the part
 * below. fit counts the lines of the same above and below parts to size the windows, so a line
 * added around a list belongs in those methods, where it is counted. The helpers pad cells to
 * fixed widths to keep rows under their headings.
 */
#include <string>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/list_rows.hpp"
#include "ui/follow.hpp"
#include "ui/monitor.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr int kNameWidth = 26;
constexpr int kStateWidth = 10;
constexpr int kPidWidth = 8;
constexpr int kUptimeWidth = 10;
constexpr std::size_t kDetailBytes = 20;
constexpr int kProcRule = 72;

constexpr int kBadgeWidth = 12;
constexpr int kGoalWidth = 32;
constexpr std::size_t kGoalBytes = 30;
constexpr int kStartWidth = 18;
// For a time written as YYYY-MM-DDTHH:MM:SS, 16 bytes keep it up to the minute.
constexpr std::size_t kTimeBytes = 16;
constexpr std::size_t kStatusBytes = 9;
constexpr int kJobRule = 74;

std::string rule(int n) {
  std::string out = "  ";
  for (int i = 0; i < n; ++i) out += "─";
  return out;
}


// The forms are made to fill the 8 columns: PID 812 gives "812" and five spaces for a process,
// "pid:812" and one space for another kind. A PID below 1 means there is none to show.
std::string pidCell(const ProcEntry& p) {
  if (p.PID < 1) return "—       ";
  return p.Kind == services::KindProcess ? fmt::format("{:<8}", p.PID) : fmt::format("pid:{:<4}", p.PID);
}

// The state, PID and uptime columns. A state the scan could not read takes all
// three to say why: none of them is known.
std::string stateCells(const ProcEntry& p, TimePoint drawn) {
  // The 2 stands for the spaces between the three columns: 10 + 8 + 10 + 2 = 30, which keeps
  // Detail in its place.
  if (!p.Unknown.empty())
    return style::padRight(StyleWarning.Render("? unknown — " + p.Unknown),
                           kStateWidth + kPidWidth + kUptimeWidth + 2);
  const std::string state = p.Running ? StyleOK.Render("● running ") : StyleError.Render("✗ stopped ");
  // A start time left at its default is the clock's epoch; counted from there, the uptime would
  // run to decades.
  const bool timed = p.Running && p.StartedAt != TimePoint{};
  return style::padRight(state, kStateWidth) + " " + style::padRight(pidCell(p), kPidWidth) + " " +
         style::padRight(timed ? formatUptime(drawn - p.StartedAt) : "—", kUptimeWidth);
}

std::string statusCell(const Status& status) { return status.text.empty() ? "" : "  " + drawStatus(status); }

// The match is exact, and "completed" is shown as "done", which is also the word the filter sees.
std::string jobBadge(const std::string& status) {
  if (status == "done" || status == "completed") return StyleOK.Render("✓ done    ");
  if (status == "failed") return StyleError.Render("✗ failed  ");
  if (status == "running") return StyleWarning.Render("● running ");
  // Shown whole: cut to its column, "cancelled_by_user" would no longer say what it is.
  const std::size_t fill = status.size() < kStatusBytes ? kStatusBytes - status.size() : 0;
  // "queued" is filled to 9 bytes with three spaces. A status of 9 bytes or more gets none; the
  // comparison above keeps the unsigned subtraction from wrapping.
  return StyleMuted.Render("○ " + status + std::string(fill, ' '));
}

// At most `n` bytes, never ending inside a UTF-8 character.
std::string firstBytes(const std::string& s, std::size_t n) {
  // Also keeps s[n] in the loop below inside the string. The loop steps back while the byte at the
  // cut continues a character: "aé" is 3 bytes, and a cut at 2 moves to 1 and gives "a".
  if (n >= s.size()) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace

// Shows at most the two largest units and drops the rest without rounding: 7805 s is "2h 10m", and
// 97 hours are "4d 1h". Zero or less, as after the clock was set back, gives the dash.
std::string formatUptime(std::chrono::system_clock::duration d) {
  if (d <= d.zero()) return "—";
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(d).count();
  const auto days = hours / 24, h = hours % 24;
  const auto m = std::chrono::duration_cast<std::chrono::minutes>(d).count() % 60;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count() % 60;
  if (days > 0) return fmt::format("{}d {}h", days, h);
  if (h > 0) return fmt::format("{}h {}m", h, m);
  if (m > 0) return fmt::format("{}m {}s", m, s);
  return fmt::format("{}s", s);
}

std::string MonitorModel::View() const { return view == monitorViewJobs ? viewJobs() : viewProcs(); }

std::string MonitorModel::procsAbove() const {
  std::string out = StyleHeader.Render("  Process Control") + "\n";
  // Before the first result neither text is drawn and this part is one line shorter, which is why
  // its lines are counted and not assumed.
  if (scanning) {
    out += StyleMuted.Render("  scanning…") + "\n";
  } else if (lastScan != TimePoint{}) {
    out += StyleMuted.Render("  last scan: " + clockText(lastScan)) + "\n";
  }
  out += "\n";
  out += StyleMuted.Render("  " + style::padRight("Process", kNameWidth) + " " + style::padRight("Status", kStateWidth) +
                           " " + style::padRight("PID", kPidWidth) + " " + style::padRight("Uptime", kUptimeWidth) +
                           "  Detail") +
         "\n";
  return out + StyleMuted.Render(rule(kProcRule)) + "\n";
}

// What the row under the cursor offers, on a line of its own; nothing when it offers nothing.
std::string MonitorModel::procHint() const {
  const int cursor = procRows.Cursor();
  if (cursor < 0 || cursor >= static_cast<int>(procs.size())) return "";
  const ProcEntry& p = procs[static_cast<std::size_t>(cursor)];
  if (!p.Unknown.empty()) return "";  // nothing is known to offer
  if (p.Running) {
    return "  " + StyleError.Render("s: stop") + "   " + StyleWarning.Render("r: restart") + "   " +
           StyleCyan.Render("l: logs") + "\n";
  }
  // Any other stopped row shows no hint; fit keeps the line free all the same.
  if (p.Kind == services::KindDocker || !p.RestartArgs.empty()) return "  " + StyleOK.Render("Enter: start") + "\n";
  return "";
}

std::string MonitorModel::procsBelow() const {
  // The help line ends without a line break; fit adds 1 for it.
  return "\n" + procHint() + StyleHelp.Render(procKeys().HelpLine());
}

std::string MonitorModel::viewProcs() const {
  std::string out = procsAbove();
  // Read once, so all uptimes in a frame are measured from the same moment.
  const TimePoint drawn = now();
  // The window indexes procs directly, so the length of procRows has to follow procs.size();
  // update sets it with each scan.
  for (int i = procRows.Offset(); i < procRows.End(); ++i) {
    const ProcEntry& p = procs[static_cast<std::size_t>(i)];
    const bool selected = i == procRows.Cursor();
    const std::string name = style::padRight(p.DisplayName, kNameWidth);
    // Statuses are kept by id and so stay with their row when a scan brings the rows in another
    // order.
    const auto status = procStatus.find(p.ID);
    out += (selected ? StyleWarning.Render(" ▶ ") : std::string("   ")) + (selected ? StyleWarning.Render(name) : name) +
           " " + stateCells(p, drawn) + "  " + style::truncate(p.Detail, kDetailBytes) +
           statusCell(status == procStatus.end() ? Status{} : status->second) + "\n";
  }
  return out + rangeLine(procRows) + procsBelow();
}

std::string jobShownText(const api::Job& j) {
  // Cut like the row in viewJobs, so the filter matches what can be seen: a word past the goal's
  // cut is not found. Colour codes are stripped, or typed digits could match them. A change to the
  // row's texts must be made here too.
  return style::Strip(jobBadge(j.Status)) + " " + style::truncate(j.Goal, kGoalBytes) + " " +
         firstBytes(j.CreatedAt, kTimeBytes) + " " + (j.CompletedAt.empty() ? "—" : firstBytes(j.CompletedAt, kTimeBytes));
}

std::string MonitorModel::jobsAbove() const {
  std::string out = StyleHeader.Render("  Job History") + "\n" + jobFilter.View(static_cast<int>(jobs.size())) + "\n";
  // Seen when a reload failed and the earlier jobs are still listed below it.
  if (!jobErr.empty()) out += StyleError.Render("  Error: " + jobErr) + "\n\n";
  out += StyleMuted.Render("  " + style::padRight("Status", 10) + " " + style::padRight("Goal", kGoalWidth) + " " +
                           style::padRight("Started", kStartWidth) + "  Completed") +
         "\n";
  return out + StyleMuted.Render(rule(kJobRule)) + "\n";
}

std::string MonitorModel::selectedJobLine() const {
  // The note takes the place of the job's line. All three returns end in exactly one line break,
  // which keeps the list's window from changing size.
  if (!jobNote.empty()) return StyleWarning.Render("  " + jobNote) + "\n";
  const std::optional<api::Job> j = selectedJob();
  if (!j) return "\n";
  std::string line = "  " + plainID(j->ID, "job") + "  " + jobTimeText(*j, now());
  // The titles come from Chat and may not have arrived or may lack this thread; the line then goes
  // without the part.
  if (threadTitles && !j->ThreadID.empty()) {
    if (const auto t = threadTitles->find(j->ThreadID); t != threadTitles->end())
      line += "  thread: " + style::truncate(t->second, kGoalBytes);
  }
  return StyleMuted.Render(line) + "\n";
}

// The selected job's line takes its row whether or not a job is selected, so
// the list's window keeps its size.
std::string MonitorModel::jobsBelow() const {
  return (jobsListed() ? selectedJobLine() : std::string()) + "\n" + StyleHelp.Render(jobKeys().HelpLine());
}

std::string MonitorModel::viewJobs() const {
  if (jobsListed()) {
    std::string out = jobsAbove();
    for (int i = jobRows.Offset(); i < jobRows.End(); ++i) {
      // i counts among the filtered rows. When the filter keeps jobs 1 and 4, row 1 is jobs[4].
      const api::Job& j = jobs[static_cast<std::size_t>(jobFilter.RowAt(i))];
      const bool selected = i == jobRows.Cursor();
      std::string line = (selected ? StyleWarning.Render(" ▶ ") : std::string("   ")) +
                         style::padRight(jobBadge(j.Status), kBadgeWidth) + " " +
                         style::padRight(style::truncate(j.Goal, kGoalBytes), kGoalWidth) + " " +
                         style::padRight(firstBytes(j.CreatedAt, kTimeBytes), kStartWidth) + "  " +
                         (j.CompletedAt.empty() ? "—" : firstBytes(j.CompletedAt, kTimeBytes));
      out += (selected ? StyleWarning.Render(line) : line) + "\n";
    }
    return out + rangeLine(jobRows) + jobsBelow();
  }

  std::string out = StyleHeader.Render("  Job History") + "\n\n";
  // Tested before the error and loading texts, which concern a load that needs a client. The help
  // line is the one for this state, with its single key.
  if (!apiClient) {
    return out + StyleWarning.Render("  Connect to server first (tab 1)\n") +
           StyleHelp.Render(jobKeysLoggedOut().HelpLine());
  }
  if (!jobErr.empty()) out += StyleError.Render("  Error: " + jobErr) + "\n\n";
  // Shown for a load that has had no answer yet; a later reload of an empty history leaves the
  // text below standing.
  if (jobsLoad.Out() && !jobsLoad.Answered()) {
    out += StyleMuted.Render("  Loading…") + "\n";
  } else {
    out += StyleMuted.Render("  No jobs found. Press r to refresh.\n");
  }
  return out + jobsBelow();
}

}  // namespace ui

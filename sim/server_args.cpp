#include <cstdlib>
#include <string>
#include <vector>

#include "sim/server.hpp"

namespace sim {
namespace {

std::optional<int> number(const std::string& s, int lo, int hi) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9)
    return std::nullopt;
  int n = std::stoi(s);
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// "a,b,,c" -> a, b, c.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s + ",") {
    if (c != ',') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
  }
  return parts;
}

}  // namespace

std::string ServerUsage() {
  return std::string(
             "usage: vantorix-sim-server [options]\n"
             "\n"
             "A stand-in for the Vantorix API server, for demos and tests.\n"
             "\n"
             "  --host HOST           address to listen on (default 127.0.0.1)\n"
             "  --port N              port to listen on; 0 picks a free one (default 0)\n"
             "  --state FILE          state file (default $VANTORIX_SIM_STATE or ") +
         kDefaultStatePath +
         ")\n"
         "  --seed                replace the state with fresh demo data\n"
         "  --bulk N              add N threads (the newest with 50 long messages), N\n"
         "                        integrations, N teams and N/5 tools, for load measurements\n"
         "  --bulk-lists L        the lists --bulk fills, of threads,sources,teams,jobs (teams\n"
         "                        with the tools); default threads,sources,teams\n"
         "  --bulk-thread-bytes N the newest bulk thread's 50 messages hold about N bytes in\n"
         "                        all (default: up to 2,000 bytes each)\n"
         "  --ignore-limits       answer messages and job history whole, whatever limit\n"
         "                        the query asks for\n"
         "  --stub-port N         also accept and at once close TCP connections on port N\n"
         "                        (a stand-in database, cache or object store); repeatable\n"
         "  --fail ROUTE=STATUS   answer ROUTE (a path; a trailing * matches a prefix)\n"
         "                        with STATUS; repeatable\n"
         "  --delay-ms N          delay every answer by N milliseconds\n"
         "  --graphql-errors      add an errors list to every GraphQL answer\n"
         "  --graphql-errors-on OP  add an errors list to the answers that hold the\n"
         "                        operation OP (e.g. listThreads); repeatable\n"
         "  --goal-seconds N      run each goal the way the platform does: its job is\n"
         "                        queued for a second, then running for N seconds, then\n"
         "                        done with the answer in its thread (failed when the goal\n"
         "                        holds \"fail\"); default 0, done at once\n"
         "  --help                show this text\n"
         "\n"
         "The first line printed is \"listening on HOST:PORT\".\n"
         "Demo account: " +
         kDemoEmail + " / " + kDemoPassword +
         "\n"
         "Faults can also be changed while running: POST /_sim/fault (loopback only) with\n"
         "{\"fail\": {\"/graphql\": 500}, \"delay_ms\": 0, \"graphql_errors\": false,\n"
         " \"graphql_errors_on\": [\"listThreads\"], \"ignore_limits\": false, \"reset\": true}\n"
         "GET /_sim/requests (loopback only) counts the requests answered so far.\n";
}

Error ParseServerArgs(const std::vector<std::string>& args, ServerOptions& out, bool& help) {
  help = false;
  if (const char* env = std::getenv("VANTORIX_SIM_STATE"); env && *env) out.statePath = env;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--seed") {
      out.seed = true;
    } else if (a == "--graphql-errors") {
      out.faults.graphqlErrors = true;
    } else if (a == "--ignore-limits") {
      out.faults.ignoreLimits = true;
    } else if (a == "--host" || a == "--state" || a == "--port" || a == "--delay-ms" ||
               a == "--fail" || a == "--stub-port" || a == "--bulk" || a == "--bulk-lists" ||
               a == "--graphql-errors-on" || a == "--bulk-thread-bytes" || a == "--goal-seconds") {
      auto v = value();
      if (!v) return a + " needs a value";
      if (a == "--host") {
        out.host = *v;
      } else if (a == "--state") {
        out.statePath = *v;
      } else if (a == "--port") {
        auto n = number(*v, 0, 65535);
        if (!n) return "--port: not a port number: " + *v;
        out.port = *n;
      } else if (a == "--stub-port") {
        auto n = number(*v, 1, 65535);
        if (!n) return "--stub-port: not a port number: " + *v;
        out.stubPorts.push_back(*n);
      } else if (a == "--bulk") {
        auto n = number(*v, 0, 1000000);
        if (!n) return "--bulk: not a count: " + *v;
        out.bulk = *n;
      } else if (a == "--bulk-lists") {
        out.bulkLists = {false, false, false, false};
        for (const std::string& name : splitList(*v)) {
          if (name == "threads") out.bulkLists.threads = true;
          else if (name == "sources") out.bulkLists.sources = true;
          else if (name == "teams") out.bulkLists.teams = true;
          else if (name == "jobs") out.bulkLists.jobs = true;
          else return "--bulk-lists: not a list: " + name;
        }
      } else if (a == "--bulk-thread-bytes") {
        auto n = number(*v, 1, 500000000);
        if (!n) return "--bulk-thread-bytes: not a number of bytes: " + *v;
        out.bulkThreadBytes = static_cast<size_t>(*n);
      } else if (a == "--goal-seconds") {
        auto n = number(*v, 0, 3600);
        if (!n) return "--goal-seconds: not a number of seconds: " + *v;
        out.goalSeconds = *n;
      } else if (a == "--graphql-errors-on") {
        if (v->empty()) return "--graphql-errors-on: an operation name is required";
        out.faults.graphqlErrorsOn.insert(*v);
      } else if (a == "--delay-ms") {
        auto n = number(*v, 0, 600000);
        if (!n) return "--delay-ms: not a number of milliseconds: " + *v;
        out.faults.delayMs = *n;
      } else {
        size_t eq = v->rfind('=');
        auto status = eq == std::string::npos ? std::nullopt : number(v->substr(eq + 1), 100, 599);
        if (!status || eq == 0) return "--fail: expected ROUTE=STATUS, got " + *v;
        out.faults.fail[v->substr(0, eq)] = *status;
      }
    } else {
      return "unknown option: " + a;
    }
  }
  return std::nullopt;
}

}  // namespace sim

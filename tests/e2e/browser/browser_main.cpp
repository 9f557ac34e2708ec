// Stands in for a person's browser: fetches the one address it is given, as a
// browser opening it would, and records the answer's status in the calls log
// named by its first argument. Only loopback addresses are fetched.
#include <httplib.h>

#include <fstream>
#include <regex>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ofstream log(argv[1], std::ios::app);
  const std::string url = argv[2];
  static const std::regex loopback(R"(http://(127\.0\.0\.1|localhost)(:[0-9]+)?(/.*)?)");
  std::smatch m;
  if (!std::regex_match(url, m, loopback)) {
    log << "browser refused " << url << "\n";
    return 1;
  }
  httplib::Client client("http://" + m[1].str() + m[2].str());
  client.set_follow_location(true);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  const std::string target = m[3].length() > 0 ? m[3].str() : "/";
  const auto res = client.Get(target);
  log << "browser fetched " << (res ? std::to_string(res->status) : httplib::to_string(res.error())) << "\n";
  return res && res->status < 400 ? 0 : 1;
}

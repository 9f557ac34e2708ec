// Reading the configuration file, tui.json, whatever it holds: Load always
// gives a configuration, and one read without error has a server address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.hpp"
#include "fail.hpp"

namespace {

std::string file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string home = (std::filesystem::temp_directory_path() / "vx-fuzz-config-XXXXXX").string();
  if (!::mkdtemp(home.data())) fuzz::Fail("cannot make a home folder");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("VANTORIX_API_URL");
  file = config::DefaultPath();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // Gone after a normal end; scripts/fuzz points TMPDIR at a folder it clears.
  static const std::string remove = home;
  std::atexit([] { std::filesystem::remove_all(remove); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) fuzz::Fail("cannot write the file");
  const config::LoadResult r = config::Load();
  if (!r.cfg) fuzz::Fail("no configuration");
  if (!r.err && r.cfg->APIURL.empty()) fuzz::Fail("a configuration without a server address");
  return 0;
}

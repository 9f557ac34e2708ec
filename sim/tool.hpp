// The stand-in for the platform's command-line tool.
#pragma once

#include <string>
#include <vector>

namespace sim {

// Runs the tool with its whole command line (argv[0] included); the exit status.
int ToolMain(const std::vector<std::string>& argv);

}  // namespace sim

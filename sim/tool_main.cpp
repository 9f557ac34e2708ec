#include "sim/tool.hpp"

int main(int argc, char** argv) { return sim::ToolMain({argv, argv + argc}); }

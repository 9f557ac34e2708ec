#include "services/programs.hpp"

namespace services {

runner::Group& hostPrograms() {
  // Never destroyed: a scan may still be running on its thread when the console quits.
  static runner::Group* group = new runner::Group;
  return *group;
}

}  // namespace services

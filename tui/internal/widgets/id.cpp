/*
 * Draws ids from one process-wide atomic counter, starting at 1.
 */
#include "widgets/id.hpp"

#include <atomic>

namespace widgets {

int NextID() {
  static std::atomic<int> last{0};
  return ++last;
}

}  // namespace widgets

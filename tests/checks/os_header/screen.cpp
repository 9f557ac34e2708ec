// A screen that asks the host itself: the include check must refuse it.
#include <string>

#include "ui/shared.hpp"
  #  include <sys/stat.h>

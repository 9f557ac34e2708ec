#include "text/glyph.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(ExpandTabs, TabsBecomeFourSpacesAndCarriageReturnsBeforeLineBreaksGo) {
  EXPECT_EQ(ExpandTabs("a\tb\r\nc\rd"), "a    b\nc\rd");
}

}  // namespace
}  // namespace text

/*
 * Checks that Parse turns integers into doubles, also inside arrays and nested objects, and
 * reports too deep nesting as an error.
 */
#include <string>

#include <gtest/gtest.h>

#include "api/decode.hpp"

namespace {

TEST(Parse, EveryNumberBecomesADoubleAtAnyDepth) {
  api::Value v;
  ASSERT_FALSE(api::decode::Parse(R"({"a": 1, "b": [2, {"c": 3}], "d": 1.5})", v));
  EXPECT_TRUE(v["a"].is_number_float());
  EXPECT_TRUE(v["b"][0].is_number_float());
  EXPECT_TRUE(v["b"][1]["c"].is_number_float());
  EXPECT_EQ(v["b"][1]["c"].get<double>(), 3.0);
}

TEST(Parse, RefusesAnswersNestedTooDeeplyInsteadOfExhaustingTheStack) {
  api::Value v;
  // 200000 open brackets must be refused and the 100 below accepted, so the limit lies between
  // them.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  auto err = api::decode::Parse(deep, v);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("nested deeper than"), std::string::npos) << *err;

  const std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_FALSE(api::decode::Parse(fine, v));
}

}  // namespace

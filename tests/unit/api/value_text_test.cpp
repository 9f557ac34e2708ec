#include <gtest/gtest.h>

#include "api/types.hpp"

namespace {

struct TextCase {
  api::Value value;
  std::string want;
};

TEST(ValueText, NumbersInShortestForm) {
  const TextCase cases[] = {
      {1.0, "1"},
      {-3.0, "-3"},
      {2.5, "2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.0, "123456789"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.0, "0"},
      {api::Value(7), "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::ValueText(c.value), c.want) << c.value.dump();
}

TEST(ValueText, StructuredValues) {
  const TextCase cases[] = {
      {nullptr, "<nil>"},
      {"plain text", "plain text"},
      {true, "true"},
      {api::Value::array(), "[]"},
      {api::Value::object(), "map[]"},
      {api::Value::parse(R"({"b":[1.0,"x",null],"a":{"z":false,"y":{}}})"), "map[a:map[y:map[] z:false] b:[1 x <nil>]]"},
      // Byte order puts upper case before lower case.
      {api::Value::parse(R"({"b":1.0,"B":2.0,"_":3.0})"), "map[B:2 _:3 b:1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::ValueText(c.value), c.want) << c.value.dump();
}

}  // namespace

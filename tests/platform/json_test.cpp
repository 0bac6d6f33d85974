/*
 * Checks parse_json_bounded against the JSON library's own parser. On valid text it must give the
 * same values and member order. A repeated key keeps its last value at the first one's position.
 * Bad, oversized or over-nested text is refused with a readable reason. A counted variant in the
 * detail namespace reports how many key comparisons and index lookups a parse made, so the work
 * per key can be bounded. json_nesting_depth is checked on a value far deeper than a recursive
 * walk is usually given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"

namespace quorvil {
namespace {

// Builds an object with keys k0..k(count-1) whose values are their indices; a non-empty
// repeat_first appends k0 again as raw JSON text, e.g. count 3 with "\"last\"" gives
// {"k0":0,"k1":1,"k2":2,"k0":"last"}.
std::string many_keys(std::size_t count, const std::string& repeat_first = "") {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  if (!repeat_first.empty()) text += ",\"k0\":" + repeat_first;
  return text + "}";
}

TEST(ParseJsonBounded, ReadsWhatTheLibraryReads) {
  for (std::string text : {"null", "true", "-12", "18446744073709551615", "1.5e3", "\"\\u00e9\"", "[]", "{}",
                           R"({"a":[1,{"b":null}],"c":"d"})", " [1, 2 ,3] "}) {
    std::string error;
    auto parsed = parse_json_bounded(text, {}, &error);
    ASSERT_TRUE(parsed) << text << ": " << error;
    EXPECT_EQ(*parsed, Json::parse(text)) << text;
    // The dumps are compared as well, so the members written out also keep the library's order.
    EXPECT_EQ(parsed->dump(), Json::parse(text).dump()) << "member order kept: " << text;
  }
}

TEST(ParseJsonBounded, TheLastDuplicateWinsInTheFirstOnesPlace) {
  // Below and above the size at which an object gets its key index.
  for (std::size_t members : {3u, 40u}) {
    auto parsed = parse_json_bounded(many_keys(members, "\"last\""), {});
    ASSERT_TRUE(parsed);
    // The duplicate merges into the first k0, so the size stays at the count and k0 stays first
    // while holding the later value.
    EXPECT_EQ(parsed->size(), members);
    EXPECT_EQ(parsed->begin().key(), "k0");
    EXPECT_EQ(parsed->front(), "last");
    EXPECT_EQ(Json::parse(many_keys(members, "\"last\"")), *parsed) << "as the library's own parser";
  }
  auto nested = parse_json_bounded(R"({"a":{"x":1},"b":2,"a":[3]})", {});
  ASSERT_TRUE(nested);
  // Trace: "a" first holds an object, then [3] replaces it in place, so "a" still comes before "b"
  // in the dump.
  EXPECT_EQ(nested->dump(), R"({"a":[3],"b":2})");
}

TEST(ParseJsonBounded, RefusesBadTooLargeOrTooDeepTextWithAReason) {
  struct Case {
    std::string text;
    JsonLimits limits;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"{\"a\":", {}, "parse error"},
      {"[1] x", {}, "parse error"},
      {"", {}, "parse error"},
      {"\"\xff\"", {}, "parse error"},
      {"[1,2,3]", {6, 64}, "too large: 7 bytes, at most 6"},
      {"[[[]]]", {1000, 2}, "nested deeper than 2 levels"},
      {"{\"a\":{\"b\":{}}}", {1000, 2}, "nested deeper than 2 levels"},
      {std::string(200000, '[') + std::string(200000, ']'), {1 << 20, 64}, "nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_json_bounded(c.text, c.limits, &error)) << c.text.substr(0, 20);
    // Only a substring is matched, so the error may carry more text around the reason.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text.substr(0, 20) << ": " << error;
  }
  EXPECT_TRUE(parse_json_bounded("[[]]", {1000, 2})) << "exactly at the depth limit";
  EXPECT_TRUE(parse_json_bounded("[1,2,3]", {7, 64})) << "exactly at the size limit";
}

TEST(ParseJsonBounded, FindsDuplicateKeysWithBoundedWorkPerKey) {
  // 160,000 keys once took 56 s: each new key was compared with every earlier one.
  for (std::size_t keys : {1000u, 160000u}) {
    detail::JsonParseWork work;
    auto parsed = detail::parse_json_bounded_counted(many_keys(keys), {16u << 20, 64}, nullptr, work);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), keys);
    // 16 * 16 = 256 is one fixed ceiling for 1,000 and for 160,000 keys, so comparisons cannot
    // grow with the key count; index lookups may, but at most one per key.
    EXPECT_LE(work.key_comparisons, 16u * 16u) << keys << " keys";
    EXPECT_LE(work.index_lookups, keys) << keys << " keys";
  }
}

TEST(JsonNestingDepth, CountsContainersWithoutRecursion) {
  EXPECT_EQ(json_nesting_depth(Json(5)), 0u);
  EXPECT_EQ(json_nesting_depth(Json::array()), 1u);
  // Trace: the outer object is level 1, the array under "a" 2, the object inside it 3 and the
  // empty array under "b" 4; the {} under "c" only reaches 2.
  EXPECT_EQ(json_nesting_depth(Json::parse(R"({"a":[1,{"b":[]}],"c":{}})")), 4u);
  Json deep = Json::array();
  Json* innermost = &deep;
  // Adds 99,999 arrays below the outer one, so the chain is 100,000 levels deep.
  for (int level = 1; level < 100000; ++level) {
    innermost->push_back(Json::array());
    innermost = &innermost->back();
  }
  EXPECT_EQ(json_nesting_depth(deep), 100000u);
}

}  // namespace
}  // namespace quorvil

#include "json/prepared_parser.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "support/param_label.hpp"
#include "support/wiped_parse.hpp"

namespace {

using vault_json::ParsedText;
using vault_json::PreparedParser;

struct PreparedCase {
  const char* label;
  std::string text;
};

// Lengths to prepare for, relative to the text's: none at all, shorter (the
// parser allocates anew), exactly, and longer.
std::vector<std::size_t> lengths_for(std::size_t text_length) {
  return {0, text_length / 2, text_length, 4 * text_length + 1000};
}

// The text where it lies with padding behind it that is not zero, as an
// opened plaintext may not be.
std::string padded(const std::string& text) {
  return text + std::string(ParsedText::padding, '\x7f');
}

// What a parse gives, as text: the value written again, or nothing.
std::optional<std::string> written(const std::optional<ParsedText>& parsed) {
  if (!parsed) return std::nullopt;
  return vault_json::to_text(vault_json::to_value(parsed->root()));
}

std::string repeated(const std::string& item, int count) {
  std::string text = "[";
  for (int index = 0; index < count; ++index) text += (index ? "," : "") + item;
  return text + "]";
}

// A document of the module's shape: short strings under a few keys.
std::string vault_like(int entries) {
  std::string text = R"({"entries": [)";
  for (int index = 0; index < entries; ++index) {
    const std::string n = std::to_string(index);
    text += (index ? ", " : "") + std::string(R"({"name": "entry )") + n +
            R"(", "properties": {"notes": "some notes )" + n + R"(", "password": "p)" + n +
            R"(", "username": "user )" + n + R"("}})";
  }
  return text + R"(], "log": []})";
}

class PreparedParse : public testing::TestWithParam<PreparedCase> {};

TEST_P(PreparedParse, GivesWhatAnUnpreparedParseGives) {
  const std::string& text = GetParam().text;
  const std::string buffer = padded(text);
  const std::string_view in_place = std::string_view(buffer).substr(0, text.size());
  const std::optional<std::string> unprepared = written(ParsedText::parse(text));
  for (const std::size_t length : lengths_for(text.size())) {
    SCOPED_TRACE("prepared for " + std::to_string(length) + " bytes");
    const PreparedParser prepared_check(length);
    EXPECT_GE(prepared_check.capacity(), length);
    EXPECT_EQ(written(ParsedText::parse_padded(in_place, PreparedParser(length))), unprepared);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedParse,
    testing::Values(
        PreparedCase{"vault_document", vault_like(200)},
        PreparedCase{"scalar", "42"},
        PreparedCase{"empty_object", "{}"},
        // Beyond the estimate: more string bytes, tape words and structural
        // indexes per byte of text than a vault document has.
        PreparedCase{"empty_strings", repeated(R"("")", 20000)},
        PreparedCase{"one_digit_numbers", repeated("7", 20000)},
        PreparedCase{"nested_arrays", std::string(500, '[') + std::string(500, ']')},
        PreparedCase{"escapes", repeated(R"("\n\u00e9\"")", 5000)},
        PreparedCase{"invalid_empty", ""},
        PreparedCase{"invalid_syntax_at_the_end", vault_like(200) + ","},
        PreparedCase{"invalid_utf8", R"({"a": "ok", "b": ")" + std::string("\xff\xfe") + "\"}"},
        PreparedCase{"invalid_trailing_value", vault_like(20) + " {}"},
        PreparedCase{"invalid_unclosed", "[" + repeated(R"("x")", 3000)}),
    test_support::LabelOf());

TEST(PreparedParser, MovedFromParsesAsAFreshOne) {
  const std::string text = vault_like(3);
  const std::string buffer = padded(text);
  PreparedParser prepared(text.size());
  PreparedParser taken = std::move(prepared);
  const auto parsed = ParsedText::parse_padded(std::string_view(buffer).substr(0, text.size()),
                                               std::move(prepared));  // NOLINT: moved from on purpose
  EXPECT_EQ(written(parsed), written(ParsedText::parse(text)));
  EXPECT_GE(taken.capacity(), text.size());
}

TEST(PreparedParser, RepeatsTheBufferSizesOfTheSimdjsonItIsBuiltWith) {
  // When this fails, read the buffer sizes of document::allocate and
  // dom_parser_implementation::set_capacity in the new release, carry them
  // into prepared_parser.cpp and name the release there.
  const std::string built_with = std::to_string(simdjson::SIMDJSON_VERSION_MAJOR) + "." +
                                 std::to_string(simdjson::SIMDJSON_VERSION_MINOR) + "." +
                                 std::to_string(simdjson::SIMDJSON_VERSION_REVISION);
  EXPECT_EQ(PreparedParser::simdjson_release_of_buffer_sizes(), built_with);
}

TEST(PreparedParserWipe, LeavesNoStringOfTheTextInTheParser) {
  const std::string text = R"({"a": "secret", "n": [1, 2.5], "z": ["x", "last one"]})";
  const std::string buffer = padded(text);
  for (const std::size_t length : lengths_for(text.size())) {
    SCOPED_TRACE("prepared for " + std::to_string(length) + " bytes");
    auto parsed =
        ParsedText::parse_padded(std::string_view(buffer).substr(0, text.size()), PreparedParser(length));
    ASSERT_TRUE(parsed);
    test_support::expect_wipe_leaves_no_string(*parsed);
  }
}

}  // namespace

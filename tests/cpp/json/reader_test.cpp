/*
 * Parses JSON texts and reads them back through the lookup functions, the element list and the
 * conversion to a writable value. Accepted and rejected texts go through both ways of parsing, a
 * plain text and one with padding behind it, which must agree. The lookup tests keep the
 * ParsedText in a local for as long as they use its elements. A last test checks that wiping a
 * parse leaves none of its strings behind.
 */
#include "json/reader.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/param_label.hpp"
#include "support/wiped_parse.hpp"
#include "json/writer.hpp"

namespace {

using vault_json::Element;
using vault_json::ParsedText;

// For tests whose text is meant to be valid: a mistake in the text ends the test with an exception
// that quotes it, instead of the use of an empty optional.
ParsedText parse_or_fail(std::string_view text) {
  std::optional<ParsedText> parsed = ParsedText::parse(text);
  if (!parsed) throw std::runtime_error("test text did not parse: " + std::string(text));
  // Dereferencing the optional gives an lvalue, so without the move this would ask for a copy.
  return std::move(*parsed);
}

// The label serves to name the test through LabelOf. GoogleTest takes only letters, digits and
// underscores in such names, and no name twice in a suite.
struct TextCase {
  const char* label;
  std::string text;
};

// The text parsed where it lies, with the parser's padding behind it.
std::optional<ParsedText> parsed_in_place(std::string_view text) {
  // The parse keeps its own copies of the strings, so the buffer may go.
  std::string buffer(text);
  // The padding is not zero, so a parse that ran past the end of the text would meet stray bytes
  // rather than a terminator. The view passed on leaves the padding out.
  buffer.append(ParsedText::padding, '\x7f');
  return ParsedText::parse_padded(std::string_view(buffer).substr(0, text.size()));
}

class RejectedText : public testing::TestWithParam<TextCase> {};

TEST_P(RejectedText, DoesNotParse) {
  EXPECT_FALSE(ParsedText::parse(GetParam().text).has_value());
  EXPECT_FALSE(parsed_in_place(GetParam().text).has_value());
}

// The grammar is strict JSON: comments, trailing commas, single quotes and bare keys are refused,
// and so is anything but whitespace after the first value. deep_nesting is balanced, so only its
// 5000 levels can make it fail; overlong_utf8 spells a character in more bytes than UTF-8 allows
// for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedText,
    testing::Values(TextCase{"empty", ""},
                    TextCase{"blank", "  \n"},
                    TextCase{"lone_brace", "{"},
                    TextCase{"unclosed_array", "[1, 2"},
                    TextCase{"trailing_text", "{} x"},
                    TextCase{"second_value", "[] []"},
                    TextCase{"trailing_comma", "[1,]"},
                    TextCase{"comment", "// note\n{}"},
                    TextCase{"block_comment", "{/* note */}"},
                    TextCase{"single_quotes", "{'a': 1}"},
                    TextCase{"bare_word", "abc"},
                    TextCase{"unquoted_key", "{a: 1}"},
                    TextCase{"raw_newline_in_string", "\"a\nb\""},
                    TextCase{"invalid_utf8", "\"\xff\""},
                    TextCase{"overlong_utf8", "\"\xc0\xaf\""},
                    TextCase{"deep_nesting", std::string(5000, '[') + std::string(5000, ']')},
                    TextCase{"deep_unclosed_nesting", std::string(5000, '[')}),
    test_support::LabelOf());

class AcceptedText : public testing::TestWithParam<TextCase> {};

TEST_P(AcceptedText, ParsesAsOneWholeText) {
  EXPECT_TRUE(ParsedText::parse(GetParam().text).has_value());
  EXPECT_TRUE(parsed_in_place(GetParam().text).has_value());
}

// A lone string, number or null is a whole text, not just an object or array. The 100 levels here
// and the 5000 refused above put the nesting limit somewhere between.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedText,
    testing::Values(TextCase{"empty_array", "[]"},
                    TextCase{"string", "\"s\""},
                    TextCase{"number", "5"},
                    TextCase{"null", "null"},
                    TextCase{"surrounding_whitespace", " \t\r\n{} \n"},
                    TextCase{"utf8_string", "\"\xc3\xa9\xe2\x80\xa8\""},
                    TextCase{"moderate_nesting", std::string(100, '[') + std::string(100, ']')}),
    test_support::LabelOf());

TEST(Reader, RootOutlivesTheParsedTextBeingMoved) {
  std::optional<ParsedText> parsed = ParsedText::parse(R"({"name": "vault"})");
  ASSERT_TRUE(parsed.has_value());
  const ParsedText moved = std::move(*parsed);
  // Destroys the object that was moved from, so the lookup below works only if the new owner holds
  // everything the root refers to.
  parsed.reset();
  EXPECT_EQ(vault_json::string_member(moved.root(), "name"), "vault");
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every field as key and string value, in the order visited.
Fields fields_of(Element object) {
  // Keys and values are copied into strings, so the result does not depend on the parsed text
  // staying alive. A value that is not a string is kept as an empty one, and anything but an
  // object gives no fields.
  Fields seen;
  vault_json::for_each_member(object, [&seen](std::string_view key, Element value) {
    seen.emplace_back(key, vault_json::as_string(value));
  });
  return seen;
}

TEST(Reader, MembersAreVisitedInTextOrderWithEveryDuplicate) {
  const ParsedText parsed = parse_or_fail(R"({"b": "1", "a": "2", "B": "3", "b": "4", "ab": "5"})");
  EXPECT_EQ(fields_of(parsed.root()),
            (Fields{{"b", "1"}, {"a", "2"}, {"B", "3"}, {"b", "4"}, {"ab", "5"}}));

  // Assigned into an ordered map they come sorted, the last duplicate winning,
  // which is what a lookup sees.
  std::map<std::string, std::string> held;
  // Overwriting is what lets the last duplicate win: "b" is first "1", then "4". A plain insert
  // would keep "1".
  for (const auto& [key, value] : fields_of(parsed.root())) held.insert_or_assign(key, value);
  // Strings compare by byte, so the capital "B" sorts before "a", and "a" before the longer "ab".
  EXPECT_EQ(Fields(held.begin(), held.end()), (Fields{{"B", "3"}, {"a", "2"}, {"ab", "5"}, {"b", "4"}}));
  EXPECT_EQ(vault_json::string_member(parsed.root(), "b"), "4");
}

TEST(Reader, MemberLookupTakesTheLastDuplicate) {
  const ParsedText parsed = parse_or_fail(R"({"k": "first", "k": 7, "s": "one", "s": "two"})");
  EXPECT_EQ(vault_json::string_member(parsed.root(), "s"), "two");
  // The last "k" is a number, so it reads as no string at all.
  EXPECT_EQ(vault_json::string_member(parsed.root(), "k"), "");
  // The member is found all the same; the empty string above came from its type, not from its
  // absence.
  ASSERT_TRUE(vault_json::member(parsed.root(), "k").has_value());
  EXPECT_TRUE(vault_json::member(parsed.root(), "k")->is_number());
}

// string_member gives the same empty text for an absent member and for one of another type; a
// caller who must tell them apart needs member, whose optional is empty only for the absent one
// here.
TEST(Reader, MissingOrMistypedMembersReadAsEmpty) {
  const ParsedText parsed = parse_or_fail(R"({"number": 5, "object": {}, "list": ["x"]})");
  const Element root = parsed.root();
  EXPECT_EQ(vault_json::string_member(root, "absent"), "");
  EXPECT_EQ(vault_json::string_member(root, "number"), "");
  EXPECT_FALSE(vault_json::member(root, "absent").has_value());
  // Asking for the wrong kind of container, the members of an array or the elements of an object,
  // gives nothing rather than an error.
  EXPECT_TRUE(fields_of(*vault_json::member(root, "list")).empty());
  EXPECT_TRUE(vault_json::elements(*vault_json::member(root, "object")).empty());
  EXPECT_EQ(vault_json::as_string(*vault_json::member(root, "number")), "");
}

TEST(Reader, LookupsOnNonObjectsFindNothing) {
  for (const char* text : {"[]", "\"s\"", "5", "null", "true"}) {
    SCOPED_TRACE(text);
    const ParsedText parsed = parse_or_fail(text);
    EXPECT_TRUE(fields_of(parsed.root()).empty());
    EXPECT_FALSE(vault_json::member(parsed.root(), "name").has_value());
    EXPECT_EQ(vault_json::string_member(parsed.root(), "name"), "");
  }
}

TEST(Reader, KeysAreMatchedExactly) {
  const ParsedText parsed = parse_or_fail(R"({"Mail": "x", "mail ": "y"})");
  EXPECT_EQ(vault_json::string_member(parsed.root(), "mail"), "");
  EXPECT_EQ(vault_json::string_member(parsed.root(), "Mail"), "x");
}

TEST(Reader, ElementsComeInArrayOrder) {
  const ParsedText parsed = parse_or_fail(R"(["c", "a", 1, "b"])");
  std::vector<std::string> seen;
  for (const Element item : vault_json::elements(parsed.root())) {
    seen.emplace_back(vault_json::as_string(item));
  }
  // The number keeps its place as an empty string, so positions still match the array.
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "a", "", "b"}));
}

TEST(Reader, StringsKeepEscapedZeroBytesAndDecodeEscapes) {
  // In a raw literal the compiler leaves the backslashes alone, so it is the parser that decodes
  // these escapes.
  const ParsedText parsed = parse_or_fail(R"(["a\u0000b", "\u00e9\n\"\\\/"])");
  const std::vector<Element> items = vault_json::elements(parsed.root());
  ASSERT_EQ(items.size(), 2u);
  // The length is given because a view made from the pointer alone would end at the zero byte,
  // after "a".
  EXPECT_EQ(vault_json::as_string(items[0]), std::string_view("a\0b", 3));
  EXPECT_EQ(vault_json::as_string(items[1]), "\xc3\xa9\n\"\\/");
}

struct ConversionCase {
  const char* label;
  const char* text;
  const char* written;
};

class ToValue : public testing::TestWithParam<ConversionCase> {};

TEST_P(ToValue, ConvertsToAWritableValue) {
  const ParsedText parsed = parse_or_fail(GetParam().text);
  EXPECT_EQ(vault_json::to_text(vault_json::to_value(parsed.root())), GetParam().written);
}

// 18446744073709551615 is beyond the signed 64-bit range and comes out as a double, losing its
// last digits, while 1.0e2 is written without a fraction. Keys are sorted inside nested objects
// too, and the spacing is the writer's own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToValue,
    testing::Values(
        ConversionCase{"null", "null", "null"},
        ConversionCase{"booleans", "[true, false]", "[true, false]"},
        ConversionCase{"integer", "42", "42"},
        ConversionCase{"negative_integer", "-3", "-3"},
        ConversionCase{"unsigned_beyond_int64", "18446744073709551615", "1.8446744073709552e+19"},
        ConversionCase{"double", "2.5", "2.5"},
        ConversionCase{"integral_double", "1.0e2", "100"},
        ConversionCase{"string", R"("a\tb")", R"("a\tb")"},
        ConversionCase{"object_sorted_last_duplicate_wins",
                       R"({"z": 1, "a": {"y": [], "x": {}}, "z": 2})",
                       R"({"a": {"x": {}, "y": []}, "z": 2})"},
        ConversionCase{"whitespace_dropped", "[ 1 ,\n2 ]", "[1, 2]"}),
    test_support::LabelOf());

}  // namespace

namespace {

TEST(ParsedTextWipe, LeavesNoStringOfTheTextInTheParser) {
  for (const bool padded : {false, true}) {
    // Numbers of several kinds stand between the strings, so the wipe has to get past them to
    // reach "last one".
    std::string text = R"({"a": "secret", "n": [1, -2, 2.5, 18446744073709551615], "z": ["x", "last one"]})";
    const std::size_t size = text.size();
    text.append(vault_json::ParsedText::padding, ' ');
    // Both branches see the same first size bytes; the padding behind them is there in either case
    // but only parse_padded is told to expect it.
    auto parsed = padded ? vault_json::ParsedText::parse_padded(std::string_view(text).substr(0, size))
                         : vault_json::ParsedText::parse(std::string_view(text).substr(0, size));
    ASSERT_TRUE(parsed);
    test_support::expect_wipe_leaves_no_string(*parsed);
  }
}

}  // namespace

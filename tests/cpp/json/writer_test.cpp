/*
 * Pins the exact text the JSON writer gives for strings, numbers, scalars, containers and keys,
 * mostly by building a Value and comparing to_text with a literal. Tables of labelled cases drive
 * the string and number forms, and a loop pushes the escapes through plain text at shifting
 * offsets. One test also goes the other way, sending written numbers through ParsedText::parse and
 * to_value and comparing the doubles. The last test calls write and write_string directly, which
 * append to a string the caller owns. The tests share no mutable state, so their order does not
 * matter.
 */
#include "json/writer.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "support/param_label.hpp"
#include "json/reader.hpp"

namespace {

using vault_json::to_text;
using vault_json::Value;

// The raw text is a std::string so that it can hold NUL bytes. The parameterised cases give the
// written form with its surrounding quotes; the loop in StringEscapeInText gives it without them
// and adds its own.
struct EscapeCase {
  const char* label;
  std::string raw;
  std::string written;
};

class StringEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscape, WritesTheEscapedForm) {
  EXPECT_EQ(to_text(Value(GetParam().raw)), GetParam().written);
}

// The NUL case passes its length, 3, because a bare literal would end at the NUL. The literal
// before "b" is split because a hex escape would otherwise take the b as a further digit. U+2028
// is the bytes E2 80 A8, and the nearby case differs from it only in its last byte, AA, so a
// writer that looked at the first two bytes alone would fail here.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringEscape,
    testing::Values(
        EscapeCase{"empty", "", R"("")"},
        EscapeCase{"plain", "mail", R"("mail")"},
        EscapeCase{"quote", "a\"b", R"("a\"b")"},
        EscapeCase{"backslash", "a\\b", R"("a\\b")"},
        EscapeCase{"slash_unchanged", "a/b", R"("a/b")"},
        EscapeCase{"short_controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        EscapeCase{"nul", std::string("a\0b", 3), R"("a\u0000b")"},
        EscapeCase{"other_controls", "\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
        EscapeCase{"delete_unchanged", "\x7f", "\"\x7f\""},
        EscapeCase{"line_separator", "a\xe2\x80\xa8" "b", R"("a\u2028b")"},
        EscapeCase{"paragraph_separator", "\xe2\x80\xa9", R"("\u2029")"},
        EscapeCase{"nearby_sequence_unchanged", "\xe2\x80\xaa", "\"\xe2\x80\xaa\""},
        EscapeCase{"truncated_separator_unchanged", "\xe2\x80", "\"\xe2\x80\""},
        EscapeCase{"multibyte_unchanged", "\xc3\xa9\xf0\x9f\x94\x91", "\"\xc3\xa9\xf0\x9f\x94\x91\""},
        EscapeCase{"invalid_utf8_unchanged", "\xff\xc3", "\"\xff\xc3\""},
        EscapeCase{"percent_unchanged", "%s%d", R"("%s%d")"}),
    test_support::LabelOf());

// The writer passes over runs of plain bytes eight at a time: each case above
// in long plain text, at every place within and across those eight.
TEST(StringEscapeInText, WritesTheEscapedFormAtEveryPlace) {
  // The NUL is built by count, since the literal "\0" would convert to an empty string and test
  // nothing.
  for (const EscapeCase& each : {EscapeCase{"quote", "\"", R"(\")"}, EscapeCase{"backslash", "\\", R"(\\)"},
                                 EscapeCase{"control", "\x1f", R"(\u001f)"}, EscapeCase{"nul", std::string(1, '\0'), R"(\u0000)"},
                                 EscapeCase{"separator", "\xe2\x80\xa8", R"(\u2028)"},
                                 EscapeCase{"nearby_unchanged", "\xe2\x80\xaa", "\xe2\x80\xaa"},
                                 EscapeCase{"delete_unchanged", "\x7f", "\x7f"}}) {
    // Leads of 0 to 17 bytes take the first occurrence through each offset modulo eight at least
    // twice. With a lead of 7, the three-byte separator covers bytes 7 to 9 and so lies across the
    // end of the first eight.
    for (std::size_t before = 0; before <= 17; ++before) {
      const std::string lead(before, 'a');
      // Nine plain bytes are more than one run of eight. They put the second occurrence of a
      // one-byte case ten bytes after the first, at another offset, and that second one ends the
      // text with nothing behind it.
      const std::string tail(9, 'z');
      EXPECT_EQ(to_text(Value(lead + each.raw + tail + each.raw)),
                "\"" + lead + each.written + tail + each.written + "\"")
          << each.label << " after " << before << " bytes";
    }
  }
}

struct NumberCase {
  const char* label;
  double number;
  const char* written;
};

class NumberForm : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberForm, WritesTheNumberForm) {
  EXPECT_EQ(to_text(Value(GetParam().number)), GetParam().written);
}

// 2^53, 9007199254740992, is the last whole number written plainly. Doubles are two apart from
// there on, so the next one ends in 994 and takes the exponent form. Negative zero loses its sign,
// and NaN and the infinities become null because JSON has no number for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberForm,
    testing::Values(NumberCase{"zero", 0.0, "0"},
                    NumberCase{"negative_zero", -0.0, "0"},
                    NumberCase{"integer", 42.0, "42"},
                    NumberCase{"negative_integer", -7.0, "-7"},
                    NumberCase{"largest_plain_integer", 9007199254740992.0, "9007199254740992"},
                    NumberCase{"most_negative_plain_integer", -9007199254740992.0,
                               "-9007199254740992"},
                    NumberCase{"first_integer_beyond_2_53", 9007199254740994.0,
                               "9.007199254740994e+15"},
                    NumberCase{"negative_beyond_2_53", -9007199254740994.0,
                               "-9.007199254740994e+15"},
                    NumberCase{"large_integer", 1e20, "1e+20"},
                    NumberCase{"two_to_the_64", 18446744073709551616.0, "1.8446744073709552e+19"},
                    NumberCase{"huge", 1e308, "1e+308"},
                    NumberCase{"largest_double", std::numeric_limits<double>::max(),
                               "1.7976931348623157e+308"},
                    NumberCase{"fraction", 0.5, "0.5"},
                    NumberCase{"shortest_round_trip", 0.1, "0.1"},
                    NumberCase{"negative_fraction", -2.25, "-2.25"},
                    NumberCase{"small", 1e-7, "1e-07"},
                    NumberCase{"not_a_number", std::nan(""), "null"},
                    NumberCase{"infinity", std::numeric_limits<double>::infinity(), "null"},
                    NumberCase{"negative_infinity", -std::numeric_limits<double>::infinity(),
                               "null"}),
    test_support::LabelOf());

// Whatever number is written, the module's own reader takes it back as the
// same double.
TEST(NumberForm, WrittenNumbersReadBackAsTheSameDouble) {
  // The values lie on both sides of the change to the exponent form and at the ends of the double
  // range; 18446744073709549568 is the largest double below 2^64. NaN and the infinities are left
  // out because they are written as null and cannot come back as doubles.
  const double numbers[] = {0.0,
                            -7.0,
                            0.1,
                            1e-7,
                            123456.789,
                            9007199254740991.0,
                            9007199254740992.0,
                            -9007199254740992.0,
                            9007199254740994.0,
                            -9007199254740994.0,
                            1e17,
                            123456789012345678.0,
                            18446744073709549568.0,
                            18446744073709551616.0,
                            1e20,
                            -1e20,
                            1e308,
                            -1e308,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::denorm_min()};
  for (const double number : numbers) {
    const std::string text = to_text(Value(number));
    SCOPED_TRACE(text);
    const std::optional<vault_json::ParsedText> parsed = vault_json::ParsedText::parse(text);
    // This must stop the test, because the next line dereferences the optional.
    ASSERT_TRUE(parsed.has_value());
    const Value back = vault_json::to_value(parsed->root());
    // Whole numbers are written without a decimal point, as in "-7", yet must come back as a
    // double and not as some other alternative.
    ASSERT_TRUE(std::holds_alternative<double>(back.content()));
    EXPECT_EQ(std::get<double>(back.content()), number);
  }
}

TEST(Writer, WritesScalars) {
  EXPECT_EQ(to_text(Value()), "null");
  EXPECT_EQ(to_text(Value(nullptr)), "null");
  EXPECT_EQ(to_text(Value(true)), "true");
  EXPECT_EQ(to_text(Value(false)), "false");
}

TEST(Writer, WritesEmptyContainers) {
  EXPECT_EQ(to_text(Value(Value::Array{})), "[]");
  EXPECT_EQ(to_text(Value(Value::Object{})), "{}");
}

TEST(Writer, WritesNestedStructuresCompactlyWithSortedKeys) {
  // The keys are given out of order and come back as B, data, status, since capital letters have
  // lower byte values than small ones. The inner object is sorted too, and 1.0 is written as 1.
  const Value value(Value::Object{
      {"status", "success"},
      {"data", Value::Array{"a", 1.0, Value::Object{}, Value::Array{}, nullptr, true}},
      {"B", Value::Object{{"y", false}, {"x", Value::Array{Value(Value::Array{"in"})}}}},
  });
  EXPECT_EQ(to_text(value),
            R"({"B": {"x": [["in"]], "y": false}, )"
            R"("data": ["a", 1, {}, [], null, true], "status": "success"})");
}

TEST(Writer, OrdersKeysAsUnsignedBytesAndPrefixesFirst) {
  // The first byte of the last key is C3, which is negative as a signed char and would then sort
  // before "B". Compared as unsigned it comes last.
  const Value value(Value::Object{
      {"\xc3\xa9", 1.0}, {"b", 2.0}, {"ab", 3.0}, {"a", 4.0}, {"B", 5.0}, {"", 6.0}});
  EXPECT_EQ(to_text(value), "{\"\": 6, \"B\": 5, \"a\": 4, \"ab\": 3, \"b\": 2, \"\xc3\xa9\": 1}");
}

TEST(Writer, EscapesKeysLikeStrings) {
  const Value value(Value::Object{{"a\"\n", "v"}});
  EXPECT_EQ(to_text(value), R"({"a\"\n": "v"})");
}

TEST(Writer, WriteAppendsToExistingText) {
  // Starting from text that is not empty shows that neither call clears it. Nor does either add a
  // separator, so the string follows the closing bracket directly.
  std::string out = "prefix ";
  vault_json::write(Value(Value::Array{"x"}), out);
  vault_json::write_string("y", out);
  EXPECT_EQ(out, R"(prefix ["x"]"y")");
}

}  // namespace

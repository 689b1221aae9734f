#pragma once
// Parsing and member lookup over simdjson's DOM.
//
// Lookups behave as on an object whose members are held in ascending byte
// order of their keys with the last of duplicate keys winning. A missing
// member, or one of another type, reads as the empty value of the type asked for.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "json/prepared_parser.hpp"
#include "json/value.hpp"

namespace vault_json {

using Element = simdjson::dom::element;

// A parsed text. Elements point into it and live no longer than it does.
class ParsedText {
 public:
  // nullopt for anything that is not exactly one valid JSON text: syntax
  // errors, text after the value, invalid UTF-8, nesting beyond the limit.
  static std::optional<ParsedText> parse(std::string_view text);

  // The same without a copy, for a text followed in memory by at least
  // padding readable bytes (a parser reads ahead).
  static std::optional<ParsedText> parse_padded(std::string_view text);
  // The same into a parser prepared for the text's length (or any other:
  // a text longer than the parser was prepared for is parsed all the same).
  static std::optional<ParsedText> parse_padded(std::string_view text, PreparedParser prepared);
  static constexpr std::size_t padding = simdjson::SIMDJSON_PADDING;

  Element root() const noexcept { return root_; }

  ParsedText(ParsedText&&) noexcept = default;
  ParsedText& operator=(ParsedText&&) noexcept = default;
  // The parser's copies of the text's strings are wiped with it.
  ~ParsedText() { wipe_strings(); }

  // Wipes those copies now; every string element reads as empty afterwards.
  void wipe_strings() noexcept;

  // Wipes them and hands the parser on, its memory touched already, for
  // another parse to reuse; this text's elements are dead from then on.
  PreparedParser give_up_parser() && noexcept;

 private:
  ParsedText() = default;
  static std::optional<ParsedText> parse_with(std::unique_ptr<simdjson::dom::parser> parser,
                                              const char* text, std::size_t size);
  std::unique_ptr<simdjson::dom::parser> parser_;
  Element root_;
  bool valid_ = false;
};

// Calls visit(key, value) for each field of an object in text order,
// duplicates included; for anything that is not an object, never. Callers that
// insert_or_assign into an ordered map get the lookup rule above.
template <class Visit>
void for_each_member(Element object, Visit&& visit) {
  simdjson::dom::object fields;
  if (object.get_object().get(fields) != simdjson::SUCCESS) return;
  for (const auto field : fields) visit(field.key, field.value);
}

// Elements of an array; none for anything that is not an array.
std::vector<Element> elements(Element array);

// The member under key, if object is an object that has one.
std::optional<Element> member(Element object, std::string_view key);

// The string under key; "" when missing or not a string.
std::string_view string_member(Element object, std::string_view key);

// The string itself; "" when the element is not a string.
std::string_view as_string(Element element);

// A writable copy of any element, numbers as doubles.
Value to_value(Element element);

}  // namespace vault_json

#include "json/reader.hpp"

#include <cstdint>
#include <cstring>

#include <sodium.h>

namespace vault_json {

// The string wipe below reads simdjson's tape and string buffer, which are
// internals: the tape's word layout and the string buffer's size formula are
// those of simdjson 3.0 (Debian 12's 3.0.1). Another version may lay them out
// otherwise and the wipe would miss strings or overrun the buffer, so the
// build stops here until the wipe is checked against it (and the failed-parse
// test of freed_blocks_tests passes under the sanitizers).
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0,
              "ParsedText::wipe_strings reads the tape layout of simdjson 3.0: check it anew");

namespace {

// The text with the zeroed padding the parser reads past its end. Documents
// hold secrets, so the copy is wiped before its memory goes back; only the
// padding is zeroed first, as the text overwrites the rest.
class PaddedCopy {
 public:
  explicit PaddedCopy(std::string_view text)
      : size_(text.size()), bytes_(new char[text.size() + simdjson::SIMDJSON_PADDING]) {
    if (!text.empty()) std::memcpy(bytes_.get(), text.data(), size_);
    std::memset(bytes_.get() + size_, 0, simdjson::SIMDJSON_PADDING);
  }
  PaddedCopy(const PaddedCopy&) = delete;
  PaddedCopy& operator=(const PaddedCopy&) = delete;
  ~PaddedCopy() { sodium_memzero(bytes_.get(), size_); }

  const char* data() const noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// How much of the document's string buffer holds strings. The parser writes
// each string (a 4-byte length, the bytes, a NUL) behind the one before, in
// the order of the tape, so the last string on the tape ends them all. This
// reads the tape of the simdjson version the module is built with.
std::size_t used_string_bytes(const simdjson::dom::document& doc) {
  constexpr std::uint64_t payload_mask = 0x00FFFFFFFFFFFFFF;
  const std::uint64_t* tape = doc.tape.get();
  if (!tape || !doc.string_buf) return 0;
  const std::size_t end = static_cast<std::size_t>(tape[0] & payload_mask);
  std::size_t used = 0;
  for (std::size_t index = 1; index < end; ++index) {
    const char type = static_cast<char>(tape[index] >> 56);
    if (type == '"') {
      const std::size_t offset = static_cast<std::size_t>(tape[index] & payload_mask);
      std::uint32_t length = 0;
      std::memcpy(&length, doc.string_buf.get() + offset, sizeof length);
      used = offset + sizeof length + length + 1;
    } else if (type == 'l' || type == 'u' || type == 'd') {
      ++index;  // the number fills the next word
    }
  }
  return used;
}

// The whole string buffer as the document allocated it for its capacity.
std::size_t allocated_string_bytes(const simdjson::dom::document& doc) {
  if (!doc.string_buf) return 0;
  return SIMDJSON_ROUNDUP_N(5 * doc.capacity() / 3 + simdjson::SIMDJSON_PADDING, 64);
}

}  // namespace

void ParsedText::wipe_strings() noexcept {
  if (!parser_) return;
  simdjson::dom::document& doc = parser_->doc;
  // A text that did not parse may have left strings anywhere in the buffer.
  const std::size_t used = valid_ ? used_string_bytes(doc) : allocated_string_bytes(doc);
  if (used > 0) sodium_memzero(doc.string_buf.get(), used);
}

PreparedParser ParsedText::give_up_parser() && noexcept {
  wipe_strings();
  valid_ = false;
  return PreparedParser(std::move(parser_));
}

std::optional<ParsedText> ParsedText::parse_with(std::unique_ptr<simdjson::dom::parser> parser,
                                                 const char* text, std::size_t size) {
  ParsedText parsed;
  parsed.parser_ = std::move(parser);
  // A parse that fails is dropped here still invalid, so its whole string
  // buffer is wiped, prepared or not.
  if (parsed.parser_->parse(text, size, false).get(parsed.root_) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  parsed.valid_ = true;
  return parsed;
}

std::optional<ParsedText> ParsedText::parse(std::string_view text) {
  const PaddedCopy copy(text);
  // Strings are copied into the parser's own buffers, so the copy may go.
  return parse_with(std::make_unique<simdjson::dom::parser>(), copy.data(), copy.size());
}

std::optional<ParsedText> ParsedText::parse_padded(std::string_view text) {
  return parse_with(std::make_unique<simdjson::dom::parser>(), text.data(), text.size());
}

std::optional<ParsedText> ParsedText::parse_padded(std::string_view text, PreparedParser prepared) {
  std::unique_ptr<simdjson::dom::parser> parser = std::move(prepared.parser_);
  if (!parser) parser = std::make_unique<simdjson::dom::parser>();  // one moved from before
  return parse_with(std::move(parser), text.data(), text.size());
}

std::vector<Element> elements(Element array) {
  simdjson::dom::array items;
  if (array.get_array().get(items) != simdjson::SUCCESS) return {};
  std::vector<Element> result;
  result.reserve(items.size());
  for (const Element item : items) result.push_back(item);
  return result;
}

std::optional<Element> member(Element object, std::string_view key) {
  simdjson::dom::object fields;
  if (object.get_object().get(fields) != simdjson::SUCCESS) return std::nullopt;
  std::optional<Element> found;
  for (const auto field : fields) {
    if (field.key == key) found = field.value;  // the last duplicate wins
  }
  return found;
}

std::string_view string_member(Element object, std::string_view key) {
  const std::optional<Element> found = member(object, key);
  return found ? as_string(*found) : std::string_view();
}

std::string_view as_string(Element element) {
  std::string_view text;
  if (element.get_string().get(text) != simdjson::SUCCESS) return {};
  return text;
}

Value to_value(Element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
      Value::Array converted;
      for (const Element item : elements(element)) converted.push_back(to_value(item));
      return converted;
    }
    case simdjson::dom::element_type::OBJECT: {
      Value::Object converted;
      // Later duplicates overwrite earlier ones; the map orders keys bytewise.
      for_each_member(element, [&converted](std::string_view key, Element value) {
        converted.insert_or_assign(std::string(key), to_value(value));
      });
      return converted;
    }
    case simdjson::dom::element_type::INT64:
      return static_cast<double>(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return static_cast<double>(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case simdjson::dom::element_type::STRING:
      return std::string(as_string(element));
    case simdjson::dom::element_type::BOOL:
      return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

}  // namespace vault_json

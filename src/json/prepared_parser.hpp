#pragma once
// A parser whose memory is made ready for a text before the text exists.
//
// A parse writes its tape, structural indexes and string copies into memory
// the parser allocated for the text's length; fresh memory costs a page
// fault on its first touch, which for a large document takes longer than the
// parse itself. A caller that knows the length ahead of the text (a file's
// size, read or opened beside a key derivation) prepares the parser on a
// thread that would otherwise wait, and the parse then finds its memory ready.

#include <cstddef>
#include <memory>
#include <string_view>

#include <simdjson.h>

namespace vault_json {

class ParsedText;

class PreparedParser {
 public:
  // Allocates for a text of text_length bytes and writes the part of each
  // buffer that a document of that length typically fills. Where the memory
  // cannot be had, the parser is left unallocated: the parse allocates what
  // it needs, as it would without preparation. Holds no part of any text.
  explicit PreparedParser(std::size_t text_length);

  PreparedParser(PreparedParser&&) noexcept = default;
  PreparedParser& operator=(PreparedParser&&) noexcept = default;

  // The longest text the parser takes without allocating anew; 0 when it
  // could not be prepared.
  std::size_t capacity() const noexcept;

  // The simdjson release whose buffer sizes the preparation repeats.
  static std::string_view simdjson_release_of_buffer_sizes() noexcept;

 private:
  friend class ParsedText;
  // A parser that served a parse before, its strings wiped (ParsedText::give_up_parser).
  explicit PreparedParser(std::unique_ptr<simdjson::dom::parser> used) noexcept
      : parser_(std::move(used)) {}
  // The parser stays where it is allocated: a parse's elements point into it.
  std::unique_ptr<simdjson::dom::parser> parser_;
};

}  // namespace vault_json

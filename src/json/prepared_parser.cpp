#include "json/prepared_parser.hpp"

#include <algorithm>
#include <cstdint>

namespace vault_json {

namespace {

// The share of each buffer's bytes, per byte of text, that a parse of the
// module's documents writes: objects of short strings (names, passwords,
// notes, ids, times) under a few keys. Measured on the benchmarks' vaults of
// 1,000 and 10,000 entries (the same shares for both), rounded up:
// - the tape, one 8-byte word per string, number or literal and two per
//   object or array: about one word per 16 bytes of text, 0.486 bytes per byte;
// - the structural indexes, one 4-byte index per quote pair, colon, comma
//   and bracket: about one per 9 bytes, 0.433 bytes per byte;
// - the string copies, each string's bytes behind a 4-byte length and before
//   a NUL where the text has two quotes and ", " or ": ": 1.034 bytes per byte.
// A document that uses more faults the rest in during the parse as it would
// unprepared; one that uses less leaves some prepared pages unused.
constexpr double tape_share = 0.49;
constexpr double structural_share = 0.44;
constexpr double string_share = 1.04;

// The smallest page of the platforms the module runs on; a larger page is
// written more than once, which costs nothing more.
constexpr std::size_t page_size = 4096;

// Writes one byte in each page of the first share × text_length bytes of a
// buffer of allocated bytes, so that the kernel backs those pages now.
void touch(void* buffer, std::size_t allocated, std::size_t text_length, double share) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<std::size_t>(share * static_cast<double>(text_length));
  const std::size_t size = std::min(allocated, wanted);
  for (std::size_t offset = 0; offset < size; offset += page_size) bytes[offset] = 0;
}

}  // namespace

// The buffer sizes below are simdjson's own formulas, read from this
// release's sources. Another release may size its buffers otherwise, and the
// preparation would touch the wrong pages (slower, never wrong): the
// prepared parser's test fails when the simdjson built against is another,
// so that the formulas are read again.
std::string_view PreparedParser::simdjson_release_of_buffer_sizes() noexcept { return "3.0.1"; }

PreparedParser::PreparedParser(std::size_t text_length)
    : parser_(std::make_unique<simdjson::dom::parser>()) {
  // A parse allocates no less than this for any text (ensure_capacity).
  const std::size_t capacity = std::max(text_length, simdjson::dom::MINIMAL_DOCUMENT_CAPACITY);
  if (capacity > parser_->max_capacity() || parser_->allocate(capacity) != simdjson::SUCCESS ||
      parser_->doc.allocate(capacity) != simdjson::SUCCESS) {
    parser_ = std::make_unique<simdjson::dom::parser>();
    return;
  }
  // The sizes simdjson allocates for capacity, as simdjson_release_of_buffer_sizes
  // computes them (document::allocate and dom_parser_implementation::set_capacity).
  const std::size_t tape_bytes = SIMDJSON_ROUNDUP_N(capacity + 3, 64) * sizeof(std::uint64_t);
  const std::size_t structural_bytes = (SIMDJSON_ROUNDUP_N(capacity, 64) + 2 + 7) * sizeof(std::uint32_t);
  const std::size_t string_bytes = SIMDJSON_ROUNDUP_N(5 * capacity / 3 + simdjson::SIMDJSON_PADDING, 64);
  touch(parser_->doc.tape.get(), tape_bytes, text_length, tape_share);
  touch(parser_->implementation->structural_indexes.get(), structural_bytes, text_length,
        structural_share);
  touch(parser_->doc.string_buf.get(), string_bytes, text_length, string_share);
}

std::size_t PreparedParser::capacity() const noexcept {
  if (!parser_) return 0;
  return std::min(parser_->capacity(), parser_->doc.capacity());
}

}  // namespace vault_json

#pragma once
// Clears the stack a piece of work used, once it is done: keys, sealing
// states and pieces of plaintext stay behind in dead frames (libsodium's and
// the parser's among them), and a thread-pool thread keeps its stack for the
// next work, or idles with it.

#include <cstddef>

#include <sodium.h>

namespace vault_storage {

// How far below the frame of its owner a StackWiped clears: a wide margin
// over the deepest call (a few tens of KiB), cheap beside any call that
// reads a file (a fill of 256 KiB takes microseconds).
inline constexpr std::size_t work_stack_depth = 256 * 1024;

// Wipes work_stack_depth bytes below its owner's frame when it goes: made
// at the start of a piece of work, it clears whatever that work left there.
class StackWiped {
 public:
  StackWiped() noexcept = default;
  StackWiped(const StackWiped&) = delete;
  StackWiped& operator=(const StackWiped&) = delete;
  ~StackWiped() { sodium_stackzero(work_stack_depth); }
};

}  // namespace vault_storage

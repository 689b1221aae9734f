#pragma once
// Clears the stack a piece of work used, once it is done: keys, sealing
// states and pieces of plaintext stay behind in dead frames (libsodium's and
// the parser's among them), and a thread-pool thread keeps its stack for the
// next work, or idles with it.

#include <cstddef>

#include <sodium.h>

namespace vault_storage {

// How far below the frame of its owner a StackWiped on a pool thread clears:
// a wide margin over the deepest call (a few tens of KiB), cheap beside any
// call that reads a file (a fill of 256 KiB takes microseconds). A pool
// thread's stack is 8 MiB.
inline constexpr std::size_t pool_work_stack_depth = 256 * 1024;

// The same on a script thread, whose stack may end soon below a call: V8
// leaves a worker's thread 192 KiB beyond its own limit, and a call made at
// that limit must fit there, its wipe included.
inline constexpr std::size_t script_call_stack_depth = 64 * 1024;

// Wipes depth bytes below its owner's frame when it goes: made at the start
// of a piece of work, it clears whatever that work left there.
class StackWiped {
 public:
  explicit StackWiped(std::size_t depth) noexcept : depth_(depth) {}
  StackWiped(const StackWiped&) = delete;
  StackWiped& operator=(const StackWiped&) = delete;
  ~StackWiped() { sodium_stackzero(depth_); }

 private:
  std::size_t depth_;
};

}  // namespace vault_storage

#pragma once
// Two pieces of work at the same time, on two threads, or one after the
// other where no thread is to be had: the one way the module runs work side
// by side (derivations, openings, reads and parses of a call).

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace vault_storage {

// Runs first on a thread of its own and second on this one, and returns
// first's result once both are done; first's failure is thrown before
// second's. Without a thread to be had, first runs before second.
template <class First, class Second>
auto side_by_side(First first, Second second) -> decltype(first()) {
  std::future<decltype(first())> pending;
  try {
    pending = std::async(std::launch::async, std::ref(first));
  } catch (const std::system_error&) {
    if constexpr (std::is_void_v<decltype(first())>) {
      first();
      second();
      return;
    } else {
      auto result = first();
      second();
      return result;
    }
  }
  try {
    second();
  } catch (...) {
    // The first's failure goes up first; otherwise the second's.
    (void)pending.get();
    throw;
  }
  return pending.get();
}

}  // namespace vault_storage

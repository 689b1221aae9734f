#pragma once
// Two pieces of work at the same time, on two threads, or one after the
// other where no thread is to be had: the one way the module runs work side
// by side (derivations, openings, reads and parses of a call).

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace vault_storage {

// Where no thread is to be had, which of the two runs first.
enum class WithoutThread {
  first_then_second,
  // For a first that waits for what second makes.
  second_then_first,
};

// Runs first on a thread of its own and second on this one, and returns
// first's result once both are done; first's failure is thrown before
// second's. Without a thread to be had, they run one after the other, in
// the given order.
template <class First, class Second>
auto side_by_side(First first, Second second,
                  WithoutThread order = WithoutThread::first_then_second) -> decltype(first()) {
  std::future<decltype(first())> pending;
  try {
    pending = std::async(std::launch::async, std::ref(first));
  } catch (const std::system_error&) {
    if (order == WithoutThread::second_then_first) second();
    if constexpr (std::is_void_v<decltype(first())>) {
      first();
      if (order == WithoutThread::first_then_second) second();
      return;
    } else {
      auto result = first();
      if (order == WithoutThread::first_then_second) second();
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

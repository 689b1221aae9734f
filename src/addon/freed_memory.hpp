#pragma once
// A call that builds a whole document model frees hundreds of thousands of
// small blocks, which the C library would keep for the process; for those
// calls this hands them back to the operating system when the call ends.
// Trimming costs a walk over the whole heap, so calls that free little skip it.

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vault_addon {

enum class FreedMemory {
  kept,      // the C library keeps what the call freed
  returned,  // handed back to the system as the call ends
};

class FreedMemoryReturned {
 public:
  explicit FreedMemoryReturned(FreedMemory freed) noexcept : freed_(freed) {}
  FreedMemoryReturned(const FreedMemoryReturned&) = delete;
  FreedMemoryReturned& operator=(const FreedMemoryReturned&) = delete;
  ~FreedMemoryReturned() {
#ifdef __GLIBC__
    if (freed_ == FreedMemory::returned) ::malloc_trim(0);
#endif
  }

 private:
  FreedMemory freed_;
};

}  // namespace vault_addon

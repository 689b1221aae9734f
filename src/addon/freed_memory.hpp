#pragma once
// A call frees everything it made, often hundreds of MiB of small blocks that
// the C library would otherwise keep for the process; this hands them back to
// the operating system when the call ends.

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vault_addon {

class FreedMemoryReturned {
 public:
  FreedMemoryReturned() = default;
  FreedMemoryReturned(const FreedMemoryReturned&) = delete;
  FreedMemoryReturned& operator=(const FreedMemoryReturned&) = delete;
  ~FreedMemoryReturned() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
  }
};

}  // namespace vault_addon

#pragma once
// A hint for large blocks of fresh memory: fresh memory takes one page fault
// per page on its first touch, and a block of tens of MiB then spends most of
// its first writing in the kernel's faults, one per 4 KiB, instead of one per
// 2 MiB. Linux gives huge pages on request (transparent huge pages in their
// "madvise" mode); elsewhere the memory is as it was.

#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vault_storage {

// Asks for huge pages in the whole 2 MiB pages inside [data, data + size),
// before any of them is touched. A hint only: a refusal (no such pages, an
// older kernel) leaves the ordinary pages.
inline void prefer_huge_pages(const char* data, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge_page - 1) & ~(huge_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge_page - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace vault_storage

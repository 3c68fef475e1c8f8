#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// System libraries behind SDL (D-Bus, the GL driver) keep allocations from their one-time set-up
// until the process ends, and unload before the leak checker can name them. What they
// allocate inside this scope is not reported; the program's own allocations still are.
class SystemLibraryAllocations {
 public:
#if defined(__SANITIZE_ADDRESS__)
  SystemLibraryAllocations() { __lsan_disable(); }
  ~SystemLibraryAllocations() { __lsan_enable(); }
#else
  // User-provided, so that a guard on its own is no unused variable.
  SystemLibraryAllocations() {}
  ~SystemLibraryAllocations() {}
#endif
  SystemLibraryAllocations(const SystemLibraryAllocations&) = delete;
  SystemLibraryAllocations& operator=(const SystemLibraryAllocations&) = delete;
};

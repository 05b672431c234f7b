/*
 * Counts heap allocations by standing in for the allocation functions: each wrapper adds one to a
 * per-thread total, then passes the call on. An AllocationCounter stores that total and the host's
 * request count at construction. Its getters return the growth since then.
 */
#include <cstddef>
#include <cstdint>

#include "tests/support/test_support.hpp"

namespace {
// Never reset, so counters may nest; allocations made on other threads do not show.
thread_local std::size_t heapAllocations = 0;
}  // namespace

// The test program is linked with --wrap for these symbols: every reference to them in the
// program's own objects, the static library's included, lands here first.
extern "C" {
// The linker binds __real_ names to the original functions; plain malloc here would re-enter the
// wrapper.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* pointer, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  // Counted before the call, so a failed allocation counts too.
  ++heapAllocations;
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  ++heapAllocations;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* pointer, std::size_t size) {
  ++heapAllocations;
  return __real_realloc(pointer, size);
}

#if UINTPTR_MAX > 0xFFFFFFFFU
// The mangled operator new and new[]: size_t is m (unsigned long) here, j (unsigned int) in the
// other branch.
void* __real__Znwm(std::size_t size);
void* __real__Znam(std::size_t size);
void* __wrap__Znwm(std::size_t size) {
  ++heapAllocations;
  return __real__Znwm(size);
}
void* __wrap__Znam(std::size_t size) {
  ++heapAllocations;
  return __real__Znam(size);
}
#else
void* __real__Znwj(std::size_t size);
void* __real__Znaj(std::size_t size);
void* __wrap__Znwj(std::size_t size) {
  ++heapAllocations;
  return __real__Znwj(size);
}
void* __wrap__Znaj(std::size_t size) {
  ++heapAllocations;
  return __real__Znaj(size);
}
#endif
}

namespace korvan::test {

AllocationCounter::AllocationCounter()
    : heapStart_(heapAllocations), requestStart_(korvan::host::Memory().requests) {}

AllocationCounter::~AllocationCounter() = default;

std::size_t AllocationCounter::HeapAllocations() const { return heapAllocations - heapStart_; }

std::size_t AllocationCounter::MemoryRequests() const {
  return korvan::host::Memory().requests - requestStart_;
}

}  // namespace korvan::test

#pragma once
// Counts every heap allocation of the test binary that includes this header, so a test can
// assert that a stretch of work allocates nothing. Include it in exactly one file per binary:
// it replaces the global operator new and delete.

#include <cstdlib>
#include <new>

namespace zorbelin::testing {
inline long g_allocations = 0;
inline long Allocations() { return g_allocations; }
}  // namespace zorbelin::testing

// GCC pairs the inlined replacements with their callers and misreads malloc/free as a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    ++zorbelin::testing::g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    ++zorbelin::testing::g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The non-throwing forms too (std::stable_sort's buffer uses them): a delete of ours must
// never meet the runtime's own new.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++zorbelin::testing::g_allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    ++zorbelin::testing::g_allocations;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#pragma once
// A heap of bounded size for the test binary that includes this header: while a cap is set,
// operator new throws std::bad_alloc for any request that would take the bytes held past it, as
// an allocation under an address-space limit fails. It also keeps the most bytes held at once
// and the largest single request since the last Reset(). Include it in exactly one file per
// binary: it replaces the global operator new and delete.
//
// The cap works under the sanitizers too, where an address-space limit cannot be used (their
// shadow memory takes terabytes of it).

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zorbelin::testing {

struct HeapState {
    std::size_t held = 0;
    std::size_t peak = 0;
    std::size_t largest = 0;
    std::size_t cap = 0;  // 0: none
    long refused = 0;
};
inline HeapState g_heap;

// Bytes held now, and the most held and the largest request since the last Reset().
inline std::size_t HeapHeld() { return g_heap.held; }
inline std::size_t HeapPeak() { return g_heap.peak; }
inline std::size_t LargestRequest() { return g_heap.largest; }
inline long RefusedRequests() { return g_heap.refused; }
inline void ResetHeapRecord() {
    g_heap.peak = g_heap.held;
    g_heap.largest = 0;
    g_heap.refused = 0;
}

// The heap may grow by at most `bytes` over what it holds now, until the guard goes.
class HeapCap {
  public:
    explicit HeapCap(std::size_t bytes) : before_(g_heap.cap) { g_heap.cap = g_heap.held + bytes; }
    ~HeapCap() { g_heap.cap = before_; }
    HeapCap(const HeapCap&) = delete;
    HeapCap& operator=(const HeapCap&) = delete;

  private:
    std::size_t before_;
};

inline void* CappedAlloc(std::size_t n) {
    if (n == 0) n = 1;
    if (n > g_heap.largest) g_heap.largest = n;
    if (g_heap.cap != 0 && (n > g_heap.cap || g_heap.held > g_heap.cap - n)) {
        ++g_heap.refused;
        throw std::bad_alloc();
    }
    void* p = std::malloc(n);
    if (!p) throw std::bad_alloc();
    g_heap.held += ::malloc_usable_size(p);
    if (g_heap.held > g_heap.peak) g_heap.peak = g_heap.held;
    return p;
}

inline void CappedFree(void* p) {
    if (!p) return;
    g_heap.held -= ::malloc_usable_size(p);
    std::free(p);
}

}  // namespace zorbelin::testing

// GCC pairs the inlined replacements with their callers and misreads malloc/free as a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) { return zorbelin::testing::CappedAlloc(n); }
void* operator new[](std::size_t n) { return zorbelin::testing::CappedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return zorbelin::testing::CappedAlloc(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return zorbelin::testing::CappedAlloc(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { zorbelin::testing::CappedFree(p); }
void operator delete[](void* p) noexcept { zorbelin::testing::CappedFree(p); }
void operator delete(void* p, std::size_t) noexcept { zorbelin::testing::CappedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { zorbelin::testing::CappedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zorbelin::testing::CappedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    zorbelin::testing::CappedFree(p);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

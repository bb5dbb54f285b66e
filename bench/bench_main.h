#pragma once
// What the shared benchmark main expects of a benchmark that runs over several sizes.

namespace zorbelin::bench {

// The user counter that holds the number of items (spans, pixels, ...) one iteration handles.
// With it, the report adds "vs_first": the time per item divided by the time per item of the
// first run of the same benchmark in this process, the one registered first (make it the
// smallest size). Flat figures near 1 mean the cost grows linearly with the items.
inline constexpr const char* kItemsCounter = "items";

}  // namespace zorbelin::bench

#pragma once
// A main for the benchmarks that, after the usual report, prints each benchmark's time against
// its reference's from the same run: "decode/24bit/ours  0.42 x decode/24bit/stb".

#include <string>
#include <utility>
#include <vector>

namespace zbench {

// The user counter that holds the number of items (spans, pixels, ...) one iteration of a
// benchmark run over several sizes handles. With it, the report adds "vs_first": the time per
// item divided by that of the first run of the same benchmark in this process (register the
// smallest size first). Flat figures near 1 mean the cost grows linearly with the items.
inline constexpr const char* kItemsCounter = "items";

// Pairs of (benchmark, reference), by their names as Google Benchmark reports them. The
// ratio is of the time per item when items are counted, of the time per iteration otherwise.
void RegisterRatio(const std::string& measured, const std::string& reference);
// The same for one of the benchmarks' counters (peak memory, say): "peak_MB  25.1 x ...".
void RegisterCounterRatio(const std::string& measured, const std::string& reference,
                          const std::string& counter);

int RunWithRatios(int argc, char** argv);

}  // namespace zbench

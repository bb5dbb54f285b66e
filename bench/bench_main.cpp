// The main of every benchmark program: Google Benchmark's own, with a console report that
// shows how the time per item grows with the size (see bench_main.h).

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

class RelativeReporter : public benchmark::ConsoleReporter {
  public:
    RelativeReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const auto items = run.counters.find(zorbelin::bench::kItemsCounter);
            if (items == run.counters.end() || items->second.value <= 0) continue;
            const double perItem = run.real_accumulated_time / static_cast<double>(run.iterations) /
                                   items->second.value;
            // The first run of each benchmark function is the reference for its later sizes.
            const auto first = firstPerItem_.emplace(run.run_name.function_name, perItem).first;
            run.counters["vs_first"] = benchmark::Counter(perItem / first->second);
        }
        ConsoleReporter::ReportRuns(shown);
    }

  private:
    std::map<std::string, double> firstPerItem_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RelativeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

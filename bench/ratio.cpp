/*
 * Runs the registered benchmarks once and then prints how chosen pairs of them compare. Pairs are
 * queued by name before RunWithRatios is called; during the run a console reporter stores each
 * result's time and counters under the benchmark's name, and the queued pairs are looked up there
 * afterwards. A pair with a figure missing, for instance because a filter left one benchmark out,
 * is skipped without a message.
 */
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace zbench {

namespace {

// A static inside a function exists from its first use, so pairs can be registered even during
// static initialisation.
std::vector<std::pair<std::string, std::string>>& Ratios() {
    static std::vector<std::pair<std::string, std::string>> ratios;
    return ratios;
}

struct CounterRatio {
    std::string measured, reference, counter;
};
std::vector<CounterRatio>& CounterRatios() {
    static std::vector<CounterRatio> ratios;
    return ratios;
}

// Keeps every result's time per item (or per iteration) while the console shows them, with
// "vs_first" added to the runs that count their items.
class Collector : public benchmark::ConsoleReporter {
  public:
    Collector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // The runs arrive const, so "vs_first" goes into a copy. The figures kept below come from
        // the originals, so a counter ratio cannot refer to "vs_first".
        std::vector<Run> shown = runs;
        for (Run& run : shown) AddVsFirst(run);
        for (const Run& r : runs) {
            // Aggregates such as mean and median are left out, and zero iterations would divide by
            // zero.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            // In seconds: benchmarks of one run may report in different units.
            double t = r.real_accumulated_time / static_cast<double>(r.iterations);
            // Set by SetItemsProcessed, not by the kItemsCounter counter. It is a rate, so its
            // inverse is seconds per item: 200,000,000 a second gives 5 ns.
            const auto items = r.counters.find("items_per_second");
            if (items != r.counters.end() && items->second.value > 0) t = 1.0 / items->second.value;
            // Repetitions share a name, so the last one's figures stand.
            times[r.benchmark_name()] = t;
            for (const auto& [name, counter] : r.counters)
                counters[r.benchmark_name()][name] = counter.value;
        }
        ConsoleReporter::ReportRuns(shown);
    }
    std::map<std::string, double> times;
    std::map<std::string, std::map<std::string, double>> counters;

  private:
    void AddVsFirst(Run& run) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) return;
        const auto items = run.counters.find(kItemsCounter);
        if (items == run.counters.end() || items->second.value <= 0) return;
        const double perItem =
            run.real_accumulated_time / static_cast<double>(run.iterations) / items->second.value;
        // The first run of each benchmark function is the reference for its later sizes.
        const auto first = firstPerItem_.emplace(run.run_name.function_name, perItem).first;
        // emplace leaves an existing entry alone: a first run at 2 ns per item shows 1, a later
        // one at 3 ns shows 1.5.
        run.counters["vs_first"] = benchmark::Counter(perItem / first->second);
    }
    std::map<std::string, double> firstPerItem_;
};

}  // namespace

void RegisterRatio(const std::string& measured, const std::string& reference) {
    Ratios().emplace_back(measured, reference);
}

void RegisterCounterRatio(const std::string& measured, const std::string& reference,
                          const std::string& counter) {
    CounterRatios().push_back(CounterRatio{measured, reference, counter});
}

int RunWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the library's own options from argv, so whatever is left is unknown
    // and ends the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (!Ratios().empty() || !CounterRatios().empty())
        std::printf("\nRatios (below 1: faster than the reference):\n");
    for (const auto& [measured, reference] : Ratios()) {
        const auto m = collector.times.find(measured);
        const auto r = collector.times.find(reference);
        if (m == collector.times.end() || r == collector.times.end() || r->second <= 0) continue;
        std::printf("  %-40s %8.3f x %s\n", measured.c_str(), m->second / r->second,
                    reference.c_str());
    }
    for (const CounterRatio& c : CounterRatios()) {
        const auto m = collector.counters.find(c.measured);
        const auto r = collector.counters.find(c.reference);
        if (m == collector.counters.end() || r == collector.counters.end()) continue;
        const auto mv = m->second.find(c.counter);
        const auto rv = r->second.find(c.counter);
        // Both runs must have the counter, and a reference of zero has no ratio.
        if (mv == m->second.end() || rv == r->second.end() || rv->second <= 0) continue;
        const std::string label = c.measured + " " + c.counter;
        std::printf("  %-40s %8.3f x %s\n", label.c_str(), mv->second / rv->second,
                    c.reference.c_str());
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace zbench

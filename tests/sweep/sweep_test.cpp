// Every fault of every class at every point of the host-facing stages. Each test prints its
// totals; a run of the whole program prints the sum at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "sweep.h"

namespace tfx::sweep {
namespace {

// Running counts that every parameterized sweep test adds to, so the printer can report one sum
// for the whole program.
struct Totals {
    // TFX_SWEEP_VERBOSE=1 lists every variant with what it failed and what the user saw.
    const char* verboseVar = std::getenv("TFX_SWEEP_VERBOSE");
    const bool verbose = verboseVar != nullptr && verboseVar[0] == '1';
    long variants = 0;
    long broken = 0;
};

// A function-local static, built on first call, so every test and the printer share one Totals
// regardless of static initialization order.
Totals& GrandTotals() {
    static Totals totals;
    return totals;
}

class TotalsPrinter : public ::testing::Environment {
public:
    // Runs once after every test has finished, so the sums include every stage and fault-class
    // combination that ran.
    void TearDown() override {
        const Totals& totals = GrandTotals();
        std::printf("fault sweep: %ld variants run, %ld broke a rule\n", totals.variants,
                    totals.broken);
    }
};

// Initializing this namespace-scope constant registers the environment before RUN_ALL_TESTS runs;
// googletest takes ownership of the printer.
const ::testing::Environment* const kPrinter =
    ::testing::AddGlobalTestEnvironment(new TotalsPrinter);

// Measures each stage only once, so the four fault-class tests of a stage share one baseline.
// std::map nodes never move, so the returned reference stays valid as other stages are added.
const Baseline& BaselineOf(Stage stage) {
    static std::map<Stage, Baseline> baselines;
    auto it = baselines.find(stage);
    if (it == baselines.end()) it = baselines.emplace(stage, MeasureStage(stage)).first;
    return it->second;
}

using SweepParam = std::tuple<Stage, FaultClass>;

class FaultSweep : public ::testing::TestWithParam<SweepParam> {};

TEST_P(FaultSweep, EveryVariantKeepsTheRules) {
    const auto [stage, kind] = GetParam();
    const Baseline& baseline = BaselineOf(stage);
    // A baseline that broke a rule stops the test before any variant runs; front() is only
    // streamed when the assertion fails, that is, when broken is non-empty.
    ASSERT_TRUE(baseline.broken.empty()) << baseline.broken.front();

    // TFX_SWEEP_VERBOSE=1 lists every variant with what it failed and what the user saw.
    const char* verboseVar = std::getenv("TFX_SWEEP_VERBOSE");
    const bool verbose = verboseVar != nullptr && verboseVar[0] == '1';
    long variants = 0;
    std::vector<std::string> broken;
    std::map<std::string, int> shown;  // first line of each message seen, and how often
    auto run = [&](long k, const SuiteId& suite) {
        ++variants;
        const VariantOutcome outcome = RunVariant(stage, kind, k, suite, baseline);
        if (verbose) {
            std::printf("    k=%ld %s -> %s\n", k, outcome.fault.c_str(),
                        outcome.shown.empty() ? "(none)" : outcome.shown.c_str());
        }
        // With no newline, find returns npos and substr keeps the whole text; outcomes that showed
        // nothing are counted under "(none)".
        ++shown[outcome.shown.empty() ? "(none)"
                                      : outcome.shown.substr(0, outcome.shown.find('\n'))];
        if (outcome.broken.empty()) return;
        // Joins one variant's broken rules into a single record, for example "k=7 first; second".
        std::string line = "k=" + std::to_string(k) + " " + outcome.broken.front();
        for (size_t i = 1; i < outcome.broken.size(); ++i) line += "; " + outcome.broken[i];
        broken.push_back(line);
    };
    switch (kind) {
        case FaultClass::kHostCall:
            // k runs from 1 to the baseline's call count, so each host call of the fault-free run
            // fails once; acquisitions and allocations are swept the same way.
            for (long k = 1; k <= static_cast<long>(baseline.calls.size()); ++k) run(k, {});
            break;
        case FaultClass::kAcquisition:
            for (long k = 1; k <= baseline.acquisitions; ++k) run(k, {});
            break;
        case FaultClass::kWithheldSuite:
            // No index here: k is 0, and each distinct name-and-version pair the baseline acquired
            // is withheld in its own variant.
            for (const SuiteId& suite : baseline.suites) run(0, suite);
            break;
        case FaultClass::kOutOfMemory:
            for (long k = 1; k <= static_cast<long>(baseline.allocations); ++k) run(k, {});
            break;
    }

    GrandTotals().variants += variants;
    GrandTotals().broken += static_cast<long>(broken.size());
    std::printf("%s / %s: %ld variants, %zu broke a rule\n", StageName(stage), FaultClassName(kind),
                variants, broken.size());
    for (const auto& [text, count] : shown) std::printf("    %4d x %s\n", count, text.c_str());
    // Only the first 40 broken variants are reported one by one; the expectation below still
    // counts them all.
    for (size_t i = 0; i < broken.size() && i < 40; ++i) ADD_FAILURE() << broken[i];
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << variants << " variants broke a rule";
}

// Six stages times four fault classes give 24 tests, each named from StageName and FaultClassName
// joined by an underscore.
INSTANTIATE_TEST_SUITE_P(
    Stages, FaultSweep,
    ::testing::Combine(::testing::Values(Stage::kStartup, Stage::kUpdateMenu, Stage::kCommand,
                                         Stage::kTrack, Stage::kNoSelection, Stage::kMarkedTrack),
                       ::testing::Values(FaultClass::kHostCall, FaultClass::kAcquisition,
                                         FaultClass::kWithheldSuite, FaultClass::kOutOfMemory)),
    [](const ::testing::TestParamInfo<SweepParam>& param) {
        return std::string(StageName(std::get<0>(param.param))) + "_" +
               FaultClassName(std::get<1>(param.param));
    });

}  // namespace
}  // namespace tfx::sweep

// The markers of suspect frames under every fault: each host call of a placement failing in turn,
// each suite acquisition, each suite withheld, each allocation of the plug-in out of memory. Fed
// with verdicts of its own, so that it does not wait on the track loop's judge. Whatever fails, no
// key changes, no marker value or stream is left open (but the one whose release the host
// refused), no empty marker is left on a layer, the user's marker stays, nothing escapes, and what
// could not be placed is counted.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "allocation_fault.h"
#include "core/text/message_table.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/suite_scope.h"
#include "plugin/output/suspect_markers.h"
#include "sim/host.h"
#include "sim/state.h"

namespace tfx::sweep {
namespace {

constexpr int kFps = 30;

SuspectNote Note(SuspectKind kind, uint8_t corners, double figure) {
    return SuspectNote{kind, corners, figure, "fed by the test"};
}

// Four nulls keyed on frames 0 to 9 and a layer B with the user's marker at frame 7.
class MarkerWorld {
public:
    MarkerWorld() {
        Globals() = PluginGlobals{};
        host_ = std::make_unique<sim::Host>();
        Globals().basicSuite = host_->BasicSuite();
        Globals().pluginId = host_->PluginId();
        comp_ = host_->AddComp({});
        for (AEGP_LayerH& null : nulls_) {
            sim::LayerSpec spec;
            spec.name = "Corner";
            null = host_->AddLayer(comp_, spec);
            std::vector<sim::Key> keys;
            for (int frame = 0; frame < 10; ++frame) {
                keys.push_back({A_Time{frame, kFps}, {frame * 2.0, frame * 3.0, 0}});
            }
            host_->SetKeys(null, AEGP_LayerStream_POSITION, keys);
        }
        sim::LayerSpec b;
        b.name = "B";
        b.start = A_Time{2, kFps};
        b.stretch = {3, 2};
        b_ = host_->AddLayer(comp_, b);
        sim::Marker mine;
        mine.strings[AEGP_MarkerString_COMMENT] = u"the user's";
        mine.label = 4;
        host_->SetMarkers(b_, {{A_Time{7, kFps}, mine}});
        keysBefore_ = Keys();

        frames_.resize(3);
        frames_[0].time = A_Time{2, kFps};
        frames_[0].tracked = true;
        frames_[0].uncertainty[0].px = 2.5;
        frames_[0].uncertainty[2].px = 1.5;
        frames_[0].uncertainty[2].source = UncertaintySource::kPartialSide;
        frames_[0].uncertainty[2].measuredShare = 0.2;
        frames_[0].notes = {Note(SuspectKind::kUncertain, 1 | 4, 2.5)};
        frames_[1].time = A_Time{5, kFps};
        frames_[1].notes = {Note(SuspectKind::kEmpty, 0, 0)};
        frames_[2].time = A_Time{7, kFps};
        frames_[2].tracked = true;
        frames_[2].notes = {Note(SuspectKind::kBorder, 0, 0), Note(SuspectKind::kJump, 0, 12)};
        targets_[0].onNulls = true;
        for (int k = 0; k < kCornerCount; ++k)
            targets_[0].nulls[static_cast<size_t>(k)] = nulls_[k];
        targets_[1].pinLayer = b_;
        targets_[1].cornerOffset = 1;
    }
    ~MarkerWorld() {
        host_->ClearFaults();
        Globals() = PluginGlobals{};
    }
    MarkerWorld(const MarkerWorld&) = delete;
    MarkerWorld& operator=(const MarkerWorld&) = delete;

    sim::Host& host() { return *host_; }

    // The same frames on the nulls, then on layer B. Only the placement runs inside: what the test
    // itself allocates is made before.
    MarkerOutcome Place() {
        MarkerOutcome total;
        try {
            SuiteScope scope;
            for (const MarkerTargets& targets : targets_) {
                const MarkerOutcome outcome =
                    PlaceSuspectMarkers(scope, targets, frames_, kLanguageJapanese);
                total.placed += outcome.placed;
                total.kept += outcome.kept;
                total.failed += outcome.failed;
            }
        } catch (...) {
            escaped_ = true;
        }
        return total;
    }

    // What must hold after any variant; empty when all did.
    std::vector<std::string> Broken(const MarkerOutcome& outcome, int planned,
                                    const std::set<std::string>& excusedOpen) const {
        std::vector<std::string> broken;
        if (escaped_) broken.push_back("an exception escaped");
        if (Keys() != keysBefore_) broken.push_back("a key changed");
        if (outcome.placed + outcome.kept + outcome.failed != planned) {
            broken.push_back("placed, kept and failed do not add up to the markers planned");
        }
        int present = 0;
        for (AEGP_LayerH layer : {nulls_[0], nulls_[1], nulls_[2], nulls_[3], b_}) {
            for (const sim::MarkerKey& key : host_->GetLayer(layer).markers) {
                if (key.marker.Comment() == u"the user's") {
                    if (key.marker.label != 4 || sim::CompareTimes(key.time, {7, kFps}) != 0) {
                        broken.push_back("the user's marker changed");
                    }
                    continue;
                }
                ++present;
                if (key.marker.Comment().rfind(u"Tetrafix: ", 0) != 0 || key.marker.label != 1) {
                    broken.push_back("an empty or unlabelled marker was left");
                }
            }
        }
        if (present != outcome.placed) broken.push_back("markers present are not those placed");
        for (const auto& [kind, count] : host_->Outstanding()) {
            if (excusedOpen.count(kind) == 0 || count != 1) {
                broken.push_back("left open: " + kind + " " + std::to_string(count));
            }
        }
        for (const std::string& violation : host_->Violations()) {
            broken.push_back("misuse: " + violation);
        }
        return broken;
    }

private:
    // Every null's keys: time and value.
    std::vector<std::array<double, 5>> Keys() const {
        std::vector<std::array<double, 5>> keys;
        for (AEGP_LayerH null : nulls_) {
            for (const sim::Key& key : host_->GetLayer(null).position.keys) {
                keys.push_back({static_cast<double>(key.time.value),
                                static_cast<double>(key.time.scale), key.value[0], key.value[1],
                                key.value[2]});
            }
        }
        return keys;
    }

    std::unique_ptr<sim::Host> host_;
    AEGP_ItemH comp_ = nullptr;
    AEGP_LayerH nulls_[kCornerCount] = {};
    AEGP_LayerH b_ = nullptr;
    std::vector<std::array<double, 5>> keysBefore_;
    std::vector<SuspectFrame> frames_;
    MarkerTargets targets_[2];
    bool escaped_ = false;
};

TEST(MarkerSweep, EveryFaultCostsMarkersOnly) {
    // The fault-free placement: what it calls, acquires and allocates, and that it all works.
    std::vector<std::string> calls;
    long acquisitions = 0;
    uint64_t allocations = 0;
    int planned = 0;
    {
        MarkerWorld world;
        world.host().FailNthAcquire(LONG_MAX);  // counts, fails none
        const size_t logBefore = world.host().CallLog().size();
        MarkerOutcome outcome;
        {
            AllocationFault counting(0);
            outcome = world.Place();
            allocations = counting.Count();
        }
        acquisitions = world.host().state().acquiresSinceArm;
        calls.assign(world.host().CallLog().begin() + static_cast<std::ptrdiff_t>(logBefore),
                     world.host().CallLog().end());
        planned = outcome.placed + outcome.kept + outcome.failed;
        ASSERT_EQ(outcome.failed, 0);
        ASSERT_EQ(outcome.kept, 1);
        ASSERT_EQ(outcome.placed, 4 + 4 + 2 + 2);  // 2, 5 and 7 on the nulls by corner; B
        const std::vector<std::string> broken = world.Broken(outcome, planned, {});
        ASSERT_TRUE(broken.empty()) << broken.front();
    }

    long variants = 0;
    std::vector<std::string> failures;
    auto check = [&](const std::string& what, MarkerWorld& world, const MarkerOutcome& outcome,
                     bool mustFail, const std::set<std::string>& excusedOpen) {
        ++variants;
        std::vector<std::string> broken = world.Broken(outcome, planned, excusedOpen);
        if (mustFail && outcome.failed == 0) broken.push_back("the failure was not counted");
        for (const std::string& rule : broken) failures.push_back(what + ": " + rule);
    };

    for (long k = 1; k <= static_cast<long>(calls.size()); ++k) {
        MarkerWorld world;
        world.host().FailNthCall(k, A_Err_GENERIC);
        const MarkerOutcome outcome = world.Place();
        world.host().ClearFaults();
        const std::string& call = calls[static_cast<size_t>(k - 1)];
        // A refused release costs no marker; the host keeps what it would not take back.
        const bool release = call == "AEGP_DisposeMarker" || call == "AEGP_DisposeStream";
        std::set<std::string> excused;
        if (call == "AEGP_DisposeMarker") excused = {"marker"};
        if (call == "AEGP_DisposeStream") excused = {"stream"};
        check("call " + std::to_string(k) + " " + call, world, outcome, !release, excused);
    }
    for (long k = 1; k <= acquisitions; ++k) {
        MarkerWorld world;
        world.host().FailNthAcquire(k);
        const MarkerOutcome outcome = world.Place();
        check("acquisition " + std::to_string(k), world, outcome, true, {});
    }
    for (const char* suite : {kAEGPMarkerSuite, kAEGPStreamSuite, kAEGPKeyframeSuite}) {
        MarkerWorld world;
        world.host().WithholdSuite(suite);
        const MarkerOutcome outcome = world.Place();
        check(std::string("withheld ") + suite, world, outcome, true, {});
    }
    for (uint64_t k = 1; k <= allocations; ++k) {
        MarkerWorld world;
        MarkerOutcome outcome;
        {
            AllocationFault fault(k);
            outcome = world.Place();
        }
        check("allocation " + std::to_string(k), world, outcome, true, {});
    }

    std::printf(
        "marker placement: %ld variants (%zu calls, %ld acquisitions, %llu allocations), "
        "%zu broke a rule\n",
        variants, calls.size(), acquisitions, static_cast<unsigned long long>(allocations),
        failures.size());
    for (size_t i = 0; i < failures.size() && i < 40; ++i) ADD_FAILURE() << failures[i];
}

}  // namespace
}  // namespace tfx::sweep

/*
 * Checks how the pin effect is found among the installed effects, applied to layer B and wired to
 * four corner streams. Effect and Renamed build effect specs, InstallOnly makes them the only
 * installed effects, and ExpectSlotsReach proves each slot's stream by writing through it and
 * reading the parameter back. Parameterised cases vary the effect's names and points and withhold
 * suites. The fault test fails each host call of one application in turn on a fresh host, then
 * checks that the effect, its streams and the host's handles agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "plugin/output/keyframes.h"
#include "output_fixture.h"

namespace tfx::test {
namespace {

using Names = std::array<const char*, 4>;
constexpr Names kStandardSlots = {"Top Left", "Top Right", "Bottom Right", "Bottom Left"};

sim::EffectParamSpec Param(const char* englishName, AEGP_StreamType type,
                           const char* localName = "") {
    sim::EffectParamSpec param;
    param.englishName = englishName;
    param.localName = localName;
    param.type = type;
    return param;
}

sim::EffectParamSpec Point(const char* englishName, const char* localName = "") {
    return Param(englishName, AEGP_StreamType_TwoD_SPATIAL, localName);
}

// Every built spec starts with a layer-ID Input parameter ahead of the given ones, so the corner
// lookup always has a non-point parameter to pass over.
sim::EffectSpec Effect(const char* displayName, const char* matchName,
                       std::vector<sim::EffectParamSpec> params) {
    sim::EffectSpec spec;
    spec.displayName = displayName;
    spec.matchName = matchName;
    spec.params.push_back(Param("Input", AEGP_StreamType_LAYER_ID));
    for (auto& param : params) spec.params.push_back(std::move(param));
    return spec;
}

// Keeps the stock pin's parameters and changes only the display and match names, to test how the
// effect is found.
sim::EffectSpec Renamed(const char* displayName, const char* matchName) {
    sim::EffectSpec spec = sim::Host::PowerPinSpec();
    spec.displayName = displayName;
    spec.matchName = matchName;
    return spec;
}

class PowerPinTest : public OutputTest {
protected:
    void InstallOnly(std::vector<sim::EffectSpec> specs) {
        host_.ClearInstalledEffects();
        for (auto& spec : specs) host_.InstallEffect(std::move(spec));
    }

    // Each slot's stream must reach the parameter named for it.
    void ExpectSlotsReach(const Names& names) {
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(slot);
            ASSERT_TRUE(Outputs().pinCornerStreams[slot]);
            ASSERT_EQ(WriteAtTime(Outputs().pinCornerStreams[slot].Get(), FrameTime(0), 10 + slot,
                                  20 + slot),
                      A_Err_NONE);
            // Only x is read back. Slot s writes (10+s, 20+s), so slot 2 must show 12 on the
            // parameter named for it.
            EXPECT_DOUBLE_EQ(PinParam(names[slot]).value[0], 10 + slot);
        }
    }

    void ExpectRemoved(const PowerPinOutcome& outcome) {
        EXPECT_FALSE(outcome.notFound);
        EXPECT_EQ(outcome.effectIndex, -1);
        EXPECT_FALSE(Outputs().powerPinApplied);
        EXPECT_FALSE(Outputs().powerPinEffect);
        for (const OwnedStream& stream : Outputs().pinCornerStreams) EXPECT_FALSE(stream);
        EXPECT_TRUE(host_.Effects(layerB_).empty());
    }
};

TEST_F(PowerPinTest, AppliesTheInstalledEffectAndResolvesItsCorners) {
    PowerPinOutcome outcome;
    ASSERT_TRUE(ApplyPin(&outcome));

    EXPECT_FALSE(outcome.notFound);
    EXPECT_EQ(outcome.effectIndex, 0);
    EXPECT_TRUE(Outputs().powerPinApplied);
    EXPECT_TRUE(Outputs().powerPinEffect);
    ASSERT_EQ(host_.Effects(layerB_).size(), 1u);
    EXPECT_EQ(host_.Effects(layerB_)[0].displayName, "CC Power Pin");
    ExpectSlotsReach(kStandardSlots);
}

TEST_F(PowerPinTest, AddsASecondInstanceAndLeavesTheFirstAlone) {
    host_.AddEffect(layerB_, host_.FindInstalledEffect("CC Power Pin"));
    PowerPinOutcome outcome;
    ASSERT_TRUE(ApplyPin(&outcome));

    EXPECT_EQ(outcome.effectIndex, 1);
    ASSERT_EQ(host_.Effects(layerB_).size(), 2u);
    ExpectSlotsReach(kStandardSlots);
    const sim::Property* first = host_.Effects(layerB_)[0].FindParam("Top Left");
    ASSERT_NE(first, nullptr);
    // The first instance's Top Left never got 10, so the writes went only to the new instance.
    EXPECT_NE(first->value[0], 10);
}

TEST_F(PowerPinTest, NotInstalledIsReportedAsNotFound) {
    InstallOnly({Effect("Gaussian Blur", "ADBE Gaussian Blur 2", {})});
    PowerPinOutcome outcome;
    EXPECT_FALSE(ApplyPin(&outcome));
    EXPECT_TRUE(outcome.notFound);
    EXPECT_EQ(outcome.effectIndex, -1);
    EXPECT_TRUE(host_.Effects(layerB_).empty());
}

TEST_F(PowerPinTest, FirstMatchInEnumerationOrderWins) {
    // The second installed effect matches on Legacy cc POWER pin, so the display-name match
    // ignores case and surrounding words. The first match in installation order is used, ahead of
    // the exact name listed later.
    InstallOnly({Effect("Gaussian Blur", "ADBE Gaussian Blur 2", {}),
                 Renamed("Legacy cc POWER pin", "Legacy"),
                 Renamed("CC Power Pin", "CC Power Pin")});
    ASSERT_TRUE(ApplyPin());
    EXPECT_EQ(host_.Effects(layerB_).back().displayName, "Legacy cc POWER pin");
}

struct Variant {
    const char* label;
    sim::EffectSpec spec;
    Names slots;  // the parameter each slot must reach
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.label;
}

class PowerPinVariantTest : public PowerPinTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(PowerPinVariantTest, ResolvesTheCornerParameters) {
    InstallOnly({GetParam().spec});
    ASSERT_TRUE(ApplyPin());
    ExpectSlotsReach(GetParam().slots);
}

// Each case names the parameter each of the four slots must reach. When fewer than four corner
// names match, all slots fall back to two-dimensional spatial points in order, and other types are
// skipped. Slots run Top Left, Top Right, Bottom Right, Bottom Left while points are taken as Top
// Left, Top Right, Bottom Left, Bottom Right, so P1, P2, P3, P4 give slots P1, P2, P4, P3 and P5
// goes unused.
INSTANTIATE_TEST_SUITE_P(
    Names, PowerPinVariantTest,
    ::testing::Values(
        Variant{"LowerCaseDisplayName", Renamed("cc power pin", "XYZ Pin"), kStandardSlots},
        Variant{"MatchNameOnly", Renamed("Four Corners", "ADBE CC POWER PIN"), kStandardSlots},
        Variant{
            "WordsAroundParameterNames",
            Effect("CC Power Pin", "CC Power Pin",
                   {Param("Amount", AEGP_StreamType_OneD), Point("Pin Top Left Corner"),
                    Point("top right"), Point("The Bottom Left One"), Point("Bottom Right (px)")}),
            {"Pin Top Left Corner", "top right", "Bottom Right (px)", "The Bottom Left One"}},
        // By name, not by order: the point order here would mislead a match by type.
        Variant{"ReorderedAndLocalised",
                Effect("CC Power Pin", "CC Power Pin",
                       {Point("Bottom Right", "Unten rechts"), Point("Bottom Left", "Unten links"),
                        Point("Top Right", "Oben rechts"), Point("Top Left", "Oben links")}),
                kStandardSlots},
        // A later "Top Left" finds its row taken and is passed over.
        Variant{"FirstFreeRowTakesTheStream",
                Effect("CC Power Pin", "CC Power Pin",
                       {Point("Top Left"), Point("Top Left Copy"), Point("Top Right"),
                        Point("Bottom Right"), Point("Bottom Left")}),
                kStandardSlots},
        // No names match: the first four points are Top Left, Top Right, Bottom Left, Bottom Right.
        Variant{
            "ByTypeWhenNoNameMatches",
            Effect("CC Power Pin", "CC Power Pin",
                   {Point("P1"), Param("Amount", AEGP_StreamType_OneD), Point("P2"),
                    Param("Offset", AEGP_StreamType_TwoD), Point("P3"), Point("P4"), Point("P5")}),
            {"P1", "P2", "P4", "P3"}},
        Variant{"ByTypeWhenOnlyThreeNamesMatch",
                Effect("CC Power Pin", "CC Power Pin",
                       {Point("Top Left"), Point("Top Right"), Point("Bottom Left"),
                        Point("Corner 4")}),
                {"Top Left", "Top Right", "Corner 4", "Bottom Left"}}),
    [](const ::testing::TestParamInfo<Variant>& variant) { return variant.param.label; });

TEST_F(PowerPinTest, FewerThanFourPointsRemovesTheEffect) {
    // Corner 3 is two-dimensional but not spatial, so only three points count, and the applied
    // effect is deleted again with one DeleteLayerEffect call.
    InstallOnly({Effect("CC Power Pin", "CC Power Pin",
                        {Point("Corner 1"), Point("Corner 2"),
                         Param("Corner 3", AEGP_StreamType_TwoD), Point("Corner 4")})});
    PowerPinOutcome outcome;
    EXPECT_FALSE(ApplyPin(&outcome));
    ExpectRemoved(outcome);
    EXPECT_EQ(host_.CallCount("AEGP_DeleteLayerEffect"), 1);
}

TEST_F(PowerPinTest, RefusedApplicationLeavesNothing) {
    // When the host refuses the application, nothing stays applied or held, and the effect is not
    // reported as not found.
    host_.FailCall("AEGP_ApplyEffect", A_Err_GENERIC);
    PowerPinOutcome outcome;
    EXPECT_FALSE(ApplyPin(&outcome));
    ExpectRemoved(outcome);
}

class PowerPinSuiteTest : public PowerPinTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PowerPinSuiteTest, MissingSuiteThrowsAndAppliesNothing) {
    // A suite withheld before the call makes ApplyPin throw before any effect reaches layer B.
    host_.WithholdSuite(GetParam());
    try {
        ApplyPin();
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_TRUE(host_.Effects(layerB_).empty());
}

INSTANTIATE_TEST_SUITE_P(Suites, PowerPinSuiteTest,
                         ::testing::Values("AEGP Effect Suite", "AEGP Stream Suite"));

// One ApplyPowerPin on a fresh host whose k-th suite call fails (0: none fails).
struct PinRun {
    bool applied = false;
    PowerPinOutcome outcome;
    bool effectHeld = false;
    int streamsHeld = 0;
    size_t effectsOnB = 0;
    std::vector<std::string> calls;
    std::map<std::string, long> outstanding;
    std::vector<std::string> violations;
};

// Builds its own host with a composition and layer B, and sets and clears the process-wide globals
// itself. The call log is cleared once the outputs exist, so k counts from that point. The inner
// scope is closed before the outputs are inspected, and outstanding handles are read only after
// the outputs and their scope are gone.
PinRun RunApplyFailingCall(long k) {
    sim::Host host;
    Globals().basicSuite = host.BasicSuite();
    Globals().pluginId = host.PluginId();
    AEGP_ItemH comp = host.AddComp();
    AEGP_LayerH layerB = host.AddLayer(comp, sim::LayerSpec{});
    PinRun run;
    {
        SuiteScope outputsScope;
        // The outputs are destroyed before outputsScope, which was declared first and so outlives
        // them.
        CornerOutputs outputs(outputsScope);
        host.ClearCallLog();
        if (k > 0) host.FailNthCall(k, A_Err_GENERIC);
        {
            SuiteScope scope;
            run.applied = ApplyPowerPin(scope, layerB, outputs, run.outcome);
        }
        run.effectHeld = static_cast<bool>(outputs.powerPinEffect);
        for (const OwnedStream& stream : outputs.pinCornerStreams)
            run.streamsHeld += stream ? 1 : 0;
        run.effectsOnB = host.Effects(layerB).size();
        run.calls = host.CallLog();
    }
    run.outstanding = host.Outstanding();
    run.violations = host.Violations();
    Globals() = PluginGlobals{};
    return run;
}

TEST(PowerPinFaultTest, FailureAtEachHostCallLeavesAConsistentState) {
    const PinRun clean = RunApplyFailingCall(0);
    ASSERT_TRUE(clean.applied);
    ASSERT_GT(clean.calls.size(), 20u);

    // Up to the fault, a run makes the same calls as the clean run, so clean.calls[k-1] names the
    // call that is refused.
    for (size_t k = 1; k <= clean.calls.size(); ++k) {
        const std::string& failed = clean.calls[k - 1];
        SCOPED_TRACE(std::to_string(k) + ": " + failed);
        const PinRun run = RunApplyFailingCall(static_cast<long>(k));
        for (const std::string& violation : run.violations) ADD_FAILURE() << violation;
        // A refused disposal leaves its handle with the host, so only then may something stay
        // outstanding.
        if (failed.rfind("AEGP_Dispose", 0) != 0) {
            EXPECT_TRUE(run.outstanding.empty()) << Describe(run.outstanding);
        }
        // A run that still applies must hold one effect on B, its handle and four streams. The
        // index is -1 only when the refused call was the count of the layer's effects.
        if (run.applied) {
            EXPECT_TRUE(run.effectHeld);
            EXPECT_EQ(run.streamsHeld, 4);
            EXPECT_EQ(run.effectsOnB, 1u);
            EXPECT_EQ(run.outcome.effectIndex, failed == "AEGP_GetLayerNumEffects" ? -1 : 0);
            continue;
        }
        EXPECT_FALSE(run.effectHeld);
        EXPECT_EQ(run.streamsHeld, 0);
        EXPECT_EQ(run.outcome.effectIndex, -1);
        // A failed run holds nothing and leaves B without the effect, unless the refused call was
        // the deletion itself. notFound is set exactly when the run never reached ApplyEffect.
        EXPECT_EQ(run.effectsOnB, failed == "AEGP_DeleteLayerEffect" ? 1u : 0u);
        const bool applyCalled =
            std::find(run.calls.begin(), run.calls.end(), "AEGP_ApplyEffect") != run.calls.end();
        EXPECT_EQ(run.outcome.notFound, !applyCalled);
    }
}

}  // namespace
}  // namespace tfx::test

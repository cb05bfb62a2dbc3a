/*
 * Gives each output test a simulated host with a composition, a layer named B, and plugin globals
 * pointing at that host. It also holds a CornerOutputs record bound to a SuiteScope that outlives
 * it. Helpers make the corner nulls and apply the pin, each in a fresh scope, build 30 fps frame
 * times and identity-transform frame contexts, and read back null positions and pin parameters.
 * Tear-down destroys the outputs before their scope, then checks what the host still has out and
 * what it flagged. Finally it resets the globals.
 */
#pragma once
// A simulated host with a composition, a layer B and the run's output record; after every test
// nothing the host gave out may still be open and nothing may have been misused.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "plugin/host/plugin_globals.h"
#include "plugin/host/suite_scope.h"
#include "plugin/output/corner_nulls.h"
#include "plugin/output/corner_outputs.h"
#include "plugin/output/power_pin.h"
#include "sim/host.h"

namespace tfx::test {

inline std::string Describe(const std::map<std::string, long>& open) {
    std::ostringstream text;
    // Writes one line per outstanding kind, with its count, for the tear-down failure message.
    for (const auto& [kind, count] : open) text << kind << ": " << count << "\n";
    return text.str();
}

inline A_Matrix4 Identity() {
    A_Matrix4 m{};
    for (int i = 0; i < 4; ++i) m.mat[i][i] = 1.0;
    return m;
}

// Scale then translate, as a layer's 2-D transform would.
inline A_Matrix4 ScaleTranslate(double scale, double tx, double ty) {
    A_Matrix4 m = Identity();
    m.mat[0][0] = scale;
    m.mat[1][1] = scale;
    // The translation goes in row 3, as for row vectors multiplied on the left: (x, y) becomes
    // (scale x + tx, scale y + ty).
    m.mat[3][0] = tx;
    m.mat[3][1] = ty;
    return m;
}

inline A_Time FrameTime(int frame) {
    // At 30 fps, frame 45 is 45/30 = 1.5 s.
    return A_Time{frame, 30};
}

inline CornerFrameContext Frame(int frame, int analyzeRange = 0) {
    CornerFrameContext context;
    context.frameTime = FrameTime(frame);
    // Both the nulls and the pin count as resolved, and the A-to-composition and composition-to-B
    // transforms are identities.
    context.nullsResolved = true;
    context.pinResolved = true;
    context.aToComp = Identity();
    context.compToB = Identity();
    context.analyzeRange = analyzeRange;
    return context;
}

class OutputTest : public ::testing::Test {
protected:
    OutputTest() {
        // The code under test reaches the host through these globals, and tear-down clears them
        // again.
        Globals().basicSuite = host_.BasicSuite();
        Globals().pluginId = host_.PluginId();
        compItem_ = host_.AddComp();
        comp_ = host_.CompOf(compItem_);
        sim::LayerSpec spec;
        spec.name = "B";
        layerB_ = host_.AddLayer(compItem_, spec);
        // Like a run's scope: it outlives the outputs bound to it.
        outputsScope_.emplace();
        outputs_.emplace(*outputsScope_);
    }

    void TearDown() override {
        // The outputs go before the scope they are bound to. Only after both are gone is the
        // outstanding check meaningful.
        outputs_.reset();
        outputsScope_.reset();
        if (expectAllReleased_) {
            // Tests that leave something with the host on purpose clear expectAllReleased_ to skip
            // this check.
            EXPECT_TRUE(host_.Outstanding().empty()) << Describe(host_.Outstanding());
        }
        for (const std::string& violation : host_.Violations()) ADD_FAILURE() << violation;
        // The next test starts from empty globals.
        Globals() = PluginGlobals{};
    }

    CornerOutputs& Outputs() { return *outputs_; }
    A_Time CompDuration() const { return host_.GetItem(compItem_).duration; }

    A_Err MakeNulls() {
        SuiteScope scope;
        return MakeCornerNulls(scope, comp_, CompDuration(), Outputs());
    }

    bool ApplyPin(PowerPinOutcome* outcome = nullptr) {
        SuiteScope scope;
        PowerPinOutcome local;
        // A null outcome pointer is allowed; the result then goes to a local.
        return ApplyPowerPin(scope, layerB_, Outputs(), outcome != nullptr ? *outcome : local);
    }

    const sim::Property& NullPosition(int corner) const {
        return host_.GetLayer(outputs_->nullLayers[corner]).position;
    }

    // A parameter of the newest effect on layer B.
    const sim::Property& PinParam(const std::string& name) const {
        const sim::Property* param = host_.Effects(layerB_).back().FindParam(name);
        EXPECT_NE(param, nullptr) << name;
        // A missing parameter fails the test through EXPECT_NE and returns an empty property, so
        // the caller never dereferences null.
        static const sim::Property none;
        return param != nullptr ? *param : none;
    }

    sim::Host host_;
    AEGP_ItemH compItem_ = nullptr;
    AEGP_CompH comp_ = nullptr;
    AEGP_LayerH layerB_ = nullptr;
    std::optional<SuiteScope> outputsScope_;
    std::optional<CornerOutputs> outputs_;
    bool expectAllReleased_ = true;
};

}  // namespace tfx::test

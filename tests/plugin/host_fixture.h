#pragma once
// A fresh simulated host per test, wired into the plug-in's globals the way the entry call does.
// Every test must leave no host handle or suite outstanding and no misuse recorded.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/text/message_table.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/progress.h"
#include "sim/host.h"

namespace tfx::test {

inline std::string Describe(const std::map<std::string, long>& outstanding) {
    std::ostringstream out;
    for (const auto& [kind, count] : outstanding) out << kind << ": " << count << "; ";
    return out.str();
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<sim::Host>();
        Globals() = PluginGlobals{};
        Globals().basicSuite = host_->BasicSuite();
        Globals().pluginId = host_->PluginId();
        SetUiLanguage(kLanguageEnglish);
    }

    void TearDown() override {
        EXPECT_EQ(host_->Outstanding(), allowedOutstanding_) << Describe(host_->Outstanding());
        for (const std::string& violation : host_->Violations()) {
            if (allowedViolation_.empty() ||
                violation.find(allowedViolation_) == std::string::npos) {
                ADD_FAILURE() << violation;
            }
        }
        // Only resets the process-wide dialog state; a test that left one open has failed above.
        host_->ClearFaults();
        CloseProgress();
        SetUiLanguage(kLanguageEnglish);
        Globals() = PluginGlobals{};
        host_.reset();
    }

    sim::Host& host() { return *host_; }

    // For a test in which the host itself refused to take a handle back: what is outstanding now
    // is all that may be outstanding at the end.
    void AllowOutstandingNow() { allowedOutstanding_ = host_->Outstanding(); }
    // For a test that drives the plug-in into a call the host takes for misuse on purpose.
    void AllowViolation(std::string containing) { allowedViolation_ = std::move(containing); }

private:
    std::unique_ptr<sim::Host> host_;
    std::map<std::string, long> allowedOutstanding_;
    std::string allowedViolation_;
};

}  // namespace tfx::test

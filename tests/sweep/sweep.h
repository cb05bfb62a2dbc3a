#pragma once
// The fault sweep: a host-facing stage of the plug-in is run once to count what it does, then again
// in a fresh simulated host for every k with the k-th host call failing, the k-th suite acquisition
// failing, each suite it uses withheld, and the k-th allocation of the plug-in out of memory. Every
// variant must keep the rules the host relies on, and a normal run in the same host afterwards
// must succeed.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ae_sdk.h"

namespace tfx::sweep {

enum class Stage {
    kStartup,      // EntryPointFunc
    kUpdateMenu,   // the update-menu hook, with the version stamp and language still to do
    kCommand,      // the command hook: every setting stored, one layer, the current frame
    kTrack,        // the command hook: layers A and B, three frames, batched keys, CC Power Pin
    kNoSelection,  // the command hook with no layer selected: message 3 through the script alert
    // The command hook: layer A alone, with a dropped frame and a second region; the nulls are
    // keyed and marked at those two frames.
    kMarkedTrack,
};

enum class FaultClass {
    kHostCall,       // the k-th host call of the stage returns an error
    kAcquisition,    // the k-th suite acquisition of the stage fails
    kWithheldSuite,  // every acquisition of one suite fails
    kOutOfMemory,    // the k-th allocation the plug-in makes throws std::bad_alloc
};

const char* StageName(Stage stage);
const char* FaultClassName(FaultClass kind);

// What was made to fail, as far as the oracle needs to know.
struct Fault {
    FaultClass kind = FaultClass::kHostCall;
    long k = 0;
    std::string call;    // kHostCall: the call's name
    int occurrence = 0;  // kHostCall: 1 for the stage's first call of that name, ...
    // kHostCall: the call is one of the suspect-frame markers', made after the keys: from the
    // first marker stream asked for until the progress dialog goes.
    bool markerPhase = false;
    std::string suite;  // kAcquisition, kWithheldSuite: the suite's name
    A_long version = 0;
};

// At most one distinct text may be shown, and it must be one of `allowed`; when `required`, exactly
// one is. (A text shown both as an alert and in the info dialog is one text: the alert's answer
// could not be read, so it was shown again the other way.)
struct AllowedMessages {
    std::set<std::string> allowed;
    bool required = false;
};

// For a missing suite or an allocation failure, where it strikes decides whether the run can go
// on; the allowed set is then what either outcome may show, and RunVariant checks that the outcome
// and the message agree: a run that stopped must say so, a run that said so must have stopped.
AllowedMessages ExpectedMessages(Stage stage, const Fault& fault);

// Whether the baseline's k-th call (from 1) places markers.
bool InMarkerPhase(const std::vector<std::string>& calls, long k);

// Kinds of handle (as the simulated host names them) that may stay open after the variant: the
// host refused the call that gives them back.
std::set<std::string> ExcusedOpenKinds(const Fault& fault);

// Misuse the host may see because the plug-in must act without knowing what the host did.
std::set<std::string> ExcusedViolations(const Fault& fault);

struct SuiteId {
    std::string name;
    A_long version = 0;
    bool operator<(const SuiteId& other) const {
        return name != other.name ? name < other.name : version < other.version;
    }
};

// One fault-free run of the stage.
struct Baseline {
    std::vector<std::string> calls;  // host calls by name, in order
    long acquisitions = 0;
    uint64_t allocations = 0;
    std::set<SuiteId> suites;  // every suite acquired
    // The value a current-frame run set on its newest null (the command stage).
    std::optional<std::array<double, 3>> currentFrameValue;
    std::vector<std::string> broken;  // a baseline that breaks a rule makes the sweep meaningless
};

Baseline MeasureStage(Stage stage);

struct VariantOutcome {
    std::vector<std::string> broken;  // the rules it broke, empty when it kept them all
    std::string shown;                // the message the user saw, if any
    std::string fault;                // what failed, for the record
};

// Runs one variant in a fresh host. For kHostCall, kAcquisition and kOutOfMemory, k counts from 1
// within the stage; for kWithheldSuite, `suite` names it.
VariantOutcome RunVariant(Stage stage, FaultClass kind, long k, const SuiteId& suite,
                          const Baseline& baseline);

}  // namespace tfx::sweep

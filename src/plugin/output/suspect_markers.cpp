/*
 * Collects frames the tracker flagged as doubtful and turns them into comment markers on the
 * corner nulls and on layer B. SuspectFrames keeps each FrameReport in waiting_ by frame index
 * until its FrameVerdict arrives, keeping only frames whose verdict has notes. For each target,
 * SuspectMarkerComment formats the notes that concern it into a bounded comment. PlaceOnLayer then
 * inserts the comments as marker keys at composition time, leaving times that already hold a
 * marker alone. Each planned marker is counted once as placed, kept or failed.
 */
#include "plugin/output/suspect_markers.h"

#include <cstring>
#include <string>
#include <utility>

#include "core/output_names.h"
#include "core/text/message_table.h"
#include "core/text/text_format.h"
#include "core/time/rational_time.h"
#include "core/track/corner_mapping.h"
#include "plugin/host/host_handles.h"
#include "plugin/host/host_time.h"
#include "plugin/host/messages.h"
#include "plugin/host/plugin_globals.h"

namespace tfx {

namespace {

// Size of each line buffer, used both for the reason text and for the note line that embeds it.
constexpr size_t kLineBytes = 256;
// Room for a corner list such as several pin parameter names joined by commas.
constexpr size_t kNamesBytes = 96;

// A doubt about the whole frame: another region, a jump, no area, no foreground. Such a note goes
// on every null, whatever corners it names.
bool IsFrameLevel(SuspectKind kind) {
    return kind == SuspectKind::kJump || kind == SuspectKind::kDegenerate ||
           kind == SuspectKind::kSecondRegion || kind == SuspectKind::kEmpty;
}

uint8_t CornerBits(const SuspectNote& note) {
    // Keeps only the low kCornerCount bits. With four corners the mask is 0b1111, so 0x13 reads as
    // 0x03.
    return static_cast<uint8_t>(note.corners & ((1u << kCornerCount) - 1u));
}

// The corners of the note, an uncertain note naming none meaning the least certain corner.
uint8_t NamedCorners(const SuspectFrame& frame, const SuspectNote& note) {
    const uint8_t bits = CornerBits(note);
    // Other kinds keep their bits as given. An untracked frame has no uncertainty figures to
    // choose from, so its bits stay as they are.
    if (bits != 0 || note.kind != SuspectKind::kUncertain || !frame.tracked) return bits;
    // Ties keep the lower index. With px values 2, 5, 5, 1 the worst is corner 1.
    int worst = 0;
    for (int k = 1; k < kCornerCount; ++k) {
        if (frame.uncertainty[k].px > frame.uncertainty[worst].px) worst = k;
    }
    return static_cast<uint8_t>(1u << worst);
}

bool Concerns(const SuspectFrame& frame, const SuspectNote& note, int target) {
    // Layer B carries every corner, so every note concerns it. Frame-level notes concern every
    // null as well.
    if (target == kPinTarget || IsFrameLevel(note.kind)) return true;
    const uint8_t bits = NamedCorners(frame, note);
    // A note naming no corner concerns every null. Otherwise it concerns only the nulls whose bits
    // are set, so 0b0101 reaches nulls 0 and 2.
    return bits == 0 || (bits & (1u << target)) != 0;
}

// A corner as the target knows it: the null's own label, or the pin's parameter on layer B.
const char* CornerName(int corner, int target, int cornerOffset) {
    // Pin names go through the same offset mapping the pin keys use, so the text names the
    // parameter the corner was written into.
    if (target != kPinTarget) return kCornerLabels[corner];
    return kPinParamNames[PinIndexForCorner(corner, cornerOffset)];
}

// "corner UL", "corners Top Left, Bottom Right" or "a corner" for the target.
void CornersPhrase(uint8_t bits, int target, int cornerOffset, int language,
                   char (&phrase)[kNamesBytes]) {
    // On a null, the phrase names only that null's own corner. For example, bits 0b0110 on target
    // 1 become 0b0010.
    if (target != kPinTarget && bits != 0) bits = static_cast<uint8_t>(1u << target);
    char names[kNamesBytes] = {};
    int count = 0;
    for (int k = 0; k < kCornerCount; ++k) {
        if ((bits & (1u << k)) == 0) continue;
        // Appends after what is already written, giving FormatBounded only the room that is left.
        const size_t used = std::strlen(names);
        FormatBounded(names + used, sizeof names - used, "%s%s", count == 0 ? "" : ", ",
                      CornerName(k, target, cornerOffset));
        ++count;
    }
    // No bits at all gives the generic phrase.
    if (count == 0) {
        FormatMarkerText(phrase, sizeof phrase, language, MarkerText::kSomeCorner);
    } else {
        FormatMarkerText(phrase, sizeof phrase, language,
                         count == 1 ? MarkerText::kCorner : MarkerText::kCorners, names);
    }
}

// Why a corner may be off, from what its uncertainty comes from.
void WhyText(const CornerUncertainty& u, int language, char (&why)[kLineBytes]) {
    switch (u.source) {
        case UncertaintySource::kEdgeScatter:
            FormatMarkerText(why, sizeof why, language, MarkerText::kEdgeScatter);
            return;
        case UncertaintySource::kPartialSide:
            FormatMarkerText(why, sizeof why, language, MarkerText::kPartialSide,
                             100.0 * u.measuredShare);
            return;
        case UncertaintySource::kExtrapolated:
            FormatMarkerText(why, sizeof why, language, MarkerText::kExtrapolated,
                             u.extrapolationPx);
            return;
        case UncertaintySource::kBlur:
            FormatMarkerText(why, sizeof why, language, MarkerText::kBlur, u.blurPx);
            return;
        case UncertaintySource::kPixelLevel:
            FormatMarkerText(why, sizeof why, language, MarkerText::kPixelLevel, u.blurPx);
            return;
    }
    // A source outside these cases gives an empty reason.
    why[0] = '\0';
}

class CommentText {
public:
    // Writes straight into the caller's array, which starts out empty.
    explicit CommentText(char (&text)[kMarkerCommentBytes]) : text_(text) { text_[0] = '\0'; }

    // A line that does not fit whole is left out.
    void Add(const char* line) {
        // An empty line adds nothing, not even a separator.
        if (line[0] == '\0') return;
        const size_t used = std::strlen(text_);
        const size_t needed = std::strlen(line) + (used > 0 ? 1 : 0);
        // Room is needed for the line, the newline before it and the terminator. With capacity 512
        // and 500 used, a 10-byte line needs 11 and fits, but an 11-byte line needs 12 and is
        // dropped.
        if (used + needed >= kMarkerCommentBytes) return;
        FormatBounded(text_ + used, kMarkerCommentBytes - used, "%s%s", used > 0 ? "\n" : "", line);
    }
    bool Empty() const { return text_[0] == '\0'; }

private:
    // Refers to the caller's buffer, so the object must not outlive it.
    char (&text_)[kMarkerCommentBytes];
};

// The lines one note gives the target.
void AddNoteLines(const SuspectFrame& frame, const SuspectNote& note, int target, int cornerOffset,
                  int language, CommentText& comment) {
    // line stays empty for a kind not listed below, and Add then skips it.
    char line[kLineBytes] = {};
    char phrase[kNamesBytes] = {};
    switch (note.kind) {
        case SuspectKind::kBorder:
            // Border notes use their bits as given, without the least-certain fallback.
            CornersPhrase(CornerBits(note), target, cornerOffset, language, phrase);
            FormatMarkerText(line, sizeof line, language, MarkerText::kBorder, phrase);
            break;
        case SuspectKind::kJump:
            FormatMarkerText(line, sizeof line, language, MarkerText::kJump, note.figure);
            break;
        case SuspectKind::kDegenerate:
            FormatMarkerText(line, sizeof line, language, MarkerText::kDegenerate);
            break;
        case SuspectKind::kSecondRegion:
            // The figure is a share of the tracked region.
            FormatMarkerText(line, sizeof line, language, MarkerText::kSecondRegion,
                             100.0 * note.figure);
            break;
        case SuspectKind::kEmpty:
            FormatMarkerText(line, sizeof line, language, MarkerText::kEmpty);
            break;
        case SuspectKind::kOutline:
            FormatMarkerText(line, sizeof line, language, MarkerText::kOutline, note.figure);
            break;
        case SuspectKind::kUncertain: {
            // A line a corner: each has its own figure and its own reason.
            const uint8_t bits = NamedCorners(frame, note);
            for (int k = 0; k < kCornerCount; ++k) {
                // On a null only its own corner gets a line, while layer B gets one per named
                // corner.
                if ((bits & (1u << k)) == 0 || (target != kPinTarget && k != target)) continue;
                char why[kLineBytes] = {};
                WhyText(frame.uncertainty[k], language, why);
                CornersPhrase(static_cast<uint8_t>(1u << k), target, cornerOffset, language,
                              phrase);
                FormatMarkerText(line, sizeof line, language, MarkerText::kUncertain, phrase,
                                 frame.uncertainty[k].px, why);
                comment.Add(line);
            }
            // Only an untracked frame reaches here, and its reason is printed as a question mark.
            if (bits == 0) {
                // Nothing to say which corner or why: the note's own figure.
                CornersPhrase(0, target, cornerOffset, language, phrase);
                FormatMarkerText(line, sizeof line, language, MarkerText::kUncertain, phrase,
                                 note.figure, "?");
                comment.Add(line);
            }
            // Returns so that the last line is not added a second time below.
            return;
        }
    }
    comment.Add(line);
}

bool SameTime(const A_Time& hostA, const A_Time& hostB) {
    const RationalTime a = FromHostTime(hostA);
    const RationalTime b = FromHostTime(hostB);
    // A zero scale matches nothing. Otherwise two times are the same when neither is earlier than
    // the other.
    return a.scale != 0 && b.scale != 0 && !IsEarlier(a, b) && !IsEarlier(b, a);
}

struct PlannedMarker {
    A_Time time{0, 1};
    std::u16string comment;
};

A_Err PlaceMarker(SuiteScope& scope, AEGP_StreamRefH stream, const PlannedMarker& planned) {
    const auto& markers = scope.Get<AEGP_MarkerSuite3>();
    const auto& keys = scope.Get<AEGP_KeyframeSuite4>();
    OwnedMarker marker(scope);
    A_Err err = markers.AEGP_NewMarker(marker.Out());
    if (err != A_Err_NONE) return err;
    if (!marker) return A_Err_GENERIC;
    // A zero duration in the time's own scale makes a point marker.
    const A_Time pointDuration{0, planned.time.scale};
    if ((err = markers.AEGP_SetMarkerString(
             marker.Get(), AEGP_MarkerString_COMMENT,
             reinterpret_cast<const A_u_short*>(planned.comment.data()),
             static_cast<A_long>(planned.comment.size()))) != A_Err_NONE ||
        (err = markers.AEGP_SetMarkerLabel(marker.Get(), kSuspectMarkerLabel)) != A_Err_NONE ||
        (err = markers.AEGP_SetMarkerDuration(marker.Get(), &pointDuration)) != A_Err_NONE) {
        return err;
    }
    // Composition time, as the keys: the layer may start late or play stretched.
    AEGP_KeyframeIndex index = 0;
    err = keys.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_CompTime, &planned.time, &index);
    if (err != A_Err_NONE) return err;
    AEGP_StreamValue2 value;
    std::memset(&value, 0, sizeof value);
    value.streamH = stream;
    value.val.markerP = marker.Get();
    err = keys.AEGP_SetKeyframeValue(stream, index, &value);
    if (err != A_Err_NONE) {
        // The time was free before the insert, so the key is this run's own empty marker.
        keys.AEGP_DeleteKeyframe(stream, index);
    }
    return err;
}

// The markers of one layer, in the outcome. A time the layer already has a marker at keeps that
// marker: it may be the user's, and two markers at one time would be one.
void PlaceOnLayer(SuiteScope& scope, AEGP_LayerH layer, const std::vector<PlannedMarker>& planned,
                  MarkerOutcome& outcome) {
    // Any failure before the placing loop counts this layer's whole plan as failed.
    const int count = static_cast<int>(planned.size());
    const auto& streams = scope.Get<AEGP_StreamSuite2>();
    const auto& keys = scope.Get<AEGP_KeyframeSuite4>();
    OwnedStream stream(scope);
    if (streams.AEGP_GetNewLayerStream(Globals().pluginId, layer, AEGP_LayerStream_MARKER,
                                       stream.Out()) != A_Err_NONE ||
        !stream) {
        outcome.failed += count;
        return;
    }
    A_long existing = 0;
    if (keys.AEGP_GetStreamNumKFs(stream.Get(), &existing) != A_Err_NONE) {
        outcome.failed += count;
        return;
    }
    // Times of markers already on the layer, read as composition times to match the planned times.
    std::vector<A_Time> taken;
    for (A_long i = 0; i < existing; ++i) {
        A_Time time{0, 1};
        if (keys.AEGP_GetKeyframeTime(stream.Get(), i, AEGP_LTimeMode_CompTime, &time) !=
            A_Err_NONE) {
            outcome.failed += count;
            return;
        }
        taken.push_back(time);
    }
    for (const PlannedMarker& marker : planned) {
        bool occupied = false;
        for (const A_Time& time : taken) {
            occupied = occupied || SameTime(time, marker.time);
        }
        // kept counts a planned marker left out because a marker already stands at that time.
        if (occupied) {
            ++outcome.kept;
        } else if (PlaceMarker(scope, stream.Get(), marker) == A_Err_NONE) {
            ++outcome.placed;
        } else {
            ++outcome.failed;
        }
    }
}

// Read up to the first zero unit and never past the buffer, even if the conversion filled it.
std::u16string ToComment(const char* utf8) {
    A_UTF16Char units[kMarkerCommentBytes] = {};
    Utf8ToUtf16(utf8, units, kMarkerCommentBytes);
    std::u16string text;
    for (size_t i = 0; i < kMarkerCommentBytes && units[i] != 0; ++i) {
        text.push_back(static_cast<char16_t>(units[i]));
    }
    return text;
}

}  // namespace

// A later report for the same index replaces the one still waiting.
void SuspectFrames::OnFrame(const FrameReport& report) {
    SuspectFrame frame;
    frame.time = ToHostTime(report.time);
    frame.tracked = report.status == FrameStatus::kTracked;
    // Untracked frames keep default uncertainty, which NamedCorners never reads for them.
    if (frame.tracked) {
        for (int k = 0; k < kCornerCount; ++k) frame.uncertainty[k] = report.uncertainty[k];
    }
    waiting_[report.index] = std::move(frame);
}

void SuspectFrames::OnVerdict(const FrameVerdict& verdict) {
    auto it = waiting_.find(verdict.index);
    // A verdict with no waiting report is ignored.
    if (it == waiting_.end()) return;
    SuspectFrame frame = std::move(it->second);
    waiting_.erase(it);
    // A frame with no notes is dropped once it leaves the waiting list.
    if (verdict.notes.empty()) return;
    frame.notes = verdict.notes;
    frames_.push_back(std::move(frame));
}

bool SuspectMarkerComment(const SuspectFrame& frame, int target, int cornerOffset, int language,
                          char (&comment)[kMarkerCommentBytes]) noexcept {
    // Empties the buffer first, so a false result always leaves an empty comment.
    CommentText text(comment);
    // Targets run from 0 up to kPinTarget, the last one being layer B.
    if (target < 0 || target > kPinTarget) return false;
    for (const SuspectNote& note : frame.notes) {
        if (Concerns(frame, note, target)) {
            AddNoteLines(frame, note, target, cornerOffset, language, text);
        }
    }
    return !text.Empty();
}

MarkerOutcome PlaceSuspectMarkers(SuiteScope& scope, const MarkerTargets& targets,
                                  const std::vector<SuspectFrame>& frames, int language) noexcept {
    MarkerOutcome outcome;
    if (frames.empty()) return outcome;
    // Without nulls, only layer B is visited.
    const int first = targets.onNulls ? 0 : kPinTarget;
    const int last = targets.onNulls ? kCornerCount - 1 : kPinTarget;
    for (int target = first; target <= last; ++target) {
        const AEGP_LayerH layer =
            target == kPinTarget ? targets.pinLayer : targets.nulls[static_cast<size_t>(target)];
        // Taken as a snapshot so that the catch below can tell what this layer has already
        // settled.
        const int settledBefore = outcome.placed + outcome.kept + outcome.failed;
        // Counted before anything is allocated, so that a failure anywhere after is counted whole.
        int planned = 0;
        char comment[kMarkerCommentBytes] = {};
        for (const SuspectFrame& frame : frames) {
            // Each frame that yields a comment adds 1.
            planned += SuspectMarkerComment(frame, target, targets.cornerOffset, language, comment);
        }
        // A target with nothing to say gets no layer access at all.
        if (planned == 0) continue;
        // A missing layer fails its whole plan.
        if (layer == nullptr) {
            outcome.failed += planned;
            continue;
        }
        try {
            std::vector<PlannedMarker> markers;
            for (const SuspectFrame& frame : frames) {
                // Formatted again for each frame because one comment buffer is reused.
                if (SuspectMarkerComment(frame, target, targets.cornerOffset, language, comment)) {
                    markers.push_back({frame.time, ToComment(comment)});
                }
            }
            PlaceOnLayer(scope, layer, markers, outcome);
        } catch (...) {
            // A missing suite or no memory: what this layer did not get by now, it does not get.
            const int settled = outcome.placed + outcome.kept + outcome.failed - settledBefore;
            // For example, with 5 planned and 2 settled before the throw, 3 more are counted as
            // failed, so the layer's total still reaches 5.
            outcome.failed += planned - settled;
        }
    }
    return outcome;
}

}  // namespace tfx

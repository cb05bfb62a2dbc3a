#pragma once
// Every text the plug-in shows, in English (language 0) and Japanese (language 1), UTF-8.
#include <cstddef>
#include <cstdint>

namespace tfx {

// Index into the message table; ids outside 0 to 39 read as 0, the empty text.
using MessageId = int32_t;

constexpr MessageId kMessageCount = 40;

constexpr MessageId kMsgNone = 0;
constexpr MessageId kMsgMenuCommand = 1;
constexpr MessageId kMsgNoActiveComp = 2;
constexpr MessageId kMsgSelectLayerA = 3;
constexpr MessageId kMsgNotAComp = 4;
constexpr MessageId kMsgRenderFailed = 5;
constexpr MessageId kMsgNoForeground = 6;
constexpr MessageId kMsgNoCorners = 7;
constexpr MessageId kMsgRegisterFailed = 8;
constexpr MessageId kMsgPowerPinMissing = 9;
constexpr MessageId kMsgPowerPinUnresolved = 10;
constexpr MessageId kMsgNothingToOutput = 11;
constexpr MessageId kMsgTrackingComplete = 12;
constexpr MessageId kMsgCanceled = 13;
constexpr MessageId kMsgPowerPinApplied = 14;
constexpr MessageId kMsgWritesFailed = 15;
constexpr MessageId kMsgEmptyRenders = 16;
constexpr MessageId kMsgNoDetectableRange = 17;
constexpr MessageId kMsgUnresolvedTransforms = 18;
constexpr MessageId kMsgOutOfMemory = 19;
constexpr MessageId kMsgFrameTooLarge = 20;
constexpr MessageId kMsgRenderedNothing = 21;
constexpr MessageId kMsgInternalError = 22;
constexpr MessageId kMsgWarningsHeader = 23;
constexpr MessageId kMsgCanceledAtFrame = 24;  // two %ld: cancel frame, frame count
constexpr MessageId kMsgMarkersFailed = 25;
constexpr MessageId kMsgUndoGroupName = 29;
constexpr MessageId kMsgProgressTitle = 30;
constexpr MessageId kMsgAnalyzing = 31;
constexpr MessageId kMsgFrameOfCount = 32;
constexpr MessageId kMsgFrame = 33;
constexpr MessageId kMsgCanceling = 34;
constexpr MessageId kMsgCancelButton = 35;
constexpr MessageId kMsgAlertTitle = 36;

constexpr int kLanguageEnglish = 0;
constexpr int kLanguageJapanese = 1;

// Never null. Uses the current UI language; a missing Japanese entry gives the English one.
const char* GetMessageText(MessageId id);
// A language other than 0 or 1 reads as English.
const char* GetMessageTextIn(int language, MessageId id);

// Process-wide message language, English until the host's language is known. Only 0 and 1 are
// stored: anything else stores English.
void SetUiLanguage(int language);
int GetUiLanguage();

// Formats a message whose only conversions are up to two %ld (for instance "Canceled at frame %ld
// of %ld") in the current language. The values travel as long, so the call is right whether long
// has 32 bits (Windows) or 64. A message with any other conversion is copied as it stands.
// Returns what FormatBounded returns.
int FormatMessageLongs(char* buffer, size_t size, MessageId id, int32_t first, int32_t second);

// The comments of the layer markers a run puts at the frames its judge doubts, in their own table
// beside the messages: a line per suspect kind and the pieces the lines are made of. Each text
// takes the arguments its kind of text names, in this order: the corners concerned as text ('s'),
// a figure as a double ('f'), and for a corner that may be off, why as text ('s'). The table is
// checked when it compiles: every text, in both languages, has exactly those conversions.
enum class MarkerText : int32_t {
    kBorder,        // s: "corner UL"; at the frame's border
    kJump,          // f: pixels a corner moved since the last good frame
    kDegenerate,    // -
    kSecondRegion,  // f: the other region's size in percent of the tracked one's
    kEmpty,         // -
    kOutline,       // f: pixels the outline strays from the sides
    kUncertain,     // s f s: "corner UL", pixels it may be off, why
    // Why a corner may be off, by what its uncertainty comes from.
    kEdgeScatter,   // -
    kPartialSide,   // f: percent of the side measured
    kExtrapolated,  // f: pixels beyond the measured stretch of its sides
    kBlur,          // f: pixels of blurred edge
    kPixelLevel,    // f: pixels the edge's blur reaches
    // The corners a line names.
    kCorner,      // s: one corner's name
    kCorners,     // s: several corners' names, comma-separated
    kSomeCorner,  // -: a corner the judge did not name
    kCount
};

// Never null; a missing Japanese text gives the English one, an id outside the table "".
const char* GetMarkerTextIn(int language, MarkerText id);

// Each formats a text that takes exactly its arguments and returns what FormatBounded returns;
// given a text that takes others it leaves the buffer empty and returns -1.
int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id);
int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id, const char* text);
int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id, double figure);
int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id, const char* corners,
                     double figure, const char* why);

}  // namespace tfx

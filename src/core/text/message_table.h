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

}  // namespace tfx

#pragma once
// How a message reaches the user, the choice of message language, and the text conversions for
// host names and alerts.
#include <cstddef>

#include "ae_sdk.h"

namespace tfx {

inline constexpr size_t kInfoTextUnits = 1536;

// Picks English or Japanese from "UILangOverride", else from the host's language, and records the
// choice in "UILang". False when nothing could be decided; a missing suite escapes.
bool ResolveUiLanguage();

// An alert through the host's script engine, falling back to the host's info dialog. Null or empty
// text shows nothing. Never fails outward: the caller may be on its way out of an error.
void ShowMessage(const char* text) noexcept;

// True only when the script engine ran the alert and answered "1".
bool ScriptAlert(const char* text) noexcept;

// Both always leave a terminated (possibly empty or truncated) string when given a buffer.
void Utf8ToUtf16(const char* text, A_UTF16Char* buffer, size_t units);
void Utf8ToOem(const char* text, char* buffer, size_t bytes);

}  // namespace tfx

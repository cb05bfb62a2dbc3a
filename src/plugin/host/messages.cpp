/*
 * Gets messages to the user and converts text for the host. ShowMessage first tries ScriptAlert.
 * That path escapes the text and the title, builds an alert script whose value is "1", runs it
 * through the Utility Suite and checks the returned text. If the script path fails, ShowMessage
 * falls back to the host's info dialog with UTF-16 text. ResolveUiLanguage picks the message
 * language from a stored override or the host's language and writes its choice to persistent
 * settings.
 */
#include "plugin/host/messages.h"

#include <climits>
#include <cstring>
#include <vector>

#include "core/text/message_table.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/settings.h"
#include "plugin/host/suite_scope.h"
#include "core/text/text_format.h"
#include "platform/platform.h"

namespace tfx {

namespace {

// Holds at most 511 units plus a terminator, so longer input is cut before the OEM conversion.
constexpr size_t kOemWideUnits = 512;

// Only the first two characters count, in any case, so "ja_JP" gives true and "en_US" false. An
// empty tag stops at tag[0] without reading tag[1].
bool IsJapaneseTag(const char* tag) {
    return (tag[0] == 'j' || tag[0] == 'J') && (tag[1] == 'a' || tag[1] == 'A');
}

// The platform calls take int sizes, so larger counts are capped rather than turned negative.
int ClampUnits(size_t units) {
    return units > INT_MAX ? INT_MAX : static_cast<int>(units);
}

// Frees the script's result and error handles on every way out.
class ScriptHandles {
public:
    explicit ScriptHandles(const AEGP_MemorySuite1& memory) : memory_(memory) {}
    ~ScriptHandles() {
        Free(result);
        Free(error);
    }
    ScriptHandles(const ScriptHandles&) = delete;
    ScriptHandles& operator=(const ScriptHandles&) = delete;

    AEGP_MemHandle result = nullptr;
    AEGP_MemHandle error = nullptr;

private:
    void Free(AEGP_MemHandle& handle) noexcept {
        if (handle != nullptr) memory_.AEGP_FreeMemHandle(handle);
        handle = nullptr;
    }

    const AEGP_MemorySuite1& memory_;
};

bool ResultIsOne(const AEGP_MemorySuite1& memory, AEGP_MemHandle result) {
    void* text = nullptr;
    // A nonzero lock result counts as "not 1", which makes ShowMessage fall back to the info
    // dialog.
    if (memory.AEGP_LockMemHandle(result, &text) != 0) return false;
    // Compare at most two bytes: the host's text need not be longer than "1".
    const char* chars = static_cast<const char*>(text);
    // chars[1] is read only after chars[0] is '1', so the text's terminator is never passed.
    const bool one = chars != nullptr && chars[0] == '1' && chars[1] == '\0';
    memory.AEGP_UnlockMemHandle(result);
    return one;
}

}  // namespace

bool ResolveUiLanguage() {
    SuiteScope scope;
    const auto& prefs = scope.Get<AEGP_PersistentDataSuite3>();
    AEGP_PersistentBlobH blob = nullptr;
    if (prefs.AEGP_GetApplicationBlob(&blob) != 0 || blob == nullptr) return false;

    char tag[PF_APP_LANG_TAG_SIZE] = {};
    const A_Err overrideErr = prefs.AEGP_GetString(blob, kSettingsSection, "UILangOverride",
                                                   nullptr, sizeof tag, tag, nullptr);
    // Forced termination covers a host that fills the whole buffer without one.
    tag[sizeof tag - 1] = '\0';
    // An empty override or a failed read falls through to the host language. The buffer is cleared
    // again because a failed read may have left bytes in it.
    if (overrideErr != 0 || tag[0] == '\0') {
        std::memset(tag, 0, sizeof tag);
        if (scope.Get<PFAppSuite6>().PF_AppGetLanguage(tag) != 0) return false;
        tag[sizeof tag - 1] = '\0';
    }
    const bool japanese = IsJapaneseTag(tag);
    SetUiLanguage(japanese ? kLanguageJapanese : kLanguageEnglish);
    // The result of SetString is not checked: the language is already set in memory, and only the
    // record of the choice would be lost.
    prefs.AEGP_SetString(blob, kSettingsSection, "UILang", japanese ? "ja" : "en");
    return true;
}

bool ScriptAlert(const char* text) noexcept {
    if (text == nullptr) text = "";
    try {
        const char* title = GetMessageText(kMsgAlertTitle);
        // Escaping at most doubles a text, so these sizes always suffice.
        const size_t textSize = 2 * std::strlen(text) + 64;
        const size_t titleSize = 2 * std::strlen(title) + 64;
        std::vector<char> escapedText(textSize, '\0');
        std::vector<char> escapedTitle(titleSize, '\0');
        if (!EscapeForScript(text, escapedText.data(), textSize) ||
            !EscapeForScript(title, escapedTitle.data(), titleSize)) {
            return false;
        }
        // This covers both escaped buffers plus 64 bytes for the script around them.
        std::vector<char> script(textSize + titleSize + 64, '\0');
        // The script's own value tells us that the alert ran rather than failed.
        if (FormatBounded(script.data(), script.size(), "alert(\"%s\", \"%s\"); \"1\"",
                          escapedText.data(), escapedTitle.data()) < 0) {
            return false;
        }

        SuiteScope scope;
        const auto& utility = scope.Get<AEGP_UtilitySuite6>();
        // Taken before the script runs: without it the handles the script returns could not be
        // freed.
        const auto& memory = scope.Get<AEGP_MemorySuite1>();
        ScriptHandles handles(memory);
        const A_Err err = utility.AEGP_ExecuteScript(Globals().pluginId, script.data(), 0,
                                                     &handles.result, &handles.error);
        // Any error, a missing result or a result other than "1" returns false, so ShowMessage
        // falls back to the info dialog.
        return err == 0 && handles.result != nullptr && ResultIsOne(memory, handles.result);
    } catch (...) {
        return false;
    }
}

void ShowMessage(const char* text) noexcept {
    if (text == nullptr || text[0] == '\0') return;
    // The dialog is tried only when the script alert did not confirm itself.
    if (ScriptAlert(text)) return;
    try {
        A_UTF16Char wide[kInfoTextUnits];
        // A longer message is cut to kInfoTextUnits - 1 units.
        Utf8ToUtf16(text, wide, kInfoTextUnits);
        SuiteScope scope;
        scope.Get<AEGP_UtilitySuite6>().AEGP_ReportInfoUnicode(Globals().pluginId, wide);
    } catch (...) {
    }
}

void Utf8ToUtf16(const char* text, A_UTF16Char* buffer, size_t units) {
    if (buffer == nullptr || units == 0) return;
    buffer[0] = 0;
    if (text == nullptr || text[0] == '\0') return;
    // The platform speaks char16_t; copy rather than alias the host's unit type.
    std::vector<char16_t> wide(units, u'\0');
    platform::Utf8ToWide(text, wide.data(), ClampUnits(units));
    // Every unit is copied, the zeros after the terminator included.
    for (size_t i = 0; i < units; ++i) buffer[i] = static_cast<A_UTF16Char>(wide[i]);
    buffer[units - 1] = 0;
    // A cut between the halves of a pair would leave half a character for the host to show.
    if (units >= 2 && buffer[units - 2] >= 0xD800 && buffer[units - 2] <= 0xDBFF) {
        buffer[units - 2] = 0;
    }
}

void Utf8ToOem(const char* text, char* buffer, size_t bytes) {
    if (buffer == nullptr || bytes == 0) return;
    buffer[0] = '\0';
    if (text == nullptr || text[0] == '\0') return;
    char16_t wide[kOemWideUnits] = {};
    platform::Utf8ToWide(text, wide, static_cast<int>(kOemWideUnits));
    wide[kOemWideUnits - 1] = u'\0';
    platform::WideToOem(wide, buffer, ClampUnits(bytes));
    // Terminated here whatever WideToOem wrote, since the conversion may fill the whole buffer.
    buffer[bytes - 1] = '\0';
}

}  // namespace tfx

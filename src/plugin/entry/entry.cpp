/*
 * Holds the host-facing entry points, each wrapped so that no exception reaches the host and any
 * failure returns a nonzero error. EntryPointFunc stores the basic suite and plug-in id, registers
 * a Layer menu item, and registers both hooks. CommandHook picks our command out of every host
 * command, then loads settings and calls RunTrack. RunTrack refuses re-entry and turns exceptions
 * into messages. UpdateMenuHook enables the item only when a composition is the active item, and
 * it retries the language and version steps that start-up could not finish.
 */
#include "plugin/entry/entry.h"

#include <new>

#include "core/text/message_table.h"
#include "plugin/host/messages.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/suite_scope.h"
#include "plugin/track/track_command.h"

namespace tfx {

namespace {

// Language and version stamp never stop start-up; the update-menu hook retries them.
bool TryResolveUiLanguage() noexcept {
    try {
        return ResolveUiLanguage();
    } catch (...) {
        return false;
    }
}

bool TryStampPluginVersion() noexcept {
    try {
        return StampPluginVersion();
    } catch (...) {
        return false;
    }
}

A_Err RegisterMenuCommand(SuiteScope& scope, AEGP_PluginID pluginId) {
    PluginGlobals& globals = Globals();
    const auto& commands = scope.Get<AEGP_CommandSuite1>();
    // Taken before anything is registered: a menu item whose hook cannot be registered would
    // stay in the menu and do nothing.
    const auto& registry = scope.Get<AEGP_RegisterSuite5>();
    A_Err err = commands.AEGP_GetUniqueCommand(&globals.commandId);
    if (err != A_Err_NONE || globals.commandId == 0) return err;

    // The menu item keeps its English name whatever the message language.
    err = commands.AEGP_InsertMenuCommand(globals.commandId,
                                          GetMessageTextIn(kLanguageEnglish, kMsgMenuCommand),
                                          AEGP_Menu_LAYER, AEGP_MENU_INSERT_AT_BOTTOM);
    if (err != A_Err_NONE) return err;
    // With AEGP_HP_BeforeAE and AEGP_Command_ALL every command reaches CommandHook before the host
    // acts on it, which is why the hook filters by id.
    err = registry.AEGP_RegisterCommandHook(pluginId, AEGP_HP_BeforeAE, AEGP_Command_ALL,
                                            &CommandHook, nullptr);
    if (err != A_Err_NONE) return err;
    return registry.AEGP_RegisterUpdateMenuHook(pluginId, &UpdateMenuHook, nullptr);
}

}  // namespace

// Every entry from the host has one barrier: nothing escapes into the host.
A_Err CommandHook(AEGP_GlobalRefcon, AEGP_CommandRefcon, AEGP_Command command, AEGP_HookPriority,
                  A_Boolean, A_Boolean* handledPB) {
    // Every host command passes through here; only ours does any work.
    if (command != Globals().commandId) return A_Err_NONE;
    try {
        SuiteScope scope;
        TrackSettings settings;
        LoadSettings(&settings);
        RunTrack(&settings);
        // Reported as handled on success and on failure alike, so the host is never left to run
        // our id itself.
        if (handledPB != nullptr) *handledPB = 1;
        return A_Err_NONE;
    } catch (...) {
        if (handledPB != nullptr) *handledPB = 1;
        return 1;
    }
}

A_Err UpdateMenuHook(AEGP_GlobalRefcon, AEGP_UpdateMenuRefcon, AEGP_WindowType) {
    try {
        PluginGlobals& globals = Globals();
        SuiteScope scope;
        const auto& items = scope.Get<AEGP_ItemSuite8>();
        AEGP_ItemH item = nullptr;
        AEGP_ItemType type = AEGP_ItemType_NONE;
        A_Err err = items.AEGP_GetActiveItem(&item);
        // The type is asked for only when there is an active item; with none it stays
        // AEGP_ItemType_NONE and the command ends up disabled.
        if (item != nullptr && err == A_Err_NONE) err = items.AEGP_GetItemType(item, &type);

        // These run before the error check, so a failed item query does not keep them from being
        // retried.
        if (!globals.versionStamped) globals.versionStamped = TryStampPluginVersion();
        if (!globals.languageResolved) globals.languageResolved = TryResolveUiLanguage();

        // A failed item query returns without enabling or disabling the command.
        if (err != A_Err_NONE) return err;
        const auto& commands = scope.Get<AEGP_CommandSuite1>();
        return type == AEGP_ItemType_COMP ? commands.AEGP_EnableCommand(globals.commandId)
                                          : commands.AEGP_DisableCommand(globals.commandId);
    } catch (...) {
        return 1;
    }
}

int RunTrack(const TrackSettings* settings) {
    PluginGlobals& globals = Globals();
    // The host keeps dispatching commands while our progress dialog runs.
    if (globals.trackRunning) return 0;
    if (settings == nullptr) return 1;

    // Sets the flag for this run and clears it on every way out, exceptions included, so a failed
    // run never blocks the next.
    struct RunningFlag {
        RunningFlag() { Globals().trackRunning = true; }
        ~RunningFlag() { Globals().trackRunning = false; }
    } running;
    bool powerPinApplied = false;
    bool cancelled = false;
    try {
        return TrackCommand(settings, &powerPinApplied, &cancelled);
    } catch (const std::bad_alloc&) {
        // Out-of-memory gets its own message and any other exception the generic one; both fall
        // through to return 1.
        ShowMessage(GetMessageText(kMsgOutOfMemory));
    } catch (...) {
        ShowMessage(GetMessageText(kMsgInternalError));
    }
    return 1;
}

}  // namespace tfx

extern "C" A_Err EntryPointFunc(SPBasicSuite* pica_basicP, A_long, A_long,
                                AEGP_PluginID aegp_plugin_id, AEGP_GlobalRefcon* global_refconP) {
    using namespace tfx;
    try {
        // Cleared first, so the host gets a null refcon even if anything below throws.
        if (global_refconP != nullptr) *global_refconP = nullptr;
        // Throws kMissingSuiteError when there is no basic suite, which the catch turns into 1.
        SuiteScope scope(pica_basicP);
        PluginGlobals& globals = Globals();
        // Kept for the default SuiteScope constructor that the hooks and later calls rely on.
        globals.basicSuite = pica_basicP;
        globals.pluginId = aegp_plugin_id;
        globals.languageResolved = TryResolveUiLanguage();

        const A_Err err = RegisterMenuCommand(scope, aegp_plugin_id);
        // Stamped even when registration failed; the host still receives the registration error.
        globals.versionStamped = TryStampPluginVersion();
        if (err != A_Err_NONE) ShowMessage(GetMessageText(kMsgRegisterFailed));
        return err;
    } catch (...) {
        return 1;
    }
}

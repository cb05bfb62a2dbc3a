// Command, register, persistent data, utility, memory and application suites.

#include <cstring>

#include "sim/state.h"
#include "sim/unimplemented.h"

namespace tfx::sim {

// Stores the bytes in `s.memory` under a fresh key from `NextKey`. The returned handle is what
// `AEGP_LockMemHandle`, `AEGP_UnlockMemHandle` and `AEGP_FreeMemHandle` look up later.
AEGP_MemHandle NewMemHandle(State& s, std::vector<char> bytes) {
    MemData data;
    data.bytes = std::move(bytes);
    return s.memory.Add(s.NextKey(), std::move(data));
}

namespace {

// Copies the text and appends a NUL, so a caller that locks the handle can read it as a C string.
// For example, "1" becomes the two bytes '1' and '\0'.
AEGP_MemHandle NewMem(State& s, const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    return NewMemHandle(s, std::move(bytes));
}

// The command table is built once by an immediately invoked lambda. `t{}` zeroes every entry, and
// the entries set here are in place before `FillUnimplemented(t)` runs on the table. Each entry
// forwards to `Call` with its API name, which supplies the `State` that the body works on.
const AEGP_CommandSuite1 kCommandSuite = [] {
    AEGP_CommandSuite1 t{};
    // Hands out the current counter and then increments it, so consecutive calls yield consecutive
    // numbers. `AEGP_InsertMenuCommand` later accepts only numbers below the counter.
    t.AEGP_GetUniqueCommand = [](AEGP_Command* command) -> A_Err {
        return Call("AEGP_GetUniqueCommand", [&](State& s) -> A_Err {
            if (command == nullptr) return s.Bad("null out command");
            *command = s.nextCommand++;
            return A_Err_NONE;
        });
    };
    t.AEGP_InsertMenuCommand = [](AEGP_Command command, const A_char* name, AEGP_MenuID menu,
                                  A_long after) -> A_Err {
        return Call("AEGP_InsertMenuCommand", [&](State& s) -> A_Err {
            if (name == nullptr) return s.Bad("null name");
            // Only numbers in the range from 4200 up to but not including `s.nextCommand` pass.
            // With a counter of 4203, commands 4200 to 4202 are accepted and 4203 is rejected.
            if (command < 4200 || command >= s.nextCommand) return s.Bad("command not issued");
            // Each insertion appends its own entry, starting disabled. Inserting the same command
            // twice gives two menu items.
            s.menuItems.push_back({command, name, menu, after, false});
            return A_Err_NONE;
        });
    };
    t.AEGP_EnableCommand = [](AEGP_Command command) -> A_Err {
        return Call("AEGP_EnableCommand", [&](State& s) -> A_Err {
            bool found = false;
            for (MenuItem& item : s.menuItems) {
                // The chained assignment sets both `enabled` and `found`. The loop does not stop
                // at the first match, so every item carrying this command is enabled.
                if (item.command == command) item.enabled = found = true;
            }
            // Fails only when no menu item carries the command at all.
            return found ? A_Err_NONE : s.Bad("no menu item for the command");
        });
    };
    t.AEGP_DisableCommand = [](AEGP_Command command) -> A_Err {
        return Call("AEGP_DisableCommand", [&](State& s) -> A_Err {
            bool found = false;
            // Mirrors `AEGP_EnableCommand`: every matching item is disabled, and the call fails
            // only if none match.
            for (MenuItem& item : s.menuItems) {
                if (item.command == command) {
                    item.enabled = false;
                    found = true;
                }
            }
            return found ? A_Err_NONE : s.Bad("no menu item for the command");
        });
    };
    FillUnimplemented(t);
    return t;
}();

// Registration only records hooks in `State`; nothing in this table invokes them.
const AEGP_RegisterSuite5 kRegisterSuite = [] {
    AEGP_RegisterSuite5 t{};
    t.AEGP_RegisterCommandHook = [](AEGP_PluginID plugin, AEGP_HookPriority priority,
                                    AEGP_Command command, AEGP_CommandHook hook,
                                    AEGP_CommandRefcon refcon) -> A_Err {
        return Call("AEGP_RegisterCommandHook", [&](State& s) -> A_Err {
            // The plug-in ID is checked before the hook pointer, so a bad ID is reported even when
            // the hook is also null.
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            if (hook == nullptr) return s.Bad("null hook");
            // Duplicate registrations are kept, and `commandHooks` preserves the order of
            // registration.
            s.commandHooks.push_back({plugin, priority, command, hook, refcon});
            return A_Err_NONE;
        });
    };
    t.AEGP_RegisterUpdateMenuHook = [](AEGP_PluginID plugin, AEGP_UpdateMenuHook hook,
                                       AEGP_UpdateMenuRefcon refcon) -> A_Err {
        return Call("AEGP_RegisterUpdateMenuHook", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            if (hook == nullptr) return s.Bad("null hook");
            s.updateMenuHooks.push_back({plugin, hook, refcon});
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

// Shared guard for the persistent-data calls. Only the one application blob handed out by
// `AEGP_GetApplicationBlob` is accepted, and both section and key must be non-null.
A_Err CheckKey(State& s, AEGP_PersistentBlobH blob, const A_char* section, const A_char* key) {
    if (blob != s.appBlob) return s.Bad("unknown blob");
    if (section == nullptr || key == nullptr) return s.Bad("null section or key");
    return A_Err_NONE;
}

const AEGP_PersistentDataSuite3 kPersistentDataSuite = [] {
    AEGP_PersistentDataSuite3 t{};
    t.AEGP_GetApplicationBlob = [](AEGP_PersistentBlobH* blob) -> A_Err {
        return Call("AEGP_GetApplicationBlob", [&](State& s) -> A_Err {
            if (blob == nullptr) return s.Bad("null out blob");
            *blob = s.appBlob;
            return A_Err_NONE;
        });
    };
    t.AEGP_DoesKeyExist = [](AEGP_PersistentBlobH blob, const A_char* section, const A_char* key,
                             A_Boolean* exists) -> A_Err {
        return Call("AEGP_DoesKeyExist", [&](State& s) -> A_Err {
            if (A_Err err = CheckKey(s, blob, section, key)) return err;
            if (exists == nullptr) return s.Bad("null out flag");
            *exists = s.host->Pref(section, key).has_value() ? 1 : 0;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetString = [](AEGP_PersistentBlobH blob, const A_char* section, const A_char* key,
                          const A_char* defaultText, A_u_long size, A_char* buffer,
                          A_u_long* actual) -> A_Err {
        return Call("AEGP_GetString", [&](State& s) -> A_Err {
            if (A_Err err = CheckKey(s, blob, section, key)) return err;
            // A size of 0 with a null buffer is allowed, so a caller can learn the needed length
            // through `actual` alone.
            if (size > 0 && buffer == nullptr) return s.Bad("null buffer");
            std::optional<std::string> value = s.host->Pref(section, key);
            // The default text is used only when the host has no value. With neither a value nor a
            // default, the call returns `A_Err_GENERIC` without going through `s.Bad`.
            if (!value && defaultText != nullptr) value = defaultText;
            if (!value) return static_cast<A_Err>(A_Err_GENERIC);
            if (size > 0) CopyBounded(*value, buffer, size);
            // The reported length counts the terminator and is the full length even when the
            // buffer was smaller. For "abc", `actual` is 4.
            if (actual != nullptr) *actual = static_cast<A_u_long>(value->size() + 1);
            return A_Err_NONE;
        });
    };
    t.AEGP_SetString = [](AEGP_PersistentBlobH blob, const A_char* section, const A_char* key,
                          const A_char* value) -> A_Err {
        return Call("AEGP_SetString", [&](State& s) -> A_Err {
            if (A_Err err = CheckKey(s, blob, section, key)) return err;
            if (value == nullptr) return s.Bad("null value");
            // The value goes into `s.prefs`, and each write is also logged in `prefWrites` in call
            // order, including repeated writes to one key.
            s.prefs[section][key] = value;
            s.prefWrites.push_back({section, key, value});
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

const AEGP_UtilitySuite6 kUtilitySuite = [] {
    AEGP_UtilitySuite6 t{};
    t.AEGP_ReportInfoUnicode = [](AEGP_PluginID plugin, const A_UTF16Char* text) -> A_Err {
        return Call("AEGP_ReportInfoUnicode", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            std::u16string message;
            // Accepts up to 1 << 16 (65536) UTF-16 units. Null text, or text with no terminator
            // within that limit, is rejected.
            if (!ReadUtf16(text, 1 << 16, message)) return s.Bad("null or unterminated text");
            s.infoMessages.push_back(std::move(message));
            return A_Err_NONE;
        });
    };
    t.AEGP_StartUndoGroup = [](const A_char* name) -> A_Err {
        return Call("AEGP_StartUndoGroup", [&](State& s) -> A_Err {
            if (name == nullptr) return s.Bad("null name");
            // The snapshot is taken only when the outermost group opens, so nested groups share
            // one starting snapshot.
            if (s.openUndo.empty()) s.openUndoStart = s.TakeSnapshot();
            // Depth is the number of groups already open plus one: the outermost group gets 1 and
            // a group nested inside it gets 2.
            s.undoGroups.push_back({name, static_cast<int>(s.openUndo.size()) + 1, false});
            // `openUndo` is a stack of indices into `undoGroups`, with the innermost open group on
            // top.
            s.openUndo.push_back(s.undoGroups.size() - 1);
            return A_Err_NONE;
        });
    };
    t.AEGP_EndUndoGroup = []() -> A_Err {
        return Call("AEGP_EndUndoGroup", [&](State& s) -> A_Err {
            if (s.openUndo.empty()) return s.Bad("no undo group open");
            // Closes the innermost open group only.
            s.undoGroups[s.openUndo.back()].ended = true;
            s.openUndo.pop_back();
            // The snapshot moves to `undoStack` only when the last open group closes. Start A,
            // Start B, End, End therefore pushes exactly one undo entry.
            if (s.openUndo.empty() && s.openUndoStart) {
                s.undoStack.push_back(std::move(*s.openUndoStart));
                s.openUndoStart.reset();
            }
            return A_Err_NONE;
        });
    };
    t.AEGP_ExecuteScript = [](AEGP_PluginID plugin, const A_char* script,
                              const A_Boolean platformEncoding, AEGP_MemHandle* result,
                              AEGP_MemHandle* error) -> A_Err {
        // Both outputs are cleared before `Call`, so they read null on every failure path,
        // including ones where the body never runs.
        if (result != nullptr) *result = nullptr;
        if (error != nullptr) *error = nullptr;
        return Call("AEGP_ExecuteScript", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            if (script == nullptr) return s.Bad("null script");
            // The script is recorded before any availability or syntax check, so failed scripts
            // also appear in `s.scripts`.
            s.scripts.emplace_back(script);
            // On failure, the message goes into a new handle in `s.memory` that the caller frees
            // with `AEGP_FreeMemHandle`. Nothing is allocated when `error` is null.
            auto fail = [&](const char* why, A_Err err) {
                if (error != nullptr) *error = NewMem(s, why);
                return err;
            };
            // Unavailability returns the configurable `s.scriptError` rather than a fixed code.
            if (!s.scriptAvailable) return fail("Scripting is not available.", s.scriptError);
            // The busy check applies only when the host has a main window. A disabled main window
            // rejects the script.
            if (s.host->MainWindow() != nullptr && !WindowIsEnabled(s, s.host->MainWindow())) {
                return fail("The application is busy.", A_Err_GENERIC);
            }
            // Only scripts that `ParseAlertScript` recognises succeed; anything else is reported
            // as a syntax error. The parsed pair is stored together with the encoding flag.
            auto alert = ParseAlertScript(script);
            if (!alert) return fail("Syntax error in script.", A_Err_GENERIC);
            s.alerts.push_back({alert->first, alert->second, platformEncoding != 0});
            // The result text comes from `s.scriptResult`, or "1" when it is not set.
            if (result != nullptr) *result = NewMem(s, s.scriptResult.value_or("1"));
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

const AEGP_MemorySuite1 kMemorySuite = [] {
    AEGP_MemorySuite1 t{};
    t.AEGP_LockMemHandle = [](AEGP_MemHandle mem, void** pointer) -> A_Err {
        return Call("AEGP_LockMemHandle", [&](State& s) -> A_Err {
            MemData* data = s.memory.Find(mem);
            if (data == nullptr) return s.Bad("unknown memory handle");
            if (pointer == nullptr) return s.Bad("null out pointer");
            // Locks are counted, so nested locks need the same number of unlocks. The pointer
            // refers to the stored byte vector's data.
            ++data->locks;
            *pointer = data->bytes.data();
            return A_Err_NONE;
        });
    };
    t.AEGP_UnlockMemHandle = [](AEGP_MemHandle mem) -> A_Err {
        return Call("AEGP_UnlockMemHandle", [&](State& s) -> A_Err {
            MemData* data = s.memory.Find(mem);
            if (data == nullptr) return s.Bad("unknown memory handle");
            // An unlock with no outstanding lock is rejected instead of letting the count go below
            // zero.
            if (data->locks == 0) return s.Bad("not locked");
            --data->locks;
            return A_Err_NONE;
        });
    };
    t.AEGP_FreeMemHandle = [](AEGP_MemHandle mem) -> A_Err {
        return Call("AEGP_FreeMemHandle", [&](State& s) -> A_Err {
            MemData* data = s.memory.Find(mem);
            if (data == nullptr) return s.Bad("unknown or freed memory handle");
            // A handle freed while locked is still freed, but a violation tagged with the current
            // call name is recorded.
            if (data->locks > 0) s.violations.push_back(s.currentCall + ": freed while locked");
            s.memory.Erase(mem);
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

const PFAppSuite6 kAppSuite = [] {
    PFAppSuite6 t{};
    t.PF_AppGetLanguage = [](A_char tag[PF_APP_LANG_TAG_SIZE]) -> PF_Err {
        return Call("PF_AppGetLanguage", [&](State& s) -> A_Err {
            if (tag == nullptr) return s.Bad("null tag buffer");
            // The language tag is copied with the fixed `PF_APP_LANG_TAG_SIZE` bound.
            CopyBounded(s.language, tag, PF_APP_LANG_TAG_SIZE);
            return A_Err_NONE;
        });
    };
    t.PF_CreateNewAppProgressDialog = [](const A_UTF16Char* title, const A_UTF16Char* cancel,
                                         PF_Boolean indeterminate,
                                         PF_AppProgressDialogP* dialog) -> PF_Err {
        return Call("PF_CreateNewAppProgressDialog", [&](State& s) -> A_Err {
            if (dialog == nullptr) return s.Bad("null out dialog");
            ProgressRecord record;
            // A title is required and the cancel label is optional; each is read up to 4096 UTF-16
            // units.
            if (!ReadUtf16(title, 4096, record.title)) return s.Bad("null or unterminated title");
            if (cancel != nullptr && !ReadUtf16(cancel, 4096, record.cancelLabel)) {
                return s.Bad("unterminated cancel label");
            }
            record.indeterminate = indeterminate != 0;
            record.window = s.host->AddWindow(true, true, s.currentThread);
            s.progressRecords.push_back(std::move(record));
            *dialog = s.dialogs.Add(s.NextKey(), {s.progressRecords.size() - 1, false});
            return A_Err_NONE;
        });
    };
    t.PF_AppProgressDialogUpdate = [](PF_AppProgressDialogP dialog, A_long done,
                                      A_long total) -> PF_Err {
        return Call("PF_AppProgressDialogUpdate", [&](State& s) -> A_Err {
            DialogData* data = s.dialogs.Find(dialog);
            if (data == nullptr) return s.Bad("unknown progress dialog");
            const size_t index = data->record;
            auto& updates = s.progressRecords[index].updates;
            updates.emplace_back(done, total);
            // Simulated cancel: once `cancelAt` is positive and this dialog has received that many
            // updates, the dialog is cancelled if its window is enabled. With `cancelAt` 3, the
            // third update returns cancel, and so does every later one because the flag stays set.
            if (s.cancelAt > 0 && static_cast<int>(updates.size()) >= s.cancelAt &&
                WindowIsEnabled(s, s.progressRecords[index].window)) {
                data->cancelled = true;
                s.progressRecords[index].cancelReported = true;
            }
            // The flag is read before the callback because re-entry could dispose this dialog and
            // erase `data`.
            const bool cancelled = data->cancelled;
            // The host runs its event loop here; the callback may re-enter the plug-in.
            if (s.progressCallback) {
                // The callback is copied so the running function survives if the callback replaces
                // `s.progressCallback` during its own call.
                auto callback = s.progressCallback;
                callback(*s.host, done, total);
            }
            return cancelled ? A_Err{PF_Interrupt_CANCEL} : A_Err{A_Err_NONE};
        });
    };
    t.PF_DisposeAppProgressDialog = [](PF_AppProgressDialogP dialog) -> PF_Err {
        return Call("PF_DisposeAppProgressDialog", [&](State& s) -> A_Err {
            DialogData* data = s.dialogs.Find(dialog);
            if (data == nullptr) return s.Bad("unknown or disposed progress dialog");
            // The record is kept and marked disposed for later inspection. The window is removed
            // and the handle is erased, so a second dispose fails.
            s.progressRecords[data->record].disposed = true;
            s.host->RemoveWindow(s.progressRecords[data->record].window);
            s.dialogs.Erase(dialog);
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

}  // namespace

// Each suite is keyed by its name and version; assignment replaces any entry already stored under
// the same key.
void AddAppSuites(SuiteMap& suites) {
    suites[{kAEGPCommandSuite, kAEGPCommandSuiteVersion1}] = &kCommandSuite;
    suites[{kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5}] = &kRegisterSuite;
    suites[{kAEGPPersistentDataSuite, kAEGPPersistentDataSuiteVersion3}] = &kPersistentDataSuite;
    suites[{kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6}] = &kUtilitySuite;
    suites[{kAEGPMemorySuite, kAEGPMemorySuiteVersion1}] = &kMemorySuite;
    suites[{kPFAppSuite, kPFAppSuiteVersion6}] = &kAppSuite;
}

}  // namespace tfx::sim

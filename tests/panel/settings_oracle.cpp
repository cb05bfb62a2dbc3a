// What the plug-in itself makes of the preferences, for the settings panel's tests: the settings
// table, the values LoadSettings reads, and the language ResolveUiLanguage picks. Each answer
// comes from a fresh simulated host, so the panel is compared with the plug-in's own code.
//
//   settings_oracle table                  the table as JSON
//   settings_oracle read < lines           per line =TEXT: every key holds that text; prints
//                                          the values read, in table order, as JSON
//   settings_oracle language < lines       per line =TAG =OVERRIDE, or =TAG - when no
//                                          "UILangOverride" is stored; prints en or ja
//
// Texts travel hex-encoded after the "=", so that any byte, a line feed or a zero included, and
// the empty text can be stored.
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "core/text/message_table.h"
#include "plugin/host/messages.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/settings.h"
#include "sim/host.h"

namespace tfx {
namespace {

const char* KindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::kChoice:
            return "choice";
        case SettingKind::kNumber:
            return "number";
        case SettingKind::kSwitch:
            return "switch";
    }
    return "?";
}

void PrintTable() {
    std::cout << "[";
    for (size_t i = 0; i < kSettingCount; ++i) {
        const SettingSpec& s = kSettingSpecs[i];
        std::cout << (i ? ",\n " : "") << "{\"key\": \"" << s.key << "\", \"kind\": \""
                  << KindName(s.kind) << "\", \"defaultValue\": " << s.defaultValue
                  << ", \"minimum\": " << s.minimum << ", \"maximum\": " << s.maximum
                  << ", \"readMaximum\": " << s.readMaximum << "}";
    }
    std::cout << "]\n";
}

std::optional<std::string> FromField(const std::string& field) {
    if (field.empty() || field[0] != '=' || field.size() % 2 != 1) return std::nullopt;
    const std::string hex = field.substr(1);
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned byte = 0;
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &byte) != 1) return std::nullopt;
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// One host per answer, wired the way the entry call wires the plug-in.
class FreshHost {
public:
    FreshHost() {
        Globals() = PluginGlobals{};
        Globals().basicSuite = host_.BasicSuite();
        Globals().pluginId = host_.PluginId();
        SetUiLanguage(kLanguageEnglish);
    }
    ~FreshHost() { Globals() = PluginGlobals{}; }
    FreshHost(const FreshHost&) = delete;
    FreshHost& operator=(const FreshHost&) = delete;

    sim::Host& operator*() { return host_; }
    // Misuse would mean the answer came from a run the real host would not allow.
    bool Clean() const { return host_.Violations().empty() && host_.Outstanding().empty(); }

private:
    sim::Host host_;
};

bool Read(const std::string& stored) {
    FreshHost host;
    for (const SettingSpec& spec : kSettingSpecs) {
        (*host).SetPref(kSettingsSection, spec.key, stored);
    }
    TrackSettings s;
    LoadSettings(&s);
    if (!host.Clean()) return false;
    std::cout << "[" << s.TargetShape << ", " << s.AlphaThreshold << ", " << s.AnalyzeRange << ", "
              << s.TrackingMode << ", " << (s.CreateCornerNulls ? 1 : 0) << ", "
              << s.PowerPinOrientation << ", " << (s.SwapAB ? 1 : 0) << ", "
              << (s.SubpixelCorners ? 1 : 0) << ", " << (s.MarkSuspectFrames ? 1 : 0) << "]\n";
    return true;
}

bool Language(const std::string& tag, const std::optional<std::string>& override) {
    FreshHost host;
    (*host).SetLanguage(tag);
    if (override) (*host).SetPref(kSettingsSection, "UILangOverride", *override);
    if (!ResolveUiLanguage() || !host.Clean()) return false;
    std::cout << (GetUiLanguage() == kLanguageJapanese ? "ja" : "en") << "\n";
    return true;
}

int Run(const std::string& mode) {
    if (mode == "table") {
        PrintTable();
        return 0;
    }
    if (mode != "read" && mode != "language") return 2;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        const std::optional<std::string> text = FromField(first);
        bool ok = false;
        if (text && mode == "read" && second.empty()) {
            ok = Read(*text);
        } else if (text && mode == "language" && second == "-") {
            ok = Language(*text, std::nullopt);
        } else if (text && mode == "language" && FromField(second)) {
            ok = Language(*text, FromField(second));
        } else {
            std::cerr << "settings_oracle: bad line: " << line << "\n";
            return 2;
        }
        if (!ok) {
            std::cerr << "settings_oracle: the plug-in failed or misused the host on: " << line
                      << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace tfx

int main(int argc, char** argv) {
    const int status = argc == 2 ? tfx::Run(argv[1]) : 2;
    if (status == 2) std::cerr << "usage: settings_oracle table | read | language\n";
    return status;
}

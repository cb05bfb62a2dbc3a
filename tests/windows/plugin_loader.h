#pragma once
// Loads a plug-in DLL the way the host does: LoadLibraryW, the PiPL resource (type "PIPL", id
// 16000), its kind and x64 entry name, then GetProcAddress by that name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ae_sdk.h"

namespace tfx::windows_test {

struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    uint32_t id = 0;
    std::vector<unsigned char> data;  // as long as its length says, without the padding
};

constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// False with a reason on a short buffer, a bad count or a length that runs past the end.
bool ParsePipl(const unsigned char* bytes, size_t size, std::vector<PiplProperty>& properties,
               std::string& error);

// A loaded plug-in; unloading it (FreeLibrary) when it goes, as the host does when it quits, so the
// next load starts from fresh globals.
class PluginModule {
public:
    explicit PluginModule(const std::string& unixPath);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Empty when the entry was found.
    const std::string& error() const { return error_; }
    AEGP_PluginInitFuncPrototype* entry() const { return entry_; }
    const std::vector<PiplProperty>& properties() const { return properties_; }
    const std::vector<unsigned char>& piplBytes() const { return piplBytes_; }
    const std::string& kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& category() const { return category_; }
    const std::string& entryName() const { return entryName_; }

private:
    void Load(const std::string& unixPath);

    void* module_ = nullptr;  // HMODULE
    std::vector<unsigned char> piplBytes_;
    std::vector<PiplProperty> properties_;
    std::string kind_;
    std::string name_;
    std::string category_;
    std::string entryName_;
    AEGP_PluginInitFuncPrototype* entry_ = nullptr;
    std::string error_;
};

// A Unix path as Wine's Z: drive shows it.
std::wstring WinePath(const std::string& unixPath);

}  // namespace tfx::windows_test

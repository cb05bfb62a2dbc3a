/*
 * Loads the plug-in DLL and follows its PiPL resource to the entry point, recording each value on
 * the way so tests can check them. Load stops at the first failure and leaves a reason in error_.
 * ParsePipl splits the raw resource into properties, and the helpers above read individual
 * properties. The module handle is kept from the moment LoadLibraryW succeeds, so the destructor
 * frees the library whichever later step failed.
 */
#include "plugin_loader.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

namespace tfx::windows_test {
namespace {

constexpr WORD kPiplId = 16000;
constexpr WORD kPiplLanguage = 0x0409;

uint32_t ReadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string CodeText(uint32_t code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Only properties whose vendor is "8BIM" count; with duplicate keys the first one wins.
const PiplProperty* Find(const std::vector<PiplProperty>& properties, uint32_t key) {
    for (const PiplProperty& property : properties) {
        if (property.vendor == FourCC("8BIM") && property.key == key) return &property;
    }
    return nullptr;
}

// Length byte, then that many characters, all inside the property.
bool PascalString(const PiplProperty& property, std::string& out) {
    // The length byte must fit along with its characters, so 9 data bytes allow a length of at
    // most 8.
    if (property.data.empty() || property.data[0] + 1u > property.data.size()) return false;
    out.assign(reinterpret_cast<const char*>(&property.data[1]), property.data[0]);
    return true;
}

// A terminated string inside the property.
bool CString(const PiplProperty& property, std::string& out) {
    const unsigned char* begin = property.data.data();
    // Stops at the first zero byte; without one inside the data the string is rejected instead of
    // being read past its end.
    const void* end = std::memchr(begin, 0, property.data.size());
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(begin),
               static_cast<const unsigned char*>(end) - begin);
    return true;
}

}  // namespace

bool ParsePipl(const unsigned char* bytes, size_t size, std::vector<PiplProperty>& properties,
               std::string& error) {
    properties.clear();
    // Ten header bytes, with the property count as a little-endian word at offset 6.
    if (bytes == nullptr || size < 10) {
        error = "PiPL shorter than its header";
        return false;
    }
    const uint32_t count = ReadLe32(bytes + 6);
    size_t at = 10;
    for (uint32_t i = 0; i < count; ++i) {
        // The checks below keep at no larger than size, so size - at cannot wrap around.
        if (size - at < 16) {
            error = "PiPL property " + std::to_string(i) + " runs past the end";
            return false;
        }
        PiplProperty property;
        property.vendor = ReadLe32(bytes + at);
        property.key = ReadLe32(bytes + at + 4);
        property.id = ReadLe32(bytes + at + 8);
        const uint32_t length = ReadLe32(bytes + at + 12);
        at += 16;
        // Data is padded to a multiple of four, so a length of 5 takes 8 bytes; only the unpadded
        // 5 are kept.
        const size_t padded = (size_t(length) + 3) / 4 * 4;
        if (padded > size - at) {
            error = "PiPL property '" + CodeText(property.key) + "' runs past the end";
            return false;
        }
        property.data.assign(bytes + at, bytes + at + length);
        at += padded;
        properties.push_back(std::move(property));
    }
    // Leftover bytes after the counted properties are an error, so a count that is too small is
    // caught as well.
    if (at != size) {
        error = "PiPL has " + std::to_string(size - at) + " bytes after its last property";
        return false;
    }
    return true;
}

std::wstring WinePath(const std::string& unixPath) {
    std::wstring path = L"Z:";
    // Each byte is widened on its own, so "/tmp/x.aex" becomes "Z:\tmp\x.aex".
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

PluginModule::PluginModule(const std::string& unixPath) {
    Load(unixPath);
}

PluginModule::~PluginModule() {
    if (module_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(module_));
}

void PluginModule::Load(const std::string& unixPath) {
    HMODULE module = ::LoadLibraryW(WinePath(unixPath).c_str());
    if (module == nullptr) {
        error_ = "LoadLibraryW failed with error " + std::to_string(::GetLastError());
        return;
    }
    module_ = module;

    HRSRC resource = ::FindResourceExW(module, L"PIPL", MAKEINTRESOURCEW(kPiplId), kPiplLanguage);
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        error_ = "no PiPL resource 16000";
        return;
    }
    const auto* begin = static_cast<const unsigned char*>(bytes);
    // Copied so the properties and piplBytes() rest on memory this object owns.
    piplBytes_.assign(begin, begin + ::SizeofResource(module, resource));
    if (!ParsePipl(piplBytes_.data(), piplBytes_.size(), properties_, error_)) return;

    const PiplProperty* kind = Find(properties_, FourCC("kind"));
    if (kind == nullptr || kind->data.size() != 4) {
        error_ = "PiPL has no 'kind'";
        return;
    }
    // The four data bytes are read little-endian and printed most significant byte first, so the
    // text is the stored bytes in reverse order.
    kind_ = CodeText(ReadLe32(kind->data.data()));
    if (kind_ != "AEgx") {
        error_ = "PiPL kind is '" + kind_ + "', not a general plug-in";
        return;
    }
    const PiplProperty* name = Find(properties_, FourCC("name"));
    const PiplProperty* category = Find(properties_, FourCC("catg"));
    // A missing or malformed name or category only leaves that string empty; it does not set an
    // error.
    if (name != nullptr) PascalString(*name, name_);
    if (category != nullptr) PascalString(*category, category_);

    const PiplProperty* entry = Find(properties_, FourCC("8664"));
    if (entry == nullptr || !CString(*entry, entryName_)) {
        error_ = "PiPL has no x64 entry name";
        return;
    }
    FARPROC address = ::GetProcAddress(module, entryName_.c_str());
    if (address == nullptr) {
        error_ = "no export named '" + entryName_ + "'";
        return;
    }
    // GetProcAddress returns a FARPROC, which is cast through void* to the entry's prototype.
    entry_ = reinterpret_cast<AEGP_PluginInitFuncPrototype*>(reinterpret_cast<void*>(address));
}

}  // namespace tfx::windows_test

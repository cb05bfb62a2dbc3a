#pragma once
// A reader of the parts of a PE32+ image that the host and Windows' loader look at: headers,
// exports, imports and resources. Every offset is checked against the file; a malformed file
// gives an error, never a read out of bounds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tfx::pe {

// A resource type or name: a number, or a string when `text` is set.
struct ResourceKey {
    uint32_t id = 0;
    std::optional<std::u16string> text;
};

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint32_t language = 0;
    std::vector<unsigned char> bytes;
};

struct Import {
    std::string dll;
    std::vector<std::string> functions;  // by name; ordinals as "#n"
};

struct PeFile {
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    uint16_t optionalMagic = 0;
    uint16_t dllCharacteristics = 0;
    std::string exportDllName;
    uint32_t exportFunctionCount = 0;
    std::vector<std::string> exportNames;
    std::vector<Import> imports;
    std::vector<Import> delayImports;
    std::vector<Resource> resources;
};

// Empty error on success.
PeFile ReadPeFile(const std::vector<unsigned char>& image, std::string& error);

// One node of a version resource (VS_VERSIONINFO and its children).
struct VersionNode {
    std::u16string key;
    uint16_t type = 0;  // 1 text, 0 binary
    std::vector<unsigned char> value;
    std::vector<VersionNode> children;
};

bool ReadVersionNode(const std::vector<unsigned char>& bytes, VersionNode& root,
                     std::string& error);

}  // namespace tfx::pe

/*
 * Parses a 64-bit Windows image held in memory into a PeFile: header fields, export names, the
 * import and delay-import lists and the flattened resource tree; version resources get their own
 * parser into a VersionNode tree. Reader gives bounds-checked little-endian reads, and Image maps
 * RVAs to file offsets through the section table. ReadImage calls the directory readers in turn,
 * and each one stops at the first problem with a reason in `error`. Fixed caps on entries and
 * depth bound every loop and every recursion on corrupt input.
 */
#include "pe_file.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tfx::pe {
namespace {

// The resource tree has the levels type, name and language, and kMaxEntries caps each table walk
// at 65536 entries.
constexpr size_t kMaxResourceDepth = 3;
constexpr size_t kMaxEntries = 1 << 16;

// Sets the reason and returns false, so callers can write `return Fail(...)`.
bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// Holds a reference to the bytes, so the vector must outlive the Reader.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    // Written so that offset+size is never formed and cannot overflow; a zero-size range at the
    // very end is accepted.
    bool Has(size_t offset, size_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    // Out-of-range reads give 0 rather than failing, so a caller for whom 0 is meaningful has to
    // check Has itself.
    uint16_t U16(size_t offset) const {
        return Has(offset, 2) ? uint16_t(bytes_[offset] | (bytes_[offset + 1] << 8)) : 0;
    }
    uint32_t U32(size_t offset) const {
        return Has(offset, 4) ? uint32_t(U16(offset)) | (uint32_t(U16(offset + 2)) << 16) : 0;
    }
    uint64_t U64(size_t offset) const {
        return Has(offset, 8) ? uint64_t(U32(offset)) | (uint64_t(U32(offset + 4)) << 32) : 0;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    const std::vector<unsigned char>& bytes_;
};

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
};

// Keeps a reference to the Reader, so both must stay alive together, as they do on ReadImage's
// stack.
class Image {
public:
    Image(const Reader& reader, std::vector<Section> sections)
        : reader_(reader), sections_(std::move(sections)) {}

    // File offset of an RVA with `size` bytes behind it, or nullopt.
    std::optional<size_t> Offset(uint32_t rva, size_t size) const {
        for (const Section& s : sections_) {
            // The first section whose virtual span holds the RVA decides the result, with no
            // fallback to later sections. The span also covers a zero-filled virtual tail, but
            // such bytes are rejected below: with raw size 0x100, an RVA 0x180 into the section
            // asking for 4 bytes gives 0x184 > 0x100 and nullopt.
            const uint32_t span = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - s.virtualAddress >= span) continue;
            const size_t inSection = rva - s.virtualAddress;
            if (inSection + size > s.rawSize) return std::nullopt;
            const size_t offset = size_t(s.rawOffset) + inSection;
            if (!reader_.Has(offset, size)) return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }

    // Only the first byte has to map into a section. The text may run on through later file bytes
    // until a zero, and it is nullopt if the file ends first.
    std::optional<std::string> CString(uint32_t rva) const {
        auto offset = Offset(rva, 1);
        if (!offset) return std::nullopt;
        std::string text;
        for (size_t at = *offset; reader_.Has(at, 1); ++at) {
            if (reader_.bytes()[at] == 0) return text;
            text += char(reader_.bytes()[at]);
        }
        return std::nullopt;
    }

    const Reader& reader() const { return reader_; }

private:
    const Reader& reader_;
    std::vector<Section> sections_;
};

// An RVA of 0 means there is no export directory. In the 40-byte directory, the DLL name RVA sits
// at 12, the function count at 20, the name count at 24 and the name pointer table RVA at 32.
bool ReadExports(const Image& image, uint32_t rva, PeFile& file, std::string& error) {
    if (rva == 0) return true;
    auto dir = image.Offset(rva, 40);
    if (!dir) return Fail(error, "export directory outside the file");
    const Reader& r = image.reader();
    auto name = image.CString(r.U32(*dir + 12));
    if (!name) return Fail(error, "export DLL name outside the file");
    file.exportDllName = *name;
    file.exportFunctionCount = r.U32(*dir + 20);
    const uint32_t nameCount = r.U32(*dir + 24);
    if (nameCount > kMaxEntries) return Fail(error, "too many export names");
    auto names = image.Offset(r.U32(*dir + 32), size_t(nameCount) * 4);
    // The name table is required only when there are names, since mapping an empty table may fail.
    if (nameCount > 0 && !names) return Fail(error, "export name table outside the file");
    for (uint32_t i = 0; i < nameCount; ++i) {
        auto exportName = image.CString(r.U32(*names + 4 * i));
        if (!exportName) return Fail(error, "export name outside the file");
        file.exportNames.push_back(*exportName);
    }
    return true;
}

// Import lookup table of 64-bit entries: high bit set means by ordinal, else an RVA of hint, name.
bool ReadLookupTable(const Image& image, uint32_t rva, Import& import, std::string& error) {
    const Reader& r = image.reader();
    for (size_t i = 0; i < kMaxEntries; ++i) {
        // The RVA arithmetic is done in 32 bits and wraps, and the mapping step catches a wrapped
        // result.
        auto entry = image.Offset(uint32_t(rva + 8 * i), 8);
        if (!entry) return Fail(error, "import lookup table outside the file");
        const uint64_t value = r.U64(*entry);
        if (value == 0) return true;
        if (value >> 63) {
            import.functions.push_back("#" + std::to_string(value & 0xFFFF));
            continue;
        }
        // The named entry starts with a 2-byte hint, which is skipped to reach the text.
        auto name = image.CString(uint32_t(value & 0x7FFFFFFF) + 2);
        if (!name) return Fail(error, "imported name outside the file");
        import.functions.push_back(*name);
    }
    return Fail(error, "import lookup table without an end");
}

// Descriptors of `size` bytes each; the name RVA at `nameAt`, the lookup table RVA at `lookupAt`.
bool ReadImportList(const Image& image, uint32_t rva, size_t size, size_t nameAt, size_t lookupAt,
                    std::vector<Import>& imports, std::string& error) {
    // An RVA of 0 means the image has no such list.
    if (rva == 0) return true;
    const Reader& r = image.reader();
    for (size_t i = 0; i < kMaxEntries; ++i) {
        auto descriptor = image.Offset(uint32_t(rva + size * i), size);
        if (!descriptor) return Fail(error, "import directory outside the file");
        const uint32_t nameRva = r.U32(*descriptor + nameAt);
        // A descriptor whose name RVA is zero ends the list.
        if (nameRva == 0) return true;
        Import import;
        auto name = image.CString(nameRva);
        if (!name) return Fail(error, "imported DLL name outside the file");
        import.dll = *name;
        uint32_t lookup = r.U32(*descriptor + lookupAt);
        // Ordinary imports pass lookupAt 0 and fall back to the table at 16 when that field is
        // empty; delay imports pass 16 and never fall back.
        if (lookup == 0 && lookupAt == 0) lookup = r.U32(*descriptor + 16);  // no lookup table: IAT
        if (!ReadLookupTable(image, lookup, import, error)) return false;
        imports.push_back(std::move(import));
    }
    return Fail(error, "import directory without an end");
}

// With the high bit clear the field is a numeric id. Otherwise its low 31 bits give an offset from
// the tree start to a 16-bit unit count followed by that many UTF-16 units.
bool ReadResourceKey(const Image& image, size_t base, uint32_t field, ResourceKey& key,
                     std::string& error) {
    if ((field & 0x80000000u) == 0) {
        key.id = field;
        return true;
    }
    const Reader& r = image.reader();
    const size_t at = base + (field & 0x7FFFFFFF);
    const uint16_t length = r.U16(at);
    if (!r.Has(at + 2, size_t(length) * 2)) return Fail(error, "resource name outside the file");
    key.text.emplace();
    for (uint16_t i = 0; i < length; ++i) key.text->push_back(char16_t(r.U16(at + 2 + 2 * i)));
    return true;
}

// Levels: 0 type, 1 name, 2 language; offsets inside the tree are relative to its start.
bool ReadResourceDirectory(const Image& image, size_t base, size_t directory, size_t level,
                           Resource path, PeFile& file, std::string& error) {
    const Reader& r = image.reader();
    // The depth check also ends cycles, where an entry points back to an enclosing directory.
    if (level >= kMaxResourceDepth || !r.Has(directory, 16)) {
        return Fail(error, "resource directory malformed");
    }
    // Named entries and id entries are counted separately, at 12 and 14, and stored together after
    // the 16-byte header.
    const size_t count = size_t(r.U16(directory + 12)) + r.U16(directory + 14);
    if (!r.Has(directory + 16, count * 8)) return Fail(error, "resource entries outside the file");
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory + 16 + 8 * i;
        const uint32_t keyField = r.U32(entry);
        const uint32_t target = r.U32(entry + 4);
        // Each entry gets its own copy of the path, so type and name chosen at upper levels carry
        // down without leaking between siblings.
        Resource here = path;
        ResourceKey& key = level == 0 ? here.type : here.name;
        if (level < 2) {
            if (!ReadResourceKey(image, base, keyField, key, error)) return false;
        } else {
            here.language = keyField;
        }
        // A set high bit points to a subdirectory; otherwise the target is a data entry.
        if (target & 0x80000000u) {
            if (level == 2) return Fail(error, "resource tree deeper than three levels");
            if (!ReadResourceDirectory(image, base, base + (target & 0x7FFFFFFF), level + 1, here,
                                       file, error)) {
                return false;
            }
            continue;
        }
        if (level != 2) return Fail(error, "resource data above the language level");
        // The data entry's offset is relative to the tree, but its first field is an image RVA,
        // which is mapped through the sections.
        const size_t dataEntry = base + target;
        if (!r.Has(dataEntry, 16)) return Fail(error, "resource data entry outside the file");
        const uint32_t size = r.U32(dataEntry + 4);
        auto data = image.Offset(r.U32(dataEntry), size);
        if (!data) return Fail(error, "resource data outside the file");
        here.bytes.assign(r.bytes().begin() + long(*data), r.bytes().begin() + long(*data + size));
        file.resources.push_back(std::move(here));
    }
    return true;
}

// Directory indexes read here: 0 exports, 1 imports, 2 resources and 13 delay imports.
bool ReadImage(const std::vector<unsigned char>& bytes, PeFile& file, std::string& error) {
    Reader r(bytes);
    if (!r.Has(0, 64) || r.U16(0) != 0x5A4D) return Fail(error, "no MZ header");
    // Offset 0x3C of the MZ header holds the file offset of the PE signature.
    const size_t pe = r.U32(0x3C);
    if (!r.Has(pe, 24) || r.U32(pe) != 0x00004550) return Fail(error, "no PE signature");
    file.machine = r.U16(pe + 4);
    const uint16_t sectionCount = r.U16(pe + 6);
    const uint16_t optionalSize = r.U16(pe + 20);
    file.characteristics = r.U16(pe + 22);
    const size_t optional = pe + 24;
    // 112 bytes is the fixed part of the 64-bit optional header before the data directories, and
    // 108 holds their count.
    if (optionalSize < 112 || !r.Has(optional, optionalSize)) {
        return Fail(error, "optional header truncated");
    }
    file.optionalMagic = r.U16(optional);
    if (file.optionalMagic != 0x20B) return Fail(error, "not a PE32+ image");
    file.dllCharacteristics = r.U16(optional + 70);
    const uint32_t directoryCount = r.U32(optional + 108);
    if (optionalSize < 112 + size_t(directoryCount) * 8) {
        return Fail(error, "data directories past the optional header");
    }
    // A missing directory reads as RVA 0, which every reader treats as absent.
    auto directory = [&](uint32_t index) {
        return index < directoryCount ? r.U32(optional + 112 + 8 * index) : 0u;
    };

    std::vector<Section> sections;
    const size_t table = optional + optionalSize;
    if (!r.Has(table, size_t(sectionCount) * 40)) return Fail(error, "section table truncated");
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t s = table + 40 * i;
        // Section header fields: virtual size at 8, virtual address at 12, raw size at 16 and raw
        // offset at 20, reordered to match Section.
        sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});
    }
    Image image(r, std::move(sections));

    if (!ReadExports(image, directory(0), file, error)) return false;
    // Import descriptors are 20 bytes, with the name at 12 and the lookup table at 0; delay
    // descriptors are 32 bytes, with the name at 4 and the table at 16.
    if (!ReadImportList(image, directory(1), 20, 12, 0, file.imports, error)) return false;
    if (!ReadImportList(image, directory(13), 32, 4, 16, file.delayImports, error)) return false;
    const uint32_t resources = directory(2);
    if (resources == 0) return true;
    // The tree's file offset is both the base for its internal offsets and its root directory.
    auto base = image.Offset(resources, 16);
    if (!base) return Fail(error, "resource directory outside the file");
    return ReadResourceDirectory(image, *base, *base, 0, {}, file, error);
}

}  // namespace

// ReadImage's result is not returned: an empty `error` means success, and on failure the PeFile
// keeps whatever was read before the problem.
PeFile ReadPeFile(const std::vector<unsigned char>& bytes, std::string& error) {
    error.clear();
    PeFile file;
    ReadImage(bytes, file, error);
    return file;
}

namespace {

// A node is its length, value length, type, a zero-terminated UTF-16 key, padding to four bytes,
// the value, padding again, and then children until the node's length runs out.
bool ReadNode(const Reader& r, size_t at, size_t end, VersionNode& node, int depth,
              std::string& error) {
    if (depth > 4) return Fail(error, "version resource nested too deep");
    const uint16_t length = r.U16(at);
    const uint16_t valueLength = r.U16(at + 2);
    node.type = r.U16(at + 4);
    // Reads past the end give 0, so a truncated header also fails this check.
    if (length < 6 || at + length > end) return Fail(error, "version node length");
    const size_t nodeEnd = at + length;
    size_t cursor = at + 6;
    for (;;) {
        if (cursor + 2 > nodeEnd) return Fail(error, "version key without an end");
        const char16_t c = char16_t(r.U16(cursor));
        cursor += 2;
        if (c == 0) break;
        node.key.push_back(c);
    }
    // The value starts at the next multiple of four; for example, a cursor of 38 becomes 40.
    cursor = (cursor + 3) & ~size_t(3);
    // Text values count 16-bit units, binary values bytes.
    const size_t valueBytes = node.type == 1 ? size_t(valueLength) * 2 : valueLength;
    if (cursor + valueBytes > nodeEnd) return Fail(error, "version value past its node");
    node.value.assign(r.bytes().begin() + long(cursor),
                      r.bytes().begin() + long(cursor + valueBytes));
    cursor = (cursor + valueBytes + 3) & ~size_t(3);
    while (cursor < nodeEnd) {
        VersionNode child;
        if (!ReadNode(r, cursor, nodeEnd, child, depth + 1, error)) return false;
        // The child already checked that its own length fits, so the next sibling starts after
        // that length, aligned to four bytes.
        cursor = (cursor + r.U16(cursor) + 3) & ~size_t(3);
        node.children.push_back(std::move(child));
    }
    return true;
}

}  // namespace

// Clears `root` first and bounds the outermost node by the whole buffer.
bool ReadVersionNode(const std::vector<unsigned char>& bytes, VersionNode& root,
                     std::string& error) {
    Reader r(bytes);
    root = {};
    return ReadNode(r, 0, bytes.size(), root, 0, error);
}

}  // namespace tfx::pe

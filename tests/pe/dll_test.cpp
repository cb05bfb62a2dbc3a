// The shipped DLL as a file: what the host reads (PiPL, export), what Windows reads (machine,
// imports, manifest) and what users see (version information).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pe_file.h"

namespace tfx::pe {
namespace {

constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint16_t kDynamicBase = 0x0040;
constexpr uint16_t kNxCompat = 0x0100;
constexpr uint32_t kTypeVersion = 16;
constexpr uint32_t kTypeManifest = 24;
constexpr uint32_t kEnglishUs = 0x0409;

// Lowercases byte by byte so DLL names compare without regard to case; going through unsigned char
// keeps bytes above 0x7F from reaching std::tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Keeps ASCII units and turns every other unit into '?', so a comparison with an ASCII literal can
// only succeed for pure-ASCII text.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

// Named keys come out as their text and numbered keys as the decimal id, so resource type 16 reads
// as "16".
std::string ResourceText(const ResourceKey& key) {
    return key.text ? Narrow(*key.text) : std::to_string(key.id);
}

// Built from the PiPL's layout rather than copied from the resource script, so a slip in either
// shows.
class PiplBuilder {
public:
    // All multi-byte values are written little-endian, low byte first.
    PiplBuilder& U16(uint32_t v) { return Bytes({uint8_t(v), uint8_t(v >> 8)}); }
    PiplBuilder& U32(uint32_t v) {
        return Bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    // Packs the four characters with the first in the high byte, and U32 then writes low byte
    // first, so "8BIM" lands in the bytes as 'M','I','B','8'.
    PiplBuilder& Code(const char (&code)[5]) {
        return U32((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                   (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
    }
    // Each property is the "8BIM" vendor code, its key, a zero word and the unpadded data length,
    // followed by the data padded with zeros to a multiple of four bytes.
    PiplBuilder& Property(const char (&key)[5], std::vector<uint8_t> data) {
        Code("8BIM").Code(key).U32(0).U32(uint32_t(data.size()));
        while (data.size() % 4 != 0) data.push_back(0);
        return Bytes(data);
    }
    PiplBuilder& Bytes(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The text without a terminator, followed by `zeros` zero bytes.
std::vector<uint8_t> Text(const std::string& text, size_t zeros) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.insert(out.end(), zeros, 0);
    return out;
}

// The length byte counts only the text, not the trailing zeros.
std::vector<uint8_t> Pascal(const std::string& text, size_t zeros) {
    std::vector<uint8_t> out = Text(text, zeros);
    out.insert(out.begin(), uint8_t(text.size()));
    return out;
}

// A 10-byte header with a count of 5, then five properties of 16 header bytes each: kind 4, name
// 1+8+3=12, catg 1+14+1=16, vers 4 and the entry 14+2=16 data bytes. That gives
// 10+20+28+32+20+32=142, and no padding is added because every data length is already a multiple
// of four.
std::vector<uint8_t> ExpectedPipl() {
    PiplBuilder pipl;
    pipl.U16(1).U32(0).U32(5);
    pipl.Property("kind", {'x', 'g', 'E', 'A'});
    pipl.Property("name", Pascal("Tetrafix", 3));
    pipl.Property("catg", Pascal("General Plugin", 1));
    pipl.Property("vers", {0x00, 0x00, 0x01, 0x00});
    pipl.Property("8664", Text("EntryPointFunc", 2));
    return pipl.bytes;
}

// The DLL is read and parsed once per suite, and every test shares the static results.
class ShippedDll : public ::testing::Test {
protected:
    // Nothing is asserted here: a missing file leaves the image empty and a parse problem leaves a
    // reason in error_, and SetUp reports both in each test.
    static void SetUpTestSuite() {
        std::ifstream in(TETRAFIX_DLL_PATH, std::ios::binary);
        image_ = new std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
        file_ = new PeFile(ReadPeFile(*image_, *error_));
    }
    static void TearDownTestSuite() {
        delete file_;
        delete image_;
    }
    // Fatal assertions here stop each test before it touches parse results that may be empty or
    // partial.
    void SetUp() override {
        ASSERT_FALSE(image_->empty()) << "missing or empty: " << TETRAFIX_DLL_PATH;
        ASSERT_EQ(*error_, "");
    }

    // With a name, the resource type must be that text and its id is ignored; without one, the
    // type must be numbered and equal to `id`.
    static std::vector<const Resource*> OfType(uint32_t id, const char* name = nullptr) {
        std::vector<const Resource*> found;
        for (const Resource& r : file_->resources) {
            const bool match = name ? (r.type.text && Narrow(*r.type.text) == name)
                                    : (!r.type.text && r.type.id == id);
            if (match) found.push_back(&r);
        }
        return found;
    }

    static inline std::vector<unsigned char>* image_ = nullptr;
    static inline PeFile* file_ = nullptr;
    // Allocated at static initialization, so it already exists when SetUpTestSuite passes it to
    // ReadPeFile.
    static inline std::string* error_ = new std::string;
};

TEST_F(ShippedDll, IsA64BitWindowsDll) {
    EXPECT_EQ(file_->machine, kMachineAmd64);
    EXPECT_EQ(file_->optionalMagic, 0x20B);
    EXPECT_NE(file_->characteristics & kFileDll, 0);
    // Loaded into the host's process: relocatable and non-executable data, as the host expects.
    EXPECT_NE(file_->dllCharacteristics & kDynamicBase, 0);
    EXPECT_NE(file_->dllCharacteristics & kNxCompat, 0);
}

TEST_F(ShippedDll, ExportsOnlyTheEntryPoint) {
    EXPECT_EQ(file_->exportNames, std::vector<std::string>{"EntryPointFunc"});
    // The function count covers every export, including ones without a name, so this rules out
    // extra ordinal-only exports.
    EXPECT_EQ(file_->exportFunctionCount, 1u);
    EXPECT_EQ(file_->exportDllName, "Tetrafix.aex");
}

TEST_F(ShippedDll, PiplIsExactAndNamesTheExport) {
    auto pipls = OfType(0, "PIPL");
    ASSERT_EQ(pipls.size(), 1u);
    const Resource& pipl = *pipls[0];
    EXPECT_FALSE(pipl.name.text);
    EXPECT_EQ(pipl.name.id, 16000u);
    EXPECT_EQ(pipl.language, kEnglishUs);
    const std::vector<uint8_t> expected = ExpectedPipl();
    // The size is checked before the contents, so a slip in ExpectedPipl shows apart from a
    // difference in the DLL.
    ASSERT_EQ(expected.size(), 142u);
    EXPECT_EQ(pipl.bytes, expected);
    // The entry the PiPL names is the one the DLL exports.
    const std::string entry(pipl.bytes.end() - 16, pipl.bytes.end() - 2);
    EXPECT_EQ(std::count(file_->exportNames.begin(), file_->exportNames.end(), entry), 1);
}

TEST_F(ShippedDll, HasNoOtherResources) {
    // A multiset, so a second resource of any listed type also fails the comparison.
    std::multiset<std::string> kinds;
    for (const Resource& r : file_->resources) kinds.insert(ResourceText(r.type));
    EXPECT_EQ(kinds, (std::multiset<std::string>{"PIPL", "16", "24"}));
}

// Returns a copy. When the key is missing it records a non-fatal failure and returns an empty
// node, so the lookups chained after it still run and fail softly.
VersionNode Child(const VersionNode& node, const std::u16string& key) {
    for (const VersionNode& child : node.children) {
        if (child.key == key) return child;
    }
    ADD_FAILURE() << "no version block " << Narrow(key);
    return {};
}

// Reads little-endian from byte `at`, and gives 0 when the value is too short.
uint32_t ValueU32(const VersionNode& node, size_t at) {
    if (node.value.size() < at + 4) return 0;
    return uint32_t(node.value[at]) | (uint32_t(node.value[at + 1]) << 8) |
           (uint32_t(node.value[at + 2]) << 16) | (uint32_t(node.value[at + 3]) << 24);
}

// Decodes UTF-16LE units up to the first zero unit; an odd trailing byte is ignored.
std::string ValueText(const VersionNode& node) {
    std::u16string text;
    for (size_t i = 0; i + 1 < node.value.size(); i += 2) {
        const char16_t c = char16_t(node.value[i] | (node.value[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return Narrow(text);
}

TEST_F(ShippedDll, VersionInformation) {
    auto versions = OfType(kTypeVersion);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]->language, kEnglishUs);
    VersionNode root;
    std::string error;
    ASSERT_TRUE(ReadVersionNode(versions[0]->bytes, root, error)) << error;
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");

    // The fixed part of the version information: offsets 8 and 12 hold the file version's high and
    // low halves, 16 and 20 the product version's, and 36 the file type.
    ASSERT_EQ(root.value.size(), 52u);
    EXPECT_EQ(ValueU32(root, 0), 0xFEEF04BDu);
    EXPECT_EQ(ValueU32(root, 8), 0x00010000u);  // file version 1.0 . 0.0
    EXPECT_EQ(ValueU32(root, 12), 0u);
    EXPECT_EQ(ValueU32(root, 16), 0x00010000u);  // product version
    EXPECT_EQ(ValueU32(root, 20), 0u);
    EXPECT_EQ(ValueU32(root, 36), 2u);  // VFT_DLL

    // The block name is language 0x0409 followed by code page 04B0, the same pair the Translation
    // value at the end holds as little-endian bytes.
    const VersionNode table = Child(Child(root, u"StringFileInfo"), u"040904B0");
    std::map<std::string, std::string> strings;
    for (const VersionNode& entry : table.children) strings[Narrow(entry.key)] = ValueText(entry);
    EXPECT_FALSE(strings["CompanyName"].empty());
    EXPECT_FALSE(strings["LegalCopyright"].empty());
    strings.erase("CompanyName");
    strings.erase("LegalCopyright");
    const std::map<std::string, std::string> expected = {
        {"Comments", "Tetrafix: detects alpha corners and bakes Nulls/CC Power Pin."},
        {"FileDescription", "Tetrafix"},
        {"FileVersion", "1.0.0"},
        {"InternalName", "Tetrafix"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Tetrafix.aex"},
        {"PrivateBuild", ""},
        {"ProductName", "Tetrafix"},
        {"ProductVersion", "1.0.0"},
        {"SpecialBuild", ""},
    };
    EXPECT_EQ(strings, expected);

    const VersionNode translation = Child(Child(root, u"VarFileInfo"), u"Translation");
    EXPECT_EQ(translation.value, (std::vector<unsigned char>{0x09, 0x04, 0xB0, 0x04}));
}

TEST_F(ShippedDll, ManifestRunsAsInvoker) {
    auto manifests = OfType(kTypeManifest);
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests[0]->name.id, 2u);  // the id Windows reads a DLL's manifest from
    std::string xml(manifests[0]->bytes.begin(), manifests[0]->bytes.end());
    // Removing all whitespace lets the manifest be formatted freely, though the attributes must
    // still appear in this order.
    xml.erase(
        std::remove_if(xml.begin(), xml.end(), [](char c) { return std::isspace(uint8_t(c)); }),
        xml.end());
    EXPECT_NE(xml.find("<requestedExecutionLevellevel=\"asInvoker\"uiAccess=\"false\"/>"),
              std::string::npos)
        << xml;
}

// Takes the fixed list of system DLLs plus any name starting with "api-ms-win-", after
// lowercasing.
bool IsSystemDll(const std::string& dll) {
    static const std::set<std::string> system = {
        "kernel32.dll", "user32.dll",   "gdi32.dll",   "advapi32.dll", "ntdll.dll",
        "msvcrt.dll",   "ucrtbase.dll", "shell32.dll", "ole32.dll",    "bcrypt.dll"};
    const std::string name = Lower(dll);
    return system.count(name) != 0 || name.rfind("api-ms-win-", 0) == 0;
}

TEST_F(ShippedDll, NeedsOnlyWindowsSystemDlls) {
    EXPECT_FALSE(file_->imports.empty());
    for (const Import& import : file_->imports) {
        EXPECT_TRUE(IsSystemDll(import.dll)) << import.dll << " is not part of Windows";
    }
    // Delay-loaded DLLs are held to the same rule as ordinary imports.
    for (const Import& import : file_->delayImports) {
        EXPECT_TRUE(IsSystemDll(import.dll)) << import.dll << " is not part of Windows";
    }
}

// The platform edge linked is the Win32 one, not the portable stand-in.
TEST_F(ShippedDll, CallsWin32ForTextAndWindows) {
    // Keys are the lowercased DLL name, "!", and the function name with its case kept. Functions
    // imported by ordinal appear as "#n" and so never match a needed name.
    std::set<std::string> functions;
    for (const Import& import : file_->imports) {
        const std::string dll = Lower(import.dll);
        for (const std::string& f : import.functions) functions.insert(dll + "!" + f);
    }
    for (const char* needed :
         {"kernel32.dll!MultiByteToWideChar", "kernel32.dll!WideCharToMultiByte",
          "kernel32.dll!GetCurrentThreadId", "user32.dll!EnumThreadWindows",
          "user32.dll!IsWindowVisible", "user32.dll!IsWindowEnabled", "user32.dll!IsWindow",
          "user32.dll!EnableWindow"}) {
        EXPECT_EQ(functions.count(needed), 1u) << needed;
    }
}

}  // namespace
}  // namespace tfx::pe

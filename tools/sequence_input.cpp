/*
 * Handles numbered frame-name patterns with exactly one integer field and lists the frames of a
 * sequence. FindField scans a pattern for that field and records its span, padding and width;
 * ParseFramePattern only validates, and FormatFramePattern rebuilds a name by filling the field
 * itself and turning each %% outside it into %. ListSequenceFrames takes a folder's frames from
 * ExpandFrameInputs, or else probes a pattern's numbers one by one until a file is missing.
 */
#include "sequence_input.h"

#include <filesystem>
#include <system_error>

#include "frame_inputs.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// Upper bound on the numbers probed for a pattern.
constexpr long kMaxSequenceFrames = 1000000;
// A width up to 9 is accepted; two width digits could ask for up to 99.
constexpr size_t kMaxFieldWidth = 9;

struct PatternField {
    size_t start = 0;  // offset of the '%'
    size_t end = 0;    // one past the conversion letter
    bool zeroPad = false;
    size_t width = 0;
};

// Splits off the one integer field; false with the reason when there is not exactly one.
bool FindField(const std::string& pattern, PatternField& field, std::string& error) {
    int fields = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // %% is a literal percent sign and is skipped along with its partner.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        PatternField found;
        found.start = i;
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '0') {
            found.zeroPad = true;
            ++j;
        }
        const size_t digits = j;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
        // More than two width digits are refused here, so stoul below never sees a long digit run.
        if (j - digits > 2) {
            error = "the field width in the pattern is too large";
            return false;
        }
        if (j > digits) found.width = std::stoul(pattern.substr(digits, j - digits));
        // The field must end in d, i or u; a trailing '%' or any other letter is refused.
        if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i' && pattern[j] != 'u')) {
            error =
                "the pattern may hold only one integer field such as %04d (write %% for a "
                "percent sign)";
            return false;
        }
        if (found.width > kMaxFieldWidth) {
            error = "the field width in the pattern is too large";
            return false;
        }
        found.end = j + 1;
        field = found;
        ++fields;
        // Scanning continues after the letter, so a second field is counted and refused below.
        i = j;
    }
    if (fields != 1) {
        error = fields == 0 ? "the pattern holds no frame-number field such as %04d"
                            : "the pattern holds more than one frame-number field";
        return false;
    }
    return true;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Only a doubled %% collapses; a lone '%' is copied as it stands.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

bool ParseFramePattern(const std::string& pattern, std::string& error) {
    PatternField field;
    return FindField(pattern, field, error);
}

std::string FormatFramePattern(const std::string& pattern, long number) {
    PatternField field;
    std::string error;
    // An invalid pattern gives an empty name.
    if (!FindField(pattern, field, error)) return {};
    std::string digits = std::to_string(number);
    if (digits.size() < field.width) {
        // For "f_%04d.png" and 7 this gives "f_0007.png", "%4d" gives "f_   7.png"; a number
        // longer than the width, such as 12345, is never cut.
        digits.insert(0, field.width - digits.size(), field.zeroPad ? '0' : ' ');
    }
    return Unescape(pattern.substr(0, field.start)) + digits + Unescape(pattern.substr(field.end));
}

bool ListSequenceFrames(const std::string& source, std::vector<std::string>& paths,
                        std::string& error) {
    paths.clear();
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        // Any one bad entry aborts the listing with its error and leaves paths empty.
        for (const FrameInput& input : ExpandFrameInputs({source})) {
            if (!input.error.empty()) {
                error = input.error;
                paths.clear();
                return false;
            }
            paths.push_back(input.path);
        }
        return true;
    }
    if (source.find('%') == std::string::npos) {
        error = "no such folder, and not a frame pattern such as frames/f_%04d.png";
        return false;
    }
    if (!ParseFramePattern(source, error)) return false;
    // Numbering starts at 0 when the 0 file exists, otherwise at 1.
    long number = IsRegularFile(FormatFramePattern(source, 0)) ? 0 : 1;
    for (; number < kMaxSequenceFrames; ++number) {
        std::string path = FormatFramePattern(source, number);
        // The listing stops at the first missing number, so only a run without gaps is returned.
        if (!IsRegularFile(path)) break;
        paths.push_back(std::move(path));
    }
    if (paths.empty()) {
        // The message names both probed start candidates, 0 and 1.
        error = "no frame matches the pattern (looked for " + FormatFramePattern(source, 0) +
                " and " + FormatFramePattern(source, 1) + ")";
        return false;
    }
    return true;
}

}  // namespace tfx

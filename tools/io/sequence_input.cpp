/*
 * Turns a folder of PNG files, or a file-name pattern with one printf-style integer field, into a
 * FrameSequence of numbered frames and the gaps between them. FindField locates the single field;
 * FormatFramePattern fills it in, and MatchName reads it back by formatting the number it parsed
 * and comparing the result with the name. ListFolder takes numbers from the names' last digit runs
 * through NumberInName, while ListPattern keeps only the directory entries that MatchName accepts.
 * Both build a number-to-path map and pass it to Arrange, which applies start and records gaps.
 * ListSequenceFrames picks between the two, and ExpandFrameInputs and WouldBeListedAsFrame reuse
 * the same rules.
 */
#include "tools/io/sequence_input.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "tools/io/cli_options.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// FindField refuses field widths above this. SuggestPattern gives up on digit runs longer than
// this, so a suggested pattern always parses.
constexpr size_t kMaxFieldWidth = 9;

// Where the pattern's single field sits and how it is written. [start, end) is the text that
// FormatFramePattern replaces and that MatchName cuts out of a name.
struct PatternField {
    size_t start = 0;  // offset of the '%'
    size_t end = 0;    // one past the conversion letter
    bool zeroPad = false;
    size_t width = 0;
    bool isUnsigned = false;  // %u: no minus sign
};

// Shared by both width checks in FindField: three or more width digits, or a two-digit width above
// nine.
const std::string kWidthTooLarge =
    "the field width in the pattern is too large (at most " + std::to_string(kMaxFieldWidth) + ")";

// Splits off the one integer field; false with the reason when there is not exactly one.
bool FindField(const std::string& pattern, PatternField& field, std::string& error) {
    // Each field found is counted, and an error is raised only after the whole pattern is scanned.
    // "a_%d_%d" therefore reaches the "more than one" message rather than stopping at the first
    // field.
    int fields = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // "%%" is literal text and is skipped as a pair, so "100%%_%d" holds exactly one field.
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
        // At most two width digits reach stoul, so it cannot overflow. "%123d" stops here, while
        // "%12d" passes and is refused at the width check below. After a '0' flag, further zeros
        // count as width digits: "%0005d" has three and is refused.
        if (j - digits > 2) {
            error = kWidthTooLarge;
            return false;
        }
        if (j > digits) found.width = std::stoul(pattern.substr(digits, j - digits));
        // Only d, i and u end a field. %s, %x or a '%' at the end of the pattern all get this
        // message.
        if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i' && pattern[j] != 'u')) {
            error =
                "the pattern may hold only one integer field such as %04d (write %% for a "
                "percent sign)";
            return false;
        }
        if (found.width > kMaxFieldWidth) {
            error = kWidthTooLarge;
            return false;
        }
        found.isUnsigned = pattern[j] == 'u';
        found.end = j + 1;
        field = found;
        ++fields;
        // Scanning resumes after the conversion letter.
        i = j;
    }
    if (fields != 1) {
        error = fields == 0 ? "the pattern holds no frame-number field such as %04d"
                            : "the pattern holds more than one frame-number field";
        return false;
    }
    return true;
}

// Turns each "%%" into '%' and leaves a lone '%' as it is: "a%%b" becomes "a%b". Applied only to
// text outside the field.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

}  // namespace

bool ParseFramePattern(const std::string& pattern, std::string& error) {
    PatternField field;
    return FindField(pattern, field, error);
}

std::string FormatFramePattern(const std::string& pattern, long number) {
    PatternField field;
    std::string error;
    // An invalid pattern formats to an empty string.
    if (!FindField(pattern, field, error)) return {};
    // As printf: the sign counts in the width, and zeros go between it and the digits.
    const std::string sign = number < 0 ? "-" : "";
    std::string digits = std::to_string(number < 0 ? -number : number);
    const size_t length = sign.size() + digits.size();
    std::string text = sign + digits;
    // For "f_%04d.png" and -1: sign "-", digits "1", length 2 < 4, so two zeros go after the sign,
    // giving "f_-001.png". Without the 0 flag the result is "f_  -1.png".
    if (length < field.width) {
        text = field.zeroPad ? sign + std::string(field.width - length, '0') + digits
                             : std::string(field.width - length, ' ') + text;
    }
    return Unescape(pattern.substr(0, field.start)) + text + Unescape(pattern.substr(field.end));
}

namespace {

bool IsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The last run of digits of a name without its extension, negative after a minus sign that
// follows no letter or digit (shot_-005; in shot-005 the hyphen separates); false when it has
// none.
bool NumberInName(const std::string& stem, long& number, bool& tooLong) {
    size_t end = stem.size();
    while (end > 0 && (stem[end - 1] < '0' || stem[end - 1] > '9')) --end;
    if (end == 0) return false;
    size_t begin = end;
    while (begin > 0 && stem[begin - 1] >= '0' && stem[begin - 1] <= '9') --begin;
    // In "shot_-005" the '-' follows '_', so the number is -5. In "shot-005" it follows 't', so
    // the number is 5. A stem that starts with "-5" is negative as well.
    const bool negative =
        begin > 0 && stem[begin - 1] == '-' && (begin == 1 || !IsAlphanumeric(stem[begin - 2]));
    size_t first = begin;
    while (first + 1 < end && stem[first] == '0') ++first;
    tooLong = end - first > 9;
    // A number that is too long reads as 0, so stol never sees more than nine digits. ListFolder
    // rejects the file before this value is used.
    number = tooLong ? 0 : std::stol(stem.substr(first, end - first));
    if (negative) number = -number;
    return true;
}

// The pattern's file-name part against a name: the digits must be exactly what the pattern
// writes for their number, as printf would have named the file.
bool MatchName(const std::string& namePattern, const PatternField& field, const std::string& name,
               long& number) {
    const std::string prefix = Unescape(namePattern.substr(0, field.start));
    const std::string suffix = Unescape(namePattern.substr(field.end));
    // The name must be strictly longer than prefix plus suffix, so the field's text is never
    // empty.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    size_t i = 0;
    while (i < middle.size() && middle[i] == ' ') ++i;
    const bool negative = i < middle.size() && middle[i] == '-' && !field.isUnsigned;
    if (negative) ++i;
    // At most ten characters go to stoll, so it cannot overflow. Larger magnitudes fail here, and
    // values over kMaxFrameNumber fail below.
    if (i == middle.size() || middle.size() - i > 10) return false;
    for (size_t j = i; j < middle.size(); ++j) {
        if (middle[j] < '0' || middle[j] > '9') return false;
    }
    const long long value = std::stoll(middle.substr(i));
    if (value > kMaxFrameNumber) return false;
    number = static_cast<long>(negative ? -value : value);
    // The digits must be written exactly as the pattern would write them. With "f_%04d.png",
    // "f_1.png" and "f_00001.png" are refused even though both parse to 1. Each name therefore
    // matches at most one number.
    return FormatFramePattern(namePattern, number) == name;
}

// "comp_0001_v2.png" and "comp_0002_v2.png" both end in 2: a pattern whose field stands where
// the names' digits differ takes the frame numbers from there; names that differ only in how
// the number is written get a pattern that takes one way of writing it. "" when neither fits.
std::string SuggestPattern(const std::string& first, const std::string& second) {
    struct Run {
        size_t at = 0;
        std::string digits;
    };
    // Collects every maximal run of digits together with its offset.
    auto runs = [](const std::string& name) {
        std::vector<Run> found;
        for (size_t i = 0; i < name.size();) {
            if (name[i] < '0' || name[i] > '9') {
                ++i;
                continue;
            }
            Run run{i, {}};
            while (i < name.size() && name[i] >= '0' && name[i] <= '9') run.digits += name[i++];
            found.push_back(run);
        }
        return found;
    };
    const std::vector<Run> a = runs(first);
    const std::vector<Run> b = runs(second);
    if (a.empty()) return {};
    // The last run is the fallback. It is kept when the names have different numbers of runs, or
    // when every pair of runs is numerically equal. For "f_01.png" and "f_1.png" that gives
    // "f_%02d.png", which accepts only the first way of writing the number.
    size_t chosen = a.size() - 1;
    if (a.size() == b.size()) {
        for (size_t i = 0; i < a.size(); ++i) {
            // Runs are compared by value, not by text. Runs over nine digits are skipped so that
            // stol cannot overflow.
            if (a[i].digits.size() <= 9 && b[i].digits.size() <= 9 &&
                std::stol(a[i].digits) != std::stol(b[i].digits)) {
                chosen = i;
                break;
            }
        }
    }
    const Run& run = a[chosen];
    if (run.digits.size() > kMaxFieldWidth) return {};
    std::string pattern;
    for (size_t i = 0; i < first.size(); ++i) {
        if (i == run.at) {
            // A multi-digit run starting with '0' becomes a zero-padded field of the run's length
            // ("0001" gives "%04d"). Otherwise the field is "%d".
            pattern += run.digits.size() > 1 && run.digits[0] == '0'
                           ? "%0" + std::to_string(run.digits.size()) + "d"
                           : std::string("%d");
            // Skips the rest of the run; the loop's own ++i steps past its last digit.
            i += run.digits.size() - 1;
        } else {
            pattern += first[i];
            // A literal '%' in the name is doubled so the suggestion still parses as one field.
            if (first[i] == '%') pattern += '%';
        }
    }
    return pattern;
}

// Numbered files to composition frames, first number (or start) to last, gaps as ranges.
bool Arrange(std::map<long, std::string>& byNumber, long start, FrameSequence& sequence,
             std::string& error) {
    // Frames numbered below start are dropped. Both callers pass a non-empty map, so the error
    // below means start removed everything.
    if (start != kNoStart) byNumber.erase(byNumber.begin(), byNumber.lower_bound(start));
    if (byNumber.empty()) {
        error = "no frame numbered " + std::to_string(start) + " or later";
        return false;
    }
    sequence.numbered = true;
    // A given start becomes frame 0 even when no file carries it. With start 5 and files 7, 8 and
    // 10, the gaps are 5–6 and 9, and lastNumber is 10.
    sequence.firstNumber = start != kNoStart ? start : byNumber.begin()->first;
    sequence.lastNumber = byNumber.rbegin()->first;
    long next = sequence.firstNumber;
    for (auto& [number, path] : byNumber) {
        if (number > next) sequence.gaps.push_back({next, number - 1});
        // The paths are moved out of the caller's map.
        sequence.frames.push_back({number, std::move(path)});
        next = number + 1;
    }
    return true;
}

bool HasPngExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    // ASCII lower-casing, so ".PNG" and ".Png" are accepted.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".png";
}

// A Mac leaves "._name" beside files it copies to other file systems: not a frame.
bool IsAppleDouble(const std::string& name) {
    return name.rfind("._", 0) == 0;
}

// The folder's PNG files in byte order of their names.
bool PngFilesIn(const std::string& folder, std::vector<std::string>& paths, std::string& error) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::vector<std::string> names;
    // The error_code overloads never throw. A folder that cannot be opened, or that fails partway
    // through listing, ends the loop with ec set.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be determined counts as not a regular file and is skipped.
        if (!it->is_regular_file(typeError) || !HasPngExtension(it->path())) continue;
        const std::string name = it->path().filename().string();
        if (!IsAppleDouble(name)) names.push_back(name);
    }
    if (ec) {
        error = "cannot list folder: " + ec.message();
        return false;
    }
    if (names.empty()) {
        error = "folder holds no PNG files";
        return false;
    }
    // std::string ordering, so names sort by byte: "f_10" sorts before "f_9".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) paths.push_back((fs::path(folder) / name).string());
    return true;
}

bool ListFolder(const std::string& folder, long start, FrameSequence& sequence,
                std::string& error) {
    std::vector<std::string> paths;
    if (!PngFilesIn(folder, paths, error)) return false;
    std::map<long, std::string> byNumber;
    // Only the last unnumbered file is kept, and only for the error message.
    const std::string* unnumbered = nullptr;
    for (const std::string& path : paths) {
        long number = 0;
        bool tooLong = false;
        const std::string stem = fs::path(path).stem().string();
        if (!NumberInName(stem, number, tooLong)) {
            unnumbered = &path;
            continue;
        }
        if (tooLong) {
            error = QuotePath(path) +
                    ": the frame number in the name is too large (at most 999,999,999)";
            return false;
        }
        const auto [it, added] = byNumber.emplace(number, path);
        // Two names with the same number, such as "a_01.png" and "a_1.png", are refused. The
        // message suggests a pattern where SuggestPattern finds one.
        if (!added) {
            error = QuotePath(it->second) + " and " + QuotePath(path) +
                    " both carry frame number " + std::to_string(number);
            const std::string pattern = SuggestPattern(fs::path(it->second).filename().string(),
                                                       fs::path(path).filename().string());
            if (!pattern.empty()) {
                error += "; give a pattern such as " +
                         QuotePath((fs::path(folder) / pattern).string()) +
                         " to say which digits of the names are the frame number";
            }
            return false;
        }
    }
    // A folder with both numbered and unnumbered PNG files is refused rather than guessed at.
    if (unnumbered != nullptr && !byNumber.empty()) {
        error = QuotePath(*unnumbered) +
                " has no frame number while other files do; move it away or give a pattern";
        return false;
    }
    if (byNumber.empty()) {
        if (start != kNoStart) {
            error = "--start needs frame numbers in the file names";
            return false;
        }
        // With no numbers in any name, frames are numbered 0, 1, … in byte order. numbered stays
        // false and there are no gaps.
        for (size_t i = 0; i < paths.size(); ++i) {
            sequence.frames.push_back({static_cast<long>(i), paths[i]});
        }
        // This keeps Span() equal to the number of files.
        sequence.lastNumber = static_cast<long>(paths.size()) - 1;
        return true;
    }
    return Arrange(byNumber, start, sequence, error);
}

ListOutcome ListPattern(const std::string& pattern, long start, FrameSequence& sequence,
                        std::string& error) {
    if (!ParseFramePattern(pattern, error)) return ListOutcome::kBadPattern;
    // The folder part keeps its trailing slash, and a pattern without a slash lists ".".
    const size_t slash = pattern.rfind('/');
    const std::string namePattern =
        slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? "." : Unescape(pattern.substr(0, slash + 1));
    PatternField field;
    // The whole pattern already holds exactly one field, so finding none in the name part means
    // the field is in the folder part.
    if (!FindField(namePattern, field, error)) {
        error = "the frame-number field must be in the file name, not in a folder name";
        return ListOutcome::kBadPattern;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::map<long, std::string> byNumber;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // There is no extension check here: the pattern alone decides which files are frames.
        if (!it->is_regular_file(typeError)) continue;
        long number = 0;
        const std::string name = it->path().filename().string();
        if (MatchName(namePattern, field, name, number)) {
            // The stored path is the pattern formatted with the number, so the folder is spelled
            // as the pattern spells it.
            byNumber.emplace(number, FormatFramePattern(pattern, number));
        }
    }
    // A missing folder is not a listing error. It falls through to "no frame matches", which shows
    // an example name.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = QuotePath(folder) + ": cannot list folder: " + ec.message();
        return ListOutcome::kUnusable;
    }
    if (byNumber.empty()) {
        error = "no frame matches the pattern (looked for names such as " +
                FormatFramePattern(pattern, start != kNoStart ? start : 1) + ")";
        return ListOutcome::kUnusable;
    }
    return Arrange(byNumber, start, sequence, error) ? ListOutcome::kListed
                                                     : ListOutcome::kUnusable;
}

}  // namespace

ListOutcome ListSequenceFrames(const std::string& source, long start, FrameSequence& sequence,
                               std::string& error) {
    // Cleared first so that nothing from an earlier listing survives a failure.
    sequence = FrameSequence{};
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    // A folder is listed as a folder even when its name contains '%'.
    if (fs::is_directory(status)) {
        return ListFolder(source, start, sequence, error) ? ListOutcome::kListed
                                                          : ListOutcome::kUnusable;
    }
    // A loop of symbolic links is reported as such rather than being tried as a pattern.
    if (ec.value() == ELOOP) {
        error = "is a loop of symbolic links";
        return ListOutcome::kUnusable;
    }
    // Only a non-folder source containing '%' is treated as a pattern.
    if (source.find('%') != std::string::npos) return ListPattern(source, start, sequence, error);
    if (fs::exists(status)) {
        error = "is a file; give the folder of the frames or a pattern such as frames/f_%04d.png";
    } else {
        error = "no such folder, and not a frame pattern such as frames/f_%04d.png";
    }
    return ListOutcome::kUnusable;
}

std::string DescribeGap(const FrameGap& gap) {
    if (gap.first == gap.last) return "frame " + std::to_string(gap.first) + " is missing";
    return "frames " + std::to_string(gap.first) + " to " + std::to_string(gap.last) +
           " are missing";
}

bool WouldBeListedAsFrame(const std::string& source, const std::string& path) {
    std::error_code ec;
    const fs::path file(path);
    std::string folder = source;
    std::string namePattern;
    // A source that is neither a folder nor a valid pattern claims no files.
    if (!fs::is_directory(source, ec)) {
        std::string error;
        if (!ParseFramePattern(source, error)) return false;
        const size_t slash = source.rfind('/');
        namePattern = slash == std::string::npos ? source : source.substr(slash + 1);
        folder = slash == std::string::npos ? "." : Unescape(source.substr(0, slash + 1));
    }
    // A bare file name is compared against the current folder.
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    // fs::equivalent needs both paths to exist, so a path in a folder that does not exist yet is
    // not a frame.
    if (!fs::equivalent(parent, folder, ec) || ec) return false;
    const std::string name = file.filename().string();
    // For a folder source, only the extension and AppleDouble filters apply. A name's number is
    // not checked, just as a folder with all-unnumbered names still lists every PNG.
    if (namePattern.empty()) return HasPngExtension(file) && !IsAppleDouble(name);
    PatternField field;
    std::string error;
    long number = 0;
    // False also when the field lies in the folder part of the pattern.
    return FindField(namePattern, field, error) && MatchName(namePattern, field, name, number);
}

std::vector<FrameInput> ExpandFrameInputs(const std::vector<std::string>& paths) {
    std::vector<FrameInput> out;
    for (const std::string& path : paths) {
        std::error_code ec;
        // Anything that is not a folder, missing paths included, is passed through as given.
        if (!fs::is_directory(fs::status(path, ec))) {
            // Missing and unreadable files are reported by the reader, in their place.
            out.push_back({path, {}});
            continue;
        }
        FrameSequence sequence;
        std::string error;
        if (ListSequenceFrames(path, kNoStart, sequence, error) != ListOutcome::kListed) {
            // A folder that cannot be listed stays in its place in the input order, together with
            // its reason.
            out.push_back({path, error});
            continue;
        }
        // Only the paths are kept. Frame numbers and gaps are dropped, so the frames follow one
        // another with no holes.
        for (SequenceFrame& frame : sequence.frames) out.push_back({std::move(frame.path), {}});
    }
    return out;
}

}  // namespace tfx

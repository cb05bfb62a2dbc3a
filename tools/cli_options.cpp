/*
 * Parses bounded whole-number options, collects the other words as positionals, and quotes paths
 * for messages in JSON string form. ParseCommandLine looks up each "--" word in the caller's table
 * and writes its value straight through the table's pointer, so values parsed before a failure
 * stay set.
 */
#include "cli_options.h"

#include <charconv>
#include <string_view>

#include "json_out.h"

namespace tfx {
namespace {

// Accepts an optional leading '+', then a number that must fill the whole text: "+12" gives 12,
// while "12x" and "" fail. The value is read as 64 bits and range-checked before narrowing, so
// "4294967296" is rejected rather than wrapped.
bool ParseBoundedInt(std::string_view text, int32_t min, int32_t max, int32_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return false;
    if (parsed < min || parsed > max) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<IntOption>& options,
                      std::vector<std::string>& positional, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Every word after "--" is positional, even one that looks like an option.
            positional.insert(positional.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1,
                              args.end());
            break;
        }
        // Single-dash words such as "-h" and a lone "-" count as positionals.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const IntOption* option = nullptr;
        for (const IntOption& candidate : options) {
            // There is no break, so if a name repeats in the table the last entry is used. A
            // repeated option on the command line overwrites the earlier value.
            if (name == candidate.name) option = &candidate;
        }
        if (!option) {
            error = "unknown option " + QuotePath(name);
            return false;
        }
        std::string text;
        if (equals != std::string::npos) {
            text = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken as the value even if it begins with "--", so "--width
            // --height" fails on the text "--height".
            text = args[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        if (!ParseBoundedInt(text, option->min, option->max, *option->value)) {
            error = name + " takes a whole number from " + std::to_string(option->min) + " to " +
                    std::to_string(option->max) + ", not " + QuotePath(text);
            return false;
        }
    }
    return true;
}

std::string QuotePath(const std::string& path) {
    std::string quoted;
    // JSON quoting shows names with spaces, quotes or control characters without ambiguity.
    AppendJsonString(quoted, path);
    return quoted;
}

}  // namespace tfx

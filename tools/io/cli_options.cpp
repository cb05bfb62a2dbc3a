/*
 * Turns a list of words into positional arguments and option values. SplitCommandLine walks the
 * words once, sending each "--name" with its value through the `known` and `take` callbacks.
 * ParseCommandLine supplies those callbacks from an IntOption table and writes range-checked
 * numbers through each option's pointer. QuotePath renders a path as a JSON string for messages.
 */
#include "tools/io/cli_options.h"

#include <charconv>
#include <set>
#include <string_view>

#include "tools/io/json_out.h"

namespace tfx {
namespace {

// Parses into 64 bits so that a number beyond the int32 range still parses and is then refused by
// the bounds check. With [1, 10]: "+7" gives 7, while "", "+" and "7x" fail.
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

bool SplitCommandLine(const std::vector<std::string>& args,
                      const std::function<bool(const std::string& name)>& known,
                      const std::function<bool(const std::string& name, const std::string& value,
                                               std::string& error)>& take,
                      std::vector<std::string>& positional, std::string& error) {
    std::set<std::string> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Option parsing stops here: every later word is positional, even "--size".
        if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1,
                              args.end());
            break;
        }
        // "-" alone is a name (standard output); any other word with a leading dash is an option.
        if (arg.size() < 2 || arg.front() != '-') {
            positional.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Only the part before '=' is the name, so "--size=3" looks up "--size". A single-dash
        // word such as "-x" is refused here.
        if (name.compare(0, 2, "--") != 0 || !known(name)) {
            error = "unknown option " + QuotePath(name);
            return false;
        }
        // Checked before the value is read, so "--n 1 --n 2" stops at the second "--n".
        if (!seen.insert(name).second) {
            error = name + " is given twice";
            return false;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        if (!take(name, value, error)) return false;
    }
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<IntOption>& options,
                      std::vector<std::string>& positional, std::string& error) {
    auto find = [&](const std::string& name) -> const IntOption* {
        for (const IntOption& candidate : options) {
            if (name == candidate.name) return &candidate;
        }
        return nullptr;
    };
    return SplitCommandLine(
        args, [&](const std::string& name) { return find(name) != nullptr; },
        [&](const std::string& name, const std::string& text, std::string& message) {
            const IntOption* option = find(name);
            if (option == nullptr) return false;
            // `*option->value` is written only when the text parses and lies within [min, max].
            if (ParseBoundedInt(text, option->min, option->max, *option->value)) return true;
            message = name + " takes a whole number from " + std::to_string(option->min) + " to " +
                      std::to_string(option->max) + ", not " + QuotePath(text);
            return false;
        },
        positional, error);
}

std::string QuotePath(const std::string& path) {
    std::string quoted;
    AppendJsonString(quoted, path);
    return quoted;
}

}  // namespace tfx

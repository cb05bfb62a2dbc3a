#pragma once
// Command-line parsing shared by the subcommands.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tfx {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;  // some input could not be used; the rest was processed
constexpr int kExitUsage = 2;

struct IntOption {
    const char* name;  // with the leading "--"
    int32_t min;
    int32_t max;
    int32_t* value;
};

// Splits "--name VALUE" and "--name=VALUE" options from the positional arguments; everything after
// "--" is positional, and "-" alone is one too. Another word with a leading dash that `known`
// refuses, or an option given twice, is an error; each other one goes to `take` with its value,
// which returns false with `error` set to stop.
bool SplitCommandLine(const std::vector<std::string>& args,
                      const std::function<bool(const std::string& name)>& known,
                      const std::function<bool(const std::string& name, const std::string& value,
                                               std::string& error)>& take,
                      std::vector<std::string>& positional, std::string& error);

// Takes "--name VALUE" and "--name=VALUE" for the given options; everything else, and everything
// after "--", is positional. Values must be whole decimal numbers within [min, max].
bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<IntOption>& options,
                      std::vector<std::string>& positional, std::string& error);

// Quoted and escaped, so that a file name cannot put control characters on the terminal.
std::string QuotePath(const std::string& path);

}  // namespace tfx

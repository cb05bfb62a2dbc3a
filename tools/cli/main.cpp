// tetrafix: the detector and tracker on image files, for people and scripts.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/cli/demo_command.h"
#include "tools/cli/detect_command.h"
#include "tools/cli/sample_command.h"
#include "tools/cli/track_command.h"
#include "tools/io/cli_options.h"

namespace {

// Printed on stdout when help is asked for, and on stderr when no command or an unknown one is
// given.
constexpr const char* kUsage =
    "usage: tetrafix COMMAND [options] ...\n"
    "commands:\n"
    "  detect   find the four corners of each PNG frame's alpha (tetrafix detect --help)\n"
    "  track    track a PNG sequence as the plug-in's Track command does: keyframes, JSON,\n"
    "           overlays (tetrafix track --help)\n"
    "  demo     track a synthetic card with known corners and print the error (tetrafix demo\n"
    "           --help)\n"
    "  sample   write a short synthetic PNG sequence to try the others on (tetrafix sample\n"
    "           --help)\n"
    "  --version  print the version\n";

// The first word picks the command, and every later word goes to it unchanged; the command's
// return value becomes the process's exit status.
int Dispatch(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return tfx::kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "detect") return tfx::RunDetectCommand(args, stdout, stderr);
    if (command == "track") return tfx::RunTrackCommand(args, stdout, stderr);
    if (command == "demo") return tfx::RunDemoCommand(args, stdout, stderr);
    if (command == "sample") return tfx::RunSampleCommand(args, stdout, stderr);
    // Both spellings print the version on stdout and succeed without looking at any further words.
    if (command == "--version" || command == "version") {
        std::printf("tetrafix %s\n", TETRAFIX_VERSION);
        return tfx::kExitOk;
    }
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return tfx::kExitOk;
    }
    std::fprintf(stderr, "tetrafix: unknown command %s\n%s", tfx::QuotePath(command).c_str(),
                 kUsage);
    return tfx::kExitUsage;
}

}  // namespace

// An exception derived from std::exception that escapes a command ends the program with
// kExitBadInput after a one-line message, and running out of memory gets its own wording.
// Exceptions of other types are not caught here.
int main(int argc, char** argv) {
    try {
        return Dispatch(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("tetrafix: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tetrafix: %s\n", e.what());
    }
    return tfx::kExitBadInput;
}

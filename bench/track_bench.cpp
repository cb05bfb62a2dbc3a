// Wall time of `tetrafix track` on 60 frames of `tetrafix sample` at 1080p and 4K, with and
// without overlays, against D: libpng's simplified API decoding the same files to 8-bit RGBA on
// one thread, measured in the same run. Prints a table and the goals; writes it as Markdown when
// given --summary=FILE. --repeats=N (default 3) sets the repeats per size, --sizes=1080p or
// --sizes=4K one size alone. Run by scripts/bench_track.sh.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/sample_command.h"
#include "tools/cli/track_command.h"
#include "tools/io/worker_signals.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The number of frames written and read. Every wall and CPU time is divided by it to give figures
// per frame.
constexpr int kFrames = 60;
// The goals are ceilings on track (or overlay) time divided by D, compared against the median
// ratio.
constexpr double kTrackGoal = 0.7;
constexpr double kOverlayGoal = 1.0;

struct Size {
    const char* name;
    int32_t width;
    int32_t height;
};

// `--sizes=` must equal one of these names exactly, or that size is skipped.
constexpr Size kSizes[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}};

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// CPU time of every thread of the process: on a busy machine wall time says little, and this
// shows what the work itself costs.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double LoadAverage() {
    double load[3] = {0, 0, 0};
    // getloadavg returns the number of samples it filled. Below one, -1 is reported as the load.
    return getloadavg(load, 3) < 1 ? -1 : load[0];
}

struct Timing {
    // Both fields are per-frame averages over kFrames frames.
    double wall = 0;  // per frame
    double cpu = 0;
};

struct Repeat {
    Timing decode;
    Timing track;
    Timing overlays;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values (4 values give index 2). The
    // vector must not be empty; `--repeats` is clamped to at least 1.
    return values[values.size() / 2];
}

std::string FramePath(const fs::path& folder, int i) {
    char name[32];
    // For example, i = 7 gives frame_007.png inside the folder.
    std::snprintf(name, sizeof name, "frame_%03d.png", i);
    return (folder / name).string();
}

void WriteSequence(const fs::path& folder, const Size& size) {
    // The sample command's normal output goes to /dev/null so it does not mix with the table. Its
    // errors still reach stderr.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    const int status = tfx::RunSampleCommand(
        {"--frames", std::to_string(kFrames), "--width", std::to_string(size.width), "--height",
         std::to_string(size.height), folder.string()},
        quiet, stderr);
    std::fclose(quiet);
    if (status != 0) {
        std::fprintf(stderr, "track_bench: tetrafix sample ended with %d\n", status);
        std::exit(1);
    }
}

// D: what a program that only reads the frames would spend, with libpng's own simplified API;
// one buffer for every frame, so D holds no cost of fresh pages.
Timing DecodePerFrame(const fs::path& folder) {
    std::vector<png_byte> pixels;
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        const std::string path = FramePath(folder, i);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // Only the header is read here. The output format must be set before finish_read decodes
        // into the buffer.
        bool ok = png_image_begin_read_from_file(&image, path.c_str()) != 0;
        if (ok) {
            image.format = PNG_FORMAT_RGBA;
            pixels.resize(PNG_IMAGE_SIZE(image));
            // A row stride of 0 means packed rows of the chosen RGBA format.
            ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
        }
        if (!ok) {
            std::fprintf(stderr, "track_bench: %s: %s\n", path.c_str(), image.message);
            png_image_free(&image);
            std::exit(1);
        }
    }
    // Wall and CPU time are both averaged per frame, covering all kFrames decodes including file
    // opening.
    return {Seconds(start) / kFrames, (CpuSeconds() - cpu) / kFrames};
}

Timing TrackPerFrame(const fs::path& work, bool overlays) {
    std::vector<std::string> args = {"--json", (work / "track.json").string(), "--keyframes",
                                     (work / "keys.txt").string()};
    if (overlays) {
        args.push_back("--overlay");
        args.push_back((work / "overlay").string());
    }
    args.push_back((work / "frames").string());
    // The track command's output and errors both go to /dev/null, so a failure shows only as its
    // exit status.
    std::FILE* sink = std::fopen("/dev/null", "w");
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    const int status = tfx::RunTrackCommand(args, sink, sink);
    // The timing is taken before the sink is closed and the status is checked, so neither is
    // counted.
    const Timing timing{Seconds(start) / kFrames, (CpuSeconds() - cpu) / kFrames};
    std::fclose(sink);
    if (status != 0) {
        std::fprintf(stderr, "track_bench: tetrafix track ended with %d\n", status);
        std::exit(1);
    }
    return timing;
}

const char* Verdict(double ratio, double goal) {
    // A ratio equal to the goal counts as met.
    return ratio <= goal ? "met" : "missed";
}

}  // namespace

int main(int argc, char** argv) {
    std::string summary;
    std::string only;
    int repeats = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The offsets 10, 10 and 8 are the lengths of the option prefixes. Later repeats of an
        // option override earlier ones.
        if (arg.rfind("--summary=", 0) == 0) summary = arg.substr(10);
        // A value that is not a number gives 0 from atoi and is raised to 1 repeat.
        if (arg.rfind("--repeats=", 0) == 0) repeats = std::max(1, std::atoi(arg.c_str() + 10));
        if (arg.rfind("--sizes=", 0) == 0) only = arg.substr(8);
    }
    // The process id in the folder name keeps concurrent runs from sharing files.
    const fs::path work = fs::temp_directory_path() /
                          ("tetrafix-track-bench-" + std::to_string(static_cast<long>(getpid())));
    const double loadBefore = LoadAverage();

    std::string table =
        "| 60 frames of `tetrafix sample`, median of " + std::to_string(repeats) +
        " | D ms per frame | track ms | x D (best) | goal | with overlays ms | x D (best) | goal | "
        "CPU ms per frame: D, track, overlays (all threads) |\n"
        "|---|--:|--:|--:|---|--:|--:|---|---|\n";
    for (const Size& size : kSizes) {
        if (!only.empty() && only != size.name) continue;
        std::printf("writing %d frames of %dx%d with tetrafix sample to %s ...\n", kFrames,
                    size.width, size.height, work.string().c_str());
        std::fflush(stdout);
        std::error_code ec;
        // This clears leftovers from a previous size or run. Errors are ignored through `ec`.
        fs::remove_all(work, ec);
        WriteSequence(work / "frames", size);

        std::vector<Repeat> runs;
        for (int r = 0; r < repeats; ++r) {
            Repeat run;
            // Each repeat times decode, then plain track, then track with overlays, all on the
            // same written frames.
            run.decode = DecodePerFrame(work / "frames");
            run.track = TrackPerFrame(work, false);
            run.overlays = TrackPerFrame(work, true);
            runs.push_back(run);
            std::printf(
                "%s repeat %d: D %.2f ms, track %.2f ms (%.2f D), with overlays %.2f ms (%.2f "
                "D) per frame; load %.2f\n",
                size.name, r + 1, 1000 * run.decode.wall, 1000 * run.track.wall,
                run.track.wall / run.decode.wall, 1000 * run.overlays.wall,
                run.overlays.wall / run.decode.wall, LoadAverage());
            std::fflush(stdout);
        }
        fs::remove_all(work, ec);

        // This takes the median of one field of one timing across repeats, selected by pointers to
        // members.
        auto median = [&](Timing Repeat::*which, double Timing::*field) {
            std::vector<double> values;
            for (const Repeat& run : runs) values.push_back(run.*which.*field);
            return Median(values);
        };
        // The medians are taken separately, so t / d below is a ratio of medians, not the median
        // of the per-repeat ratios.
        const double d = median(&Repeat::decode, &Timing::wall);
        const double t = median(&Repeat::track, &Timing::wall);
        const double o = median(&Repeat::overlays, &Timing::wall);
        // The repeat with the least load from other processes gives the lowest ratio.
        double bestTrack = 1e300;
        double bestOverlays = 1e300;
        for (const Repeat& run : runs) {
            // The best ratios pair each repeat's track time with that same repeat's decode time.
            bestTrack = std::min(bestTrack, run.track.wall / run.decode.wall);
            bestOverlays = std::min(bestOverlays, run.overlays.wall / run.decode.wall);
        }
        char row[512];
        std::snprintf(row, sizeof row,
                      "| %s (%dx%d) | %.2f | %.2f | %.2f (%.2f) | <= %.1f %s | %.2f | %.2f (%.2f) "
                      "| <= %.1f %s | %.2f, %.2f, %.2f |\n",
                      size.name, size.width, size.height, 1000 * d, 1000 * t, t / d, bestTrack,
                      kTrackGoal, Verdict(t / d, kTrackGoal), 1000 * o, o / d, bestOverlays,
                      kOverlayGoal, Verdict(o / d, kOverlayGoal),
                      1000 * median(&Repeat::decode, &Timing::cpu),
                      1000 * median(&Repeat::track, &Timing::cpu),
                      1000 * median(&Repeat::overlays, &Timing::cpu));
        table += row;
    }
    char tail[256];
    std::snprintf(tail, sizeof tail,
                  "\nLoad average before %.2f, after %.2f (%ld cores; the tool used %d "
                  "threads' worth).\n",
                  loadBefore, LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN), tfx::WorkerThreads());
    table += tail;
    std::printf("\n%s", table.c_str());
    if (!summary.empty()) {
        std::FILE* file = std::fopen(summary.c_str(), "w");
        // If the summary file cannot be opened, it is silently skipped.
        if (file != nullptr) {
            std::fputs(table.c_str(), file);
            std::fclose(file);
        }
    }
    // The exit status is 0 whether goals were met or missed.
    return 0;
}

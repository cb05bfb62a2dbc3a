// Wall time per frame of `tetrafix track` on a 1080p sequence, with and without overlays, against
// D: libpng alone decoding the same frame. Prints a table and the goals; writes it as Markdown
// when given --summary=FILE. Run by scripts/bench_track.sh.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_buffer.h"
#include "png_io.h"
#include "synth.h"
#include "track_command.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 200;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kRepeats = 3;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// CPU time of every thread of the process: on a busy machine wall time says little, and this
// shows what the work itself costs.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Timing {
    double wall = 0;  // per frame
    double cpu = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A turning, moving card with a soft gradient on it, written as a renderer writes (default zlib
// level, adaptive filters): decoding costs what it costs on real renders of flat graphics.
void WriteSequence(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kFrames; ++i) {
        tfx::FrameBuffer frame;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.rowBytes = kWidth * 4;
        frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * kHeight, 0);
        tfx::QuadPose pose;
        pose.angleDegrees = 0.3 * i;
        pose.areaFraction = 0.3;
        pose.shiftX = 1.5 * i - 150;
        double x[4];
        double y[4];
        tfx::PoseQuad(kWidth, kHeight, pose, x, y);
        tfx::PaintQuad(frame.pixels.data(), kWidth, kHeight, frame.rowBytes, x, y, 200, 120, 40);
        for (int32_t row = 0; row < kHeight; ++row) {
            uint8_t* p = frame.Row(row);
            for (int32_t col = 0; col < kWidth; ++col, p += 4) {
                if (p[0] != 0) p[3] = static_cast<uint8_t>((col + row) / 16);
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        std::string error;
        if (!tfx::WritePngFrame((folder / name).string(), frame, error)) {
            std::fprintf(stderr, "track_bench: %s\n", error.c_str());
            std::exit(1);
        }
    }
}

Timing DecodePerFrame(const fs::path& folder) {
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        tfx::FrameBuffer frame;
        std::string error;
        if (!tfx::ReadPngFrame((folder / name).string(), frame, error, tfx::kMaxDetectPixels,
                               tfx::PixelOrder::kRgba)) {
            std::fprintf(stderr, "track_bench: %s\n", error.c_str());
            std::exit(1);
        }
    }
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
    std::FILE* sink = std::fopen("/dev/null", "w");
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    const int status = tfx::RunTrackCommand(args, sink, sink);
    const Timing timing{Seconds(start) / kFrames, (CpuSeconds() - cpu) / kFrames};
    std::fclose(sink);
    if (status != 0) {
        std::fprintf(stderr, "track_bench: tetrafix track ended with %d\n", status);
        std::exit(1);
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    std::string summary;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--summary=", 0) == 0) summary = arg.substr(10);
    }
    const fs::path work = fs::temp_directory_path() /
                          ("tetrafix-track-bench-" + std::to_string(static_cast<long>(getpid())));
    std::printf("writing %d frames of %dx%d to %s ...\n", kFrames, kWidth, kHeight,
                work.string().c_str());
    std::fflush(stdout);
    WriteSequence(work / "frames");

    std::vector<Timing> runs[3];
    for (int r = 0; r < kRepeats; ++r) {
        runs[0].push_back(DecodePerFrame(work / "frames"));
        runs[1].push_back(TrackPerFrame(work, false));
        runs[2].push_back(TrackPerFrame(work, true));
        std::printf("repeat %d: D %.2f ms, track %.2f ms, with overlays %.2f ms per frame\n", r + 1,
                    1000 * runs[0].back().wall, 1000 * runs[1].back().wall,
                    1000 * runs[2].back().wall);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(work, ec);

    auto median = [&](int which, double Timing::*field) {
        std::vector<double> values;
        for (const Timing& t : runs[which]) values.push_back(t.*field);
        return Median(values);
    };
    const double d = median(0, &Timing::wall);
    const double t = median(1, &Timing::wall);
    const double o = median(2, &Timing::wall);
    const double dc = median(0, &Timing::cpu);
    const double tc = median(1, &Timing::cpu);
    const double oc = median(2, &Timing::cpu);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    char table[1536];
    std::snprintf(table, sizeof table,
                  "| %d frames of %dx%d, median of %d | wall ms per frame | x D | goal | CPU ms "
                  "per frame (all threads) |\n"
                  "|---|---|---|---|---|\n"
                  "| D: libpng decoding the frame | %.2f | 1.00 | | %.2f |\n"
                  "| `tetrafix track` (keyframes, JSON) | %.2f | %.2f | <= 1.2 %s | %.2f |\n"
                  "| `tetrafix track` with `--overlay` | %.2f | %.2f | <= 1.6 %s | %.2f |\n"
                  "\nLoad average at the end: %.2f (%ld cores).\n",
                  kFrames, kWidth, kHeight, kRepeats, 1000 * d, 1000 * dc, 1000 * t, t / d,
                  t / d <= 1.2 ? "(met)" : "(missed)", 1000 * tc, 1000 * o, o / d,
                  o / d <= 1.6 ? "(met)" : "(missed)", 1000 * oc, load[0],
                  sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("\n%s", table);
    if (!summary.empty()) {
        std::FILE* file = std::fopen(summary.c_str(), "w");
        if (file != nullptr) {
            std::fputs(table, file);
            std::fclose(file);
        }
    }
    return 0;
}

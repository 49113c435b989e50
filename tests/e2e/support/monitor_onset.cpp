// Records a sink's monitor and prints the wall-clock moment (milliseconds since the epoch, with
// fractions) at which its first audible sample (−50 dBFS, as the program judges a file's) was played: how an end-to-end test learns when a bell
// was heard, to set beside what the program measured itself.
//
//   monitor_onset SERVER SINK SECONDS
//
// Prints "recording" once samples come in, then the moment; exits 1 when nothing loud is played
// within SECONDS.
#include "../../support/sound_server.h"
#include "bells/audio_decoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: monitor_onset SERVER SINK SECONDS\n");
        return 2;
    }
    const int limitMs = std::atoi(argv[3]) * 1000;
    // The recording's moments are on the steady clock; one reading of both clocks maps them.
    const auto steady0 = std::chrono::steady_clock::now();
    const auto wall0 = std::chrono::system_clock::now();
    kk::testing::MonitorRecording monitor(QByteArray(argv[1]), argv[2]);
    if (!monitor.waitUntilRecorded(std::chrono::steady_clock::now(), 10000)) {
        std::fprintf(stderr, "monitor_onset: the monitor gave no samples\n");
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    if (!monitor.waitForSound(1000, limitMs))
        return 1;
    const auto onset = monitor.firstSound(steady0, kk::kAudibleSample);
    if (!onset)
        return 1;
    const double ms = std::chrono::duration<double, std::milli>(wall0.time_since_epoch()).count()
        + std::chrono::duration<double, std::milli>(*onset - steady0).count();
    std::printf("%.3f\n", ms);
    return 0;
}

#pragma once
// The source switch of the settings window as plain geometry: which source a release over the
// track chooses, and where the knob sits for a source. The window draws; this decides.

#include "core/program_folder.h"

namespace kk {

// The track is 56 x 22 with an 18 x 18 knob; "Сервер" is on the left, "Локально" on the right.
constexpr int kSwitchTrackWidth = 56;
constexpr int kSwitchKnobWidth = 18;

// A release right of the track's middle chooses local, anywhere else the server.
constexpr SchemeSource sourceForRelease(double x, double trackWidth = kSwitchTrackWidth)
{
    return x > trackWidth / 2 ? SchemeSource::Local : SchemeSource::Server;
}

// The knob's left edge: 2 from the left for the server, 2 from the right for local.
constexpr int switchKnobX(SchemeSource source, int trackWidth = kSwitchTrackWidth, int knobWidth = kSwitchKnobWidth)
{
    return source == SchemeSource::Local ? trackWidth - knobWidth - 2 : 2;
}

} // namespace kk

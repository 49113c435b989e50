#pragma once
// Output straight to ALSA's default device, for machines where no sound server answers.

#include "bells/audio_output.h"

#include <memory>

namespace kk {

// Null when the default device cannot be opened: then nothing can be heard.
std::unique_ptr<AudioOutput> openDeviceOutput();

} // namespace kk

#include "bells/sound_port.h"

namespace kk {

SoundPort::~SoundPort() = default;

} // namespace kk

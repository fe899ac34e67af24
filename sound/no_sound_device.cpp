// Built where ALSA's headers were not found: there is no sound device, and
// the speaker rings the terminal's bell.
#include "sound/speaker.h"

namespace rvt {

std::unique_ptr<SoundOutput> makeAlsaOutput() { return nullptr; }

}  // namespace rvt

// What the speaker may use, as the program's settings give it.
#pragma once

namespace rvt {

// RVT_SOUND: what the speaker may use.
enum class SoundSetting {
    Auto,  // the sound device, or the terminal's bell where there is none
    Bell,  // the terminal's bell only
    Off,   // nothing
};

// What the speaker takes from the program's settings.
struct SpeakerSettings {
    SoundSetting sound = SoundSetting::Auto;
    // A login from another machine (SSH_CONNECTION or SSH_TTY set): the
    // sound device would play in the wrong room, the terminal's bell does not.
    bool remoteLogin = false;
    // The Linux console (TERM linux or one of its variants), whose bell
    // takes a pitch and a length for each note.
    bool linuxConsole = false;
};

}  // namespace rvt

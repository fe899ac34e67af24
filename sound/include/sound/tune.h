// The speaker's music notation (MB, On, Tn, Ln and the notes A to G) and a
// tune parsed from it: the notes with their pitches and lengths.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

namespace rvt {

// A parsed tune: what the speaker would sound.
struct Note {
    int octave;
    int semitone;        // 0 = C ... 11 = B
    double frequencyHz;  // equal temperament: A of octave 3 is 440 Hz
    double seconds;
};
struct Tune {
    bool background = false;
    std::vector<Note> notes;
};

// A tune refused: a command outside the notation, or a number out of its
// range; what() says which, as "tune: " and the reason.
class TuneRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Parses the music notation; any command outside it is refused (TuneRefused).
Tune parseTune(std::string_view music);

}  // namespace rvt

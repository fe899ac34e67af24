// The speaker's music notation: MB, On, Tn, Ln and the notes A to G.
#include <cctype>
#include <cmath>

#include "sound/tune.h"

#include <string>

namespace rvt {

namespace {

[[noreturn]] void refuseTune(const std::string& why) {
    throw TuneRefused("tune: " + why);
}

// toupper takes only an unsigned char's value or EOF, and a plain char above 127 may be negative.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// Reads the number after a command letter; refuses a command without one.
int readNumber(std::string_view music, std::size_t& i, char command) {
    std::size_t start = i;
    long value = 0;
    while (i < music.size() && std::isdigit(static_cast<unsigned char>(music[i]))) {
        value = value * 10 + (music[i] - '0');
        // Tested after each digit, so value is at most 327679 when it is refused and a long row of
        // digits cannot overflow it.
        if (value > 32767) refuseTune(std::string("number too large after ") + command);
        ++i;
    }
    // No digit was taken. A number must follow its letter directly, so "O 3" is refused like a
    // bare "O".
    if (i == start) refuseTune(std::string("number missing after ") + command);
    return static_cast<int>(value);
}

}  // namespace

Tune parseTune(std::string_view music) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    Tune tune;
    // These three hold until a command changes them: in "CL8D" the C lasts 0.5 s and the D 0.25 s.
    int octave = 4;
    int tempo = 120;
    int length = 4;
    std::size_t i = 0;
    while (i < music.size()) {
        const char c = music[i];
        const int u = upper(c);
        ++i;
        if (c == ' ' || c == ';') continue;
        if (u == 'M') {
            if (i >= music.size() || upper(music[i]) != 'B') refuseTune("unknown M command");
            ++i;
            tune.background = true;
        } else if (u == 'O') {
            octave = readNumber(music, i, 'O');
            if (octave > 6) refuseTune("octave out of range");
        } else if (u == 'T') {
            tempo = readNumber(music, i, 'T');
            if (tempo < 32 || tempo > 255) refuseTune("tempo out of range");
        } else if (u == 'L') {
            length = readNumber(music, i, 'L');
            if (length < 1 || length > 64) refuseTune("length out of range");
        } else if (u >= 'A' && u <= 'G') {
            Note note{};
            note.octave = octave;
            note.semitone = kSemitone[u - 'A'];
            // Twelve semitones double the pitch, counted from A of octave 3: A of octave 4 is 880
            // Hz, C of octave 3 about 261.6 Hz.
            note.frequencyHz = 440.0 * std::pow(2.0, (octave - 3) + (note.semitone - 9) / 12.0);
            // 240.0 keeps the divisions in floating point; in whole numbers a tempo of 255 would
            // give 0.
            note.seconds = 240.0 / tempo / length;
            tune.notes.push_back(note);
        } else {
            refuseTune(std::string("unknown command ") + c);
        }
    }
    return tune;
}

}  // namespace rvt

// The speaker's music notation.

#include <gtest/gtest.h>

#include <cmath>

#include "memory_device.h"
#include "sound/tune.h"

namespace rvt {
namespace {

// At t116 a quarter note lasts 60/116 seconds, so a sixteenth lasts a quarter of that, about
// 0.129. Semitones count from C as 0, which makes D 2 and E 4.
TEST(Tune, TheErrorTuneIsTwoSixteenthsInTheBackground) {
    const Tune t = parseTune("mB o3 t116 l16;D O2 E");
    EXPECT_TRUE(t.background);
    ASSERT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.notes[0].octave, 3);
    EXPECT_EQ(t.notes[0].semitone, 2);
    EXPECT_EQ(t.notes[1].octave, 2);
    EXPECT_EQ(t.notes[1].semitone, 4);
    EXPECT_NEAR(t.notes[0].seconds, 60.0 / 116 / 4, 1e-9);
    EXPECT_NEAR(t.notes[1].seconds, 60.0 / 116 / 4, 1e-9);
    // Equal temperament: an octave doubles the frequency.
    EXPECT_NEAR(parseTune("o3a").notes[0].frequencyHz, 440.0, 1e-9);
    EXPECT_NEAR(parseTune("o4a").notes[0].frequencyHz, 880.0, 1e-9);
    // D lies seven semitones below the A of the same octave, so about 293.7 Hz.
    EXPECT_NEAR(t.notes[0].frequencyHz, 440.0 * std::pow(2.0, -7 / 12.0), 1e-9);
}

TEST(Tune, CommandsOutsideTheNotationAreRefused) {
    for (const char* music : {"X", "MF", "M", "O7", "O", "T10", "T300", "L0", "L65", "C#", "P4", "N12", "C8"}) {
        EXPECT_THROW(parseTune(music), TuneRefused) << music;
        // The program's console refuses it as error 5.
        test::InMemoryConsole console;
        // ADD_FAILURE is reached only if playTune returns; an exception of another type leaves the
        // test body and fails it too.
        try {
            console.playTune(music);
            ADD_FAILURE() << music << " was accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 5) << music;
        }
    }
}

TEST(Tune, BlanksAndSemicolonsPlayNothing) {
    EXPECT_TRUE(parseTune(" ;; ").notes.empty());
    // Without an mB command the tune is not a background one.
    EXPECT_FALSE(parseTune("c d").background);
    EXPECT_EQ(parseTune("c;d e").notes.size(), 3u);
}

}  // namespace
}  // namespace rvt

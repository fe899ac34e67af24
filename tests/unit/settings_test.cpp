// The settings a program takes from its environment, read from explicit
// environments.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "console/settings.h"
#include "shared/chain_settings.h"

namespace rvt {
namespace {

// An environment of the variables given, and no others.
struct FakeEnvironment {
    // A name that is absent reads as unset (a null pointer), one mapped to "" as set but empty.
    // Some settings tell the two apart.
    std::map<std::string, std::string> variables;
    // The lookup hands out pointers into the map, good for as long as this object lives and its
    // map is unchanged. For a temporary, as in most of the tests, that is until the end of the
    // full expression.
    Settings settings() const {
        return settingsFrom([this](const char* name) -> const char* {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        }, kEverySetting);
    }
    // The same lookup for the settings of the chain, which have their own reader and their own set
    // of names.
    ChainSettings chainSettings() const {
        return chainSettingsFrom([this](const char* name) -> const char* {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        }, kEveryChainSetting);
    }
};

// Either SSH variable is enough for a remote login, but an empty one counts as unset. The console
// is known by the name "linux" alone or followed by a hyphen: "linux-16color" is one and
// "linuxish" is not, so comparing the first five letters would not do.
TEST(Settings, ARemoteLoginAndTheLinuxConsoleAreFound) {
    struct Case {
        std::map<std::string, std::string> variables;
        bool remote;
        bool linuxConsole;
    };
    const Case cases[] = {
        {{{"TERM", "xterm-256color"}}, false, false},
        {{{"SSH_CONNECTION", "10.0.0.2 50000 10.0.0.1 22"}, {"TERM", "xterm"}}, true, false},
        {{{"SSH_TTY", "/dev/pts/3"}, {"TERM", "linux"}}, true, true},
        {{{"SSH_CONNECTION", ""}, {"SSH_TTY", ""}, {"TERM", "linux"}}, false, true},
        {{{"TERM", "linux-16color"}}, false, true},
        {{{"TERM", "linuxish"}}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        const Settings s = FakeEnvironment{c.variables}.settings();
        // Asks contains first because at throws for a name that is missing, as in the last case.
        const std::string term = c.variables.contains("TERM") ? c.variables.at("TERM") : "(unset)";
        EXPECT_EQ(s.speaker.remoteLogin, c.remote) << term;
        EXPECT_EQ(s.speaker.linuxConsole, c.linuxConsole) << term;
        // None of the cases sets RVT_SOUND, so the login and the console must leave the sound
        // setting itself alone.
        EXPECT_EQ(s.speaker.sound, SoundSetting::Auto) << term;
        EXPECT_FALSE(s.refused) << term;
    }
}

// The cases pin which source wins. RVT_VIDEO_MODE beats the terminal in both directions, giving
// colour to a vt100 and monochrome to an xterm. COLORTERM raises the colours to 24-bit, but not
// with STY set, and NO_COLOR turns a colour terminal monochrome.
TEST(Settings, VideoModeAndColoursFollowTheTerminalAndTheVariables) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        // In these cases 2 goes with the colour modes and 3 with monochrome.
        int field;
        ColourMode colours;
    };
    const Case cases[] = {
        {"a colour terminal", {{"TERM", "xterm-256color"}}, 2, ColourMode::Ansi16},
        {"24-bit asked for", {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, 2, ColourMode::TrueColour},
        {"24bit spelled so", {{"TERM", "xterm-256color"}, {"COLORTERM", "24bit"}}, 2, ColourMode::TrueColour},
        {"24-bit inside GNU screen",
         {{"TERM", "screen-256color"}, {"COLORTERM", "truecolor"}, {"STY", "1.pts-0.host"}},
         2,
         ColourMode::Ansi16},
        {"NO_COLOR", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, 3, ColourMode::Monochrome},
        {"a terminal without colours", {{"TERM", "vt100"}}, 3, ColourMode::Monochrome},
        {"no TERM", {}, 3, ColourMode::Monochrome},
        {"RVT_VIDEO_MODE over the terminal", {{"TERM", "vt100"}, {"RVT_VIDEO_MODE", "2"}}, 2, ColourMode::Ansi16},
        {"monochrome asked for", {{"TERM", "xterm-256color"}, {"RVT_VIDEO_MODE", "3"}}, 3, ColourMode::Monochrome},
    };
    for (const Case& c : cases) {
        const Settings s = FakeEnvironment{c.variables}.settings();
        EXPECT_EQ(s.videoModeField, c.field) << c.what;
        EXPECT_EQ(s.colourMode, c.colours) << c.what;
    }
}

TEST(Settings, TheTerminalsEntryAndKeysAreLookedUpForTerm) {
    // Needs a description of the terminal "linux" that can be found where the test runs.
    const Settings linuxConsole = FakeEnvironment{{{"TERM", "linux"}}}.settings();
    EXPECT_EQ(linuxConsole.terminal.name, "linux");
    EXPECT_TRUE(linuxConsole.terminal.addressesCursor());
    EXPECT_FALSE(linuxConsole.keys().empty());
    // With no TERM there is no entry to look up. The result is still a usable Settings object,
    // whose terminal cannot address the cursor and whose list of keys is empty.
    const Settings none = FakeEnvironment{}.settings();
    EXPECT_FALSE(none.terminal.addressesCursor());
    EXPECT_TRUE(none.keys().empty());
}

// A refused value does not throw out of settingsFrom. The report comes back in refused, with the
// value in quotes, and the caller decides when to end with it.
TEST(Settings, ARefusedValueIsKeptAsTheReportToEndWith) {
    const Settings video = FakeEnvironment{{{"TERM", "xterm"}, {"RVT_VIDEO_MODE", "7"}}}.settings();
    // Must be an assertion that ends the test, as the next line dereferences the optional.
    ASSERT_TRUE(video.refused);
    EXPECT_EQ(*video.refused, "RVT_VIDEO_MODE must be 0, 1, 2 or 3, not \"7\"");
    const Settings sound = FakeEnvironment{{{"TERM", "xterm"}, {"RVT_SOUND", "loud"}}}.settings();
    ASSERT_TRUE(sound.refused);
    EXPECT_EQ(*sound.refused, "RVT_SOUND must be auto, bell or off, not \"loud\"");
}

// The path is split at its colons and empty parts are dropped: "/opt/rvt::/srv/shop/bin:" has four
// parts, two of them empty, which leaves two directories. The descriptor stays text at this stage,
// so "x7" passes through though it is no number.
TEST(Settings, TheProgramPathTheRecordsDescriptorAndItsFileAreTakenAsGiven) {
    const ChainSettings s = FakeEnvironment{{{"RVT_PROGRAM_PATH", "/opt/rvt::/srv/shop/bin:"},
                                             {"RVT_HANDOVER_FD", "x7"},
                                             {"RVT_RECORD_OUT", "shop/record.txt"}}}
                                .chainSettings();
    EXPECT_EQ(s.programPath, (std::vector<std::string>{"/opt/rvt", "/srv/shop/bin"}));
    EXPECT_EQ(s.handOverDescriptor, "x7") << "checked where the record is taken over";
    EXPECT_EQ(s.recordOut, "shop/record.txt");
    const ChainSettings empty = FakeEnvironment{{{"RVT_RECORD_OUT", ""}}}.chainSettings();
    EXPECT_EQ(empty.recordOut, "")
        << "set but empty: a file that cannot be written, not the terminal";
    // Unset leaves the optionals without a value, unlike the empty string just above. The path has
    // no such difference to show: unset is simply an empty list.
    const ChainSettings none = FakeEnvironment{}.chainSettings();
    EXPECT_TRUE(none.programPath.empty());
    EXPECT_FALSE(none.handOverDescriptor);
    EXPECT_FALSE(none.recordOut);
}

// A program looks only at the variables of the settings it reads (beside
// the record's descriptor and the multiplexers' own marks), so that a wrong
// value of any other is neither refused nor used.
TEST(Settings, OnlyTheVariablesOfTheSettingsReadAreLookedAt) {
    // Asked for whichever setting is read, so they are added to what each case expects.
    const std::set<std::string> always = {"TMUX", "STY"};
    struct Case {
        Setting setting;
        std::set<std::string> variables;
    };
    const Case cases[] = {
        {Setting::Terminal, {"TERM"}},
        {Setting::VideoMode, {"RVT_VIDEO_MODE"}},
        {Setting::NoColour, {"NO_COLOR"}},
        {Setting::ColourTerm, {"COLORTERM"}},
        {Setting::Locale, {"LC_ALL", "LC_CTYPE", "LANG"}},
        {Setting::Sound, {"RVT_SOUND"}},
        {Setting::RemoteLogin, {"SSH_CONNECTION", "SSH_TTY"}},
    };
    for (const Case& c : cases) {
        // Collects the names asked for. The lookup answers null to each, so the set holds what is
        // read when nothing is set.
        std::set<std::string> asked;
        settingsFrom(
            [&asked](const char* name) -> const char* {
                asked.insert(name);
                return nullptr;
            },
            {c.setting}, TerminalEntryRead::Deferred);
        // The comparison is for equality and not for inclusion: a variable asked for without need
        // fails the case just as a missing one does.
        std::set<std::string> expected = always;
        expected.insert(c.variables.begin(), c.variables.end());
        // The set is sorted, so the name in the message is the first by alphabet; the locale case
        // prints "3 LANG".
        EXPECT_EQ(asked, expected) << c.variables.size() << " " << *c.variables.begin();
    }
    // The chain's: the record's descriptor always.
    struct ChainCase {
        ChainSetting setting;
        std::set<std::string> variables;
    };
    // The descriptor's name stands in both cases because it is asked for whichever chain setting
    // is read.
    for (const ChainCase& c : {ChainCase{ChainSetting::ProgramPath, {"RVT_PROGRAM_PATH", "RVT_HANDOVER_FD"}},
                               ChainCase{ChainSetting::RecordOut, {"RVT_RECORD_OUT", "RVT_HANDOVER_FD"}}}) {
        std::set<std::string> asked;
        chainSettingsFrom(
            [&asked](const char* name) -> const char* {
                asked.insert(name);
                return nullptr;
            },
            {c.setting});
        EXPECT_EQ(asked, c.variables) << *c.variables.begin();
    }
}

TEST(Settings, AWrongValueOfASettingNotReadEndsNothing) {
    // Two values are wrong, the video mode and the sound. The others are good values that must not
    // show up in the result unless their setting is read.
    const std::map<std::string, std::string> wrong = {
        {"TERM", "xterm"}, {"RVT_VIDEO_MODE", "7"}, {"RVT_SOUND", "loud"},
        {"RVT_PROGRAM_PATH", "/opt/rvt"}, {"RVT_RECORD_OUT", "record.txt"}, {"SSH_TTY", "/dev/pts/3"}};
    // Reads the same environment each time, so the results differ only by the set of settings
    // asked for.
    const auto settings = [&wrong](SettingsRead reads) {
        return settingsFrom(
            [&wrong](const char* name) -> const char* {
                const auto found = wrong.find(name);
                return found == wrong.end() ? nullptr : found->second.c_str();
            },
            reads);
    };
    // Neither wrong variable belongs to these three settings, so nothing is refused. The sound
    // keeps its default, and SSH_TTY, though set, makes no remote login.
    const Settings menu = settings({Setting::Terminal, Setting::Locale, Setting::ColourTerm});
    EXPECT_FALSE(menu.refused);
    EXPECT_EQ(menu.speaker.sound, SoundSetting::Auto);
    EXPECT_FALSE(menu.speaker.remoteLogin);
    EXPECT_EQ(menu.terminal.name, "xterm");
    // With an empty set of settings the path and the record's file stay unset, though the
    // environment has both.
    const ChainSettings menuChain = chainSettingsFrom(
        [&wrong](const char* name) -> const char* {
            const auto found = wrong.find(name);
            return found == wrong.end() ? nullptr : found->second.c_str();
        },
        {});
    EXPECT_TRUE(menuChain.programPath.empty());
    EXPECT_FALSE(menuChain.recordOut);
    // Adding the sound to the settings read brings its refusal. The report names RVT_SOUND and not
    // RVT_VIDEO_MODE, whose wrong value is still unread.
    const Settings withTheTune = settings({Setting::Terminal, Setting::Sound});
    ASSERT_TRUE(withTheTune.refused);
    EXPECT_EQ(*withTheTune.refused, "RVT_SOUND must be auto, bell or off, not \"loud\"");
}

}  // namespace
}  // namespace rvt

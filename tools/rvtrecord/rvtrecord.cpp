// Prints a received hand-over record in readable form: every member by
// name, every non-empty slot by number. Linked or copied under the name of a
// program outside the system, it shows what that program would receive.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "console/renderer.h"
#include "console/terminal.h"
#include "console/terminfo.h"
#include "shared/handover.h"
#include "shared/program.h"
#include "shared/program_help.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
std::string number(std::int16_t v) { return std::to_string(v); }

struct Printer {
    std::ostringstream out;

    void operator()(const char* name, const rvt::Text& t) { out << name << " = " << quoted(t) << "\n"; }
    void operator()(const char* name, float v) { out << name << " = " << number(v) << "\n"; }
    template <typename T, std::size_t N>
    void operator()(const char* name, const std::array<T, N>& a) {
        if constexpr (std::is_same_v<T, rvt::Text>) {
            const char* prefix = std::string(name) == "slots" ? "slot " : nullptr;
            for (std::size_t i = 0; i < N; ++i) {
                if (a[i].empty()) continue;
                if (prefix) out << prefix << i << " = " << quoted(a[i]) << "\n";
                else out << name << "(" << i << ") = " << quoted(a[i]) << "\n";
            }
        } else {
            out << name << " =";
            for (std::size_t i = 0; i < N; ++i) out << " " << number(a[i]);
            out << "\n";
        }
    }
};

// The bytes that hand the terminal to the shell below the 25-row screen, in
// the sequences of the terminal's description: attributes off, the cursor
// shown at row 25, column 1, automatic margins on, then a new line.
std::string belowTheScreen(const std::optional<rvt::ConsoleState>& shown) {
    const rvt::TerminalDescription& terminal = rvt::thisTerminal();
    if (!terminal.addressesCursor()) return "\r\n";
    rvt::ConsoleState end = shown ? *shown : rvt::ConsoleState{};
    end.row = rvt::kRows;
    end.column = 1;
    end.pendingWrap = false;
    end.cursorPlaced = true;
    // The terminal shows the screen (and its cursor) as the previous program
    // left it.
    rvt::Renderer renderer(terminal, rvt::ColourMode::Ansi16, rvt::localeCharacters());
    if (shown) renderer.adopt(*shown);
    return renderer.leaveSequence(end, true) + "\r\n";
}

}  // namespace

// `--help` and `--version` alone.
std::optional<int> helpOrVersion(int argc, char** argv) {
    static constexpr rvt::ProgramHelp kHelp{
        "rvtrecord", "",
        "Shows the record handed over by the program that started it; it stands in for\n"
        "the store programs VRMAIN and LOOK, which are not part of this suite.",
        "",
        "rvtrecord(1)",
        "  RVT_RECORD_OUT    write the record into this file, not onto the terminal\n"};
    return rvt::answerHelpOrVersion(argc, argv, kHelp);
}

int main(int argc, char** argv) {
    if (!rvt::openClosedStandardDescriptors()) return 1;
    if (const auto status = helpOrVersion(argc, argv)) return *status;
    std::string self = argv[0];
    const auto slash = self.rfind('/');
    if (slash != std::string::npos) self = self.substr(slash + 1);

    std::optional<rvt::HandOver> handed;
    try {
        handed = rvt::receiveHandOver();
    } catch (const rvt::RecordError& e) {
        rvt::handBackTerminalMode(std::nullopt);
        std::fprintf(stderr, "%s: cannot take over the record: %s\n", rvt::printable(self).c_str(),
                     rvt::printable(e.what()).c_str());
        return 1;
    }

    Printer printer;
    if (!handed) {
        printer.out << "no record handed over\n";
    } else {
        printer.out << "record received by " << self << "\n";
        rvt::forEachMember(handed->state, printer);
        if (handed->console) {
            const auto& c = *handed->console;
            printer.out << "screen: cursor " << c.row << "," << c.column << (c.cursorVisible ? " shown" : " hidden")
                        << ", colours " << c.foreground << " on " << c.background << "\n";
        }
        if (!handed->unreadKeys.empty()) printer.out << "unread keys = " << quoted(handed->unreadKeys) << "\n";
    }
    const std::string text = printer.out.str();

    // The chain ends here: the terminal as it was before the chain.
    rvt::handBackTerminalMode(handed ? handed->terminalMode : std::nullopt);
    // With RVT_RECORD_OUT the record goes into that file and the screen
    // stays as the previous program left it.
    if (const char* file = std::getenv("RVT_RECORD_OUT")) {
        FILE* f = std::fopen(file, "w");
        if (!f) {
            std::fprintf(stderr, "%s: cannot write %s\n", rvt::printable(self).c_str(), rvt::printable(file).c_str());
            return 1;
        }
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return 0;
    }
    if (isatty(STDOUT_FILENO)) {
        // Go on below the 25-row screen with the terminal as the shell wants it.
        std::fputs(belowTheScreen(handed ? handed->console : std::nullopt).c_str(), stdout);
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

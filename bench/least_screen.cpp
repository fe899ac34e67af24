// What any program that paints the menu on the terminal must do, and no
// more: look up TERM's terminfo entry, learn the locale's character set,
// take the keyboard into raw mode, catch the signals that end or suspend
// it, write the screen's bytes (those of the file it is given) and give the
// mode back. Linked like the suite's programs (the same libtinfo and C++
// runtime), it is the mark of what their start-up could come to.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <initializer_list>

namespace {

void onSignal(int) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) return 1;
    // The character set, as a program must learn it to choose the glyphs'
    // bytes (these are chosen already).
    setlocale(LC_CTYPE, "");
    [[maybe_unused]] const char* characterSet = nl_langinfo(CODESET);
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    struct sigaction action {};
    action.sa_handler = onSignal;
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) sigaction(s, &action, nullptr);
    char screen[16384];
    const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
    const ssize_t length = file < 0 ? -1 : read(file, screen, sizeof screen);
    if (file >= 0) close(file);
    const bool written = length > 0 && write(STDOUT_FILENO, screen, static_cast<std::size_t>(length)) == length;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return written ? 0 : 1;
}

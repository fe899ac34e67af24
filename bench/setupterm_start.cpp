// The least a program that draws on the terminal must do: look up TERM's
// terminfo entry. Linked like the suite's programs (the same libtinfo and C++
// runtime), it is the mark their start-up is set against.

#include <term.h>

int main() {
    int status = 0;
    return setupterm(nullptr, 1, &status) == 0 ? 0 : 1;
}

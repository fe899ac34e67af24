// A program chain for the tests, on no terminal at all.
#pragma once

#include "shared/program.h"

namespace rvt::test {

class NoTerminal final : public TerminalHandOff {
public:
    void release(NextProgram) override {}
    void reclaim() override {}
    std::optional<termios> chainOriginalMode() const override { return std::nullopt; }
    std::string unreadKeys() const override { return {}; }
};

}  // namespace rvt::test

// The key decoder on arbitrary bytes in arbitrary chunks and timings: it
// never stalls with bytes pending past their deadline, and every key it
// returns is a character or a key without one.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Clock = rvt::KeyDecoder::Clock;
    // A few sequences of terminals' own, one the start of another, beside the grammar.
    rvt::KeyDecoder decoder({{"\x1b[[A", rvt::Key::function(1)},
                             {"\x1b[2$", rvt::Key::named(rvt::KeyName::Insert)},
                             {"\x1b[1", rvt::Key::function(30)},
                             {"\x1b[1~", rvt::Key::named(rvt::KeyName::Home)}});
    Clock::time_point now{};
    std::size_t i = 0;
    while (i < size) {
        // Each chunk: a length byte, a delay byte, then the bytes.
        const std::size_t length = data[i] % 8;
        const int delay = i + 1 < size ? data[i + 1] : 0;
        i += 2;
        const std::size_t take = i < size ? std::min(length, size - i) : 0;
        now += std::chrono::milliseconds(delay);
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), take), now);
        i += take;
        while (auto key = decoder.next(now)) {
            if (!key->hasCharacter() && key->value() != 0 && key->name() != rvt::KeyName::Function &&
                key->name() != rvt::KeyName::Alt) {
                std::abort();
            }
        }
    }
    now += rvt::KeyDecoder::kEscapeWait;
    while (decoder.next(now)) {
    }
    if (decoder.pending()) std::abort();
    decoder.endOfInput();
    return 0;
}

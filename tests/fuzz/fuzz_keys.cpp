// The key decoder on arbitrary bytes in arbitrary chunks and timings: it
// never stalls with bytes pending past their deadline, and every key it
// returns is one byte or a two-byte extended key.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Clock = rvt::KeyDecoder::Clock;
    rvt::KeyDecoder decoder;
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
            if (key->empty() || key->size() > 2 || (key->size() == 2 && (*key)[0] != '\0')) std::abort();
        }
    }
    now += rvt::KeyDecoder::kEscapeWait;
    while (decoder.next(now)) {
    }
    if (decoder.pending()) std::abort();
    decoder.endOfInput();
    return 0;
}

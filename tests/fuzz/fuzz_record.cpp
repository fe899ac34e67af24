// The hand-over record decoder on arbitrary bytes: a record is either
// refused or decoded, and a decoded one encodes back to the same bytes.
// Inputs whose first byte is even are taken as a payload and get a valid
// envelope (magic, version, length, checksum), so that the fuzzer reaches
// the members behind the checksum.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/record_codec.h"

namespace {

std::string envelope(std::string_view payload) {
    std::string r = "RVTREC";
    auto put = [&r](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) r.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(rvt::kRecordVersion, 2);
    put(payload.size(), 4);
    r.append(payload);
    put(rvt::crc32(r), 4);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = data[0] % 2 == 0 ? envelope(input) : std::string(input);
    try {
        const rvt::HandOver h = rvt::decodeRecord(bytes);
        if (rvt::encodeRecord(h) != bytes) std::abort();
    } catch (const rvt::RecordError&) {
    }
    return 0;
}

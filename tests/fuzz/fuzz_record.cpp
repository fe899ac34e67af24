// The hand-over record decoder on arbitrary bytes: a record is either
// refused or decoded. A decoded record of this version encodes back to the
// same bytes; one of an older version encodes as this version, which reads
// back to the same record.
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

// The version a decoded record's envelope names (after the six-byte magic).
unsigned versionOf(std::string_view record) {
    return static_cast<unsigned char>(record[6]) | static_cast<unsigned>(static_cast<unsigned char>(record[7])) << 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = data[0] % 2 == 0 ? envelope(input) : std::string(input);
    try {
        const rvt::HandOver h = rvt::decodeRecord(bytes);
        const std::string again = rvt::encodeRecord(h);
        if (versionOf(bytes) == rvt::kRecordVersion) {
            if (again != bytes) std::abort();
        } else if (rvt::encodeRecord(rvt::decodeRecord(again)) != again) {
            std::abort();
        }
    } catch (const rvt::RecordError&) {
    }
    return 0;
}

// The compiled terminfo entry reader on arbitrary bytes: it refuses them or
// gives an entry whose every capability, name and key lies inside the bytes
// it keeps, ended by a NUL there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "terminfo.h"
#include "terminfo_file.h"

namespace {

// A string of the entry: none, or one that ends inside the entry's bytes.
void checkInside(const char* value, const char* begin, const char* end) {
    if (value == nullptr) return;
    if (value < begin || value >= end) std::abort();
    if (std::memchr(value, '\0', static_cast<std::size_t>(end - value)) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
    std::memcpy(bytes.get(), data, size);
    const char* begin = bytes.get();
    const char* end = begin + size;
    const auto entry = rvt::CompiledEntry::fromBytes(std::move(bytes), size);
    if (!entry) return 0;
    for (std::size_t place = 0; place <= rvt::kStandardStrings; ++place) {
        (void)entry->flag(place);
        (void)entry->number(place);
        checkInside(entry->string(place), begin, end);
    }
    for (const auto kind : {rvt::CapabilityKind::Flag, rvt::CapabilityKind::Number, rvt::CapabilityKind::String}) {
        for (std::size_t rank = 0; rank < entry->extendedCount(kind); ++rank) {
            const char* name = entry->extendedName(kind, rank);
            if (name == nullptr) std::abort();
            checkInside(name, begin, end);
        }
    }
    for (std::size_t rank = 0; rank < entry->extendedCount(rvt::CapabilityKind::String); ++rank) {
        checkInside(entry->extendedString(rank), begin, end);
    }
    (void)rvt::entryDescription("fuzz", *entry);
    const rvt::KeySequences keys = rvt::entryKeys(*entry, nullptr);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys.bytes(i).data() < begin || keys.bytes(i).data() + keys.bytes(i).size() >= end) std::abort();
    }
    return 0;
}

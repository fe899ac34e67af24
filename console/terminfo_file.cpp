#include "terminfo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace rvt {

namespace {

// The magic numbers of the two formats.
constexpr int kLegacyMagic = 0432;
constexpr int kExtendedNumberMagic = 01036;
// The header's six numbers: the magic number, the size of the names, the
// counts of flags, numbers and strings, the size of the string table.
constexpr std::size_t kHeaderBytes = 12;
// The extended header's five numbers: the counts of extended flags, numbers
// and strings, the count of items in the extended string table, its size.
constexpr std::size_t kExtendedHeaderBytes = 10;

int shortAt(const char* bytes, std::size_t at) { return littleEndianShort(bytes, at); }

int longAt(const char* bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<std::int32_t>(value);
}

constexpr int kAbsent = -1;
constexpr int kCancelled = -2;

// The format pads a section that ends on an odd byte with one byte, where
// the file has it (the terminfo library reads on without it at the end).
std::size_t afterPadding(std::size_t at, std::size_t sectionBytes, std::size_t size) {
    return sectionBytes % 2 != 0 && at < size ? at + 1 : at;
}

// Whether every offset of a table of strings (but those of absent or
// cancelled ones, where `absentAllowed`) starts a string that ends with a
// NUL inside the table: one that starts no later than its last NUL.
bool offsetsInTable(const char* bytes, std::size_t offsetsAt, std::size_t count, std::size_t tableAt,
                    std::size_t tableSize, bool absentAllowed) {
    // The last NUL, looked for from the end: a table ends with one.
    const char* lastNul = nullptr;
    for (std::size_t i = tableSize; i > 0; --i) {
        if (bytes[tableAt + i - 1] == '\0') {
            lastNul = bytes + tableAt + i - 1;
            break;
        }
    }
    if (lastNul == nullptr) {
        // No string can start in the table: only absent ones may be named.
        for (std::size_t i = 0; i < count; ++i) {
            const int offset = shortAt(bytes, offsetsAt + kStringOffsetBytes * i);
            if (!absentAllowed || (offset != kAbsent && offset != kCancelled)) return false;
        }
        return true;
    }
    const auto lastStart = static_cast<unsigned>(lastNul - (bytes + tableAt));
    // Taken as unsigned 16-bit numbers moved up by two, -2 and -1 become 0
    // and 1 and every offset from 0 to the last start follows them, so that
    // one comparison checks each offset (and the loop runs in vector steps).
    const unsigned shift = absentAllowed ? 2 : 0;
    const unsigned highest = lastStart + shift;
    unsigned outside = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t offset;
        std::memcpy(&offset, bytes + offsetsAt + kStringOffsetBytes * i, sizeof offset);
        if constexpr (std::endian::native == std::endian::big) offset = static_cast<std::uint16_t>(offset >> 8 | offset << 8);
        outside |= static_cast<std::uint16_t>(offset + shift) > highest;
    }
    return outside == 0;
}

}  // namespace

std::optional<CompiledEntry> CompiledEntry::fromBytes(std::unique_ptr<char[]> bytes, std::size_t size) {
    CompiledEntry entry(std::move(bytes), size);
    if (!entry.parse()) return std::nullopt;
    return entry;
}

bool CompiledEntry::parse() {
    const char* bytes = bytes_.get();
    if (size_ < kHeaderBytes) return false;
    const int magic = shortAt(bytes, 0);
    std::size_t largest = 0;
    if (magic == kLegacyMagic) {
        numberWidth_ = 2;
        largest = kLargestLegacyEntry;
    } else if (magic == kExtendedNumberMagic) {
        numberWidth_ = 4;
        largest = kLargestExtendedNumberEntry;
    } else {
        return false;
    }
    if (size_ > largest) return false;
    const int nameSize = shortAt(bytes, 2);
    const int flagCount = shortAt(bytes, 4);
    const int numberCount = shortAt(bytes, 6);
    const int stringCount = shortAt(bytes, 8);
    const int tableSize = shortAt(bytes, 10);
    if (nameSize < 0 || flagCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0) return false;
    if (static_cast<std::size_t>(flagCount) > kStandardFlags || static_cast<std::size_t>(numberCount) > kStandardNumbers ||
        static_cast<std::size_t>(stringCount) > kStandardStrings) {
        return false;
    }
    // The sections in their order; none may reach past the file's end.
    std::size_t at = kHeaderBytes + static_cast<std::size_t>(nameSize);
    flags_ = {at, static_cast<std::size_t>(flagCount)};
    at = afterPadding(at + flags_.count, static_cast<std::size_t>(nameSize + flagCount), size_);
    numbers_ = {at, static_cast<std::size_t>(numberCount)};
    at += numbers_.count * numberWidth_;
    strings_ = {at, static_cast<std::size_t>(stringCount)};
    at += strings_.count * kStringOffsetBytes;
    stringTable_ = at;
    at += static_cast<std::size_t>(tableSize);
    if (at > size_) return false;
    if (!offsetsInTable(bytes, strings_.at, strings_.count, stringTable_, static_cast<std::size_t>(tableSize), true)) {
        return false;
    }
    return parseExtended(afterPadding(at, static_cast<std::size_t>(tableSize), size_));
}

bool CompiledEntry::parseExtended(std::size_t at) {
    const char* bytes = bytes_.get();
    // An entry without extended capabilities ends here, or has a header
    // that counts none (the terminfo library takes one that counts nothing
    // above zero as none).
    if (size_ - at < kExtendedHeaderBytes) return true;
    int header[5];
    bool countsAny = false;
    for (std::size_t i = 0; i < 5; ++i) {
        header[i] = shortAt(bytes, at + kStringOffsetBytes * i);
        countsAny = countsAny || header[i] > 0;
    }
    if (!countsAny) return true;
    for (const int n : header) {
        if (n < 0) return false;
    }
    const auto flagCount = static_cast<std::size_t>(header[0]);
    const auto numberCount = static_cast<std::size_t>(header[1]);
    const auto stringCount = static_cast<std::size_t>(header[2]);
    const auto tableSize = static_cast<std::size_t>(header[4]);
    at += kExtendedHeaderBytes;
    extendedFlags_ = {at, flagCount};
    at = afterPadding(at + flagCount, flagCount, size_);
    extendedNumbers_ = {at, numberCount};
    at += numberCount * numberWidth_;
    extendedStrings_ = {at, stringCount};
    at += stringCount * kStringOffsetBytes;
    // Each extended capability's name, the flags' first, then the numbers'
    // and the strings'.
    extendedNames_ = at;
    const std::size_t nameCount = flagCount + numberCount + stringCount;
    at += nameCount * kStringOffsetBytes;
    extendedTable_ = at;
    at += tableSize;
    if (at > size_) return false;
    if (!offsetsInTable(bytes, extendedStrings_.at, stringCount, extendedTable_, tableSize, true)) return false;
    // The names follow the strings in the table, and their offsets count
    // from the end of the strings: the terminfo library takes that as the
    // sum of the strings' lengths, each with its NUL.
    std::size_t namesFrom = 0;
    for (std::size_t rank = 0; rank < stringCount; ++rank) {
        if (const char* value = stringAt(extendedStrings_.at + kStringOffsetBytes * rank, extendedTable_)) {
            namesFrom += std::strlen(value) + 1;
        }
    }
    if (namesFrom > tableSize) return false;
    extendedNameTable_ = extendedTable_ + namesFrom;
    return offsetsInTable(bytes, extendedNames_, nameCount, extendedNameTable_, tableSize - namesFrom, false);
}

int CompiledEntry::numberAt(std::size_t at) const {
    const int value = numberWidth_ == 2 ? shortAt(bytes_.get(), at) : longAt(bytes_.get(), at);
    return value < 0 ? kAbsent : value;
}

int CompiledEntry::number(std::size_t place) const {
    return place < numbers_.count ? numberAt(numbers_.at + numberWidth_ * place) : kAbsent;
}

void CompiledEntry::extendedRanks(CapabilityKind kind, std::span<const char* const> names,
                                  std::span<std::optional<std::size_t>> ranks) const {
    const std::size_t before = namesBefore(kind);
    // The first characters of the names looked for: most of the entry's
    // names (the keys' k...) are passed over on their first character.
    std::array<bool, 256> leads{};
    for (const char* name : names) leads[static_cast<unsigned char>(name[0])] = true;
    const std::size_t count = extendedCount(kind);
    for (std::size_t rank = 0; rank < count; ++rank) {
        // Every name's offset was found inside the table when it was read.
        std::uint16_t offset;
        std::memcpy(&offset, bytes_.get() + extendedNames_ + kStringOffsetBytes * (before + rank), sizeof offset);
        if constexpr (std::endian::native == std::endian::big) offset = static_cast<std::uint16_t>(offset >> 8 | offset << 8);
        const char* candidate = bytes_.get() + extendedNameTable_ + offset;
        if (!leads[static_cast<unsigned char>(candidate[0])]) continue;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!ranks[i] && std::string_view(candidate) == names[i]) ranks[i] = rank;
        }
    }
}

int CompiledEntry::extendedNumber(std::size_t rank) const {
    return rank < extendedNumbers_.count ? numberAt(extendedNumbers_.at + numberWidth_ * rank) : kAbsent;
}

std::optional<CompiledEntry> readCompiledEntry(const std::string& path) {
    // Not blocking on a FIFO, nor taking a terminal as the controlling one:
    // what is no regular file is refused once it is open.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    std::optional<CompiledEntry> entry;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::size_t>(status.st_size) <= kLargestExtendedNumberEntry) {
        const auto size = static_cast<std::size_t>(status.st_size);
        auto bytes = std::make_unique_for_overwrite<char[]>(size);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(descriptor, bytes.get() + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        entry = CompiledEntry::fromBytes(std::move(bytes), got);
    }
    ::close(descriptor);
    return entry;
}

std::optional<CompiledEntry> findCompiledEntry(std::string_view term, const std::vector<std::string>& directories) {
    if (term.empty() || term == "." || term == "..") return std::nullopt;
    for (const char c : term) {
        if (c == '/' || c == ':') return std::nullopt;
    }
    std::string path;
    for (const std::string& directory : directories) {
        path.assign(directory).append(1, '/').append(1, term[0]).append(1, '/').append(term);
        if (auto entry = readCompiledEntry(path)) return entry;
    }
    return std::nullopt;
}

}  // namespace rvt

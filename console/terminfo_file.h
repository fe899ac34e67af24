// A terminal's compiled terminfo entry, read from its file as term(5)
// describes the format: the legacy format (magic 0432, numbers of 16 bits)
// and the extended-number one (magic 01036, numbers of 32 bits), each with
// the extended capabilities that ncurses adds after the standard ones, by
// name. The file is looked for where the terminfo library looks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rvt {

// The kinds of capabilities an entry holds.
enum class CapabilityKind : std::uint8_t { Flag, Number, String };

// An entry's capabilities: the standard ones by their places in term.h's
// order, the extended ones by their rank among those of their kind, each
// with its name. A flag is true only where the entry sets it; a number is
// -1 and a string nullptr where the entry lacks it or cancels it.
class EntryCapabilities {
public:
    virtual ~EntryCapabilities() = default;
    virtual bool flag(std::size_t place) const = 0;
    virtual int number(std::size_t place) const = 0;
    virtual const char* string(std::size_t place) const = 0;

    virtual std::size_t extendedCount(CapabilityKind kind) const = 0;
    virtual const char* extendedName(CapabilityKind kind, std::size_t rank) const = 0;
    // The rank of each extended capability of that kind so named, where the
    // entry has it, found in one pass over the entry's names.
    virtual void extendedRanks(CapabilityKind kind, std::span<const char* const> names,
                               std::span<std::optional<std::size_t>> ranks) const = 0;
    virtual bool extendedFlag(std::size_t rank) const = 0;
    virtual int extendedNumber(std::size_t rank) const = 0;
    virtual const char* extendedString(std::size_t rank) const = 0;
};

// The standard capabilities of each kind that the terminfo library knows
// (term.h's BOOLCOUNT, NUMCOUNT and STRCOUNT): it refuses an entry that
// counts more of a kind, and so does the reader.
inline constexpr std::size_t kStandardFlags = 44;
inline constexpr std::size_t kStandardNumbers = 39;
inline constexpr std::size_t kStandardStrings = 414;

// The largest entries of each format, as the terminfo library sizes them
// (its MAX_ENTRY_SIZE1 and MAX_ENTRY_SIZE): a larger file is no entry.
inline constexpr std::size_t kLargestLegacyEntry = 4096;
inline constexpr std::size_t kLargestExtendedNumberEntry = 32768;

// The little-endian signed 16-bit number at `at` in a compiled entry's
// bytes: a count, a size, an offset or a number of the legacy format, -1
// marking an absent capability and -2 a cancelled one.
inline int littleEndianShort(const char* bytes, std::size_t at) {
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

// The bytes of an offset into a string table.
inline constexpr std::size_t kStringOffsetBytes = 2;

// A compiled entry: the file's bytes, kept whole, and where its sections
// lie in them. Every string it gives lies in those bytes, ended by a NUL.
class CompiledEntry final : public EntryCapabilities {
public:
    // The entry these bytes hold; none where they hold no well-formed entry
    // (a magic number of neither format, more bytes than the format allows,
    // counts, sizes or offsets that reach outside the bytes, a string or a
    // name without its NUL).
    static std::optional<CompiledEntry> fromBytes(std::unique_ptr<char[]> bytes, std::size_t size);

    // The accessors a description and a key list are made with are defined
    // here, so that what is made from a compiled entry reads it directly.
    bool flag(std::size_t place) const override {
        return place < flags_.count && static_cast<signed char>(bytes_[flags_.at + place]) > 0;
    }
    int number(std::size_t place) const override;
    const char* string(std::size_t place) const override {
        return place < strings_.count ? stringAt(strings_.at + kStringOffsetBytes * place, stringTable_) : nullptr;
    }

    std::size_t extendedCount(CapabilityKind kind) const override {
        switch (kind) {
            case CapabilityKind::Flag: return extendedFlags_.count;
            case CapabilityKind::Number: return extendedNumbers_.count;
            case CapabilityKind::String: return extendedStrings_.count;
        }
        return 0;
    }
    const char* extendedName(CapabilityKind kind, std::size_t rank) const override {
        if (rank >= extendedCount(kind)) return nullptr;
        return stringAt(extendedNames_ + kStringOffsetBytes * (namesBefore(kind) + rank), extendedNameTable_);
    }
    void extendedRanks(CapabilityKind kind, std::span<const char* const> names,
                       std::span<std::optional<std::size_t>> ranks) const override;
    bool extendedFlag(std::size_t rank) const override {
        return rank < extendedFlags_.count && static_cast<signed char>(bytes_[extendedFlags_.at + rank]) > 0;
    }
    int extendedNumber(std::size_t rank) const override;
    const char* extendedString(std::size_t rank) const override {
        return rank < extendedStrings_.count ? stringAt(extendedStrings_.at + kStringOffsetBytes * rank, extendedTable_)
                                             : nullptr;
    }

private:
    // One table of an entry: where it starts in the bytes and how many
    // items it holds.
    struct Table {
        std::size_t at = 0;
        std::size_t count = 0;
    };
    CompiledEntry(std::unique_ptr<char[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}
    bool parse();
    bool parseExtended(std::size_t at);
    int numberAt(std::size_t at) const;
    // The string whose offset lies at `offsetAt`, counted from `tableAt`;
    // none for an absent or cancelled one.
    const char* stringAt(std::size_t offsetAt, std::size_t tableAt) const {
        const int offset = littleEndianShort(bytes_.get(), offsetAt);
        return offset < 0 ? nullptr : bytes_.get() + tableAt + static_cast<std::size_t>(offset);
    }
    // How many extended names come before those of a kind: the flags', then
    // the numbers', then the strings'.
    std::size_t namesBefore(CapabilityKind kind) const {
        std::size_t before = 0;
        if (kind != CapabilityKind::Flag) before += extendedFlags_.count;
        if (kind == CapabilityKind::String) before += extendedNumbers_.count;
        return before;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t numberWidth_ = 2;  // bytes a number takes: 2 in the legacy format, 4 in the other
    Table flags_, numbers_, strings_;      // the standard capabilities (strings_: their offsets)
    std::size_t stringTable_ = 0;          // where the standard strings' offsets count from
    Table extendedFlags_, extendedNumbers_, extendedStrings_;
    std::size_t extendedNames_ = 0;        // where the offsets of the extended names lie
    std::size_t extendedTable_ = 0;        // where the extended strings' offsets count from
    std::size_t extendedNameTable_ = 0;    // where the extended names' offsets count from
};

// The entry file at `path`; none where it cannot be opened, is no regular
// file, or holds no well-formed entry.
std::optional<CompiledEntry> readCompiledEntry(const std::string& path);

// The first well-formed entry of a terminal type in the directories, in
// their order, as the terminfo library searches them: in each, the file of
// that name in the subdirectory named by its first character. (An ncurses
// built for a file system that ignores case looks in one named by the
// character's two hexadecimal digits instead; the one built for Linux never
// does, so an entry kept only there is none for the programs either.) A
// file that holds no entry is passed over.
// A name that cannot be a file's (empty, ".", "..", with a '/' or a ':')
// has none.
std::optional<CompiledEntry> findCompiledEntry(std::string_view term, const std::vector<std::string>& directories);

}  // namespace rvt

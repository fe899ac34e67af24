#include "shared/record_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "shared/mode_encoding.h"

namespace rvt {

namespace {

constexpr char kMagic[6] = {'R', 'V', 'T', 'R', 'E', 'C'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 2 + 4;
// Where the header holds the length of the contents.
constexpr std::size_t kLengthAt = sizeof kMagic + 2;
constexpr std::size_t kChecksumSize = 4;
// The owned cells, one bit each, eight to a byte.
constexpr std::size_t kOwnedBytes = kCellCount / 8;
static_assert(kCellCount % 8 == 0);
// The owned cells are carried between the record's bytes and the screen's
// set of them a word at a time.
constexpr std::size_t kOwnedWordBits = CellSet::kWordBits;
// The screen's part: the cells, the owned cells, then the cursor's row and
// column, its flags, the three colours and the text window's two rows.
constexpr std::size_t kScreenSize = kPageBytes + kOwnedBytes + 8;

// The shared state's members in the record, in the order and types of
// SharedState: how many texts there are, and the bytes of the numbers.
// The longest record is worked out from these without making one; a unit
// test holds it to the encoder's.
// The texts: reserved1, reserved4, lineStrings, monthNames,
// monthLengthTexts, dayNames, hourLabels, slots, and the 17 single texts
// from reserved15 on.
constexpr std::size_t kMemberTexts = 1 + 1 + 6 + 13 + 13 + 9 + 25 + 101 + 17;
// The numbers: colourTable (singles), colourCodes, clearWindowCode
// (int16), daysBeforeMonth (doubles), monthLengths (int16),
// monthLengthValues (singles), estimatorPreset and backupDiskTotal
// (singles).
constexpr std::size_t kMemberNumberBytes = 61 * 4 + 61 * 2 + 26 * 2 + 14 * 8 + 13 * 2 + 13 * 4 + 4 + 4;
// A text's length in front of it.
constexpr std::size_t kTextLengthSize = 4;
// The terminal mode's part, its length in front: the console's own form,
// its four flag words and two speeds, the count of control characters and
// the characters (encodeTerminalMode), the same for every mode. Version 1
// held the platform's struct termios there.
constexpr std::size_t kModeLengthSize = 2;
constexpr std::size_t kTerminalModeSize = kModeLengthSize + 6 * 4 + 1 + NCCS;
constexpr std::size_t kVersion1TerminalModeSize = kModeLengthSize + sizeof(termios);
// The count in front of the unread keys.
constexpr std::size_t kKeyCountSize = 4;

template <typename Member>
constexpr bool kIsTexts = false;
template <std::size_t N>
constexpr bool kIsTexts<std::array<Text, N>> = true;

// The bytes of the texts of the shared state, which vary from record to
// record.
std::size_t textBytesOf(const SharedState& state) {
    std::size_t bytes = 0;
    forEachMember(state, [&bytes](const char*, const auto& member) {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, Text>) {
            bytes += member.size();
        } else if constexpr (kIsTexts<Member>) {
            for (const Text& text : member) bytes += text.size();
        }
    });
    return bytes;
}

class Writer {
public:
    explicit Writer(std::size_t expected) { out.reserve(expected); }

    void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) {
        const char le[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        out.append(le, sizeof le);
    }
    void u32(std::uint32_t v) {
        const char le[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                            static_cast<char>(v >> 24)};
        out.append(le, sizeof le);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void bytes(const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }

    void value(const Text& t) {
        // A longer text would make a record that every receiver refuses.
        if (t.size() > kLongestText) {
            throw RecordError("a text of the record is " + std::to_string(t.size()) +
                              " characters long; a text holds at most " + std::to_string(kLongestText));
        }
        u32(static_cast<std::uint32_t>(t.size()));
        out += t;
    }
    void value(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void value(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        u64(bits);
    }
    void value(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    template <typename T, std::size_t N>
    void value(const std::array<T, N>& a) {
        for (const auto& item : a) value(item);
    }

    std::string out;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    // The part being read, which a record that ends too early ends in.
    void within(const char* part) { part_ = part; }
    void need(std::size_t n) {
        if (in_.size() - pos_ < n) throw RecordError(std::string("the record's contents end inside ") + part_);
    }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint16_t u16() {
        need(2);
        const std::uint16_t v = static_cast<std::uint16_t>(byteAt(0) | byteAt(1) << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        const std::uint32_t v = byteAt(0) | byteAt(1) << 8 | byteAt(2) << 16 | std::uint32_t{byteAt(3)} << 24;
        pos_ += 4;
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t lo = u32();
        return lo | (static_cast<std::uint64_t>(u32()) << 32);
    }
    void bytes(void* p, std::size_t n) {
        need(n);
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
    }

    void value(Text& t) {
        const std::uint32_t n = u32();
        if (n > kLongestText) throw RecordError("a text of the record is too long");
        need(n);
        t.assign(in_.data() + pos_, n);
        pos_ += n;
    }
    void value(float& f) {
        const std::uint32_t bits = u32();
        std::memcpy(&f, &bits, sizeof bits);
    }
    void value(double& d) {
        const std::uint64_t bits = u64();
        std::memcpy(&d, &bits, sizeof bits);
    }
    void value(std::int16_t& v) { v = static_cast<std::int16_t>(u16()); }
    template <typename T, std::size_t N>
    void value(std::array<T, N>& a) {
        for (auto& item : a) value(item);
    }

    bool atEnd() const { return pos_ == in_.size(); }
    std::size_t left() const { return in_.size() - pos_; }

private:
    // The byte `offset` bytes ahead, which need() has found there.
    std::uint8_t byteAt(std::size_t offset) const { return static_cast<std::uint8_t>(in_[pos_ + offset]); }

    std::string_view in_;
    std::size_t pos_ = 0;
    const char* part_ = "its members";
};

void writeConsole(Writer& w, const ConsoleState& c) {
    w.bytes(c.cells.data(), c.cells.size());
    // The owned cells a word of 64 at a time, each word's bytes in turn.
    char owned[kOwnedBytes];
    for (std::size_t first = 0; first < kCellCount; first += kOwnedWordBits) {
        const std::uint64_t bits = c.owned.word(first / kOwnedWordBits);
        for (std::size_t k = first / 8; k < std::min(kOwnedBytes, (first + kOwnedWordBits) / 8); ++k) {
            owned[k] = static_cast<char>(bits >> (8 * (k - first / 8)));
        }
    }
    w.bytes(owned, sizeof owned);
    w.u8(static_cast<std::uint8_t>(c.row));
    w.u8(static_cast<std::uint8_t>(c.column));
    w.u8(static_cast<std::uint8_t>(c.pendingWrap | (c.cursorVisible << 1) | (c.cursorPlaced << 2)));
    w.u8(static_cast<std::uint8_t>(c.foreground));
    w.u8(static_cast<std::uint8_t>(c.background));
    w.u8(static_cast<std::uint8_t>(c.border));
    w.u8(static_cast<std::uint8_t>(c.windowTop));
    w.u8(static_cast<std::uint8_t>(c.windowBottom));
}

ConsoleState readConsole(Reader& r) {
    ConsoleState c;
    r.bytes(c.cells.data(), c.cells.size());
    std::uint8_t owned[kOwnedBytes];
    r.bytes(owned, sizeof owned);
    // A word of 64 cells at a time.
    for (std::size_t first = 0; first < kCellCount; first += kOwnedWordBits) {
        std::uint64_t bits = 0;
        for (std::size_t k = std::min(kOwnedBytes, (first + kOwnedWordBits) / 8); k-- > first / 8;) {
            bits = bits << 8 | owned[k];
        }
        c.owned.setWord(first / kOwnedWordBits, bits);
    }
    c.row = r.u8();
    c.column = r.u8();
    const std::uint8_t flags = r.u8();
    c.pendingWrap = flags & 1;
    c.cursorVisible = (flags >> 1) & 1;
    c.cursorPlaced = (flags >> 2) & 1;
    c.foreground = r.u8();
    c.background = r.u8();
    c.border = r.u8();
    c.windowTop = r.u8();
    c.windowBottom = r.u8();
    const bool valid = c.row >= 1 && c.row <= kRows && c.column >= 1 && c.column <= kColumns &&
                       c.foreground <= 31 && c.background <= 7 && c.border <= 15 && c.windowTop >= 1 &&
                       c.windowTop <= c.windowBottom && c.windowBottom <= kRows && flags < 8;
    if (!valid) throw RecordError("the screen part of the record is out of range");
    return c;
}

RecordError bytesLeftOver(std::size_t count) {
    return RecordError("the record's contents have " + std::to_string(count) + (count == 1 ? " byte" : " bytes") +
                       " left over at their end");
}

// The contents of a record: the members, the screen, the terminal mode and
// the unread keys. The terminal mode is the console's own form since
// version 2 (encodeTerminalMode, its length in front); version 1 held the
// platform's termios as it lay in memory, its size in front, which is read
// as the terminal would take it (decodePlatformTerminalMode): a record
// lives within one chain on one machine.
HandOver readContents(Reader& r, std::uint16_t version) {
    HandOver h;
    forEachMember(h.state, [&](const char*, auto& member) { r.value(member); });
    auto present = [&r](const char* part) {
        r.within(part);
        const std::uint8_t flag = r.u8();
        if (flag > 1) throw RecordError(std::string("the record's mark for ") + part + " is damaged");
        return flag == 1;
    };
    if (present("the screen")) h.console = readConsole(r);
    if (present("the terminal mode")) {
        const std::uint16_t size = r.u16();
        if (version == 1 && size != sizeof(termios)) {
            throw RecordError("the record's terminal mode is of another size");
        }
        std::string bytes(size, '\0');
        r.bytes(bytes.data(), size);
        h.terminalMode = version == 1 ? decodePlatformTerminalMode(bytes) : decodeTerminalMode(bytes);
        if (!h.terminalMode) throw RecordError("the record's terminal mode is damaged");
    }
    // What follows is the unread keys, their count first; fewer bytes than
    // a count are no part but bytes too many.
    if (!r.atEnd() && r.left() < kKeyCountSize) {
        throw bytesLeftOver(r.left());
    }
    if (!r.atEnd()) {
        r.within("the unread keys");
        const std::uint32_t n = r.u32();
        // No keys are written as no part at all, so that a record travels
        // byte for byte.
        if (n == 0 || n > kLongestUnreadKeys) {
            throw RecordError("the record's part of unread keys is damaged: it counts " + std::to_string(n) +
                              " keys, from 1 to " + std::to_string(kLongestUnreadKeys));
        }
        if (n > r.left()) {
            throw RecordError("the record's part of unread keys is damaged: it counts " + std::to_string(n) +
                              " keys, and " + std::to_string(r.left()) + " bytes follow");
        }
        h.unreadKeys.resize(n);
        r.bytes(h.unreadKeys.data(), n);
    }
    if (!r.atEnd()) {
        throw bytesLeftOver(r.left());
    }
    return h;
}

// Refuses a version this program cannot read: none before the first, none
// newer than its own, whose parts it would misread.
void checkVersion(std::uint16_t version) {
    if (version < kOldestRecordVersion) {
        throw RecordError("the record has version " + std::to_string(version) + ", which no program writes");
    }
    if (version > kRecordVersion) {
        throw RecordError("the record has version " + std::to_string(version) + ", newer than this program's version " +
                          std::to_string(kRecordVersion) + ": start programs of one release in a chain");
    }
}

// The checksum's remainders, to take eight bytes a step ("slicing by
// eight"): row 0 is the remainder of each byte value under the reflected
// polynomial 0xEDB88320 (a byte a step), row k that of the byte followed by
// k zero bytes. Made by the compiler.
constexpr std::size_t kCrcStep = 8;
constexpr auto kCrcRemainders = [] {
    std::array<std::array<std::uint32_t, 256>, kCrcStep> rows{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t crc = value;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        rows[0][value] = crc;
    }
    for (std::size_t k = 1; k < kCrcStep; ++k) {
        for (std::size_t value = 0; value < 256; ++value) {
            rows[k][value] = (rows[k - 1][value] >> 8) ^ rows[0][rows[k - 1][value] & 0xFF];
        }
    }
    return rows;
}();

std::uint32_t littleEndianAt(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
    const auto& row = kCrcRemainders;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (; left >= kCrcStep; left -= kCrcStep, p += kCrcStep) {
        const std::uint32_t low = littleEndianAt(p) ^ crc;
        const std::uint32_t high = littleEndianAt(p + 4);
        crc = row[7][low & 0xFF] ^ row[6][(low >> 8) & 0xFF] ^ row[5][(low >> 16) & 0xFF] ^ row[4][low >> 24] ^
              row[3][high & 0xFF] ^ row[2][(high >> 8) & 0xFF] ^ row[1][(high >> 16) & 0xFF] ^ row[0][high >> 24];
    }
    for (; left > 0; --left, ++p) crc = (crc >> 8) ^ row[0][(crc ^ *p) & 0xFF];
    return ~crc;
}

std::string encodeRecord(const HandOver& handOver) {
    // The keys beyond the most a program leaves unread are not handed on.
    const std::string_view keys = std::string_view(handOver.unreadKeys).substr(0, kLongestUnreadKeys);
    Writer w(kHeaderSize + kMemberNumberBytes + kMemberTexts * kTextLengthSize + textBytesOf(handOver.state) + 1 +
             kScreenSize + 1 + kTerminalModeSize + kKeyCountSize + keys.size() + kChecksumSize);
    w.bytes(kMagic, sizeof kMagic);
    w.u16(kRecordVersion);
    w.u32(0);  // the length of the contents, once they are written

    forEachMember(handOver.state, [&](const char*, const auto& member) { w.value(member); });
    w.u8(handOver.console ? 1 : 0);
    if (handOver.console) writeConsole(w, *handOver.console);
    w.u8(handOver.terminalMode ? 1 : 0);
    if (handOver.terminalMode) {
        const std::string mode = encodeTerminalMode(*handOver.terminalMode);
        w.u16(static_cast<std::uint16_t>(mode.size()));
        w.bytes(mode.data(), mode.size());
    }
    // The unread keys, when there are any: a record without them is the
    // record of a sender that left none.
    if (!keys.empty()) {
        w.u32(static_cast<std::uint32_t>(keys.size()));
        w.bytes(keys.data(), keys.size());
    }

    const std::uint32_t length = static_cast<std::uint32_t>(w.out.size() - kHeaderSize);
    for (std::size_t i = 0; i < 4; ++i) w.out[kLengthAt + i] = static_cast<char>(length >> (8 * i));
    w.u32(crc32(w.out));
    return w.out;
}

std::size_t longestRecordSizeOf(std::uint16_t version) {
    // Every text at its longest, the screen, the terminal mode, the most
    // unread keys with their count.
    const std::size_t mode = version == 1 ? kVersion1TerminalModeSize : kTerminalModeSize;
    return kHeaderSize + kMemberNumberBytes + kMemberTexts * (kTextLengthSize + kLongestText) + 1 + kScreenSize + 1 +
           mode + kKeyCountSize + kLongestUnreadKeys + kChecksumSize;
}

std::size_t longestRecordSize() {
    std::size_t longest = 0;
    for (std::uint16_t version = kOldestRecordVersion; version <= kRecordVersion; ++version) {
        longest = std::max(longest, longestRecordSizeOf(version));
    }
    return longest;
}

std::optional<std::size_t> recordSizeOf(std::string_view header) {
    static_assert(kHeaderSize == kRecordHeaderSize);
    if (header.size() < kHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    Reader r(header.substr(kLengthAt, 4));
    return kHeaderSize + std::size_t{r.u32()} + kChecksumSize;
}

HandOver decodeRecord(std::string_view bytes) {
    if (bytes.size() < kHeaderSize + kChecksumSize) {
        throw RecordError("the record is cut short: " + std::to_string(bytes.size()) + " bytes, fewer than its header " +
                          "and checksum take");
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) throw RecordError("this is not a hand-over record");
    Reader header(bytes.substr(sizeof kMagic, 6));
    const std::uint16_t version = header.u16();
    const std::uint32_t length = header.u32();
    checkVersion(version);
    const std::size_t held = bytes.size() - kHeaderSize - kChecksumSize;
    if (held < length) {
        throw RecordError("the record's length does not match: it is cut short, " + std::to_string(held) + " of the " +
                          std::to_string(length) + " bytes of contents its header gives are there");
    }
    if (held > length) {
        throw RecordError("the record's length does not match: bytes follow its end, after the " +
                          std::to_string(length) + " bytes of contents its header gives");
    }
    Reader trailer(bytes.substr(kHeaderSize + length));
    if (trailer.u32() != crc32(bytes.substr(0, kHeaderSize + length))) {
        throw RecordError("the record's checksum does not match");
    }

    // Each version that this program reads has a reader of its own; a part
    // that an older version lacks takes its fresh value there.
    Reader r(bytes.substr(kHeaderSize, length));
    return readContents(r, version);
}

}  // namespace rvt

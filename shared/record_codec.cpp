#include "shared/record_codec.h"

#include <cstring>

#include "console/mode_encoding.h"

namespace rvt {

namespace {

constexpr char kMagic[6] = {'R', 'V', 'T', 'R', 'E', 'C'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 2 + 4;
constexpr std::size_t kChecksumSize = 4;
// The screen's part: the cells, the owned cells one bit each, then the
// cursor's row and column, its flags, the three colours and the text
// window's two rows.
constexpr std::size_t kScreenSize = kPageBytes + kCellCount / 8 + 8;

// The shared state's members in the record, in the order and types of
// SharedState: how many texts there are, and the bytes of the numbers.
// The longest record is worked out from these without making one; a unit
// test holds it to the encoder's.
constexpr std::size_t kMemberTexts = 1 + 1 + 6 + 13 + 13 + 9 + 25 + 101 + 17;
constexpr std::size_t kMemberNumberBytes = 61 * 4 + 61 * 2 + 26 * 2 + 14 * 8 + 13 * 2 + 13 * 4 + 4 + 4;
// A text's length in front of it.
constexpr std::size_t kTextLengthSize = 4;
// The terminal mode's part, its length in front: the console's own form,
// its four flag words and two speeds, the count of control characters and
// the characters (encodeTerminalMode), the same for every mode.
constexpr std::size_t kTerminalModeSize = 2 + 6 * 4 + 1 + NCCS;
// The count in front of the unread keys.
constexpr std::size_t kKeyCountSize = 4;

class Writer {
public:
    void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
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

    void need(std::size_t n) {
        if (in_.size() - pos_ < n) throw RecordError("the record is cut short");
    }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint16_t u16() {
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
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
        t.assign(in_.substr(pos_, n));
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

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

void writeConsole(Writer& w, const ConsoleState& c) {
    w.bytes(c.cells.data(), c.cells.size());
    for (std::size_t i = 0; i < kCellCount; i += 8) {
        std::uint8_t b = 0;
        for (std::size_t k = 0; k < 8; ++k) b = static_cast<std::uint8_t>(b | (c.owned[i + k] << k));
        w.u8(b);
    }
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
    for (std::size_t i = 0; i < kCellCount; i += 8) {
        const std::uint8_t b = r.u8();
        for (std::size_t k = 0; k < 8; ++k) c.owned[i + k] = (b >> k) & 1;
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

// The contents of a record: the members, the screen, the terminal mode and
// the unread keys. The terminal mode is the console's own form since
// version 2 (encodeTerminalMode, its length in front); version 1 held the
// platform's termios as it lay in memory, its size in front, which is read
// as it was written: a record lives within one chain on one machine.
HandOver readContents(Reader& r, std::uint16_t version) {
    HandOver h;
    forEachMember(h.state, [&](const char*, auto& member) { r.value(member); });
    auto present = [&r](const char* part) {
        const std::uint8_t flag = r.u8();
        if (flag > 1) throw RecordError(std::string("the record's mark for ") + part + " is damaged");
        return flag == 1;
    };
    if (present("the screen")) h.console = readConsole(r);
    if (present("the terminal mode")) {
        const std::uint16_t size = r.u16();
        if (version == 1) {
            if (size != sizeof(termios)) throw RecordError("the record's terminal mode is of another size");
            termios mode{};
            r.bytes(&mode, sizeof mode);
            h.terminalMode = mode;
        } else {
            std::string bytes(size, '\0');
            r.bytes(bytes.data(), size);
            h.terminalMode = decodeTerminalMode(bytes);
            if (!h.terminalMode) throw RecordError("the record's terminal mode is damaged");
        }
    }
    if (!r.atEnd()) {
        const std::uint32_t n = r.u32();
        // No keys are written as no part at all, so that a record travels
        // byte for byte.
        if (n == 0 || n > kLongestUnreadKeys) throw RecordError("the record's part of unread keys is damaged");
        h.unreadKeys.resize(n);
        r.bytes(h.unreadKeys.data(), n);
    }
    if (!r.atEnd()) throw RecordError("the record has bytes left over");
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

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string encodeRecord(const HandOver& handOver) {
    Writer payload;
    forEachMember(handOver.state, [&](const char*, const auto& member) { payload.value(member); });
    payload.u8(handOver.console ? 1 : 0);
    if (handOver.console) writeConsole(payload, *handOver.console);
    payload.u8(handOver.terminalMode ? 1 : 0);
    if (handOver.terminalMode) {
        const std::string mode = encodeTerminalMode(*handOver.terminalMode);
        payload.u16(static_cast<std::uint16_t>(mode.size()));
        payload.bytes(mode.data(), mode.size());
    }
    // The unread keys, when there are any: a record without them is the
    // record of a sender that left none.
    const std::string_view keys = std::string_view(handOver.unreadKeys).substr(0, kLongestUnreadKeys);
    if (!keys.empty()) {
        payload.u32(static_cast<std::uint32_t>(keys.size()));
        payload.bytes(keys.data(), keys.size());
    }

    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.u16(kRecordVersion);
    w.u32(static_cast<std::uint32_t>(payload.out.size()));
    w.out += payload.out;
    w.u32(crc32(w.out));
    return w.out;
}

std::size_t longestRecordSize() {
    // Every text at its longest, the screen, the terminal mode, the most
    // unread keys with their count.
    return kHeaderSize + kMemberNumberBytes + kMemberTexts * (kTextLengthSize + kLongestText) + 1 + kScreenSize + 1 +
           kTerminalModeSize + kKeyCountSize + kLongestUnreadKeys + kChecksumSize;
}

std::optional<std::size_t> recordSizeOf(std::string_view header) {
    static_assert(kHeaderSize == kRecordHeaderSize);
    if (header.size() < kHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    Reader r(header.substr(sizeof kMagic + 2, 4));
    return kHeaderSize + std::size_t{r.u32()} + 4;
}

HandOver decodeRecord(std::string_view bytes) {
    if (bytes.size() < kHeaderSize + 4) throw RecordError("the record is cut short");
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) throw RecordError("this is not a hand-over record");
    Reader header(bytes.substr(sizeof kMagic, 6));
    const std::uint16_t version = header.u16();
    const std::uint32_t length = header.u32();
    checkVersion(version);
    if (bytes.size() - kHeaderSize - 4 != length) throw RecordError("the record's length does not match");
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

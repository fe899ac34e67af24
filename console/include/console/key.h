// A key as a program takes it: a character, or one of the keys without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rvt {

// What a key is. The keys without a character (cursor keys, function keys,
// Alt with a letter, ...) arrive as one key each; no screen names one, so
// every key loop ignores them.
enum class KeyName : std::uint8_t {
    Character,  // a key with a character: its code page 437 code
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    BackTab,   // Shift+Tab
    Centre,    // the keypad's centre key
    Function,  // F1 ... F63: its number
    Alt,       // Alt with a letter: the letter in lower case
    Other,     // a sequence the terminal sends for a key named nowhere above
};

class Key {
public:
    static constexpr Key character(std::uint8_t code) { return Key(KeyName::Character, code); }
    // A key without a character and without a number or letter of its own.
    static constexpr Key named(KeyName name) { return Key(name, 0); }
    static constexpr Key function(int number) { return Key(KeyName::Function, static_cast<std::uint8_t>(number)); }
    static constexpr Key alt(char lowerCaseLetter) {
        return Key(KeyName::Alt, static_cast<std::uint8_t>(lowerCaseLetter));
    }
    static constexpr Key other() { return Key(KeyName::Other, 0); }

    constexpr KeyName name() const { return name_; }
    constexpr bool hasCharacter() const { return name_ == KeyName::Character; }
    // The character's code, the function key's number or Alt's letter.
    constexpr std::uint8_t value() const { return value_; }
    // The given letter, typed in either case (Alt with it is not the letter).
    constexpr bool isLetter(char letter) const {
        return hasCharacter() && lowerCase(static_cast<char>(value_)) == lowerCase(letter);
    }

    constexpr bool operator==(const Key&) const = default;

private:
    constexpr Key(KeyName name, std::uint8_t value) : name_(name), value_(value) {}
    static constexpr char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    KeyName name_;
    std::uint8_t value_;
};

// The bytes a terminal sends for a key, as its description lists them.
struct KeySequence {
    std::string bytes;
    Key key;
};

// A terminal's key sequences in the order its description lists them,
// each seen where its bytes already lie (in the loaded terminfo entry): the
// list keeps what holds them alive and copies none of them.
class KeySequences {
public:
    KeySequences() = default;
    // A list of sequences whose bytes lie in what `holder` holds.
    explicit KeySequences(std::shared_ptr<const void> holder) : holder_(std::move(holder)) {}
    // A list of copies of these.
    explicit KeySequences(const std::vector<KeySequence>& listed);

    void reserve(std::size_t sequences) { keys_.reserve(sequences); }
    // A sequence whose bytes lie in what the list holds.
    void add(std::string_view bytes, Key key) { keys_.push_back({bytes, key}); }

    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    std::string_view bytes(std::size_t i) const { return keys_[i].bytes; }
    Key key(std::size_t i) const { return keys_[i].key; }

private:
    struct Seen {
        std::string_view bytes;
        Key key;
    };
    std::shared_ptr<const void> holder_;
    std::vector<Seen> keys_;
};

// The key sequences of a terminal's description, read when first asked
// for: a program that reads no key never spends the time.
using KeySource = std::function<KeySequences()>;

// The clock keys are timed by: what tells a lone ESC from the start of a
// sequence.
using KeyTime = std::chrono::steady_clock;

// The keys that the screens name.
inline constexpr Key kEnterKey = Key::character('\r');
inline constexpr Key kEscapeKey = Key::character(0x1B);
inline constexpr Key kSpaceKey = Key::character(' ');
inline constexpr Key kBackspaceKey = Key::character(0x08);
inline constexpr Key kBreakKey = Key::character(0x03);  // Ctrl+C

// The key as a reader names it: "F4", "Up", "Alt+x", "'d'", "0x1b".
std::string keyText(const Key& key);
// Inline, so that a program that never prints a key links no stream library.
inline std::ostream& operator<<(std::ostream& out, const Key& key) { return out << keyText(key); }

}  // namespace rvt

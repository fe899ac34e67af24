// UTF-8 both ways: the suite's one encoder and its one decoder, for the
// terminal's keys and glyphs, the record's JSON form and every report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rvt {

// Appends the UTF-8 form of a code point of Unicode.
void appendUtf8(std::string& out, char32_t codePoint);

// The first character of some bytes, as UTF-8 reads it.
struct Utf8Character {
    enum class Kind {
        // `codePoint`, in `length` bytes (ASCII in one).
        Complete,
        // The bytes so far begin a character, and more are wanted: its lead
        // byte and only continuation bytes after it.
        Incomplete,
        // `length` bytes that are no character: a lead byte with the
        // continuation bytes after it, up to the first other byte or the
        // length its lead byte gives; or a whole form that is overlong, a
        // surrogate or beyond Unicode.
        Broken,
        // The first byte begins no character (a continuation byte, C0, C1,
        // F5 to FF); `length` 1.
        NoLead,
    };
    Kind kind;
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// The first character of `bytes`, which are not empty.
Utf8Character firstUtf8Character(std::string_view bytes);

// How many characters UTF-8 text holds, counted by their lead bytes (every
// byte that is no continuation byte), without reading them.
std::size_t utf8CharacterCount(std::string_view text);

}  // namespace rvt

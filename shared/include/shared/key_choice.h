// The keys a screen names, in a small table, and the wait for one of them.
#pragma once

#include <cstddef>
#include <functional>

#include "console/console.h"

namespace rvt {

// A key a screen names and the choice it makes there. A letter in the table
// stands for that letter typed in either case.
template <typename Choice>
struct KeyChoice {
    Key key;
    Choice choice;
};

// Whether the typed key is the one a table names.
constexpr bool namesKey(Key named, Key typed) {
    const auto c = static_cast<char>(named.value());
    const bool letter = named.hasCharacter() && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return letter ? typed.isLetter(c) : typed == named;
}

// Waits for a key the table names and returns its choice. Every other key
// goes to `otherKey` (where the screen answers one), and the wait goes on.
template <typename Choice, std::size_t N>
Choice awaitChoice(Console& console, const KeyChoice<Choice> (&keys)[N], const std::function<void()>& otherKey = {}) {
    for (;;) {
        const Key typed = console.readKey();
        for (const KeyChoice<Choice>& k : keys) {
            if (namesKey(k.key, typed)) return k.choice;
        }
        if (otherKey) otherKey();
    }
}

}  // namespace rvt

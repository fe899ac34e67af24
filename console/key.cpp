/*
 * Words a key for display and builds a key sequence list that keeps its own copy of the bytes.
 * keyText goes by the kind of key and uses the value only for characters, function keys and Alt.
 */
#include "console/key.h"

#include <cstdio>

namespace rvt {

std::string keyText(const Key& key) {
    // Indexed by the KeyName's number, so the order here must follow that enum.
    static constexpr const char* kNames[] = {"",         "Up",     "Down",    "Left",   "Right",
                                             "Home",     "End",    "PageUp",  "PageDown", "Insert",
                                             "Delete",   "BackTab", "Centre", "F",      "Alt+",
                                             "another key"};
    const std::uint8_t value = key.value();
    switch (key.name()) {
        case KeyName::Character: {
            if (value >= 0x20 && value < 0x7F) return std::string("'") + static_cast<char>(value) + "'";
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", value);
            return hex;
        }
        case KeyName::Function: return "F" + std::to_string(value);
        case KeyName::Alt: return std::string("Alt+") + static_cast<char>(value);
        default: return kNames[static_cast<std::size_t>(key.name())];
    }
}

KeySequences::KeySequences(const std::vector<KeySequence>& listed) {
    auto copies = std::make_shared<const std::vector<KeySequence>>(listed);
    keys_.reserve(copies->size());
    for (const KeySequence& k : *copies) add(k.bytes, k.key);
    // The copy lives as long as holder_ does; moving the pointer leaves the strings where add was
    // given them.
    holder_ = std::move(copies);
}

}  // namespace rvt

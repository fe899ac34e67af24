/*
 * Hands out queued keys in order and logs the screen at each request.
 */
#include "memory_device.h"

#include <stdexcept>

namespace rvt::test {

Key MemoryDevice::readKey() {
    if (queued_.empty()) throw std::logic_error("readKey on an in-memory console with no keys queued");
    return *pollKey();
}

std::optional<Key> MemoryDevice::pollKey() {
    // Logged before the empty check, so a poll without a key counts too.
    screensAtKeys_.push_back(shown_);
    if (queued_.empty()) return std::nullopt;
    const Key key = queued_.front();
    queued_.pop_front();
    return key;
}

}  // namespace rvt::test

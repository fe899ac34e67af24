#include "memory_device.h"

#include <stdexcept>

namespace rvt::test {

std::string MemoryDevice::readKey() {
    if (queued_.empty()) throw std::logic_error("readKey on an in-memory console with no keys queued");
    return pollKey();
}

std::string MemoryDevice::pollKey() {
    screensAtKeys_.push_back(shown_);
    if (queued_.empty()) return {};
    std::string key(1, queued_.front());
    queued_.erase(0, 1);
    return key;
}

}  // namespace rvt::test

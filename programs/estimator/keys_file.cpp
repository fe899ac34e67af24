#include "keys_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/file_errors.h"

namespace rvt {

namespace {
constexpr int kOpenLine = 171;
constexpr int kBindLine = 173;
constexpr std::int16_t kBadRecordNumber = 63;
}  // namespace

KeysFile::~KeysFile() { close(); }

void KeysFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void KeysFile::fail(ProgramContext& program, int e, const char* what) const {
    const std::int16_t number = errorNumberForErrno(e);
    if (isDeviceError(number)) program.errorDevice = deviceOf(kKeysFileName);
    throw RuntimeError(number, std::string(what) + " " + kKeysFileName + ": " + std::strerror(e), program.line);
}

void KeysFile::open(ProgramContext& program) {
    program.line = kOpenLine;
    program.currentFileName = kKeysFileName;
    close();
    // Shared with the other terminals (NETBIOS) or not, no lock is taken;
    // only the plain open falls back to reading alone.
    const bool network = program.state.slots[slot::kNetworkType] == "NETBIOS";
    fd_ = ::open(kKeysFileName, O_RDWR | O_CLOEXEC);
    int failure = fd_ < 0 ? errno : 0;
    if (fd_ < 0 && !network && (failure == EACCES || failure == EPERM || failure == EROFS)) {
        fd_ = ::open(kKeysFileName, O_RDONLY | O_CLOEXEC);
        failure = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) fail(program, failure, "cannot open");
    program.line = kBindLine;
    buffer_.fill('\0');
}

void KeysFile::read(ProgramContext& program, int record) {
    if (record < 1) throw RuntimeError(kBadRecordNumber, "bad record number", program.line);
    buffer_.fill('\0');
    const off_t offset = static_cast<off_t>(record - 1) * static_cast<off_t>(kKeysRecordLength);
    std::size_t done = 0;
    while (done < kKeysRecordLength) {
        const ssize_t n = pread(fd_, buffer_.data() + done, kKeysRecordLength - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(program, errno, "cannot read");
        if (n == 0) break;  // past the end: the rest stays NUL
        done += static_cast<std::size_t>(n);
    }
}

std::string_view KeysFile::field(int k) const {
    return std::string_view(buffer_.data() + static_cast<std::size_t>(k - 1) * kKeysFieldWidth, kKeysFieldWidth);
}

float textToNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], digits = true;
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], digits = true;
    }
    if (!digits) return 0.0f;
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

}  // namespace rvt

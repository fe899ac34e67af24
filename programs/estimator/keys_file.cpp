/*
 * Reads fixed-length text records through one descriptor and one buffer, and converts their text
 * to numbers. The file must be opened before a record is read. Each read overwrites the buffer
 * that the field views point into, so a view has to be converted or copied before the next read.
 * Failed system calls end in a RuntimeError built from errno.
 */
#include "estimator/keys_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/file_errors.h"

namespace rvt {

namespace {
// Program lines of the opening: naming, closing and opening the file, then
// binding the fields to the record buffer.
constexpr int kOpenLine = 171;
constexpr int kBindLine = 173;
}  // namespace

KeysFile::~KeysFile() { close(); }

void KeysFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void KeysFile::fail(int e, const char* what, ErrorReport& report) const {
    const std::int16_t number = errorNumberForErrno(e);
    if (isDeviceError(number)) report.errorDevice = deviceOf(kKeysFileName);
    throw RuntimeError(number, std::string(what) + " " + kKeysFileName + ": " + std::strerror(e));
}

void KeysFile::open(const Text& networkType, ErrorReport& report) {
    ProgramLine line(kOpenLine);
    report.currentFileName = kKeysFileName;
    close();
    // Shared with the other terminals (NETBIOS) or not, no lock is taken;
    // only the plain open falls back to reading alone.
    const bool network = networkType == "NETBIOS";
    fd_ = ::open(kKeysFileName, O_RDWR | O_CLOEXEC);
    int failure = fd_ < 0 ? errno : 0;
    // Only a refusal to write leads to the second try; a missing file fails at once.
    if (fd_ < 0 && !network && (failure == EACCES || failure == EPERM || failure == EROFS)) {
        fd_ = ::open(kKeysFileName, O_RDONLY | O_CLOEXEC);
        failure = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) fail(failure, "cannot open", report);
    line.moveTo(kBindLine);
    buffer_.fill('\0');
}

void KeysFile::read(int record, ErrorReport& report) {
    if (record < 1) throw RuntimeError(errc::kBadRecordNumber, "bad record number");
    // Clearing first means bytes the file doesn't supply stay NUL, which textToNumber turns into
    // 0.
    buffer_.fill('\0');
    // Record 4 starts at byte 3 x 80 = 240.
    const off_t offset = static_cast<off_t>(record - 1) * static_cast<off_t>(kKeysRecordLength);
    std::size_t done = 0;
    while (done < kKeysRecordLength) {
        // A call may return fewer bytes than asked, so the next one resumes after those already
        // stored.
        const ssize_t n = pread(fd_, buffer_.data() + done, kKeysRecordLength - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno, "cannot read", report);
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
    // Only accepted characters are copied, so strtod gets a terminated string and never sees an
    // exponent: "12E3" gives 12.
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    auto takeDigits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++];
        return i > start;
    };
    bool digits = takeDigits();
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        // The call stands first because || would skip it once whole digits were found, and "2.5"
        // would then give 2.
        digits = takeDigits() || digits;
    }
    if (!digits) return 0.0f;
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

}  // namespace rvt

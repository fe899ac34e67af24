/*
 * Translates failed system calls into run-time error numbers and finds the mount point that holds
 * a path. The number comes from errno alone. For the mount point, deviceOf makes the path
 * absolute, mountTable reads the kernel's table afresh on each call, and mountPointIn picks the
 * longest mount point that contains the path. No state is kept between calls.
 */
#include "shared/file_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace rvt {

std::int16_t errorNumberForErrno(int e) {
    switch (e) {
        case ENOENT: return errc::kFileNotFound;
        case EACCES: case EPERM: case EROFS: case ETXTBSY: return errc::kPermissionDenied;
        case ENOSPC: case EDQUOT: case EFBIG: return errc::kDiskFull;
        case EIO: return errc::kDiskMediaError;
        case ENXIO: case ENODEV: return errc::kDeviceUnavailable;
        case ENOMEDIUM: return errc::kDiskNotReady;
        case EOVERFLOW: case ERANGE: return errc::kOverflow;
        case ENOMEM: return errc::kOutOfMemory;
        case EMFILE: case ENFILE: return errc::kTooManyFiles;
        case EISDIR: return errc::kPathFileAccessError;
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: return errc::kPathNotFound;
        // An errno without a case becomes kDeviceIoError, which isDeviceError counts as a device
        // error.
        default: return errc::kDeviceIoError;
    }
}

bool isDeviceError(std::int16_t n) {
    return n == errc::kDiskFull || n == errc::kDiskMediaError || n == errc::kDeviceUnavailable ||
           n == errc::kDiskNotReady || n == errc::kDeviceIoError;
}

std::string unescapeMountField(std::string_view field) {
    // The kernel writes a blank, a tab, a newline and a backslash in a
    // mount table field as three octal digits after a backslash.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        // The bound on i + 3 keeps the digit tests inside the field; a backslash without three
        // octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            // For \040 this gives (0 << 6) | (4 << 3) | 0 = 32, a blank.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string mountPointIn(std::string_view mounts, const std::string& absolutePath) {
    std::string best;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!mounts.empty()) {
        const std::size_t end = std::min(mounts.find('\n'), mounts.size());
        std::string_view line = mounts.substr(0, end);
        // The clamp matters for a last line without a newline, where end + 1 would run past the
        // view.
        mounts.remove_prefix(std::min(end + 1, mounts.size()));
        // The mount point is the second field: the source comes first.
        std::string_view fields[2];
        for (std::string_view& field : fields) {
            while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
            std::size_t length = 0;
            while (length < line.size() && !isBlank(line[length])) ++length;
            field = line.substr(0, length);
            line.remove_prefix(length);
        }
        // A blank line or one with a single field names no mount point.
        if (fields[1].empty()) continue;
        const std::string mountPoint = unescapeMountField(fields[1]);
        // The match must end at a path separator: /home holds /home/a but not /homework. The root
        // is excepted because its own slash is the separator.
        const bool inside = absolutePath.compare(0, mountPoint.size(), mountPoint) == 0 &&
                            (mountPoint == "/" || absolutePath.size() == mountPoint.size() ||
                             absolutePath[mountPoint.size()] == '/');
        if (inside && mountPoint.size() >= best.size()) best = mountPoint;
    }
    return best;
}

namespace {

// The whole mount table of this process, read with the descriptor alone, so
// that no stream library is linked for it; empty when it cannot be read.
std::string mountTable() {
    std::string table;
    const int fd = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return table;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file, so what was read before it is still
        // returned.
        if (n <= 0) break;
        table.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return table;
}

}  // namespace

std::string deviceOf(const std::string& path) {
    char resolved[PATH_MAX];
    std::string absolute;
    // realpath resolves links, so the path is matched where the file really lies. It fails for a
    // file that does not exist; the path is then only put after the current directory if relative:
    // data/x in /home/u becomes /home/u/data/x.
    if (realpath(path.c_str(), resolved)) {
        absolute = resolved;
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return {};
        absolute = path.empty() || path[0] != '/' ? std::string(cwd) + "/" + path : path;
    }
    return mountPointIn(mountTable(), absolute);
}

}  // namespace rvt

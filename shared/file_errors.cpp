#include "shared/file_errors.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string mountPointIn(std::istream& mounts, const std::string& absolutePath) {
    std::string line, best;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, field;
        if (!(fields >> source >> field)) continue;
        const std::string mountPoint = unescapeMountField(field);
        const bool inside = absolutePath.compare(0, mountPoint.size(), mountPoint) == 0 &&
                            (mountPoint == "/" || absolutePath.size() == mountPoint.size() ||
                             absolutePath[mountPoint.size()] == '/');
        if (inside && mountPoint.size() >= best.size()) best = mountPoint;
    }
    return best;
}

std::string deviceOf(const std::string& path) {
    char resolved[PATH_MAX];
    std::string absolute;
    if (realpath(path.c_str(), resolved)) {
        absolute = resolved;
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return {};
        absolute = path.empty() || path[0] != '/' ? std::string(cwd) + "/" + path : path;
    }
    std::ifstream mounts("/proc/self/mounts");
    return mountPointIn(mounts, absolute);
}

}  // namespace rvt

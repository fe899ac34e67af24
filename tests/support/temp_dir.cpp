/*
 * Ties a directory under /tmp to the lifetime of its object; the other methods reach files in it
 * by name, and program copies come from the build directory.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef RVT_BIN_DIR
#define RVT_BIN_DIR "."
#endif

namespace rvt::test {

std::string binary(const std::string& name) { return std::string(RVT_BIN_DIR) + "/" + name; }

TempDir::TempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/rvt-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp");
    path_ = made;
    chmod(path_.c_str(), 0755);  // open to a program run as another user
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::link(const std::string& target, const std::string& name) const {
    std::filesystem::create_symlink(target, file(name));
}

std::string TempDir::copyOfProgram(const std::string& name) const {
    std::filesystem::copy_file(binary(name), file(name), std::filesystem::copy_options::overwrite_existing);
    chmod(file(name).c_str(), 0755);
    return file(name);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    // The temporary stream closes when this statement ends, so a following read sees the content.
    std::ofstream(file(name), std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace rvt::test

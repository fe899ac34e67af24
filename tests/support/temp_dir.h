// A temporary directory for a test's files, and the programs as built.
#pragma once

#include <string>
#include <utility>

namespace rvt::test {

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    // One owner removes it: a moved-from directory removes nothing.
    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void link(const std::string& target, const std::string& name) const;
    // A copy of a built program in this directory, which is then the
    // program's own directory, where it looks first for the suite's
    // programs it starts (and never for the shop's). Returns its path.
    std::string copyOfProgram(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// The path of a program of the suite as built.
std::string binary(const std::string& name);

}  // namespace rvt::test

#include "shared/program_lookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "shared/suite_programs.h"

namespace rvt {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr std::string_view kProgramEnding = ".exe";

// The name without its ".EXE" (in any case), or empty where it has none.
std::string stemOf(const std::string& name) {
    if (name.size() <= kProgramEnding.size()) return {};
    const std::size_t at = name.size() - kProgramEnding.size();
    return lower(name.substr(at)) == kProgramEnding ? name.substr(0, at) : std::string();
}

std::string baseNameOf(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// Entries of a directory that the name matches, best match first: the name
// as given, then (with any case) the name in another case, then the name
// without ".EXE" as written, then without ".EXE" in another case.
std::vector<std::string> matchesIn(const std::string& directory, const std::string& name, NameMatch match) {
    std::vector<std::string> exact, sameName, stem, stemSameName;
    const std::string wanted = lower(name);
    const std::string wantedStem = stemOf(name);
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return {};
    while (dirent* entry = readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (entryName == name) {
            exact.push_back(entryName);
        } else if (!wantedStem.empty() && entryName == wantedStem) {
            stem.push_back(entryName);
        } else if (match == NameMatch::AnyCase) {
            const std::string folded = lower(entryName);
            if (folded == wanted) sameName.push_back(entryName);
            else if (!wantedStem.empty() && folded == lower(wantedStem)) stemSameName.push_back(entryName);
        }
    }
    closedir(dir);
    std::sort(sameName.begin(), sameName.end());
    std::sort(stemSameName.begin(), stemSameName.end());
    std::vector<std::string> all = exact;
    all.insert(all.end(), sameName.begin(), sameName.end());
    all.insert(all.end(), stem.begin(), stem.end());
    all.insert(all.end(), stemSameName.begin(), stemSameName.end());
    return all;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// A directory's path in normal form, worked out from its text alone: no
// doubled slashes, no "." and no name followed by "..", no slash at the end.
// Two namings of a directory with the same normal form are the same one.
std::string normalFormOf(std::string_view directory) {
    const bool absolute = !directory.empty() && directory.front() == '/';
    std::vector<std::string_view> names;
    while (!directory.empty()) {
        const std::size_t end = std::min(directory.find('/'), directory.size());
        const std::string_view name = directory.substr(0, end);
        directory.remove_prefix(std::min(end + 1, directory.size()));
        if (name.empty() || name == ".") continue;
        if (name == ".." && !names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (name != ".." || !absolute) {
            // Above the root is the root.
            names.push_back(name);
        }
    }
    std::string normal = absolute ? "/" : "";
    for (const std::string_view name : names) {
        if (!normal.empty() && normal.back() != '/') normal += '/';
        normal += name;
    }
    return normal.empty() ? "." : normal;
}

bool foreignOwner(uid_t owner) { return owner != geteuid() && owner != 0; }

// Why a file is not to be started where it is checked, or nothing when it
// may be: it and the link that names it, if any, must belong to the user or
// to root, and the file must be writable by no one else.
std::optional<std::string> distrustOf(const std::string& path, const struct stat& file) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) && foreignOwner(entry.st_uid)) {
        return path + " is a link that belongs to another user";
    }
    if (foreignOwner(file.st_uid)) return path + " belongs to another user";
    if (file.st_mode & S_IWGRP) return path + " may be changed by its group";
    if (file.st_mode & S_IWOTH) return path + " may be changed by any user";
    return std::nullopt;
}

// Why others than its owner may change what a directory holds, or nothing
// when none may: neither the directory nor any one above it (its links
// followed) may be writable by its group or others, except one above it
// whose sticky bit keeps others from renaming what is not theirs (as /tmp
// does). The owners are trusted as the user chose the directory, as the
// user trusts whoever may change the running program. A directory that
// cannot be told is open.
std::optional<std::string> opennessOf(const std::string& directory) {
    char resolved[PATH_MAX];
    if (!realpath(directory.empty() ? "." : directory.c_str(), resolved)) return directory + " cannot be checked";
    std::string path = resolved;
    bool itself = true;
    for (;;) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return path + " cannot be checked";
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        if ((itself || !sticky) && (info.st_mode & S_IWOTH)) return path + " may be changed by any user";
        if ((itself || !sticky) && (info.st_mode & S_IWGRP)) return path + " may be changed by its group";
        if (path == "/") return std::nullopt;
        const auto slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
        itself = false;
    }
}

// Why the files of a place are checked one by one, where they are: the
// text that goes before a refused file's own reason.
std::optional<std::string> checkedBecause(const ProgramPlace& place) {
    if (place.naming == Naming::FromTheCurrentDirectory) return "not started from the current directory";
    if (const auto why = opennessOf(place.directory)) {
        return "not started from a directory open to others (" + *why + ")";
    }
    return std::nullopt;
}

}  // namespace

const SuiteProgram* suiteProgramNamed(const std::string& name) {
    const std::string base = baseNameOf(name);
    const std::string stem = stemOf(base);
    const std::string wanted = lower(stem.empty() ? base : stem);
    for (const SuiteProgram& program : kSuitePrograms) {
        if (lower(std::string(program.name)) == wanted) return &program;
    }
    return nullptr;
}

std::vector<ProgramPlace> programPlaces(const std::string& name, const std::string& currentDirectory,
                                        const std::string& ownDir, const std::vector<std::string>& programPath) {
    std::vector<ProgramPlace> places;
    // A directory named again is not looked in again; it is trusted where
    // any of its namings is, and matches as widely as any of them lets it.
    // Each is known by its path in normal form.
    std::map<std::string, std::size_t> known;
    const auto add = [&places, &known](const std::string& directory, Naming naming, NameMatch match) {
        const auto [at, isNew] = known.try_emplace(normalFormOf(directory), places.size());
        if (isNew) {
            places.push_back({directory, naming, match});
            return;
        }
        ProgramPlace& place = places[at->second];
        if (naming == Naming::InFull) place.naming = Naming::InFull;
        if (match == NameMatch::AnyCase) place.match = NameMatch::AnyCase;
    };
    // A relative directory is the current one, or one below it: the
    // current directory's check holds for it.
    const auto addNamed = [&](const std::string& directory) {
        if (directory[0] == '/') {
            add(directory, Naming::InFull, NameMatch::AnyCase);
        } else {
            add(joinPath(currentDirectory, directory), Naming::FromTheCurrentDirectory, NameMatch::AnyCase);
        }
    };
    const bool ofTheSuite = suiteProgramNamed(name) != nullptr;
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) {
        addNamed(name.substr(0, slash + 1));
        // The suite's program named with its directory is that file alone.
        if (ofTheSuite) return places;
    }
    if (ofTheSuite && !ownDir.empty()) add(ownDir, Naming::InFull, NameMatch::AnyCase);
    for (const auto& directory : programPath) {
        if (!directory.empty()) addNamed(directory);
    }
    if (ofTheSuite) {
        add(currentDirectory, Naming::FromTheCurrentDirectory, NameMatch::AnyCase);
    } else if (known.contains(normalFormOf(currentDirectory)) || ownDir.empty() ||
               normalFormOf(currentDirectory) != normalFormOf(ownDir)) {
        // The shop's program in the current directory, unless that is the
        // suite's own directory and the shop has not named it.
        add(currentDirectory, Naming::FromTheCurrentDirectory, NameMatch::AsWritten);
    }
    return places;
}

FoundProgram findProgramFile(const std::string& name, const std::string& currentDirectory,
                             const std::string& ownDir, const std::vector<std::string>& programPath) {
    const std::string base = baseNameOf(name);
    using Missing = FoundProgram::Missing;
    FoundProgram notFound{{}, "file not found", Missing::NoFileMatches};
    if (base.empty()) return notFound;
    for (const auto& place : programPlaces(name, currentDirectory, ownDir, programPath)) {
        // Told once for a place, when a file of it is to be started.
        std::optional<std::optional<std::string>> checked;
        for (const auto& entry : matchesIn(place.directory, base, place.match)) {
            const std::string path = joinPath(place.directory, entry);
            struct stat info {};
            if (stat(path.c_str(), &info) != 0) continue;
            // The first file that matches but cannot be started says why.
            const bool firstProblem = notFound.missing == Missing::NoFileMatches;
            if (S_ISDIR(info.st_mode)) {
                if (firstProblem) notFound = {{}, "it is a directory", Missing::CannotBeStarted};
                continue;
            }
            if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
                if (firstProblem) notFound = {{}, "permission denied", Missing::CannotBeStarted};
                continue;
            }
            if (!checked) checked = checkedBecause(place);
            if (*checked) {
                if (const auto why = distrustOf(path, info)) {
                    // A planted file is refused whatever came before.
                    return {{}, **checked + ": " + *why, Missing::CannotBeStarted};
                }
            }
            return {path, {}};
        }
    }
    return notFound;
}

std::string ownDirectory() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace rvt

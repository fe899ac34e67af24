// Where the program to start is looked for: the suite's own programs beside
// the running one, the shop's programs where the shop keeps them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rvt {

// One of the programs the suite installs, from the list the build makes.
struct SuiteProgram {
    // Whether the program takes the terminal for a screen of its own.
    enum class Screen {
        OfItsOwn,  // RVT, RVT2 ... RVT6, MENUCARD, DSKPLAN
        None,      // the record viewer, which leaves the terminal as it finds it
    };
    std::string_view name;  // as installed: "RVT", "DSKPLAN", "rvtrecord"
    Screen screen;
};

// The suite's program of that name (with or without a directory and
// ".EXE", in any case), or null where the name is the shop's: VRMAIN,
// LOOK and every other program.
const SuiteProgram* suiteProgramNamed(const std::string& name);

// Which file names in a directory stand for the program's name.
enum class NameMatch {
    // The name in any case, with or without ".EXE": "LOOK.EXE" also finds
    // "look.exe", "LOOK" and "look". Only where the suite's programs stand,
    // or in a directory the shop names for its programs.
    AnyCase,
    // The name as the suite writes it, with or without ".EXE": "LOOK.EXE"
    // finds "LOOK.EXE" and "LOOK", never "look" (the system's commands are
    // written in small letters; a shop's DOS names in capitals).
    AsWritten,
};

// How the files of a directory are trusted.
enum class Naming {
    // Named by its full path (the suite's own directory, an absolute
    // directory of the program path or in front of the name): its files
    // are started as the user chose the directory, as long as neither its
    // group nor others may change the directory or one above it; otherwise
    // each file is checked as one of the current directory.
    InFull,
    // The current directory, or one named relative to it: only a file that
    // the user or root owns and that neither its group nor others may write
    // is started (as ssh and sudo trust a file).
    FromTheCurrentDirectory,
};

// A directory in which a program is looked for.
struct ProgramPlace {
    std::string directory;
    Naming naming;
    NameMatch match;
};

// The directories in which a program of that name is looked for, in order,
// each once (however often it is named; it takes the most trusting of its
// namings and the widest of its matches).
//
// One of the suite's programs: the directory in front of the name alone,
// where it has one; otherwise the running program's own directory, then
// the directories of `programPath`, then the current directory, each with
// any case.
//
// One of the shop's programs: the directory in front of the name (the
// record's programDirectory, taken as it stands: relative to the current
// directory unless it starts with "/"), then the directories of
// `programPath`, each with any case, then the current directory with the
// name as written. Never the running program's own directory unless the
// shop names it there: the current directory is left out where it is the
// suite's own.
std::vector<ProgramPlace> programPlaces(const std::string& name, const std::string& currentDirectory,
                                        const std::string& ownDirectory,
                                        const std::vector<std::string>& programPath);

struct FoundProgram {
    std::string path;     // empty when not found
    std::string problem;  // why it cannot be started, when not found
    // Why there is no path: no file matches the name at all, or one that
    // matches is a directory, not executable, or refused as planted.
    enum class Missing { NoFileMatches, CannotBeStarted } missing = Missing::NoFileMatches;
};

// Finds a program file in the places above, the best match in each place
// first (the name as given, then in another case, then without ".EXE"). A
// file that someone else may have planted where it is checked is refused,
// whatever comes after it, and the problem names it and says why.
FoundProgram findProgramFile(const std::string& name, const std::string& currentDirectory,
                             const std::string& ownDirectory, const std::vector<std::string>& programPath);

// Directory of the running program's file; empty when it cannot be told.
std::string ownDirectory();

}  // namespace rvt

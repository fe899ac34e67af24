// The exit statuses of the record viewer, in one place.
//
// `rvtrecord start` becomes the program it starts, and the caller gets that
// program's status. The viewer's own ends therefore use statuses that no
// program of the suite uses (those end with 0, 1, 2 or 128 + a signal's
// number): the values of sysexits.h for a command line, input or the system
// that fails, and the shell's for a program that cannot be started or is
// not found. A shop's script tells the viewer's refusal from the started
// program's end by the status alone.
#pragma once

namespace rvt::viewer_status {

inline constexpr int kSucceeded = 0;
// EX_USAGE: a command, an option or an argument the viewer does not take.
inline constexpr int kUsage = 64;
// EX_DATAERR: input that cannot become a record (JSON that does not parse
// or does not fit, a --set that names no member or whose value does not
// fit), or a record handed over that is damaged, foreign, too large or
// newer.
inline constexpr int kBadInput = 65;
// EX_NOINPUT: no input where some was named: the --from file cannot be
// opened or read, or RVT_HANDOVER_FD names no record (a descriptor that is
// not open, holds nothing, is a terminal, or gives nothing in time).
inline constexpr int kNoInput = 66;
// EX_OSERR: the system fails the viewer: the memory runs out, the record's
// file for the started program cannot be made.
inline constexpr int kSystemFailed = 71;
// EX_IOERR: the record cannot be written (standard output, RVT_RECORD_OUT).
inline constexpr int kCannotWrite = 74;
// As the shell: the program is found but cannot be started (not
// executable, a directory, refused as planted, refused by the system).
inline constexpr int kCannotStart = 126;
// As the shell: no program of that name is found.
inline constexpr int kNotFound = 127;

}  // namespace rvt::viewer_status

// The record's way between two programs: read from the descriptor the
// previous program names, a file whole, a stream within a time limit; and
// bytes written whole on a descriptor.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "record_codec.h"

namespace rvt {

// How long a record may take to come through a pipe, a socket or a
// device. The suite hands over a file, which takes no time, and a pipe
// that a program fills has its record in far less; one that stays open
// and silent must not hold a program before it has drawn or reported.
inline constexpr std::chrono::milliseconds kRecordArrivalLimit = std::chrono::seconds(5);

// The record handed over by the previous program on the descriptor that
// `descriptor` names (the settings' RVT_HANDOVER_FD), or null when the
// program was started from the shell (the variable unset or empty). A
// damaged record, or none on the descriptor (not open, empty, a terminal,
// a stream that gives none within `arrivalLimit`), throws RecordError.
// The record is made only when there is one: it is larger than a program
// without it needs for all the rest of its stack.
std::unique_ptr<HandOver> receiveHandOver(const std::optional<std::string>& descriptor,
                                          std::chrono::milliseconds arrivalLimit = kRecordArrivalLimit);

// Writes all of `bytes` on `fd`, across short writes and interrupted calls;
// false where the descriptor takes no more (errno says why).
bool writeWhole(int fd, std::string_view bytes);

}  // namespace rvt

// Text from outside (a setting, a name, a record's text, a piece of input)
// made safe to show: the suite's one escaping of it, for every report and
// for the record viewer's readable form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rvt {

// A text from outside as a report shows it: control characters (C0, DEL and
// C1) and bytes that are no UTF-8 are written as \xNN (ESC as \x1B), so that
// none of them reaches the terminal as a control sequence; UTF-8 stays.
std::string printable(std::string_view text);

// The same, cut after `longest` characters (each escaped byte one of them),
// with "..." where it was cut: a piece of input echoed whole would bury the
// report.
std::string printable(std::string_view text, std::size_t longest);

// Bytes in double quotes, a quote and a backslash escaped by a backslash and
// every byte outside printable ASCII as \xNN, appended to `out`: a record's
// text (code page 437, no UTF-8), as the record viewer writes it.
void appendQuoted(std::string& out, std::string_view bytes);

}  // namespace rvt

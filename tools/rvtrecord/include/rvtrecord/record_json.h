// The hand-over record as JSON, the form in which the shop's own programs
// read and write it (docs/record-format.md), and the changes of single
// members that `rvtrecord start --set` makes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/record_codec.h"

namespace rvt {

// Input that cannot become a record: a member that does not exist, an index
// out of range, a value that does not fit, JSON that does not parse. The
// text is one line that names what is wrong.
class RecordInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The version of the JSON form that this program writes and the newest it
// reads; JSON without "format" is of format 1, which it reads too
// (docs/record-format.md).
inline constexpr int kRecordJsonFormat = 2;

// The record as one JSON object on one line: "format", every member of the
// shared state under its name, then "screen" (or null) and "unreadKeys".
// The terminal mode is the terminal's, not the shop's, and is left out.
std::string recordToJson(const HandOver& record);

// The record that a JSON object describes; members it leaves out keep the
// values of a fresh record, and "screen" left out or null is no screen.
// `source` names the input in the reports ("-" for standard input). The
// terminal mode is none.
HandOver recordFromJson(std::string_view json, const std::string& source);

// Applies one "MEMBER=VALUE" or "MEMBER[INDEX]=VALUE" to the shared state:
// a text as given (UTF-8), a number written as a JSON number and read as
// the JSON's numbers are, or NaN, Infinity, -Infinity.
void setMember(SharedState& state, std::string_view assignment);

// A record text (code page 437 bytes) as UTF-8: each byte its glyph's
// character, bytes below 32 and 127 the control characters of those codes.
std::string textToUtf8(const Text& text);
// The reverse; a character that code page 437 lacks, or bytes that are no
// UTF-8, throw RecordInputError naming `what`.
Text textFromUtf8(std::string_view utf8, const std::string& what);

// The JSON Schema of the record's JSON form (docs/record.schema.json).
std::string_view recordJsonSchema();

}  // namespace rvt

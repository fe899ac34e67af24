// The record viewer's readers of outside input on arbitrary text: the JSON
// form of a record, and a member's setting as `rvtrecord start --set` gets
// it. Input is either refused (RecordInputError) or read, and a record read
// from JSON is written back as JSON that reads to the same record. Inputs
// whose first byte is odd are taken as a setting.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rvtrecord/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] % 2 == 1) {
            rvt::SharedState state;
            rvt::setMember(state, input);
            rvt::HandOver record;
            record.state = state;
            const std::string json = rvt::recordToJson(record);
            if (rvt::recordToJson(rvt::recordFromJson(json, "fuzz")) != json) std::abort();
        } else {
            const rvt::HandOver record = rvt::recordFromJson(input, "fuzz");
            const std::string json = rvt::recordToJson(record);
            if (rvt::recordToJson(rvt::recordFromJson(json, "again")) != json) std::abort();
        }
    } catch (const rvt::RecordInputError&) {
    }
    return 0;
}

#pragma once
// The shape of a YAML text as libyaml reads it, written compactly so a test can compare it with
// one string: mappings as {...}, sequences as [...], scalars as their value, items separated by
// blanks. `{areas {}}` is a mapping whose key "areas" holds an empty mapping. A text that does not
// parse gives "error: " and libyaml's message.

#include <yaml.h>

#include <string>
#include <string_view>

namespace ombrix::testing {

inline std::string yaml_shape(std::string_view text) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return "error: cannot initialise the parser";
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string out;
    auto item = [&out](std::string_view s) {
        if (!out.empty() && out.back() != '{' && out.back() != '[') out += ' ';
        out += s;
    };
    bool done = false;
    while (!done) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            std::string error = std::string("error: ") + (parser.problem ? parser.problem : "unknown");
            yaml_parser_delete(&parser);
            return error;
        }
        switch (event.type) {
            case YAML_MAPPING_START_EVENT: item("{"); break;
            case YAML_MAPPING_END_EVENT: out += '}'; break;
            case YAML_SEQUENCE_START_EVENT: item("["); break;
            case YAML_SEQUENCE_END_EVENT: out += ']'; break;
            case YAML_SCALAR_EVENT:
                item(std::string_view(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length));
                break;
            case YAML_STREAM_END_EVENT: done = true; break;
            default: break;
        }
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    return out;
}

}  // namespace ombrix::testing

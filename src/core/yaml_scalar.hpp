#pragma once
// The YAML 1.2 core-schema typing of plain scalars: the one rule the YAML writer uses to decide
// which texts need quotes and the YAML reader uses to give unquoted scalars their type.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrix::yaml {

enum class ScalarType { null, boolean, integer, floating, string };

// The type a core-schema reader gives a plain (unquoted, untagged) scalar:
//   null      "", "~", "null", "Null", "NULL"
//   boolean   "true", "True", "TRUE", "false", "False", "FALSE"
//   integer   [-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+
//   floating  [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?\.(inf|Inf|INF),
//             \.(nan|NaN|NAN)
//   string    everything else
ScalarType core_schema_type(std::string_view text);

// The value of a text typed boolean.
bool core_bool(std::string_view text);
// The value of a text typed integer, when it fits the result type.
std::optional<std::int64_t> core_int(std::string_view text);
std::optional<std::uint64_t> core_uint(std::string_view text);
// The value of a text typed floating or integer (an integer too large for 64 bits as well).
double core_float(std::string_view text);

}  // namespace ombrix::yaml

#pragma once
// The YAML form of a document tree.

#include <string>

#include <nlohmann/json.hpp>

namespace ombrix::yaml {

// The document as one YAML document in block style, without "---" or "..." markers, ending with
// one line break:
// - a mapping entry is "key: value" on a line of its own; a nested mapping starts on the line
//   after its key, two spaces deeper; the "- " items of a list that is a mapping value stand at
//   the key's own indentation; a list item that is a mapping carries its first key on the "- "
//   line, the others two spaces deeper than the dash; a list item that is a list carries its first
//   item on the same line after a second dash ("- - x"); empty collections are [] and {} on the
//   line of their key.
// - texts are plain unless a reader would not read them back as the same text: a text that a
//   YAML 1.2 core-schema reader types as null, boolean or number, or a YAML 1.1 reader as
//   boolean (yes/no/on/off/y/n in their case forms), number (digit groups with '_', base 60 such
//   as 1:20), timestamp (2024-01-01), merge key or value key ("<<", "="); a text beginning with an
//   indicator character or "...", with a leading or trailing blank, holding ": " or " #", or
//   ending with ':' is single-quoted.
// - a text holding a line break is a literal block ("|", "|-" or "|+" as its trailing line
//   breaks need, with the indentation indicator 2 when it begins with a blank or a line break);
//   lines are never folded.
// - a text holding a control character other than the line feed (tab and carriage return
//   included), DEL, a C1 control, U+2028, U+2029, U+FEFF, U+FFFE or U+FFFF, and a mapping key
//   holding a line break, is double-quoted with escapes; other non-ASCII characters are written
//   unchanged; invalid UTF-8 is written as U+FFFD.
// - a key longer than a YAML reader accepts for an implicit key (about 1,000 characters) is
//   written as an explicit entry, "? key" with ": value" on the next line.
// - numbers, booleans and null are written plain as in JSON (non-finite numbers as null, floats
//   always with a '.' so that YAML 1.1 readers see a float too).
// The tree is walked with an explicit stack, so any depth is written.
std::string emit(const nlohmann::ordered_json& doc);

}  // namespace ombrix::yaml

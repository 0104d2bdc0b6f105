#pragma once
// A small, lenient XML pull reader over text held in memory.
//
// Own code because the build and configuration files we read need raw attribute values and
// skip-and-go-on handling of bad attributes and entities, which expat, libxml2 and pugixml reject
// or rewrite. Events refer into the text handed to the reader, which must outlive them.
//
// Leniency: a UTF-8 byte-order mark at the start is skipped; text events are trimmed of XML white
// space and empty ones are not reported; entity references in text are decoded only on request
// (decode_text), so a bad one is an error of that text alone; attributes are parsed on request
// (attributes), a malformed or repeated one being an error of its own that the caller may skip;
// elements still open at the end of the document are not an error. Errors of the document itself:
// an end tag that does not close the innermost open element or closes none, and broken markup
// (an unterminated tag, comment, CDATA section, processing instruction or document type, an
// element without a name, an unknown "<!" construct).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace ombrix::xml {

enum class EventKind {
    start,                   // <name attr="v">
    end,                     // </name>
    empty,                   // <name attr="v"/>, one event of its own
    text,                    // character data, trimmed, entity references undecoded
    cdata,                   // <![CDATA[...]]>
    comment,                 // <!--...-->
    declaration,             // <?xml ...?>
    processing_instruction,  // <?target ...?>
    doctype,                 // <!DOCTYPE ...>
    eof,
};

struct Event {
    EventKind kind = EventKind::eof;
    // start, end and empty: the element's full name as written (a namespace prefix included);
    // processing instruction and declaration: the target.
    std::string_view name;
    // start and empty: the rest of the tag after the name (read it with attributes());
    // text: the trimmed raw text; cdata, comment, processing instruction, declaration and
    // document type: everything between the markup delimiters.
    std::string_view content;
};

struct Attribute {
    std::string_view name;   // as written, namespace prefix included
    std::string_view value;  // the characters between the quotes, entities left as written
};

// The attributes of a start or empty-element tag in the order written. A malformed attribute
// and the repeat of a name seen earlier in the same tag (exactly equal) come out as errors.
std::vector<Result<Attribute>> attributes(const Event& tag);

// Decodes the five predefined entities and numeric character references of a text.
// An undefined or unterminated reference, or a reference to no valid character, is an error.
Result<std::string> decode_text(std::string_view raw);

class Reader {
public:
    explicit Reader(std::string_view text);

    // The next event. After an error, every further call returns the same error.
    Result<Event> next();

private:
    Error fail(std::string message);

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<std::string_view> open_;
    bool failed_ = false;
    Error error_{""};
};

}  // namespace ombrix::xml

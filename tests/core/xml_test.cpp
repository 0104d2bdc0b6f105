/*
 * Tests xml::Reader, a pull reader that returns one event per next call, together with the free
 * functions attributes and decode_text. The reader is lenient about entities, text outside the
 * root and elements left open, trims text and drops text that is only white space. It fails on
 * broken markup and then keeps returning the same error. attributes splits a tag's raw text into
 * name and value pairs in order, with an error in place of each bad or repeated attribute.
 * decode_text resolves the five standard named entities and numeric references, or fails.
 */
#include "core/xml.hpp"

#include <chrono>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ombrix::xml {
namespace {

// Renders every event of a document on one line, or "error" for the first error.
std::string events_of(std::string_view text) {
    Reader reader(text);
    std::string out;
    // The 1000-step bound turns a reader that never reaches eof into "(no end)" rather than a
    // hang.
    for (int guard = 0; guard < 1000; ++guard) {
        auto event = reader.next();
        // Stops at the first error: the events before it are kept and "error" is appended.
        if (!event.ok()) return out + "error";
        switch (event->kind) {
            case EventKind::start: out += fmt::format("<{}>", event->name); break;
            case EventKind::end: out += fmt::format("</{}>", event->name); break;
            case EventKind::empty: out += fmt::format("<{}/>", event->name); break;
            case EventKind::text: out += fmt::format("T[{}]", event->content); break;
            case EventKind::cdata: out += fmt::format("CDATA[{}]", event->content); break;
            case EventKind::comment: out += fmt::format("C[{}]", event->content); break;
            // Declarations print no content and processing instructions only their target name, so
            // the cases check their kind, not their text.
            case EventKind::declaration: out += "DECL "; break;
            case EventKind::processing_instruction: out += fmt::format("PI({}) ", event->name); break;
            case EventKind::doctype: out += fmt::format("DOCTYPE[{}]", event->content); break;
            case EventKind::eof: return out + "EOF";
        }
    }
    return out + "(no end)";
}

TEST(XmlReader, EventsAndLeniency) {
    struct Case {
        const char* name;
        std::string_view input;
        const char* expected;
    };
    // Not errors: a bare '&', elements still open at the end, and text outside the root. Errors: a
    // mismatched or extra end tag, anything left unterminated, '<' followed by a space, and
    // "<!ELEMENT".
    const Case cases[] = {
        {"byte-order mark skipped", "\xEF\xBB\xBF<a/>", "<a/>EOF"},
        {"declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a/>", "DECL <a/>EOF"},
        {"processing instruction", "<?xml-stylesheet href=\"x\"?><a/>", "PI(xml-stylesheet) <a/>EOF"},
        {"text trimmed of XML white space", "<a> \r\n\t hi  there \n</a>", "<a>T[hi  there]</a>EOF"},
        {"white-space-only text dropped", "<a>\n  <b/>\n</a>\n", "<a><b/></a>EOF"},
        {"entities left raw in text", "<a>A &amp; B</a>", "<a>T[A &amp; B]</a>EOF"},
        {"bare ampersand is no document error", "<a>A & B</a>", "<a>T[A & B]</a>EOF"},
        {"text split by a comment", "<a>My<!-- c --> App</a>", "<a>T[My]C[ c ]T[App]</a>EOF"},
        {"cdata", "<a><![CDATA[ x<y ]]></a>", "<a>CDATA[ x<y ]</a>EOF"},
        {"doctype with internal subset", "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>",
         "DOCTYPE[a [<!ENTITY e \"x\">]]<a/>EOF"},
        {"empty element is one event", "<a><b x=\"1\"/></a>", "<a><b/></a>EOF"},
        {"'>' inside a quoted value", "<a b=\"x>y\" c='>'/>", "<a/>EOF"},
        {"namespace prefix kept", "<x:a></x:a>", "<x:a></x:a>EOF"},
        {"white space after end tag name", "<a></a \n>", "<a></a>EOF"},
        {"elements open at the end", "<a><b>text", "<a><b>T[text]EOF"},
        {"text outside the root", "hello<a/>world", "T[hello]<a/>T[world]EOF"},
        {"mismatched end tag", "<a></b>", "<a>error"},
        {"end tag names compared exactly", "<a></A>", "<a>error"},
        {"end tag with no open element", "<a/></a>", "<a/>error"},
        {"unterminated tag", "<a x=\"1\"", "error"},
        {"unterminated quote in tag", "<a x=\"1>", "error"},
        {"unterminated comment", "<a><!-- x", "<a>error"},
        {"unterminated cdata", "<a><![CDATA[x", "<a>error"},
        {"unterminated processing instruction", "<?xml version=\"1.0\"", "error"},
        {"unterminated end tag", "<a></a", "<a>error"},
        {"tag without a name", "<a>< b/></a>", "<a>error"},
        {"unknown markup", "<!ELEMENT a ANY><a/>", "error"},
        {"empty document", "", "EOF"},
    };
    for (const auto& c : cases) EXPECT_EQ(events_of(c.input), c.expected) << c.name;
}

TEST(XmlReader, ErrorNamesTheLineAndRepeats) {
    // The bad end tag is on the third line; the first two next calls give <a> and <b>, and the
    // newline text between them is dropped.
    Reader reader("<a>\n<b>\n</c>");
    ASSERT_TRUE(reader.next().ok());
    ASSERT_TRUE(reader.next().ok());
    auto failed = reader.next();
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message().find("line 3"), std::string::npos) << failed.error().message();
    // A failed reader does not move on: the next call gives the identical message.
    auto again = reader.next();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), failed.error().message());
}

// Renders the attributes of a tag whose text after the name is `content` as name=value pairs,
// "!" for each error.
std::string attributes_of(std::string_view content) {
    // The event is built directly, with no Reader, and the attribute text becomes its content.
    const Event tag{EventKind::empty, "a", content};
    std::string out;
    for (const auto& attr : attributes(tag)) {
        if (!out.empty()) out += ' ';
        // Each failed attribute shows as "!", and items are separated by single spaces.
        out += attr.ok() ? fmt::format("{}={}", attr->name, attr->value) : "!";
    }
    return out;
}

TEST(XmlAttributes, RawValuesInOrderWithBadOnesAsErrors) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Values stay raw, entities included. The second x is an error while the first is kept, and
    // names compare with case. An unquoted value, a missing "=" or value, or a missing name costs
    // one error, and parsing resumes at the next attribute.
    const Case cases[] = {
        {R"( x="1" y='2')", "x=1 y=2"},
        {" x = \"1\"\n\ty\t=\t'2'", "x=1 y=2"},
        {R"( x="A &amp; B" y="&#65;")", "x=A &amp; B y=&#65;"},
        {R"( x="")", "x="},
        {R"( p:x="1" xmlns:p="u")", "p:x=1 xmlns:p=u"},
        {R"( x="1" x="2" y="3")", "x=1 ! y=3"},
        {R"( x="1" X="2")", "x=1 X=2"},
        {R"( x y="2")", "! y=2"},
        {R"( x=1 y="2")", "! y=2"},
        {R"( ="1" y="2")", "! y=2"},
        {R"( x=)", "!"},
        {R"( y="2" x='1)", "y=2 !"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(attributes_of(c.input), c.expected) << c.input;
}

// A generated tag with 200,000 attributes: repeats are found without comparing every pair, which
// took a minute.
TEST(XmlAttributes, ManyAttributesInLinearTime) {
    constexpr int kCount = 200000;
    std::string inner;
    // The names a0 to a199999 are all distinct; the repeat of a7 is added last, so 200,001 results
    // come back and only the last one fails.
    for (int i = 0; i < kCount; ++i) inner += fmt::format(" a{}=\"{}\"", i, i);
    inner += " a7=\"again\"";
    const auto start = std::chrono::steady_clock::now();
    const auto attrs = attributes(Event{EventKind::empty, "Item", inner});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(attrs.size(), kCount + 1u);
    ASSERT_TRUE(attrs[kCount - 1].ok());
    EXPECT_EQ(attrs[kCount - 1]->name, "a199999");
    ASSERT_FALSE(attrs[kCount].ok());
    EXPECT_EQ(attrs[kCount].error().message(), "duplicate attribute `a7`");
    // Ten seconds is a loose bound, measured on the steady clock.
    EXPECT_LT(seconds, 10.0);
}

TEST(XmlDecodeText, EntitiesAndCharacterReferences) {
    struct Case {
        const char* input;
        const char* expected;  // nullptr: an error
    };
    // Accepted: the five named entities, decimal references and hex references with a lower-case
    // x. Rejected: an upper-case X, other names such as &nbsp;, a missing ';' or name, a bare '&',
    // zero, a surrogate, values above 0x10FFFF, and a letter after decimal digits.
    const Case cases[] = {
        {"A &amp; B", "A & B"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#65;&#x42;", "AB"},
        {"&#X43;", nullptr},
        {"&#x20AC; &#8364;", "\xE2\x82\xAC \xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"plain", "plain"},
        {"a & b", nullptr},
        {"a &amp b", nullptr},
        {"&nbsp;", nullptr},
        {"&;", nullptr},
        {"&#;", nullptr},
        {"&#0;", nullptr},
        {"&#xD800;", nullptr},
        {"&#x110000;", nullptr},
        {"&#12a;", nullptr},
    };
    for (const auto& c : cases) {
        auto decoded = decode_text(c.input);
        if (c.expected == nullptr) {
            EXPECT_FALSE(decoded.ok()) << c.input;
        } else {
            // ASSERT ends the test on failure, so *decoded is read only from a successful result.
            ASSERT_TRUE(decoded.ok()) << c.input;
            EXPECT_EQ(*decoded, c.expected) << c.input;
        }
    }
}

}  // namespace
}  // namespace ombrix::xml

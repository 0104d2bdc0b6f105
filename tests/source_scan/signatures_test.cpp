/*
 * Tests collect_signatures, which maps a C# file to one-line method signatures keyed by line
 * number. Each case writes its source to a temporary file, collects the map, and compares it as a
 * list sorted by line. The cases cover which declarations count, where the key line lies, how text
 * is trimmed and whitespace folded, and which inputs give an empty map. They also check that all
 * four encodings the scan reads give the same result, that line numbers match the lines
 * scan_source records, and that very deep nesting does not exhaust a small stack.
 */
#include "source_scan/signatures.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "source_scan/scan.hpp"
#include "support/small_stack.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::source_scan {
namespace {

using Entries = std::vector<std::pair<uint32_t, std::string>>;

// The map is copied into a vector and sorted so comparisons do not depend on map iteration order.
Entries signatures_of(std::string_view source) {
    testing::TempDir dir("signatures");
    const std::filesystem::path file = dir.write("S.cs", source);
    SignatureMap map = collect_signatures(file);
    Entries out(map.begin(), map.end());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Signatures, OneLineTextKeyedByFirstLine) {
    struct Case {
        const char* source;
        Entries entries;
    };
    // Per these cases, the key is the first line of the declaration, including attribute lines.
    // The text drops attributes, bodies, constructor initializers and where clauses, but keeps
    // comments that follow attributes, and folds whitespace runs into one space. Properties,
    // indexers, events, local functions and lambdas give no entry. When two methods share a line,
    // only the later one remains.
    const Case cases[] = {
        {"class C {\n[Obsolete]\npublic async Task GetAsync(\n    int id,\n    CancellationToken ct)\n{ }\n}",
         {{2, "public async Task GetAsync( int id, CancellationToken ct)"}}},
        {"class Repo { public Repo(IDb db) : base(db) { } }", {{1, "public Repo(IDb db)"}}},
        {"class Repo { Repo() { } }", {{1, "Repo()"}}},
        {"class Repo {\n~Repo() { }\n}", {{2, "~Repo()"}}},
        {"class Repo {\n[Conditional(\"X\")]\n~Repo() { }\n}", {{2, "~Repo()"}}},
        {"class Repo {\n[A] /* end */ ~Repo() { }\n}", {{2, "/* end */ ~Repo()"}}},
        {"class Money { public static implicit operator int(Money m) => m.Cents; }",
         {{1, "public static implicit operator int(Money m)"}}},
        {"class Money { public static Money operator +(Money a, Money b) { return a; } }",
         {{1, "public static Money operator +(Money a, Money b)"}}},
        {"interface I { void Run(); }", {{1, "void Run()"}}},
        {"abstract class A { protected abstract int Count(); }", {{1, "protected abstract int Count()"}}},
        {"class C { int Count { get; } int this[int i] => i; event E X; void M() { void Local() {} Action a = () => {}; } }",
         {{1, "void M()"}}},
        {"class C { void A() { } void B() { } }", {{1, "void B()"}}},
        {"class C {\n  [A]\n  [B]\n  public void F() {}\n}", {{2, "public void F()"}}},
        {"class C { [Obsolete] /* old */ public void F() {} }", {{1, "/* old */ public void F()"}}},
        {"class C {\n\tpublic T Get<T>(\t\tint   a,\n\t\t  string b ) where T : class => default;\n}",
         {{2, "public T Get<T>( int a, string b )"}}},
        {"class C : IFoo { int IFoo.Bar() => 1; }", {{1, "int IFoo.Bar()"}}},
        {"namespace N;\nclass Outer {\n  class Inner {\n    void Deep() {}\n  }\n}", {{4, "void Deep()"}}},
        {"namespace N { class A { void X() {} } }\nclass B { void Y() {} }", {{1, "void X()"}, {2, "void Y()"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(signatures_of(c.source), c.entries) << c.source;
}

TEST(Signatures, UnreadableOrNonUtf8FilesGiveEmptyMaps) {
    // A missing file, bytes that are not valid UTF-8 (a lone 0xE9), and a directory path must each
    // give an empty map rather than fail.
    EXPECT_TRUE(collect_signatures("/nonexistent/ombrix/S.cs").empty());
    testing::TempDir dir("signatures");
    EXPECT_TRUE(collect_signatures(dir.write("L.cs", "class C { void Caf\xE9() {} }")).empty());
    EXPECT_TRUE(collect_signatures(dir.path()).empty());
}

// Non-ASCII names and a character outside the BMP make every byte offset differ between the
// encodings; the CRLF line must still count as one line.
#define MIXED_TEXT                                 \
    "// Größe 😀\r\n"                              \
    "namespace N {\n"                              \
    "  class Größe {\n"                            \
    "    [Obsolete]\n"                             \
    "    public Größe Ändern(string ünterschrift,\n" \
    "        int n) { }\n"                         \
    "    void B() { }\n"                           \
    "  }\n"                                        \
    "}\n"

// Emits a byte-order mark, then each 16-bit unit as two bytes in the chosen order. Units are
// copied as given, so surrogate pairs pass through unchanged.
std::string utf16_bytes(std::u16string_view text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// A file the scan decodes gets the signatures of the decoded text, under the lines the scan records
// for the same methods.
TEST(Signatures, EveryEncodingTheScanReadsGivesTheSameLinesAsTheScan) {
    const std::string utf8 = MIXED_TEXT;
    // Concatenating u"" with the macro makes the same text a UTF-16 literal.
    const std::u16string utf16 = u"" MIXED_TEXT;
    const Entries expected = {{4, "public Größe Ändern(string ünterschrift, int n)"}, {7, "void B()"}};

    auto scanned = scan_source(utf8);
    ASSERT_TRUE(scanned.ok());
    ASSERT_EQ(scanned->types.size(), 1u);
    Entries scan_lines;
    // The scan's method start lines are gathered first, proving the scan uses the same key lines
    // as the expected signatures.
    for (const auto& m : scanned->types[0].metrics.methods) scan_lines.emplace_back(m.line_start, "");
    ASSERT_EQ(scan_lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scan_lines[i].first, expected[i].first);

    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"UTF-8", utf8},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16 LE", utf16_bytes(utf16, false)},
        {"UTF-16 BE", utf16_bytes(utf16, true)},
    };
    for (const auto& f : files) EXPECT_EQ(signatures_of(f.bytes), expected) << f.name;
}

TEST(Signatures, DeepNestingDoesNotCrash) {
    std::string deep = "class C { void M() { ";
    // Ten thousand nested blocks inside M make any per-level recursion overflow the small stack.
    for (int i = 0; i < 10000; ++i) deep += "{ ";
    for (int i = 0; i < 10000; ++i) deep += "} ";
    deep += "} void N() {} }";
    Entries entries;
    ASSERT_TRUE(testing::run_on_small_stack([&] { entries = signatures_of(deep); }));
    EXPECT_EQ(entries, (Entries{{1, "void N()"}}));
}

}  // namespace
}  // namespace ombrix::source_scan

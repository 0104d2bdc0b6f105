/*
 * Tests the ts-dump handler inside the test process. dump points standard output at a temporary
 * file around run_ts_dump and returns the status and the captured text. dump_text first writes the
 * source to a temporary file, then rewrites the printed path to the bare name, so expected texts
 * do not depend on the temporary folder. Besides the handler's output, render_sexp is called
 * directly, once on a small-stack thread, to check its depth limit and indentation.
 */
#include "source_scan/ts_dump.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/handlers.hpp"
#include "source_scan/small_stack.hpp"
#include "source_scan/temp_file.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::source_scan {
namespace {

// ok mirrors the handler's Status; error holds the joined message only when it failed; out is
// everything printed.
struct DumpRun {
    bool ok = false;
    std::string error;
    std::string out;
};

// Runs the handler with standard output sent to a file, and returns what it printed.
DumpRun dump(const std::filesystem::path& file, bool sexp) {
    testing::TempFile sink("stdout.txt", "");
    // Flushing before the swap keeps earlier buffered output out of the sink, and flushing after
    // the run pushes the handler's output into it before the descriptor is restored.
    std::fflush(stdout);
    // A duplicate of the real standard output, put back with dup2 once the handler returns.
    int saved = ::dup(STDOUT_FILENO);
    int fd = ::open(sink.path().c_str(), O_WRONLY | O_TRUNC);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    Status st = run_ts_dump(cli::TsDumpArgs{file, sexp});
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    DumpRun r;
    r.ok = st.ok();
    if (!st.ok()) r.error = st.error().joined();
    std::ifstream in(sink.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    return r;
}

DumpRun dump_text(std::string_view source, bool sexp, std::string_view name = "A.cs") {
    testing::TempFile file(name, source);
    DumpRun r = dump(file.path(), sexp);
    // The first line names the path as given; tests compare the rest.
    std::string prefix = "file: " + file.path().string() + "\n";
    // Only a leading line matching the temporary path is rewritten, e.g. "file: <temp
    // folder>/A.cs" becomes "file: A.cs"; anything else is left for the test to see.
    if (r.out.rfind(prefix, 0) == 0) r.out = "file: " + std::string(name) + "\n" + r.out.substr(prefix.size());
    return r;
}

TEST(TsDump, WithoutSexpStopsAfterTheTopLevelRows) {
    DumpRun r = dump_text("using System.IO;\nusing static System.Math;\n\n[Serializable]\npublic class Orders\n{\n}\n",
                          false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out,
              "file: A.cs\n"
              "root: kind=compilation_unit  named_children=3  bytes=83  has_error=false\n"
              "\n"
              "usings (extracted):\n"
              "  System.IO\n"
              "  System.Math\n"
              "\n"
              "top-level named children:\n"
              "  [1..1] using_directive              using System.IO;\n"
              "  [2..2] using_directive              using static System.Math;\n"
              "  [4..7] class_declaration            [Serializable]\n");
}

TEST(TsDump, EmptyFile) {
    DumpRun r = dump_text("", true);
    ASSERT_TRUE(r.ok) << r.error;
    // Even an empty source yields a root node, with no named children, and its empty leaf text
    // prints as "".
    EXPECT_EQ(r.out,
              "file: A.cs\n"
              "root: kind=compilation_unit  named_children=0  bytes=0  has_error=false\n"
              "\n"
              "usings (extracted):\n"
              "\n"
              "top-level named children:\n"
              "\n"
              "S-expression (with leaf text):\n"
              "(compilation_unit \"\")\n");
}

TEST(TsDump, RowsCutLongLinesAndKeepLongKinds) {
    std::string long_name(90, 'x');
    std::string source = "namespace N;\n// \xC3\xA9" + long_name + "\r\nclass B {}\r\n";
    DumpRun r = dump_text(source, false);
    ASSERT_TRUE(r.ok) << r.error;
    // 80 characters: "// ", the two-byte e-acute as one character, and 76 x.
    EXPECT_NE(r.out.find("  [1..1] file_scoped_namespace_declaration namespace N;\n"), std::string::npos) << r.out;
    // The 90 x are cut so the row text holds 80 characters, counting the two-byte e-acute as one,
    // and the \r of the CRLF line end does not appear.
    EXPECT_NE(r.out.find("  [2..2] comment                      // \xC3\xA9" + std::string(76, 'x') + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  [3..3] class_declaration            class B {}\n"), std::string::npos) << r.out;
}

TEST(TsDump, SexpEscapesLeafTextAndShowsErrors) {
    DumpRun r = dump_text("/* a \"q\" \\ b\r\nc */\nclass {", true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.out.find("has_error=true"), std::string::npos) << r.out;
    // Quotes and backslashes get a backslash, and the line break becomes a space while the
    // carriage return stays raw; "class {" without a name yields an ERROR node.
    EXPECT_NE(r.out.find("  (comment \"/* a \\\"q\\\" \\\\ b\r c */\")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(ERROR"), std::string::npos) << r.out;
}

TEST(TsDump, LeafTextIsCutAt80CharactersBeforeEscaping) {
    std::string quotes(100, '"');
    DumpRun r = dump_text("// " + quotes + "\n", true);
    ASSERT_TRUE(r.ok) << r.error;
    std::string escaped;
    // The leaf "// " plus 100 quotes is cut to 80 characters, 3 + 77 quotes, and only then
    // escaped, giving 77 pairs of \".
    for (int i = 0; i < 77; ++i) escaped += "\\\"";
    EXPECT_NE(r.out.find("  (comment \"// " + escaped + "\"))\n"), std::string::npos) << r.out;
}

TEST(TsDump, ReadingErrorsComeBareAndBeforeAnyOutput) {
    DumpRun missing = dump("/nonexistent/ombrix/Missing.cs", false);
    EXPECT_FALSE(missing.ok);
    // The reading error comes back without any prefix, and nothing has been printed yet.
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_EQ(missing.out, "");

    // A lone \xE9 byte is not valid UTF-8, so the file is refused while being read, before the
    // first line is printed.
    DumpRun latin1 = dump_text("class Caf\xE9 {}", false);
    EXPECT_FALSE(latin1.ok);
    EXPECT_EQ(latin1.error, "stream did not contain valid UTF-8");
    EXPECT_EQ(latin1.out, "");
}

// Blocks nested `blocks` deep in a method: named levels compilation_unit, class, body, method and
// the method's block, then one level per inner block.
std::string nested_blocks(size_t blocks) {
    std::string source = "class C { void M() { ";
    for (size_t i = 0; i < blocks; ++i) source += "{ ";
    for (size_t i = 0; i < blocks; ++i) source += "} ";
    return source + "} }";
}

TEST(TsDump, RenderSexpWalksWithoutRecursionUpToTheDepthLimit) {
    auto parser = ts::csharp_parser();
    ASSERT_TRUE(parser.ok());
    // With compilation_unit at depth 0, the method's block sits at depth 4, so kMaxSexpDepth - 5
    // inner blocks put the innermost at depth kMaxSexpDepth - 1, indented 2 * (kMaxSexpDepth - 1)
    // spaces.
    const size_t deepest = kMaxSexpDepth - 5;  // the innermost block lies exactly at the limit
    const std::string source = nested_blocks(deepest);
    ts::Tree tree = parser->parse(source);
    ASSERT_TRUE(tree);
    // Starts as an error so a lambda that never ran still fails the check below.
    Result<std::string> sexp = Error("not run");
    // The 128 KiB thread stack is there to show that render_sexp walks a tree of this depth
    // without recursing once per level.
    ASSERT_TRUE(testing::run_on_small_stack([&] { sexp = render_sexp(tree.root(), source, 0); }, 128 * 1024));
    ASSERT_TRUE(sexp.ok()) << sexp.error().joined();
    EXPECT_EQ(sexp->rfind("(compilation_unit\n", 0), 0u);
    EXPECT_NE(sexp->find(std::string(2 * (kMaxSexpDepth - 1), ' ') + "(block \"{ }\")"), std::string::npos);
    EXPECT_EQ(sexp->back(), ')');

    // One level more: the quadratic indentation is refused, naming the limit.
    const std::string deeper = nested_blocks(deepest + 1);
    ts::Tree deeper_tree = parser->parse(deeper);
    // One inner block more puts the innermost at kMaxSexpDepth, and the render is refused.
    auto refused = render_sexp(deeper_tree.root(), deeper, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "syntax tree deeper than 2048 levels");
}

TEST(TsDump, TreeTooDeepFailsTheSexpDumpBeforeAnyOutput) {
    // kMaxSexpDepth inner blocks place the innermost well past the limit.
    const std::string source = nested_blocks(kMaxSexpDepth);
    DumpRun deep = dump_text(source, true);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "syntax tree deeper than 2048 levels");
    // The whole dump fails before its first line, so no partial output is left behind.
    EXPECT_EQ(deep.out, "");
    // Without --sexp nothing is indented by depth: the dump goes on.
    DumpRun plain = dump_text(source, false);
    EXPECT_TRUE(plain.ok) << plain.error;
}

TEST(TsDump, RenderSexpIndentsFromTheGivenDepth) {
    std::string source = "class A {}";
    auto parser = ts::csharp_parser();
    ASSERT_TRUE(parser.ok());
    ts::Tree tree = parser->parse(source);
    TSNode cls = ts_node_named_child(tree.root(), 0);
    // Starting at depth 2 indents the class by 4 spaces and its fields and children by 6, with no
    // trailing line break.
    EXPECT_EQ(render_sexp(cls, source, 2).value(),
              "    (class_declaration\n"
              "      name:\n"
              "      (identifier \"A\")\n"
              "      body:\n"
              "      (declaration_list \"{}\"))");
}

}  // namespace
}  // namespace ombrix::source_scan

/*
 * Unit tests for run_ts_dump, called in process rather than through the built binary. dump points
 * file descriptor 1 at a temporary file around the call, restores it, and reads back what was
 * printed. dump_text first writes the source to a temporary file and rewrites the leading "file:"
 * line to the bare name, so expectations don't depend on the temporary path. The cases cover the
 * plain and S-expression layouts, empty input, cutting of rows and leaf text, escaping, syntax
 * errors, and failures that must end the run before anything is printed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "commands/handlers.hpp"
#include "source_scan/sexp.hpp"
#include "support/nested_source.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::commands {
namespace {

// Outcome of one handler call: whether the Status was ok, its joined error chain when not, and
// every byte written to standard output.
struct DumpRun {
    bool ok = false;
    std::string error;
    std::string out;
};

// Runs the handler with standard output sent to a file, and returns what it printed.
DumpRun dump(const std::filesystem::path& file, bool sexp) {
    testing::TempDir sink_dir("ts-dump");
    const std::filesystem::path sink = sink_dir.write("stdout.txt", "");
    // Flushing before the swap keeps earlier buffered output out of the sink; the flush after the
    // call pushes the handler's buffered output into the sink before the real stdout is put back.
    std::fflush(stdout);
    // This duplicate of the original descriptor is what dup2 restores after the call.
    int saved = ::dup(STDOUT_FILENO);
    // No O_CREAT is needed: the sink was created empty by write just above.
    int fd = ::open(sink.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    Status st = run_ts_dump(TsDumpArgs{file, sexp});
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    DumpRun r;
    r.ok = st.ok();
    // joined() gives the whole chain on one line, e.g. "outer: inner".
    if (!st.ok()) r.error = st.error().joined();
    std::ifstream in(sink, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    return r;
}

DumpRun dump_text(std::string_view source, bool sexp, std::string_view name = "A.cs") {
    testing::TempDir dir("ts-dump");
    const std::filesystem::path file = dir.write(std::string(name), source);
    DumpRun r = dump(file, sexp);
    // The first line names the path as given; tests compare the rest.
    std::string prefix = "file: " + file.string() + "\n";
    // rfind at position 0 matches only a prefix; only the path in that first line is replaced, and
    // the rest is kept byte for byte.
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

// With empty source the root has no children and its leaf text prints as "".
TEST(TsDump, EmptyFile) {
    DumpRun r = dump_text("", true);
    ASSERT_TRUE(r.ok) << r.error;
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

// Rows are cut to 80 characters counted as UTF-8 characters, not bytes; a kind wider than its
// column is printed whole with one space after it, and the \r of CRLF lines does not reach the
// row.
TEST(TsDump, RowsCutLongLinesAndKeepLongKinds) {
    std::string long_name(90, 'x');
    std::string source = "namespace N;\n// \xC3\xA9" + long_name + "\r\nclass B {}\r\n";
    DumpRun r = dump_text(source, false);
    ASSERT_TRUE(r.ok) << r.error;
    // 80 characters: "// ", the two-byte e-acute as one character, and 76 x.
    EXPECT_NE(r.out.find("  [1..1] file_scoped_namespace_declaration namespace N;\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  [2..2] comment                      // \xC3\xA9" + std::string(76, 'x') + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  [3..3] class_declaration            class B {}\n"), std::string::npos) << r.out;
}

// In leaf text a quote or backslash gains a backslash and the line break becomes a space while the
// carriage return stays; the unfinished "class {" sets has_error and yields an ERROR node.
TEST(TsDump, SexpEscapesLeafTextAndShowsErrors) {
    DumpRun r = dump_text("/* a \"q\" \\ b\r\nc */\nclass {", true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.out.find("has_error=true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  (comment \"/* a \\\"q\\\" \\\\ b\r c */\")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(ERROR"), std::string::npos) << r.out;
}

// The leaf is cut to 80 characters first, "// " plus 77 quotes, and only then escaped, so the
// printed text runs past 80.
TEST(TsDump, LeafTextIsCutAt80CharactersBeforeEscaping) {
    std::string quotes(100, '"');
    DumpRun r = dump_text("// " + quotes + "\n", true);
    ASSERT_TRUE(r.ok) << r.error;
    std::string escaped;
    for (int i = 0; i < 77; ++i) escaped += "\\\"";
    EXPECT_NE(r.out.find("  (comment \"// " + escaped + "\"))\n"), std::string::npos) << r.out;
}

// Reading failures carry the bare message with no context and print nothing; the second file holds
// a byte that is not valid UTF-8.
TEST(TsDump, ReadingErrorsComeBareAndBeforeAnyOutput) {
    DumpRun missing = dump("/nonexistent/ombrix/Missing.cs", false);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_EQ(missing.out, "");

    DumpRun latin1 = dump_text("class Caf\xE9 {}", false);
    EXPECT_FALSE(latin1.ok);
    EXPECT_EQ(latin1.error, "stream did not contain valid UTF-8");
    EXPECT_EQ(latin1.out, "");
}

// Source nested to kMaxSexpDepth is refused by the S-expression dump with the limit in the
// message, and the empty output shows the check runs before the header.
TEST(TsDump, TreeTooDeepFailsTheSexpDumpBeforeAnyOutput) {
    const std::string source = testing::nested_blocks(source_scan::kMaxSexpDepth);
    DumpRun deep = dump_text(source, true);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "syntax tree deeper than 2048 levels");
    EXPECT_EQ(deep.out, "");
    // Without --sexp nothing is indented by depth: the dump goes on.
    DumpRun plain = dump_text(source, false);
    EXPECT_TRUE(plain.ok) << plain.error;
}

}  // namespace
}  // namespace ombrix::commands

// `ombrix ts-dump` end to end: the built binary, its standard output, standard error and status.

#include <gtest/gtest.h>

#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::commands {
namespace {

test::RunOptions in_folder(const testing::TempDir& dir) {
    test::RunOptions options;
    options.cwd = dir.path().string();
    return options;
}

TEST(TsDumpCli, PrintsTheDumpOfASmallClass) {
    testing::TempDir dir("ts-dump");
    dir.write("A.cs", "class A {}");
    const test::RunResult r = test::run_ombrix({"ts-dump", "A.cs", "--sexp"}, in_folder(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "file: A.cs\n"
              "root: kind=compilation_unit  named_children=1  bytes=10  has_error=false\n"
              "\n"
              "usings (extracted):\n"
              "\n"
              "top-level named children:\n"
              "  [1..1] class_declaration            class A {}\n"
              "\n"
              "S-expression (with leaf text):\n"
              "(compilation_unit\n"
              "  (class_declaration\n"
              "    name:\n"
              "    (identifier \"A\")\n"
              "    body:\n"
              "    (declaration_list \"{}\")))\n");

    const test::RunResult plain = test::run_ombrix({"ts-dump", "./A.cs"}, in_folder(dir));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("file: ./A.cs\n", 0), 0u) << plain.out;
    EXPECT_EQ(plain.out.find("S-expression"), std::string::npos);
}

TEST(TsDumpCli, MissingFileFailsWithTheBareReadingError) {
    testing::TempDir dir("ts-dump");
    const test::RunResult r = test::run_ombrix({"ts-dump", "Missing.cs"}, in_folder(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: No such file or directory\n");
}

}  // namespace
}  // namespace ombrix::commands

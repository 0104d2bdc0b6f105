/*
 * Checks that render_sexp prints a tree-sitter C# syntax tree as an indented S-expression starting
 * from a given depth. It must do this without deep recursion on a small stack, and must refuse
 * trees one level past its depth limit with an error that names the limit. Each case parses source
 * with the C# parser and compares parts of the rendered text.
 */
#include "source_scan/sexp.hpp"

#include <string>

#include <gtest/gtest.h>

#include "source_scan/ts.hpp"
#include "support/nested_source.hpp"
#include "support/small_stack.hpp"

namespace ombrix::source_scan {
namespace {

using testing::nested_blocks;

TEST(RenderSexp, WalksWithoutRecursionUpToTheDepthLimit) {
    auto parser = ts::csharp_parser();
    ASSERT_TRUE(parser.ok());
    // nested_blocks(kMaxSexpDepth - 5) puts the innermost block at the last allowed level, so this
    // is the deepest tree that must still render.
    const size_t deepest = kMaxSexpDepth - 5;  // the innermost block lies exactly at the limit
    const std::string source = nested_blocks(deepest);
    ts::Tree tree = parser->parse(source);
    ASSERT_TRUE(tree);
    // Starting as an error means a lambda that never ran leaves sexp failing the ok() check below.
    Result<std::string> sexp = Error("not run");
    // 128 KiB of stack is too small for one frame per level at this depth, so passing here shows
    // the walk is iterative.
    ASSERT_TRUE(testing::run_on_small_stack([&] { sexp = render_sexp(tree.root(), source, 0); }, 128 * 1024));
    ASSERT_TRUE(sexp.ok()) << sexp.error().joined();
    EXPECT_EQ(sexp->rfind("(compilation_unit\n", 0), 0u);
    // Two spaces per level: the innermost block sits at depth kMaxSexpDepth - 1, and as a leaf it
    // shows its source text "{ }" in quotes.
    EXPECT_NE(sexp->find(std::string(2 * (kMaxSexpDepth - 1), ' ') + "(block \"{ }\")"), std::string::npos);
    EXPECT_EQ(sexp->back(), ')');

    // One level more: the quadratic indentation is refused, naming the limit.
    const std::string deeper = nested_blocks(deepest + 1);
    ts::Tree deeper_tree = parser->parse(deeper);
    auto refused = render_sexp(deeper_tree.root(), deeper, 0);
    ASSERT_FALSE(refused.ok());
    // The message must spell out the limit as 2048 levels.
    EXPECT_EQ(refused.error().message(), "syntax tree deeper than 2048 levels");
}

TEST(RenderSexp, IndentsFromTheGivenDepth) {
    std::string source = "class A {}";
    auto parser = ts::csharp_parser();
    ASSERT_TRUE(parser.ok());
    ts::Tree tree = parser->parse(source);
    TSNode cls = ts_node_named_child(tree.root(), 0);
    // Depth 2 gives four leading spaces. Each field name takes its own line at the child's
    // indentation, and leaf nodes carry their quoted source text.
    EXPECT_EQ(render_sexp(cls, source, 2).value(),
              "    (class_declaration\n"
              "      name:\n"
              "      (identifier \"A\")\n"
              "      body:\n"
              "      (declaration_list \"{}\"))");
}

}  // namespace
}  // namespace ombrix::source_scan

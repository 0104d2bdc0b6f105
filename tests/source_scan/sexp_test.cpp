#include "source_scan/sexp.hpp"

#include <string>

#include <gtest/gtest.h>

#include "source_scan/ts.hpp"
#include "support/small_stack.hpp"

namespace ombrix::source_scan {
namespace {

TEST(RenderSexp, DeeplyNestedTreeOnASmallStack) {
    std::string source = "class C { void M() { ";
    for (int i = 0; i < 4000; ++i) source += "{ ";
    for (int i = 0; i < 4000; ++i) source += "} ";
    source += "} }";
    auto parser = ts::csharp_parser();
    ASSERT_TRUE(parser.ok());
    ts::Tree tree = parser->parse(source);
    ASSERT_TRUE(tree);
    std::string sexp;
    ASSERT_TRUE(testing::run_on_small_stack([&] { sexp = render_sexp(tree.root(), source, 0); }, 128 * 1024));
    EXPECT_EQ(sexp.rfind("(compilation_unit\n", 0), 0u);
    EXPECT_NE(sexp.find(std::string(2 * 4000, ' ') + "(block"), std::string::npos);
    EXPECT_EQ(sexp.back(), ')');
}

TEST(RenderSexp, IndentsFromTheGivenDepth) {
    std::string source = "class A {}";
    auto parser = ts::csharp_parser();
    ASSERT_TRUE(parser.ok());
    ts::Tree tree = parser->parse(source);
    TSNode cls = ts_node_named_child(tree.root(), 0);
    EXPECT_EQ(render_sexp(cls, source, 2),
              "    (class_declaration\n"
              "      name:\n"
              "      (identifier \"A\")\n"
              "      body:\n"
              "      (declaration_list \"{}\"))");
}

}  // namespace
}  // namespace ombrix::source_scan

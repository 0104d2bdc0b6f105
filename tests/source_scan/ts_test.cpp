/*
 * Checks the C# grammar binding. check_language accepts only ABI versions 13 to 15; this is tested
 * by copying the grammar's language record and changing its abi_version. The vocabulary resolves
 * the grammar's field ids and node kinds into the project's own names, giving field id 0 where the
 * grammar has no such field. The parser is then exercised on a small class to check kinds, fields
 * and node text together.
 */
#include "source_scan/ts.hpp"

#include <gtest/gtest.h>

// The grammar's own definition of the language record, to build languages of other ABI versions.
#include "../../third_party/tree-sitter-c-sharp/src/tree_sitter/parser.h"

namespace ombrix::source_scan::ts {
namespace {

TEST(Language, AcceptsTheRuntimeRangeOnly) {
    EXPECT_TRUE(check_language(csharp()).ok());
    EXPECT_TRUE(csharp_parser().ok());
    struct Case {
        uint32_t version;
        bool ok;
    };
    const Case cases[] = {{12, false}, {13, true}, {14, true}, {15, true}, {16, false}};
    for (const auto& c : cases) {
        // A copy of the record is edited, leaving the shared language returned by csharp()
        // unchanged.
        TSLanguage copy = *csharp();
        copy.abi_version = c.version;
        Status st = check_language(&copy);
        EXPECT_EQ(st.ok(), c.ok) << c.version;
        if (!st.ok()) {
            // Rejected versions report the set_language message with the given version and the 13
            // to 15 range.
            EXPECT_EQ(st.error().joined(),
                      fmt::format("set_language: Incompatible language version {}. Expected minimum 13, maximum 15",
                                  c.version));
        }
    }
}

TEST(Vocabulary, ResolvesTheKindsAndFieldsOfTheGrammar) {
    const Vocabulary& v = csharp_vocabulary();
    EXPECT_NE(v.fields().name, 0);
    EXPECT_NE(v.fields().type, 0);
    EXPECT_NE(v.fields().returns, 0);
    EXPECT_NE(v.fields().right, 0);
    EXPECT_EQ(v.fields().return_type, 0);  // a field this grammar does not have

    auto parser = csharp_parser();
    ASSERT_TRUE(parser.ok());
    std::string source = "class A { void M() { foreach (var x in y) { this.z.Q(); } } }";
    Tree tree = parser->parse(source);
    ASSERT_TRUE(tree);
    TSNode cls = ts_node_named_child(tree.root(), 0);
    // The root compilation_unit has no Kind of its own and maps to Kind::other.
    EXPECT_EQ(v.kind(tree.root()), Kind::other);
    EXPECT_EQ(v.kind(cls), Kind::class_declaration);
    EXPECT_EQ(v.kind(child_by_field(cls, v.fields().name)), Kind::identifier);
    // node_text takes the node's bytes from the source string the tree was parsed from.
    EXPECT_EQ(node_text(child_by_field(cls, v.fields().name), source), "A");
}

}  // namespace
}  // namespace ombrix::source_scan::ts

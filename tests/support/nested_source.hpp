#pragma once
// Generated C# sources nested to a chosen depth, for the tests of depth limits.

#include <cstddef>
#include <string>

namespace ombrix::testing {

// Blocks nested `blocks` deep in a method: named levels compilation_unit, class, body, method and
// the method's block, then one level per inner block.
inline std::string nested_blocks(size_t blocks) {
    std::string source = "class C { void M() { ";
    for (size_t i = 0; i < blocks; ++i) source += "{ ";
    for (size_t i = 0; i < blocks; ++i) source += "} ";
    return source + "} }";
}

}  // namespace ombrix::testing

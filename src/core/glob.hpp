#pragma once
// Glob patterns matched against whole path texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace ombrix::glob {

class Pattern {
public:
    // Whether the whole path text matches; every `\` of the path counts as `/`. Takes time
    // proportional to the pattern's length times the path's length. A default-constructed
    // pattern matches nothing.
    bool matches(std::string_view path) const;

private:
    friend Result<Pattern> compile(std::string_view pattern);

    enum class Op : std::uint8_t { literal, any, klass, star, split, jump, match };
    struct Instr {
        Op op;
        char32_t ch = 0;                  // literal
        std::uint32_t arg = 0;            // klass: index into classes_; jump: target
        std::vector<std::uint32_t> targets;  // split
    };
    struct Range {
        char32_t lo;
        char32_t hi;
    };
    struct Class {
        bool negated = false;
        std::vector<Range> ranges;
    };

    bool class_matches(std::uint32_t index, char32_t c) const;

    std::vector<Instr> program_;
    std::vector<Class> classes_;
};

// Compiles a glob, matched case-sensitively, character by character (UTF-8 aware):
//   *        any run of characters, `/` included (so ** is the same as *)
//   ?        any one character, `/` included
//   [abc] [a-z] [!x] [^x]   one character of (not of) the class; a `]` right after the opening
//            bracket (or its `!`/`^`) and a `-` first or last stand for themselves
//   {a,b}    one of the alternatives (they may nest); empty alternatives are dropped, so {a,} is a
//            and {} matches the empty text
//   \        stands for `/`: there is no escape character
// Errors (the texts that follow "invalid glob: "): "unclosed character class",
// "invalid character range `{}-{}`", "unclosed brace".
Result<Pattern> compile(std::string_view pattern);

}  // namespace ombrix::glob

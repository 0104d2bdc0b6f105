#pragma once
// What the scan of one C# source file produces, and what the project scan carries per type:
// records shared by the scan, its cache and every document built from it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix::model {

// Ordered by code; the code is the value's position and is what the cache stores.
enum class TypeKind : uint8_t {
    class_ = 0,
    interface_ = 1,
    struct_ = 2,
    record = 3,
    record_struct = 4,
    enum_ = 5,
    delegate_ = 6,
};
inline constexpr size_t kTypeKindCount = 7;
inline constexpr std::array<TypeKind, kTypeKindCount> kAllTypeKinds = {
    TypeKind::class_, TypeKind::interface_, TypeKind::struct_, TypeKind::record,
    TypeKind::record_struct, TypeKind::enum_, TypeKind::delegate_};

// The word a document writes for a kind: "class", "interface", ..., "record_struct", ...
std::string_view type_kind_word(TypeKind kind);
// The kind whose code is `code`, or nothing when the code is out of range.
std::optional<TypeKind> type_kind_from_code(uint64_t code);

using TextPair = std::pair<std::string, std::string>;

struct DeclaredType {
    TypeKind kind = TypeKind::class_;
    std::string name;
    bool operator==(const DeclaredType&) const = default;
};

struct SourceSpan {
    uint32_t file = 0;
    uint32_t line_start = 0;
    uint32_t line_end = 0;
    bool operator==(const SourceSpan&) const = default;
};

struct MethodMetrics {
    std::string name;
    uint32_t line_start = 0;
    uint32_t line_end = 0;
    uint32_t loc = 0;
    uint32_t complexity = 0;
    std::optional<uint32_t> file;
    std::vector<std::string> attributes;
    std::vector<std::string> referenced_types;
    std::vector<TextPair> invocations;  // (receiver, member)
    bool operator==(const MethodMetrics&) const = default;
};

struct TypeMetrics {
    uint32_t loc = 0;
    uint32_t members = 0;
    uint32_t complexity = 0;
    std::vector<SourceSpan> spans;
    std::vector<MethodMetrics> methods;
    std::vector<std::string> bases;
    std::vector<std::string> attributes;
    std::vector<std::string> referenced_types;
    std::vector<TextPair> member_types;  // (member name, first simple type name)
    bool operator==(const TypeMetrics&) const = default;
};

struct TypeRecord {
    std::string fqn;
    TypeMetrics metrics;
    bool operator==(const TypeRecord&) const = default;
};

struct FileScan {
    std::vector<std::string> usings;
    std::vector<std::string> declared_namespaces;
    std::vector<DeclaredType> declared_types;
    std::vector<TypeRecord> types;
    std::vector<std::string> references;
    bool operator==(const FileScan&) const = default;
};

// Adds two counts, stopping at the largest u32 instead of wrapping.
inline uint32_t saturating_add(uint32_t a, uint32_t b) {
    uint32_t s = a + b;
    return s < a ? UINT32_MAX : s;
}

}  // namespace ombrix::model

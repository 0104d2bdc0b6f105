/*
 * Maps a type kind to its document word, and a stored code back to a kind.
 */
#include "model/scan_records.hpp"

namespace ombrix::model {

std::string_view type_kind_word(TypeKind kind) {
    switch (kind) {
        case TypeKind::class_: return "class";
        case TypeKind::interface_: return "interface";
        case TypeKind::struct_: return "struct";
        case TypeKind::record: return "record";
        case TypeKind::record_struct: return "record_struct";
        case TypeKind::enum_: return "enum";
        case TypeKind::delegate_: return "delegate";
    }
    // Reached only for a value outside the enumerators, which reads as "class".
    return "class";
}

std::optional<TypeKind> type_kind_from_code(uint64_t code) {
    // Codes 0 to 6 map by position; 7 and above give nothing.
    if (code >= kTypeKindCount) return std::nullopt;
    return static_cast<TypeKind>(code);
}

}  // namespace ombrix::model

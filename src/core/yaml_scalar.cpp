/*
 * Gives plain YAML scalars their core-schema type and turns a typed text into its value.
 * core_schema_type tries null words, booleans, decimal, octal and hex integers, then floats, in
 * that order, and calls everything else a string. core_int, core_uint and core_float expect a text
 * already typed that way; they share drop_sign and magnitude. core_float also takes integers too
 * large for 64 bits.
 */
#include "core/yaml_scalar.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace ombrix::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <typename Pred>
bool all_of_nonempty(std::string_view s, Pred pred) {
    // An empty text fails, so a lone sign such as "-" is not typed integer once drop_sign has
    // removed it.
    if (s.empty()) return false;
    for (char c : s) {
        if (!pred(c)) return false;
    }
    return true;
}

std::string_view drop_sign(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return s;
}

// Only infinity takes a sign: "-.inf" is floating, but "-.nan" falls through to string.
bool is_special_float(std::string_view s) {
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
    s = drop_sign(s);
    return s == ".inf" || s == ".Inf" || s == ".INF";
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_decimal_float(std::string_view s) {
    s = drop_sign(s);
    size_t i = 0;
    size_t int_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t frac_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
        // A dot needs a digit on at least one side: "1." and ".5" pass, while "." and "-." fail.
        if (int_digits == 0 && frac_digits == 0) return false;
    } else if (int_digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Anything left unread fails the whole text, e.g. "1e5x" or "1.2.3".
    return i == s.size();
}

// Magnitude of an integer text without its sign; nullopt beyond 64 bits.
std::optional<std::uint64_t> magnitude(std::string_view s) {
    // A prefix counts only when digits follow it, so "0x" alone is parsed in base 10 and fails.
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o') base = 8, s.remove_prefix(2);
    else if (s.size() > 2 && s[0] == '0' && s[1] == 'x') base = 16, s.remove_prefix(2);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars reports a value past 64 bits as an error, which gives nullopt here; a trailing
    // character gives nullopt too.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Power of ten of the leading digit of a decimal float text (no sign), saturated; tells an
// overflow from an underflow when the value does not fit a double.
long long decimal_exponent(std::string_view s) {
    long long exp = 0;
    const auto e = s.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view digits = s.substr(e + 1);
        const bool neg = !digits.empty() && digits[0] == '-';
        digits = drop_sign(digits);
        // The exponent saturates at 10^9 so that a very long exponent cannot overflow long long.
        for (char c : digits) exp = std::min<long long>(exp * 10 + (c - '0'), 1'000'000'000);
        if (neg) exp = -exp;
        s = s.substr(0, e);
    }
    const auto dot = std::min(s.find('.'), s.size());
    const auto first = s.find_first_of("123456789");
    if (first == std::string_view::npos) return exp;
    // For "12.5e3": exp 3, dot 2, first digit 0, so 3 + 2 - 1 = 4, which is 1.25e4. For "0.005":
    // dot 1, first 4, so 0 - 3 = -3.
    if (first < dot) return exp + static_cast<long long>(dot - first) - 1;
    return exp - static_cast<long long>(first - dot);
}

}  // namespace

ScalarType core_schema_type(std::string_view s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return ScalarType::null;
    if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
        return ScalarType::boolean;
    }
    if (all_of_nonempty(drop_sign(s), is_digit)) return ScalarType::integer;
    if (s.size() > 2 && s[0] == '0') {
        if (s[1] == 'o' && all_of_nonempty(s.substr(2), is_octal)) return ScalarType::integer;
        if (s[1] == 'x' && all_of_nonempty(s.substr(2), is_hex)) return ScalarType::integer;
    }
    if (is_special_float(s) || is_decimal_float(s)) return ScalarType::floating;
    return ScalarType::string;
}

bool core_bool(std::string_view s) { return s == "true" || s == "True" || s == "TRUE"; }

std::optional<std::int64_t> core_int(std::string_view s) {
    const bool negative = !s.empty() && s[0] == '-';
    auto m = magnitude(drop_sign(s));
    if (!m) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range is one larger, so "-9223372036854775808" maps to the int64 minimum
        // instead of overflowing the negation.
        if (*m > max + 1) return std::nullopt;
        return *m == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*m);
    }
    if (*m > max) return std::nullopt;
    return static_cast<std::int64_t>(*m);
}

std::optional<std::uint64_t> core_uint(std::string_view s) {
    // "-0" (or "-0x0") gives 0; every other negative text gives nullopt.
    if (!s.empty() && s[0] == '-') {
        auto m = magnitude(s.substr(1));
        if (m && *m == 0) return 0;
        return std::nullopt;
    }
    return magnitude(drop_sign(s));
}

double core_float(std::string_view s) {
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    const bool negative = !s.empty() && s[0] == '-';
    std::string_view body = drop_sign(s);
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    double v = 0;
    // The digits are accumulated in a double, so values past 2^53 are rounded. (c | 0x20)
    // lowercases the letters a to f.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'o' || body[1] == 'x')) {
        // Octal and hexadecimal integers beyond 64 bits.
        const double base = body[1] == 'o' ? 8 : 16;
        for (char c : body.substr(2)) {
            const int d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            v = v * base + d;
        }
    } else {
        // The sign was removed first because from_chars does not accept a leading '+'.
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
        (void)end;
        // When the value does not fit a double, the decimal exponent decides the result: "1e-400"
        // gives 0.0 and "1e400" gives infinity. The sign is applied afterwards.
        if (ec == std::errc::result_out_of_range) v = decimal_exponent(body) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -v : v;
}

}  // namespace ombrix::yaml

#pragma once
// Error values with a context chain, and Result<T> carrying either a value or an Error.
// No exceptions cross module boundaries: fallible functions return Result<T>.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace ombrix {

class Error {
public:
    // How `main` ends the process for this error.
    enum class Kind {
        failure,      // "Error: " report, status 1
        broken_pipe,  // standard output was closed by the reader: end quietly, status 0
        selection,    // message alone on one line of standard error, status 2
    };

    explicit Error(std::string message, Kind kind = Kind::failure) : kind_(kind) {
        chain_.push_back(std::move(message));
    }
    Kind kind() const { return kind_; }

    // Wraps this error in an outer context message ("reading {}", "parsing {}", ...).
    Error& context(std::string outer) & {
        chain_.insert(chain_.begin(), std::move(outer));
        return *this;
    }
    Error context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }

    // The outermost message alone.
    const std::string& message() const { return chain_.front(); }
    // Outermost first, innermost (the original error) last.
    const std::vector<std::string>& chain() const { return chain_; }
    // The whole chain joined by ": ".
    std::string joined() const;
    // The "Error: " report printed when a command fails, ending with a line break.
    std::string report() const;

private:
    std::vector<std::string> chain_;
    Kind kind_ = Kind::failure;
};

// Builds an Error from a format string.
template <typename... Args>
Error make_error(fmt::format_string<Args...> f, Args&&... args) {
    return Error(fmt::format(f, std::forward<Args>(args)...));
}

// Error from an errno value, as the operating system's message ("No such file or directory").
Error os_error(int errnum);

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    Error& error() & { assert(!ok()); return std::get<1>(v_); }
    const Error& error() const& { assert(!ok()); return std::get<1>(v_); }
    Error&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    // On failure, adds an outer context message; success passes through.
    Result context(std::string outer) && {
        if (!ok()) std::get<1>(v_).context(std::move(outer));
        return std::move(*this);
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // Success holds no Error, so it allocates nothing: parsers return it once per event.
    Result() = default;
    Result(Error error) : err_(std::move(error)) {}

    bool ok() const { return !err_.has_value(); }
    explicit operator bool() const { return ok(); }

    Error& error() & { assert(err_); return *err_; }
    const Error& error() const& { assert(err_); return *err_; }
    Error&& error() && { assert(err_); return std::move(*err_); }

    Result context(std::string outer) && {
        if (err_) err_->context(std::move(outer));
        return std::move(*this);
    }

private:
    std::optional<Error> err_;
};

using Status = Result<void>;

}  // namespace ombrix

// Propagates a failed Result from the enclosing function: OMBRIX_TRY(expr) for Result<void>.
#define OMBRIX_TRY(expr)                                        \
    do {                                                        \
        auto&& ombrix_try_r_ = (expr);                          \
        if (!ombrix_try_r_.ok()) return std::move(ombrix_try_r_).error(); \
    } while (0)

// Declares `decl` with the value of a successful Result, or returns the Result's error from the
// enclosing function: OMBRIX_TRY_BIND(auto text, fs::read_file(path, max));
#define OMBRIX_TRY_BIND(decl, expr) OMBRIX_TRY_BIND_AT_(decl, expr, OMBRIX_TRY_CONCAT_(ombrix_bind_, __LINE__))
#define OMBRIX_TRY_CONCAT_(a, b) OMBRIX_TRY_CONCAT2_(a, b)
#define OMBRIX_TRY_CONCAT2_(a, b) a##b
#define OMBRIX_TRY_BIND_AT_(decl, expr, tmp)                   \
    auto&& tmp = (expr);                                       \
    if (!tmp.ok()) return std::move(tmp).error();              \
    decl = std::move(tmp).value()

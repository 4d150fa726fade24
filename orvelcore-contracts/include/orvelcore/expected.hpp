// Failures as values.
//
// Every fallible operation returns std::expected<T, E>. TRY(expr) evaluates an expected, returns its
// error from the enclosing function when it holds one, and otherwise yields its value, so that a chain of
// steps reads top to bottom and stops at the first failure. The error is converted to the enclosing
// function's error type on return.
#pragma once

#include <expected>
#include <type_traits>
#include <utility>

namespace orvelcore::detail {

template <class T, class E>
T take_value(std::expected<T, E>& result)
{
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace orvelcore::detail

#define TRY(...)                                                                                   \
    ({                                                                                             \
        auto _try_result = (__VA_ARGS__);                                                          \
        if (!_try_result)                                                                          \
            return std::unexpected(std::move(_try_result).error());                                \
        ::orvelcore::detail::take_value(_try_result);                                              \
    })

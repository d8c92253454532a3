// tovrakel for C++17 and later: the functions of tovrakel.h with a settings
// struct that holds the defaults, the data as any contiguous bytes and any
// callable as the receiver. Nothing throws and nothing allocates; the
// callables must not throw.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tovrakel {

// What to look for; the members mean what the fields of tovrakel_settings
// mean, and hold the tool's defaults, with all four sections selected.
struct Settings {
    bool searchint = true;
    bool searchfloat = true;
    bool searchdouble = true;
    bool searchstring = true;
    bool swap = false;
    std::int32_t align = TOVRAKEL_DEFAULT_ALIGN;
    std::int32_t min = TOVRAKEL_DEFAULT_MIN;
    std::int32_t max = TOVRAKEL_DEFAULT_MAX;
    std::int32_t minstrlen = TOVRAKEL_DEFAULT_MINSTRLEN;
    double smallfloat = TOVRAKEL_DEFAULT_SMALLFLOAT;
};

enum class Section { integers = TOVRAKEL_INT, floats, doubles, strings };

// One line of the report; the members mean what those of tovrakel_find mean.
struct Find {
    Section section;
    std::uint32_t offset;
    std::uint32_t length;
    std::int32_t intValue;
    double realValue;
    std::string_view text;  // in the caller's data
};

namespace detail {

inline tovrakel_settings cSettings(const Settings& s) noexcept {
    return {s.searchint, s.searchfloat, s.searchdouble, s.searchstring, s.swap,
            s.align,     s.min,         s.max,          s.minstrlen,    s.smallfloat};
}

// The callable's result as a status: a callable that returns nothing never stops.
template <typename Callable, typename Argument>
int statusOf(Callable& callable, const Argument& argument) noexcept {
    if constexpr (std::is_void_v<std::invoke_result_t<Callable&, const Argument&>>) {
        callable(argument);
        return 0;
    } else {
        return static_cast<int>(callable(argument));
    }
}

template <typename Callable>
void* contextOf(Callable& callable) noexcept {
    return const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
}

// The element type of a contiguous range: what std::data gives a pointer to.
template <typename Range>
using ElementOf = std::remove_pointer_t<decltype(std::data(std::declval<Range&>()))>;

// char, signed or unsigned char, char8_t or std::byte, const or not.
template <typename Element>
inline constexpr bool kIsByte = sizeof(Element) == 1 && !std::is_volatile_v<Element> &&
                                ((std::is_integral_v<Element> &&
                                  !std::is_same_v<std::remove_cv_t<Element>, bool>) ||
                                 std::is_same_v<std::remove_cv_t<Element>, std::byte>);

// Whether `Range` holds bytes in one piece that std::data and std::size tell.
template <typename Range, typename = void>
struct IsByteRange : std::false_type {};
template <typename Range>
struct IsByteRange<Range, std::void_t<decltype(std::data(std::declval<Range&>())),
                                      decltype(std::size(std::declval<Range&>()))>>
    : std::bool_constant<kIsByte<ElementOf<Range>>> {};

// The same, of bytes that may be written.
template <typename Range, typename = void>
struct IsWritableByteRange : std::false_type {};
template <typename Range>
struct IsWritableByteRange<Range, std::enable_if_t<IsByteRange<Range>::value>>
    : std::bool_constant<!std::is_const_v<ElementOf<Range>>> {};

}  // namespace detail

// The bytes to search, not owned: a pointer and a size, or anything that
// holds its bytes in one piece and has data() and size() (std::vector of
// unsigned char, std::string_view, std::string, std::array, a built-in
// array, std::span).
struct Bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    constexpr Bytes() noexcept = default;
    Bytes(const void* bytes, std::size_t count) noexcept
        : data(static_cast<const unsigned char*>(bytes)), size(count) {}
    template <typename Range, typename = std::enable_if_t<
                                  detail::IsByteRange<std::remove_reference_t<Range>>::value>>
    Bytes(Range&& range) noexcept : Bytes(std::data(range), std::size(range)) {}
};

// Room for a report to be assembled in, not owned: a pointer and a size, or
// writable bytes with data() and size() (std::vector of char, std::array,
// std::span, a built-in array).
struct Buffer {
    char* data = nullptr;
    std::size_t size = 0;

    constexpr Buffer() noexcept = default;
    Buffer(void* bytes, std::size_t count) noexcept
        : data(static_cast<char*>(bytes)), size(count) {}
    template <typename Range, typename = std::enable_if_t<detail::IsWritableByteRange<
                                  std::remove_reference_t<Range>>::value>>
    Buffer(Range&& range) noexcept : Buffer(std::data(range), std::size(range)) {}
};

// Writes the report of `data`, as tovrakel_report does, to `sink`: a callable
// taking std::string_view, called with pieces of up to 64 KiB. A sink that
// returns a nonzero number (or true) stops the report, which then returns
// that value; one that returns nothing never stops it. Returns 0 when done, a
// negative TOVRAKEL_ERROR_ status for data beyond 2^31 - 1 bytes.
// With `buffer` (larger than 64 KiB), the report is assembled there and
// handed over in pieces of up to its size, as tovrakel_report_buffered does.
template <typename Sink>
int report(Bytes data, const Settings& settings, Sink&& sink, Buffer buffer = {}) noexcept {
    using Callable = std::remove_reference_t<Sink>;
    if constexpr (std::is_function_v<Callable>) {
        Callable* const function = &sink;
        return report(data, settings, function, buffer);
    } else {
        const tovrakel_settings c = detail::cSettings(settings);
        return tovrakel_report_buffered(
            data.data, data.size, &c,
            [](void* context, const char* bytes, std::size_t count) noexcept {
                return detail::statusOf(*static_cast<Callable*>(context),
                                        std::string_view(bytes, count));
            },
            detail::contextOf(sink), buffer.data, buffer.size);
    }
}

// Hands each line of the report of `data` to `onFind`, a callable taking
// const Find&, in the report's order, as tovrakel_find_all does; it stops and
// returns as report does.
template <typename OnFind>
int findAll(Bytes data, const Settings& settings, OnFind&& onFind) noexcept {
    using Callable = std::remove_reference_t<OnFind>;
    if constexpr (std::is_function_v<Callable>) {
        Callable* const function = &onFind;
        return findAll(data, settings, function);
    } else {
        const tovrakel_settings c = detail::cSettings(settings);
        return tovrakel_find_all(
            data.data, data.size, &c,
            [](void* context, const tovrakel_find* find) noexcept {
                const Find record{static_cast<Section>(find->section),
                                  find->offset,
                                  find->length,
                                  find->int_value,
                                  find->real_value,
                                  {find->text, find->length}};
                return detail::statusOf(*static_cast<Callable*>(context), record);
            },
            detail::contextOf(onFind));
    }
}

inline std::string_view version() noexcept {
    return tovrakel_version();
}

}  // namespace tovrakel

// PrettyJsonWriter: the layout of the store files.
//
// Every member and element on a line of its own, indented by two spaces a level; a container that is a
// member's value opens at the end of the member's line, one that is an element on a line of its own; an
// empty container is written {} or [] in place; no line break after the last character. Strings use the
// escapes of write_json_string; member names are literals that need none. The writer appends to a string
// it does not own, each member or element with at most one growth of the string, so that building a
// large file costs little more than copying its bytes; single-threaded.
#pragma once

#include "orvelcore/canonical_json.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// A member name: a literal that needs no escape, checked when the program is compiled, so that writing it
// is a plain copy.
class JsonKey {
public:
    template <std::size_t N>
    consteval JsonKey(const char (&name)[N]) : name_(name, N - 1)
    {
        for (char c : name_)
            if (orvelcore::json_escaped(c))
                throw "a member name must not need an escape";
    }
    constexpr std::string_view text() const { return name_; }

private:
    std::string_view name_;
};

class PrettyJsonWriter {
public:
    explicit PrettyJsonWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // Starts a member of the open object; its value follows.
    void key(JsonKey name);

    void string(std::string_view text);
    void number(std::uint64_t value);
    void boolean(bool value);
    void uuid(const orvelcore::Uuid& id);
    void time(const orvelcore::Timestamp& t);
    // A string of the bytes' lower-case hexadecimal digits, two a byte.
    void hex(std::span<const std::uint8_t> bytes);

    // A member and its value in one call.
    void text_member(JsonKey name, std::string_view value);
    void number_member(JsonKey name, std::uint64_t value);
    void bool_member(JsonKey name, bool value);
    void uuid_member(JsonKey name, const orvelcore::Uuid& value);
    void time_member(JsonKey name, const orvelcore::Timestamp& value);
    void hex_member(JsonKey name, std::span<const std::uint8_t> value);

private:
    struct Level {
        bool is_object;
        std::size_t count = 0;
    };

    // At most `room` characters, written by fill from where the text ends; fill returns the end of what
    // it keeps.
    template <class Fill>
    void append(std::size_t room, const Fill& fill);
    // A value that put writes (in at most `room` characters), as an element or after a key; and a whole
    // member, name and value.
    template <class Put>
    void value(std::size_t room, const Put& put);
    template <class Put>
    void member(JsonKey name, std::size_t room, const Put& put);

    // What stands before a value: nothing after a key or at the top level, else the start of an element.
    std::size_t value_start_size() const;
    char* put_value_start(char* p);
    // What stands before a member or an element of the open level: a comma after an earlier one, a line
    // break and the indentation. put_item_start counts the new item.
    std::size_t item_start_size() const;
    char* put_item_start(char* p);

    void open(char bracket);
    void close(char bracket);

    std::string& out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

} // namespace desktop

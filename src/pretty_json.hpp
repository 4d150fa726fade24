// PrettyJsonWriter: the layout of the store files.
//
// Every member and element on a line of its own, indented by two spaces a level; a container that is a
// member's value opens at the end of the member's line, one that is an element on a line of its own; an
// empty container is written {} or [] in place; no line break after the last character. Strings use the
// escapes of write_json_string. The writer appends to a string it does not own; single-threaded.
#pragma once

#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

class PrettyJsonWriter {
public:
    explicit PrettyJsonWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // Starts a member of the open object; its value follows.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::uint64_t value);
    void boolean(bool value);
    void uuid(const orvelcore::Uuid& id);
    void time(const orvelcore::Timestamp& t);

    // A member and its value in one call.
    void text_member(std::string_view name, std::string_view value) { key(name); string(value); }
    void number_member(std::string_view name, std::uint64_t value) { key(name); number(value); }
    void bool_member(std::string_view name, bool value) { key(name); boolean(value); }
    void uuid_member(std::string_view name, const orvelcore::Uuid& value) { key(name); uuid(value); }
    void time_member(std::string_view name, const orvelcore::Timestamp& value) { key(name); time(value); }

private:
    struct Level {
        bool is_object;
        std::size_t count = 0;
    };

    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line(std::size_t depth);

    std::string& out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

} // namespace desktop

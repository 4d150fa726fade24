#include "pretty_json.hpp"

#include "orvelcore/canonical_json.hpp"

#include <fmt/format.h>

namespace desktop {

void PrettyJsonWriter::new_line(std::size_t depth)
{
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

void PrettyJsonWriter::before_value()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    if (level.count++ > 0)
        out_ += ',';
    new_line(levels_.size());
}

void PrettyJsonWriter::key(std::string_view name)
{
    Level& level = levels_.back();
    if (level.count++ > 0)
        out_ += ',';
    new_line(levels_.size());
    orvelcore::write_json_string(name, out_);
    out_ += ": ";
    after_key_ = true;
}

void PrettyJsonWriter::open(char bracket)
{
    before_value();
    out_ += bracket;
    levels_.push_back({bracket == '{'});
}

void PrettyJsonWriter::close(char bracket)
{
    const bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (!empty)
        new_line(levels_.size());
    out_ += bracket;
}

void PrettyJsonWriter::string(std::string_view text)
{
    before_value();
    orvelcore::write_json_string(text, out_);
}

void PrettyJsonWriter::number(std::uint64_t value)
{
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
}

void PrettyJsonWriter::boolean(bool value)
{
    before_value();
    out_ += value ? "true" : "false";
}

void PrettyJsonWriter::uuid(const orvelcore::Uuid& id)
{
    before_value();
    out_ += '"';
    orvelcore::append_uuid_text(out_, id);
    out_ += '"';
}

void PrettyJsonWriter::time(const orvelcore::Timestamp& t)
{
    before_value();
    out_ += '"';
    orvelcore::append_rfc3339(out_, t);
    out_ += '"';
}

} // namespace desktop

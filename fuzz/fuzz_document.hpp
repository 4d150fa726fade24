// The body shared by the fuzz targets: read one whole document and check what any outcome promises.
#pragma once

#include "orveldeveloper/readers.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel_fuzz {

// A fault is placed inside the text: a line it has and a column no longer than the text.
template <class Read>
void read_whole_document(const std::uint8_t* data, std::size_t size, Read read)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = orveldeveloper::read_document(text, read);
    if (value)
        return;
    const auto& error = value.error();
    if (error.line < 1 || error.column > size || error.message.empty())
        __builtin_trap();
    (void)orvelcore::json::read_error_text(error);
}

} // namespace orvel_fuzz

// is_valid_utf8: whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). Pure function, any thread.
#pragma once

#include <string_view>

namespace platform::log {

bool is_valid_utf8(std::string_view bytes);

} // namespace platform::log

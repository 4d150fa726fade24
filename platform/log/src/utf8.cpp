/*
 * Checks UTF-8 one sequence at a time. Each lead byte sets the sequence length and the allowed
 * range of the second byte, and any further bytes must be plain continuation bytes.
 */
#include "utf8.hpp"

namespace platform::log {

bool is_valid_utf8(std::string_view bytes)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(i);
        std::size_t length;
        unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;  // overlong
            if (lead == 0xed)
                high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;  // overlong
            if (lead == 0xf4)
                high = 0x8f;  // above U+10FFFF
        } else {
            // Continuation bytes, 0xc0, 0xc1, and 0xf5 and above are all rejected as lead bytes.
            return false;
        }
        // The length check comes first so no byte past the end is read, and i < size keeps the
        // subtraction from wrapping.
        if (bytes.size() - i < length || at(i + 1) < low || at(i + 1) > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xbf)
                return false;
        i += length;
    }
    return true;
}

} // namespace platform::log

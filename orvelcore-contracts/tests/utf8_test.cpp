#include "orvelcore/utf8.hpp"

#include <gtest/gtest.h>

TEST(Utf8, Validity)
{
    using orvelcore::utf8::is_valid;
    EXPECT_TRUE(is_valid(""));
    EXPECT_TRUE(is_valid("plain ascii"));
    EXPECT_TRUE(is_valid("caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80"));  // é, U+FFFD itself, an emoji
    EXPECT_FALSE(is_valid("\xC3"));                 // cut short
    EXPECT_FALSE(is_valid("\xC0\xAF"));             // overlong
    EXPECT_FALSE(is_valid("\xED\xA0\x80"));         // a surrogate
    EXPECT_FALSE(is_valid("\xF4\x90\x80\x80"));     // above U+10FFFF
    EXPECT_FALSE(is_valid("ok\xFF"));
}

/*
 * Tests parse_uuid, uuid_text and uuid_v4_from_bytes on the 16-byte Uuid. parse_uuid accepts the
 * hyphenated and the plain 32-digit forms in either letter case, either bare, in braces or after a
 * lower-case 'urn:uuid:' prefix. It returns the bytes, or a string detail of the fault. uuid_text
 * writes the lower-case hyphenated form in every case shown, and uuid_v4_from_bytes stamps version
 * and variant bits onto given bytes.
 */
#include "orvelcore/uuid.hpp"

#include <gtest/gtest.h>

using orvelcore::parse_uuid;
using orvelcore::Uuid;
using orvelcore::uuid_text;

namespace {

// The lower-case hyphenated text that each accepted form below must give back.
constexpr const char* CANONICAL = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";

} // namespace

TEST(Uuid, EveryAcceptedFormIsWrittenBackInTheCanonicalForm)
{
    const char* forms[] = {
        "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
        "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3",
        "0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3",
        "0A1b2C3d4E5f4A6b8C7d8E9fA0b1C2d3",
        "{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}",
        "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}",
        "urn:uuid:0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
        "urn:uuid:0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3",
    };
    for (const char* form : forms) {
        auto id = parse_uuid(form);
        // The error is a string detail, streamed only when the assertion fails.
        ASSERT_TRUE(id.has_value()) << form << ": " << id.error();
        EXPECT_EQ(uuid_text(*id), CANONICAL) << form;
    }
}

TEST(Uuid, BytesAreReadMostSignificantFirst)
{
    // Byte 0 comes from the first two hex digits, and the bytes follow in text order.
    Uuid expected{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
    EXPECT_EQ(parse_uuid("00112233-4455-6677-8899-aabbccddeeff"), expected);
    EXPECT_EQ(uuid_text(expected), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(Uuid, AnyVersionIsAccepted)
{
    // No version or variant bits are checked: all zeros and a text with version digit 1 both
    // parse.
    EXPECT_TRUE(parse_uuid("00000000-0000-0000-0000-000000000000").has_value());
    EXPECT_TRUE(parse_uuid("ffffffff-ffff-1fff-ffff-ffffffffffff").has_value());
}

TEST(Uuid, RefusedTextsGiveTheirDetail)
{
    // An invalid character is reported with its byte offset in the whole text, and a multi-byte
    // character is shown whole. Texts made only of valid characters get a length, group count or
    // group length detail. Groups are numbered from 0, so the fourth group is group 3.
    const std::pair<std::string, std::string> cases[] = {
        {"0a1b2c3g-4e5f-4a6b-8c7d-8e9fa0b1c2d3", "invalid character: found `g` at 7"},
        // The position counts from the start of the whole text, the frame included.
        {"urn:uuid:0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2dz", "invalid character: found `z` at 44"},
        // A prefix in upper case is no prefix: its first letter is the offending character.
        {"URN:UUID:0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3", "invalid character: found `U` at 0"},
        {"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d\xc3\xa9", "invalid character: found `\xc3\xa9` at 35"},
        {"0a1b2c3d", "invalid length: found 8"},
        {"", "invalid length: found 0"},
        {"0a1b2c3d-4e5f-4a6b-8c7d", "invalid group count: expected 5, found 4"},
        {"{0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3}", "invalid group count: expected 5, found 1"},
        {"0a1b2c3d-4e5f-4a6b-8c7d-8e9f-a0b1c2d3", "invalid group count: expected 5, found 6"},
        {"0a1b2c3d-4e5f-4a6b-8c7d8-e9fa0b1c2d3", "invalid group length in group 3: expected 4, found 5"},
        {"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d", "invalid group length in group 4: expected 12, found 11"},
    };
    for (const auto& [text, detail] : cases) {
        auto id = parse_uuid(text);
        ASSERT_FALSE(id.has_value()) << text;
        EXPECT_EQ(id.error(), detail) << text;
    }
}

TEST(Uuid, Version4SetsOnlyTheVersionAndVariantBits)
{
    // With all bits set, only the version digit drops to 4 and the variant's top two bits become
    // 10, giving b.
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xff);
    EXPECT_EQ(uuid_text(orvelcore::uuid_v4_from_bytes(ones)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    // The braces pass an all-zero array, and the 4 and 8 show that those bits are set, not merely
    // kept.
    EXPECT_EQ(uuid_text(orvelcore::uuid_v4_from_bytes({})), "00000000-0000-4000-8000-000000000000");
}

/*
 * Tests the bridge's request handling: the origin check, command decoding, payload parsing, and
 * how answers map to statuses and bodies.
 */
#include "platform/webview/bridge.hpp"

#include <gtest/gtest.h>

using namespace platform::webview;

TEST(Bridge, AnswersOnlyThePageOrigin)
{
    // Only this exact origin string is accepted.
    EXPECT_TRUE(bridge_origin_allowed("orvel://localhost"));
    // Near misses of the page origin must all be refused, including the literal "null" that
    // browsers send for opaque origins.
    for (const char* origin : {"null", "", "orvel://localhost/", "orvel://localhost:80", "orvel://other",
                               "http://ipc.localhost", "ORVEL://localhost", "orvel://localhost.evil"})
        EXPECT_FALSE(bridge_origin_allowed(origin)) << origin;
    EXPECT_FALSE(bridge_origin_allowed(std::nullopt));
}

TEST(Bridge, CommandIsTheDecodedPath)
{
    EXPECT_EQ(bridge_command("/identity_get"), "identity_get");
    // Encoded ':' and '|' decode, so plug-in names can arrive escaped.
    EXPECT_EQ(bridge_command("/plugin%3Aapp%7Cname"), "plugin:app|name");
    // A '%' without two hex digits after it is kept as text.
    EXPECT_EQ(bridge_command("/100%"), "100%");
    EXPECT_EQ(bridge_command("/%zz"), "%zz");
}

TEST(Bridge, PayloadIsJsonOrRawBytes)
{
    auto json = bridge_payload("application/json", R"({"b":1,"a":[true]})");
    ASSERT_TRUE(json.has_value());
    // The default JSON object keeps its keys sorted, so the parsed value prints with "a" first
    // whatever the body order.
    EXPECT_EQ(std::get<nlohmann::json>(*json).dump(), R"({"a":[true],"b":1})");

    // Raw bytes pass through unchanged, including NUL and a byte that is not valid UTF-8.
    auto bytes = bridge_payload("application/octet-stream", std::string_view("\0\xff{", 3));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::get<Bytes>(*bytes), (Bytes{0x00, 0xff, '{'}));

    EXPECT_FALSE(bridge_payload("application/json", "{").has_value());
    // An empty content type is parsed as JSON, and an empty body is not valid JSON.
    EXPECT_FALSE(bridge_payload("", "").has_value());
}

TEST(Bridge, ResponseStatusAndBody)
{
    const BridgeResponse resolved = bridge_response(Answer(R"({"a":1})"));
    EXPECT_EQ(resolved.status, 200);
    EXPECT_EQ(resolved.body, R"({"a":1})");

    const BridgeResponse text = bridge_response(reject("Command x not found"));
    EXPECT_EQ(text.status, 400);
    // A string rejection is sent as a JSON string, quotes included.
    EXPECT_EQ(text.body, R"("Command x not found")");

    const BridgeResponse object =
        bridge_response(std::unexpected(nlohmann::json{{"kind", "invalid"}, {"message", "m"}}));
    EXPECT_EQ(object.status, 400);
    // Object rejections are written compactly, with no spaces.
    EXPECT_EQ(object.body, R"({"kind":"invalid","message":"m"})");

    EXPECT_EQ(bridge_refusal().status, 403);
}

/*
 * Checks the fixed webview configuration against literal values: the content security policy, the
 * main window's values, which URLs the opener accepts, and which URIs count as page addresses.
 */
#include "platform/webview/config.hpp"

#include <gtest/gtest.h>

using namespace platform::webview;

TEST(Config, PolicyHasTheFiveDirectivesInOrder)
{
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
              "connect-src ipc: http://ipc.localhost");
}

TEST(Config, MainWindow)
{
    EXPECT_EQ(MAIN_WINDOW_CONFIG.label, "main");
    EXPECT_EQ(MAIN_WINDOW_CONFIG.title, "OrvelDeveloper");
    // Width and height are packed into one number so a single assertion covers both, for example
    // 1220 × 10000 + 800 = 12200800.
    EXPECT_EQ(MAIN_WINDOW_CONFIG.width * 10000 + MAIN_WINDOW_CONFIG.height, 1220 * 10000 + 800);
    EXPECT_EQ(MAIN_WINDOW_CONFIG.min_width * 10000 + MAIN_WINDOW_CONFIG.min_height, 960 * 10000 + 620);
    EXPECT_TRUE(MAIN_WINDOW_CONFIG.resizable);
    EXPECT_FALSE(MAIN_WINDOW_CONFIG.developer_tools);
    // The reported version must match the version the build defines for the project.
    EXPECT_EQ(VERSION, ORVEL_PROJECT_VERSION);
}

TEST(OpenerScope, AllowsTheFourSchemesOnly)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {
             Case{"mailto:operator@example.org", true},
             Case{"tel:+15550100", true},
             Case{"http://example.org/", true},
             Case{"https://example.org/a?b#c", true},
             Case{"https://", true},
             Case{"file:///etc/passwd", false},
             Case{"javascript:alert(1)", false},
             Case{"orvel://localhost/index.html", false},
             Case{"http:example.org", false},
             Case{"HTTPS://example.org", false},
             Case{" https://example.org", false},
             Case{"", false},
         }) {
        EXPECT_EQ(url_in_opener_scope(c.url), c.allowed) << c.url;
    }
}

TEST(Config, PageAddressesAreThoseOfThePageOrigin)
{
    for (const char* uri : {"orvel://localhost/", "orvel://localhost/index.html", "orvel://localhost/index.html#x",
                            "orvel://localhost/assets/a.js?v=1"})
        EXPECT_TRUE(is_page_address(uri)) << uri;
    // These are refused: a missing trailing slash, a longer host, an explicit port, another host,
    // other schemes, and the empty string.
    for (const char* uri : {"orvel://localhost", "orvel://localhost.example/", "orvel://localhost:1/",
                            "orvel://other/index.html", "file:///etc/hostname", "http://localhost/",
                            "about:blank", "ipc://localhost/identity_get", ""})
        EXPECT_FALSE(is_page_address(uri)) << uri;
}

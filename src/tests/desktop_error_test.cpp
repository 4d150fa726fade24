/*
 * Checks both text forms of a DesktopError: the display form is "[kind] message", and the debug
 * forms, one-line and pretty, quote the kind and the message and escape quotes inside the message.
 */
#include "desktop_error.hpp"

#include <gtest/gtest.h>

using namespace desktop;

TEST(DesktopError, DisplayAndDebugForms)
{
    EXPECT_EQ(display_text(not_found("no app with id x")), "[not_found] no app with id x");
    EXPECT_EQ(display_text(storage_failure("could not create app data directory: Permission denied")),
              "[storage_failure] could not create app data directory: Permission denied");

    const DesktopError error = invalid("bad \"name\"");
    // The quotes inside the message come out escaped as \" in both debug forms, while the display
    // form shows them unescaped.
    EXPECT_EQ(debug_text(error), R"(DesktopError { kind: "invalid", message: "bad \"name\"" })");
    EXPECT_EQ(debug_text_pretty(error), "DesktopError {\n    kind: \"invalid\",\n    message: \"bad \\\"name\\\"\",\n}");
}

/*
 * Tests parse_filter and Filter with a table. Each case gives filter text, the warnings expected
 * for dropped pieces, the expected max_level, and probe records that should or should not pass.
 * Further tests cover field-name selectors, the parts of one parsed directive, and a
 * default-constructed Filter.
 */
#include "platform/log/filter.hpp"

#include <gtest/gtest.h>

using namespace platform::log;

namespace {

// This is the exact text that follows "ignoring `piece`: " when a level is not recognised;
// warnings are compared as whole strings.
constexpr const char* BAD_LEVEL = "error parsing level filter: expected one of \"off\", \"error\", \"warn\", "
                                  "\"info\", \"debug\", \"trace\", or a number 0-5";

// APPS and GRANTS share a module prefix, so a directive on that prefix covers both.
constexpr const char* APPS = "orveldeveloper_desktop::apps";
constexpr const char* GRANTS = "orveldeveloper_desktop::grants";

// One record to try: its level and target, and whether the filter should let it through.
struct Probe {
    Level level;
    const char* target;
    bool enabled;
};

struct Case {
    const char* text;
    std::vector<std::string> warnings;
    LevelFilter max_level;
    std::vector<Probe> probes;
};

// Builds a Record with a fixed message, so each probe names only the level, target and fields the
// filter is asked about.
bool enabled(const Filter& filter, Level level, std::string_view target, std::span<const Field> fields = {})
{
    return filter.enabled(Record{level, target, "m", fields});
}

} // namespace

TEST(Filter, Table)
{
    // When no valid directive remains, whether the text is empty, is only separators or has every
    // piece dropped, the result is the error-only default with max_level Error. Any valid
    // directive replaces that default, even one that never matches, as the span cases with
    // max_level Off show. Numbers 0 to 5 run in order from off to trace, so "3" means info and "6"
    // is rejected.
    const Case cases[] = {
        {"", {}, LevelFilter::Error,
         {{Level::Error, APPS, true}, {Level::Warn, APPS, false}, {Level::Error, "Gtk", true}}},
        {",", {}, LevelFilter::Error, {{Level::Error, APPS, true}, {Level::Warn, APPS, false}}},
        {",,,", {}, LevelFilter::Error, {{Level::Error, APPS, true}}},
        {"nonsense=loud", {std::string("ignoring `nonsense=loud`: ") + BAD_LEVEL}, LevelFilter::Error,
         {{Level::Error, APPS, true}, {Level::Warn, "nonsense", false}}},
        {"off", {}, LevelFilter::Off, {{Level::Error, APPS, false}, {Level::Error, "Gtk", false}}},
        {"OFF", {}, LevelFilter::Off, {{Level::Error, APPS, false}}},
        {"info", {}, LevelFilter::Info,
         {{Level::Info, APPS, true}, {Level::Warn, "WebKit", true}, {Level::Debug, APPS, false}}},
        {"Info", {}, LevelFilter::Info, {{Level::Info, "Gtk", true}}},
        {"3", {}, LevelFilter::Info, {{Level::Info, APPS, true}, {Level::Debug, APPS, false}}},
        {"0", {}, LevelFilter::Off, {{Level::Error, APPS, false}}},
        {"5", {}, LevelFilter::Trace, {{Level::Trace, "any", true}}},
        // A target alone is that target at TRACE and nothing else.
        {"orveldeveloper_desktop", {}, LevelFilter::Trace,
         {{Level::Trace, APPS, true}, {Level::Error, "Gtk", false}}},
        {"Gtk=debug", {}, LevelFilter::Debug,
         {{Level::Debug, "Gtk", true}, {Level::Trace, "Gtk", false}, {Level::Error, APPS, false}}},
        // Targets cover their own module path on "::" boundaries only.
        {"orveldeveloper_desktop::app=info", {}, LevelFilter::Info,
         {{Level::Info, "orveldeveloper_desktop::app", true}, {Level::Info, "orveldeveloper_desktop::app::x", true},
          {Level::Error, APPS, false}}},
        // The most specific directive decides, also when it is the less verbose one.
        {"debug,orveldeveloper_desktop=warn,orveldeveloper_desktop::apps=trace", {}, LevelFilter::Trace,
         {{Level::Trace, APPS, true}, {Level::Info, GRANTS, false}, {Level::Warn, GRANTS, true},
          {Level::Debug, "Gtk", true}, {Level::Trace, "Gtk", false}}},
        {"orveldeveloper_desktop::apps=off,info", {}, LevelFilter::Info,
         {{Level::Error, APPS, false}, {Level::Info, GRANTS, true}}},
        // A later directive with the same selector replaces the earlier one.
        {"trace,error", {}, LevelFilter::Error, {{Level::Warn, APPS, false}, {Level::Error, APPS, true}}},
        {"Gtk=trace,Gtk=warn", {}, LevelFilter::Warn, {{Level::Info, "Gtk", false}, {Level::Warn, "Gtk", true}}},
        // One bad piece is reported and dropped; the rest stands.
        {"info,bad=verbose,Gtk=5", {std::string("ignoring `bad=verbose`: ") + BAD_LEVEL}, LevelFilter::Trace,
         {{Level::Info, APPS, true}, {Level::Trace, "Gtk", true}}},
        {"=info", {"ignoring `=info`: invalid filter directive: expected a target or a level"}, LevelFilter::Error,
         {{Level::Error, APPS, true}, {Level::Info, APPS, false}}},
        {" info", {"ignoring ` info`: invalid filter directive"}, LevelFilter::Error, {{Level::Info, APPS, false}}},
        {"a b,c=", {"ignoring `a b`: invalid filter directive", std::string("ignoring `c=`: ") + BAD_LEVEL},
         LevelFilter::Error, {}},
        {"Gtk=6", {std::string("ignoring `Gtk=6`: ") + BAD_LEVEL}, LevelFilter::Error, {}},
        // Span selectors parse but never match a record, which carries no span.
        {"orveldeveloper_desktop[load]=trace", {}, LevelFilter::Off, {{Level::Error, APPS, false}}},
        {"[load{path=x}]=debug,warn", {}, LevelFilter::Warn,
         {{Level::Warn, APPS, true}, {Level::Debug, APPS, false}}},
        {"[{error=x}]", {}, LevelFilter::Off, {{Level::Error, APPS, false}}},
        {"a[b", {"ignoring `a[b`: invalid filter directive: expected `]`"}, LevelFilter::Error, {}},
        {"a[b]x", {"ignoring `a[b]x`: invalid filter directive: unexpected text after `]`"}, LevelFilter::Error, {}},
        {"a[b{c]", {"ignoring `a[b{c]`: invalid filter directive: expected `}` before `]`"}, LevelFilter::Error, {}},
        {"a[{=1}]", {"ignoring `a[{=1}]`: invalid field filter: a field needs a name"}, LevelFilter::Error, {}},
        {"a[{f=}]", {"ignoring `a[{f=}]`: invalid field filter: field `f` has an empty value"},
         LevelFilter::Error, {}},
        {"a[b]=x", {std::string("ignoring `a[b]=x`: ") + BAD_LEVEL}, LevelFilter::Error, {}},
    };
    // SCOPED_TRACE tags every failure in the loop with the filter text, and each probe failure
    // adds its level and target.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedFilter parsed = parse_filter(c.text);
        EXPECT_EQ(parsed.warnings, c.warnings);
        // max_level is the most verbose level any directive allows, so "debug,...=warn,...=trace"
        // reports Trace even though most targets stop at debug.
        EXPECT_EQ(parsed.filter.max_level(), c.max_level);
        for (const Probe& p : c.probes)
            EXPECT_EQ(enabled(parsed.filter, p.level, p.target), p.enabled)
                << level_label(p.level) << " " << p.target;
    }
}

// A field name in braces limits the Gtk=debug directive to records that carry a field of that
// name. A Gtk record without it falls back to the warn default, yet max_level still counts the
// debug directive.
TEST(Filter, FieldNamesNarrowADirectiveToRecordsCarryingThem)
{
    Filter filter = parse_filter("warn,Gtk[{code}]=debug").filter;
    const Field with_code[] = {{"code", "7"}, {"error", "x"}};
    const Field without[] = {{"error", "x"}};
    EXPECT_TRUE(enabled(filter, Level::Debug, "Gtk", with_code));
    EXPECT_FALSE(enabled(filter, Level::Debug, "Gtk", without));
    EXPECT_TRUE(enabled(filter, Level::Warn, "Gtk", without));
    EXPECT_EQ(filter.max_level(), LevelFilter::Debug);
}

// The upper-case level parses, a field with no value becomes nullopt, and naming a span makes
// needs_span true.
TEST(Filter, DirectiveParts)
{
    auto d = parse_directive("orveldeveloper_desktop::apps[store{file=apps.json,size}]=DEBUG");
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->target, "orveldeveloper_desktop::apps");
    EXPECT_EQ(d->span, "store");
    ASSERT_EQ(d->fields.size(), 2u);
    EXPECT_EQ(d->fields[0], (FieldSelector{"file", "apps.json"}));
    EXPECT_EQ(d->fields[1], (FieldSelector{"size", std::nullopt}));
    EXPECT_EQ(d->level, LevelFilter::Debug);
    EXPECT_TRUE(d->needs_span());
}

// parse_filter on empty text gives error-only, but a default-constructed Filter lets nothing
// through.
TEST(Filter, EmptyFilterEnablesNothing)
{
    Filter none;
    EXPECT_EQ(none.max_level(), LevelFilter::Off);
    EXPECT_FALSE(enabled(none, Level::Error, APPS));
}

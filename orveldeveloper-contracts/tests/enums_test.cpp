/*
 * Tests the enum helpers: how EnumSet orders and deduplicates, exact-name conversion in both
 * directions and its refusal of other spellings, the expected-values message, and the text form of
 * ContractVersion.
 */
#include "orveldeveloper/enums.hpp"
#include "orveldeveloper/manifest.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace orveldeveloper;

// Collects names in the set's iteration order, so the tests can check order and not just
// membership.
template <class E>
static std::vector<std::string_view> names_of(const EnumSet<E>& set)
{
    std::vector<std::string_view> names;
    for (E value : set)
        names.push_back(enum_name(value));
    return names;
}

TEST(EnumSet, KeepsEnumerationOrderAndDropsRepeats)
{
    OperationSet ops;
    ops.insert(Operation::Write);
    ops.insert(Operation::Read);
    ops.insert(Operation::Read);
    EXPECT_EQ(ops.size(), 2u);
    // Write is inserted before Read yet comes second, and the repeated Read counts once: the set
    // follows enumeration order, not insertion order.
    EXPECT_EQ(names_of(ops), (std::vector<std::string_view>{"read", "write"}));

    AppCapabilitySet caps{AppCapability::GenerateSdk, AppCapability::ReadOwnAppMetadata};
    EXPECT_EQ(names_of(caps), (std::vector<std::string_view>{"read_own_app_metadata", "generate_sdk"}));
    EXPECT_TRUE(AppCapabilitySet{}.empty());
}

TEST(EnumNames, RoundTripEveryValueAndRefuseOtherForms)
{
    // Every value's name must parse back to the same value, for each of the three enums.
    for (auto op : enum_values<Operation>())
        EXPECT_EQ(enum_from_name<Operation>(enum_name(op)), op);
    for (auto c : enum_values<AppCapability>())
        EXPECT_EQ(enum_from_name<AppCapability>(enum_name(c)), c);
    for (auto k : enum_values<ProductKind>())
        EXPECT_EQ(enum_from_name<ProductKind>(enum_name(k)), k);

    EXPECT_EQ(enum_from_name<Operation>("Read"), std::nullopt);  // display names are not names
    // A trailing space is refused, so names are matched exactly with no trimming.
    EXPECT_EQ(enum_from_name<Operation>("read "), std::nullopt);
    EXPECT_EQ(enum_from_name<AppCapability>("0"), std::nullopt);

    EXPECT_EQ(operation_display_name(Operation::Rotate), "Rotate");
    EXPECT_EQ(operation_name(Operation::Rotate), "rotate");
    EXPECT_EQ(app_capability_text(AppCapability::SendTestWebhook), "send_test_webhook");
    EXPECT_EQ(enum_name(AppCapability::RequestExtensionApproval), "request_extension_approval");
    EXPECT_EQ(enum_name(ProductKind::OrveldeployService), "orveldeploy_service");
    // The message lists the names in enumeration order, each in backticks after "one of".
    EXPECT_EQ(enum_expected_text<ProductKind>(),
              "one of `orveladmin_cockpit`, `orvelbridge_connector`, `orvelflow_action`, `orvelpolicy_pack`, "
              "`orveldeploy_service`");
}

TEST(ContractVersion, TextForm)
{
    // Major and minor print as plain decimals joined by a dot, with no padding: {0, 10} is "0.10",
    // and the u16 maximum of 65535 prints in full.
    EXPECT_EQ(contract_version_text({1, 0}), "1.0");
    EXPECT_EQ(contract_version_text({0, 10}), "0.10");
    EXPECT_EQ(contract_version_text({65535, 65535}), "65535.65535");
}

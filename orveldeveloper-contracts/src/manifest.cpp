/*
 * Formats a ContractVersion as decimal major and minor joined by a dot.
 */
#include "orveldeveloper/manifest.hpp"

#include <fmt/format.h>

namespace orveldeveloper {

std::string contract_version_text(const ContractVersion& version)
{
    return fmt::format("{}.{}", version.major, version.minor);
}

} // namespace orveldeveloper

// Fuzz target: a whole signed capability document, as grants.json holds each grant.
#include "fuzz_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvel_fuzz::read_whole_document(data, size, orveldeveloper::read_signed_capability);
    return 0;
}

// Fuzz target: a whole signed app manifest document, as the import command and apps.json read it.
#include "fuzz_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvel_fuzz::read_whole_document(data, size, orveldeveloper::read_signed_app_manifest);
    return 0;
}

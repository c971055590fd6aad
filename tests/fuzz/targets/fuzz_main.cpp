// One libFuzzer program per entry function: KDV_FUZZ_ENTRY names it. A broken
// rule throws, which ends the program like a crash, so libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kdv::fuzz::KDV_FUZZ_ENTRY(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

#pragma once

#include <cstdint>
#include <string>

namespace host {

// A size as `ls -h` shows one: bytes below 1024, else one decimal below 10 and whole numbers from
// there, in powers of 1024: "812", "1.5K", "23K", "4.0G".
std::string HumanSize(std::uint64_t bytes);

// "45.3 %": `part` over `whole`, one decimal; empty when `whole` is 0.
std::string PercentText(std::uint64_t part, std::uint64_t whole);

}  // namespace host

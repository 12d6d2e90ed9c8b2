// Number texts that are identical on every platform: the C library's printf rounds differently on
// MinGW and glibc, so floats go through std::to_chars, which is correctly rounded.
#pragma once

#include <cstdint>
#include <string>

namespace numfmt {

// "%.Nf": correctly rounded, ties to even on the exact binary value, as glibc and Go print.
std::string fixed(double v, int precision);
std::string integer(int64_t v);

}  // namespace numfmt

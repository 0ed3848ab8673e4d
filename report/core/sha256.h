// SHA-256 (FIPS 180-4), by which the history knows a result file it holds already.
#pragma once

#include <string>
#include <string_view>

namespace benchreport {

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace benchreport

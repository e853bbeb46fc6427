#pragma once

#include <string>
#include <string_view>

namespace stdext {

// The standard alphabet, padded with '='.
inline constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(std::string_view bytes);

} // namespace stdext

#pragma once

#include <cstdint>
#include <string>

namespace stdext {

// A file's modification time in the unit and epoch scripts compare: 100 ns ticks since
// 1601-01-01. 0 when the file cannot be read.
int64_t file_modification_time(const std::string& path);

} // namespace stdext

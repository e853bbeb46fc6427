/*
 * Puts the program's name before each event; std::endl does the flushing.
 */
#include "ServerLog.h"

#include <iostream>

namespace embr::sample {

void ServerLog::line(const std::string& text) { std::cout << "sampleserver: " << text << std::endl; }

} // namespace embr::sample

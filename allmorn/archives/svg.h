// EMF pictures as SVG, through libemf2svg where allmorn was built with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morn::all {

// True when this build can convert at all.
bool svgAvailable();

// Converts one EMF picture; false with `reason` set when it cannot.
bool convertEmfToSvg(const uint8_t* emf, size_t length, std::string& svg, std::string& reason);

}  // namespace morn::all

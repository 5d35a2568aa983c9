// The .ico decoder behind LoadIcon, on its own for the fuzzer of its bytes.
#pragma once

#include "window_system.h"

#include <cstdint>
#include <optional>
#include <span>

namespace win32 {

// Decodes the image of the .ico file nearest to wantWidth x wantHeight; of
// equally near ones, the one with the most colours. An image that cannot be
// decoded gives way to the next best; bytes that hold no image it can decode
// give nullopt. The icon's image.pixels is left null.
std::optional<Icon> DecodeIconFile(std::span<const std::uint8_t> file, int wantWidth, int wantHeight);

}  // namespace win32

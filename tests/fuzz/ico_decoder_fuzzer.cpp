// The .ico decoder, at the two sizes the program loads (the big and the
// small icon). A decoded icon has as many pixels as its size says.
#include "icon_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const int side : {32, 16}) {
        const auto icon = win32::DecodeIconFile({data, size}, side, side);
        if (icon && (icon->image.width <= 0 || icon->image.height <= 0 ||
                     icon->pixels.size() != static_cast<std::size_t>(icon->image.width) * icon->image.height))
            std::abort();
    }
    return 0;
}

// Icons from the resource table: an RT_GROUP_ICON resource holds the bytes of
// a .ico file, whose best image for the wanted size is decoded to 32-bit ARGB.
#include "icon_file.h"
#include "window_system.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

namespace {

using Bytes = std::span<const std::uint8_t>;

// Little-endian reads that fail (return nullopt) past the end of the bytes.
std::optional<std::uint32_t> Read(Bytes bytes, std::size_t offset, std::size_t width) {
    if (offset > bytes.size() || bytes.size() - offset < width) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}
std::optional<std::uint32_t> Word(Bytes bytes, std::size_t offset) {
    return Read(bytes, offset, 2);
}
std::optional<std::uint32_t> Dword(Bytes bytes, std::size_t offset) {
    return Read(bytes, offset, 4);
}

struct DirectoryEntry {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

std::size_t RowStride(std::uint32_t width, std::uint32_t bitCount) {
    return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

// Decodes one image: a BITMAPINFOHEADER, the palette (up to 8 bits per
// pixel), the colour bitmap and the AND mask, both stored bottom-up. AND-mask
// pixels are transparent; a 32-bit image with any alpha uses its alpha instead.
std::optional<win32::Icon> DecodeImage(Bytes image) {
    constexpr std::uint32_t kMaxSide = 1024;
    const auto headerSize = Dword(image, 0);
    const auto width = Dword(image, 4);
    const auto doubleHeight = Dword(image, 8);
    const auto planes = Word(image, 12);
    const auto bitCount = Word(image, 14);
    const auto compression = Dword(image, 16);
    const auto colorsUsed = Dword(image, 32);
    if (!headerSize || *headerSize < 40 || !width || !doubleHeight || !planes || !bitCount || !compression ||
        !colorsUsed) {
        return std::nullopt;  // not a bitmap (a PNG-compressed image, or too short)
    }
    const std::uint32_t height = *doubleHeight / 2;
    const std::uint32_t bpp = *bitCount;
    if (*width == 0 || *width > kMaxSide || height == 0 || height > kMaxSide || *planes != 1 || *compression != 0) {
        return std::nullopt;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;

    const std::size_t paletteOffset = *headerSize;
    std::size_t paletteCount = 0;
    if (bpp <= 8) {
        paletteCount = *colorsUsed != 0 ? *colorsUsed : (1u << bpp);
        if (paletteCount > (1u << bpp)) return std::nullopt;
    }
    const std::size_t colorOffset = paletteOffset + 4 * paletteCount;
    const std::size_t colorStride = RowStride(*width, bpp);
    const std::size_t maskOffset = colorOffset + colorStride * height;
    const std::size_t maskStride = RowStride(*width, 1);
    if (image.size() < maskOffset) return std::nullopt;
    // Some 32-bit images leave the mask out and rely on their alpha.
    const bool hasMask = image.size() >= maskOffset + maskStride * height;
    if (!hasMask && bpp != 32) return std::nullopt;

    auto paletteColor = [&](std::size_t index) -> std::uint32_t {
        if (index >= paletteCount) return 0;
        const std::size_t at = paletteOffset + 4 * index;
        return (static_cast<std::uint32_t>(image[at + 2]) << 16) | (static_cast<std::uint32_t>(image[at + 1]) << 8) |
               image[at];
    };

    win32::Icon icon;
    icon.pixels.resize(static_cast<std::size_t>(*width) * height);
    bool anyAlpha = false;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t sourceRow = height - 1 - y;
        const std::uint8_t* colorRow = image.data() + colorOffset + sourceRow * colorStride;
        for (std::uint32_t x = 0; x < *width; ++x) {
            std::uint32_t argb = 0;
            switch (bpp) {
                case 1: argb = paletteColor((colorRow[x / 8] >> (7 - x % 8)) & 1u); break;
                case 4: argb = paletteColor((colorRow[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu); break;
                case 8: argb = paletteColor(colorRow[x]); break;
                case 24: {
                    const std::uint8_t* p = colorRow + 3 * x;
                    argb = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
                    break;
                }
                case 32: {
                    const std::uint8_t* p = colorRow + 4 * x;
                    argb = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16) |
                           (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
                    anyAlpha = anyAlpha || p[3] != 0;
                    break;
                }
                default: break;
            }
            icon.pixels[static_cast<std::size_t>(y) * *width + x] = argb;
        }
    }

    const bool useAlpha = bpp == 32 && (anyAlpha || !hasMask);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* maskRow = hasMask ? image.data() + maskOffset + (height - 1 - y) * maskStride : nullptr;
        for (std::uint32_t x = 0; x < *width; ++x) {
            std::uint32_t& pixel = icon.pixels[static_cast<std::size_t>(y) * *width + x];
            if (useAlpha) continue;
            const bool transparent = ((maskRow[x / 8] >> (7 - x % 8)) & 1u) != 0;
            pixel = transparent ? 0u : (pixel | 0xFF000000u);
        }
    }
    icon.image = {static_cast<int>(*width), static_cast<int>(height), nullptr};
    return icon;
}

}  // namespace

std::optional<win32::Icon> win32::DecodeIconFile(Bytes file, int wantWidth, int wantHeight) {
    const auto reserved = Word(file, 0);
    const auto type = Word(file, 2);
    const auto count = Word(file, 4);
    if (!reserved || *reserved != 0 || !type || *type != 1 || !count || *count == 0) return std::nullopt;

    std::vector<DirectoryEntry> entries;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
        const auto bitCount = Word(file, at + 6);
        const auto size = Dword(file, at + 8);
        const auto offset = Dword(file, at + 12);
        if (!bitCount || !size || !offset) return std::nullopt;
        if (*offset > file.size() || file.size() - *offset < *size) continue;
        DirectoryEntry entry;
        entry.width = file[at] == 0 ? 256 : file[at];
        entry.height = file[at + 1] == 0 ? 256 : file[at + 1];
        entry.bitCount = static_cast<int>(*bitCount);
        entry.offset = *offset;
        entry.size = *size;
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const DirectoryEntry& a, const DirectoryEntry& b) {
        const int distanceA = std::abs(a.width - wantWidth) + std::abs(a.height - wantHeight);
        const int distanceB = std::abs(b.width - wantWidth) + std::abs(b.height - wantHeight);
        if (distanceA != distanceB) return distanceA < distanceB;
        return a.bitCount > b.bitCount;
    });
    for (const DirectoryEntry& entry : entries) {
        if (auto icon = DecodeImage(file.subspan(entry.offset, entry.size))) return icon;
    }
    return std::nullopt;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    win32::WindowSystem& system = win32::WindowSystem::Instance();
    const HRSRC resource = FindResourceA(instance, name, RT_GROUP_ICON);
    if (resource == nullptr) return nullptr;
    // An icon from a resource is shared: loading it again gives the same one.
    if (const HICON cached = system.CachedIcon(resource)) return cached;

    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
    if (bytes == nullptr) return nullptr;
    auto decoded = win32::DecodeIconFile(Bytes(bytes, SizeofResource(instance, resource)), GetSystemMetrics(SM_CXICON),
                                         GetSystemMetrics(SM_CYICON));
    if (!decoded) return nullptr;
    auto icon = std::make_unique<win32::Icon>(std::move(*decoded));
    icon->image.pixels = icon->pixels.data();
    const HICON handle = system.AddIcon(std::move(icon));
    system.CacheIcon(resource, handle);
    return handle;
}

BOOL DestroyIcon(HICON icon) {
    // Every icon comes from a resource and is shared, so it stays loaded
    // (windows and the display may still show it).
    return win32::WindowSystem::Instance().FindIcon(icon) != nullptr ? TRUE : FALSE;
}

// Icons: .ico resources decoded to ARGB pixels, icons on windows, and
// drawing them while painting.
#include "headless_display.h"
#include "resource_table.h"

#include <cstdint>
#include <deque>
#include <string>

namespace win32_testing {
namespace {

using fixture::Id;

// ---- A small .ico writer ----------------------------------------------------

struct ImageSpec {
    // Images are square, so this one number gives both dimensions. MakeIco can write sizes up to
    // 256.
    int size;            // width and height
    int bpp;             // 1, 4, 8, 24 or 32
    bool alpha = false;  // 32 bpp: a real alpha channel (else all zero)
    bool png = false;    // the image bytes are a PNG signature, not a bitmap
};

// The picture every image shows, top-down: an asymmetric pattern (so that a
// flipped or mirrored decode shows), transparent on the diagonal.
std::uint32_t PaletteColor(int index) {
    // The multiplier is odd, so different indexes give different colours modulo 2^24: index 0
    // gives 0x102030 and index 1 gives 0x4F3D37. The top byte is cleared because the fourth byte
    // of a palette entry is reserved.
    return (static_cast<std::uint32_t>(index) * 0x3F1D07u + 0x102030u) & 0xFFFFFFu;
}
// At 4 bpp, pixel (5, 9) gives (5 + 18) % 16 = 7. At 1 bpp the 2 * y term drops out and every row
// has the same colours, so only the masked diagonal reveals a vertical flip.
int PaletteIndex(int x, int y, int bpp) {
    return (x + 2 * y) % (1 << bpp);
}
// Red follows x, green follows y and blue is constant, so (5, 9) gives 0x284840. Coordinates must
// stay below 32: from there on, x * 8 or y * 8 no longer fits its byte and spills into the next
// channel.
std::uint32_t TrueColor(int x, int y) {
    return (static_cast<std::uint32_t>(x * 8) << 16) | (static_cast<std::uint32_t>(y * 8) << 8) | 0x40u;
}
// The range is 1 to 255. Zero is left out because an all-zero alpha channel is the separate case
// in which the mask decides.
std::uint8_t Alpha(int x, int y) {
    return static_cast<std::uint8_t>(1 + (x * 7 + y) % 255);
}
bool Masked(int x, int y) {
    return x == y;
}

// A real alpha channel overrides the mask, so even a diagonal pixel keeps its alpha and colour.
// Without one, a masked pixel is 0 in all four channels and the others are fully opaque: at 4 bpp,
// pixel (5, 9) has index 7 and becomes 0xFFC9EB61.
std::uint32_t ExpectedPixel(const ImageSpec& image, int x, int y) {
    const std::uint32_t rgb = image.bpp <= 8 ? PaletteColor(PaletteIndex(x, y, image.bpp)) : TrueColor(x, y);
    if (image.bpp == 32 && image.alpha) return (static_cast<std::uint32_t>(Alpha(x, y)) << 24) | rgb;
    return Masked(x, y) ? 0u : 0xFF000000u | rgb;
}

// Writes the low byte first whatever the host's byte order, as the .ico format requires; bits
// above the sixteenth are dropped.
void Put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Lays out one image as a bitmap header, a palette for depths up to 8 bpp, the colour rows and
// then the 1-bit mask rows. MakeIco takes the image's length from the returned string.
std::string MakeImage(const ImageSpec& image) {
    // Eight signature bytes followed by 64 zero bytes: enough to be recognised as a PNG, but with
    // no picture to decode.
    if (image.png) return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
    const int n = image.size;
    std::string out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(n));
    // An icon's bitmap header counts the colour rows and the mask rows together, so a 32-pixel
    // image states a height of 64.
    Put32(out, static_cast<std::uint32_t>(2 * n));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(image.bpp));
    // A zero colour count in the header means a full palette, which is why the loop below writes
    // all 1 << bpp entries.
    for (int i = 0; i < 6; ++i) Put32(out, 0);  // compression .. clrImportant
    if (image.bpp <= 8) {
        // Written low byte first, 0x00RRGGBB comes out as blue, green, red and a reserved zero,
        // the order of a bitmap's palette.
        for (int i = 0; i < (1 << image.bpp); ++i) Put32(out, PaletteColor(i));
    }
    // Rows are padded to whole 32-bit units. At 4 bpp, 32 pixels take 128 bits, so 16 bytes; in
    // the mask, 16 pixels need only 2 bytes but still take 4.
    const std::size_t colorStride = ((static_cast<std::size_t>(n) * image.bpp + 31) / 32) * 4;
    const std::size_t maskStride = ((static_cast<std::size_t>(n) + 31) / 32) * 4;
    for (int row = 0; row < n; ++row) {  // bottom-up
        const int y = n - 1 - row;
        std::string line(colorStride, '\0');
        for (int x = 0; x < n; ++x) {
            if (image.bpp <= 8) {
                const int index = PaletteIndex(x, y, image.bpp);
                const int bit = x * image.bpp;
                // The leftmost pixel sits in the highest bits of its byte. At 4 bpp, x = 4 starts
                // at bit 16 and is shifted left by 4 into byte 2; x = 5 starts at bit 20 and fills
                // the low half of that same byte. The OR keeps the neighbour already written.
                line[static_cast<std::size_t>(bit / 8)] =
                    static_cast<char>(static_cast<unsigned char>(line[static_cast<std::size_t>(bit / 8)]) |
                                      (index << (8 - image.bpp - bit % 8)));
            } else {
                const std::uint32_t rgb = TrueColor(x, y);
                const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(image.bpp / 8);
                line[at] = static_cast<char>(rgb & 0xFF);
                line[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
                line[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
                // Zero in every pixel is what marks the channel as unused, so that the decoder has
                // to take transparency from the mask.
                if (image.bpp == 32) line[at + 3] = static_cast<char>(image.alpha ? Alpha(x, y) : 0);
            }
        }
        out += line;
    }
    // The mask goes bottom-up like the colours. A set bit means transparent, with the highest bit
    // leftmost: x = 9 is bit 0x40 of byte 1.
    for (int row = 0; row < n; ++row) {
        const int y = n - 1 - row;
        std::string line(maskStride, '\0');
        for (int x = 0; x < n; ++x) {
            if (Masked(x, y)) line[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        out += line;
    }
    return out;
}

// Builds a file header, one directory entry per image and then the image bytes in the same order.
// The images are made first because each entry states its image's length and offset.
std::string MakeIco(const std::vector<ImageSpec>& specs) {
    std::vector<std::string> images;
    for (const ImageSpec& image : specs) images.push_back(MakeImage(image));
    std::string out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(specs.size()));
    // The header takes 6 bytes and each directory entry 16, so with two images the first one
    // starts at byte 38.
    std::size_t offset = 6 + 16 * specs.size();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Width and height have one byte each, so the format writes 256 as 0.
        out.push_back(static_cast<char>(specs[i].size == 256 ? 0 : specs[i].size));
        out.push_back(static_cast<char>(specs[i].size == 256 ? 0 : specs[i].size));
        // The colour count is also one byte: 16 at 4 bpp, and 0 from 8 bpp up, where the count no
        // longer fits.
        out.push_back(static_cast<char>(specs[i].bpp < 8 ? 1 << specs[i].bpp : 0));
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(specs[i].bpp));
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, static_cast<std::uint32_t>(offset));
        offset += images[i].size();
    }
    for (const std::string& image : images) out += image;
    return out;
}

// Registers the bytes as an icon group (they must outlive the process's
// lookups, hence the deque) and loads it.
HICON LoadIconBytes(std::string bytes) {
    // Appending to a deque leaves its existing strings in place, so the data pointers registered
    // earlier stay valid. A vector could move them as it grows.
    static std::deque<std::string> kept;
    // Each call uses an id of its own, so an icon registered later neither replaces an earlier one
    // nor is answered with it. The increment must come after the load, which needs the id just
    // registered.
    static WORD nextId = 1000;
    kept.push_back(std::move(bytes));
    const RESOURCE_ENTRY entry{RT_GROUP_ICON, MAKEINTRESOURCE(nextId), 0x409, kept.back().data(),
                               static_cast<DWORD>(kept.back().size())};
    RegisterResources(&entry, 1);
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(nextId++));
}

class Win32Icon : public fixture::HeadlessDisplayTest {
protected:
    // The pixels the display receives for the icon, through WM_SETICON.
    const display::HeadlessDriver::IconChange& Shown(HICON icon) {
        // A new window each time means the icon is sent to a window that has none yet. The change
        // just caused is the last one the driver recorded.
        const HWND window = CreateTopLevel();
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        return Driver().IconChanges().back();
    }

    // The sizes are asserted before the loop so that the pixel index, top-down and row by row,
    // stays in range. A failed ASSERT leaves only this helper; the calling test goes on.
    void ExpectPicture(const display::HeadlessDriver::IconChange& shown, const ImageSpec& image) {
        ASSERT_EQ(shown.width, image.size);
        ASSERT_EQ(shown.height, image.size);
        ASSERT_EQ(shown.pixels.size(), static_cast<std::size_t>(image.size * image.size));
        for (int y = 0; y < image.size; ++y) {
            for (int x = 0; x < image.size; ++x) {
                ASSERT_EQ(shown.pixels[static_cast<std::size_t>(y * image.size + x)], ExpectedPixel(image, x, y))
                    << "pixel (" << x << ", " << y << ")";
            }
        }
    }
};

struct DepthCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    ImageSpec image;
};

class Win32IconDepth : public Win32Icon, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(Win32IconDepth, DecodesEveryPixelWithItsMask) {
    // With a single image in the file there is nothing to choose between, so a mismatch points at
    // the decoding of that depth.
    const HICON icon = LoadIconBytes(MakeIco({GetParam().image}));
    ASSERT_NE(icon, nullptr);
    ExpectPicture(Shown(icon), GetParam().image);
}

// The last two cases have the same colours and mask and differ only in the alpha bytes, which
// separates the two sources of transparency.
INSTANTIATE_TEST_SUITE_P(Depths, Win32IconDepth,
                         ::testing::Values(DepthCase{"OneBit", {32, 1}}, DepthCase{"FourBit", {32, 4}},
                                           DepthCase{"EightBit", {32, 8}}, DepthCase{"TrueColor", {32, 24}},
                                           DepthCase{"AlphaChannel", {32, 32, true}},
                                           DepthCase{"ZeroAlphaUsesTheMask", {32, 32, false}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(Win32Icon, LoadsTheImageNearestTheSystemIconSizeWithTheMostColours) {
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    const ImageSpec best{32, 8};
    // Each rival loses on one count: {48, 8} has the depth but not the size, {32, 4} the size but
    // not the depth, and {16, 24} has more colours but is too small. The winner is fourth, so
    // taking the first or last entry would fail.
    const HICON icon = LoadIconBytes(MakeIco({{16, 4}, {48, 8}, {32, 4}, best, {16, 24}}));
    ASSERT_NE(icon, nullptr);
    ExpectPicture(Shown(icon), best);
}

TEST_F(Win32Icon, AnImageThatCannotBeDecodedGivesWayToTheNextBest) {
    const ImageSpec fallback{16, 4};
    // The PNG entry claims 32 pixels at 32 bpp and so ranks first by size and depth. The icon can
    // only come from the 16-pixel image if loading goes on after the failed decode.
    const HICON icon = LoadIconBytes(MakeIco({{32, 32, true, true}, fallback}));
    ASSERT_NE(icon, nullptr);
    ExpectPicture(Shown(icon), fallback);
}

TEST_F(Win32Icon, BrokenIconFilesLoadNothing) {
    const std::string good = MakeIco({{32, 4}});
    std::string cursor = good;
    // Byte 2 is the low byte of the file's type field, which is 1 for icons.
    cursor[2] = 2;  // a cursor file, not an icon
    // The whole file is 22 + 40 + 64 + 512 + 128 = 766 bytes. The first half keeps the directory
    // intact, but its entry promises more image bytes than are there; 5 bytes are less than the
    // file header alone.
    const std::string cases[] = {good.substr(0, good.size() / 2), cursor, std::string(), good.substr(0, 5)};
    for (const std::string& bytes : cases) EXPECT_EQ(LoadIconBytes(bytes), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(4242)), nullptr);
}

TEST_F(Win32Icon, AnIconResourceIsLoadedOnceAndShared) {
    // Static because the registered entry only points at these bytes, which have to remain after
    // the test returns.
    static const std::string bytes = MakeIco({{32, 4}});
    const RESOURCE_ENTRY entry{RT_GROUP_ICON, "MAINICON", 0, bytes.data(), static_cast<DWORD>(bytes.size())};
    RegisterResources(&entry, 1);
    const HICON first = LoadIconA(nullptr, "MainIcon");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, "MAINICON"), first);
    // Destroying a shared icon reports success but leaves it loaded, so the lookup below still
    // answers the same handle.
    EXPECT_TRUE(DestroyIcon(first));
    EXPECT_EQ(LoadIconA(nullptr, "mainicon"), first);  // still loaded
}

TEST_F(Win32Icon, WindowIconsAreKeptPerSlotAndGivenToTheDisplayInOrder) {
    const HICON big = LoadIconBytes(MakeIco({{32, 4}}));
    const HICON small = LoadIconBytes(MakeIco({{32, 8}}));
    const HWND window = CreateTopLevel();
    // WM_SETICON answers the slot's previous icon, which is none at this point.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    // Replacing answers the icon replaced; removing tells the display too.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    // With the small slot emptied, ICON_SMALL2 falls back to the big icon.
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(big));

    const auto& changes = Driver().IconChanges();
    // Three WM_SETICON messages give three changes; the WM_GETICON queries in between add none.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].slot, display::IconSlot::Big);
    EXPECT_EQ(changes[0].window, Id(window));
    EXPECT_FALSE(changes[0].removed);
    EXPECT_EQ(changes[1].slot, display::IconSlot::Small);
    EXPECT_EQ(changes[2].slot, display::IconSlot::Small);
    EXPECT_TRUE(changes[2].removed);
}

TEST_F(Win32Icon, QueryDragIconAnswersTheClassIcon) {
    const HICON icon = LoadIconBytes(MakeIco({{32, 4}}));
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hIcon = icon;
    wc.lpszClassName = "WithClassIcon";
    RegisterClassA(&wc);
    const HWND withIcon = CreateWindowExA(0, "WithClassIcon", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessageA(withIcon, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    // A window whose class has no icon answers 0.
    EXPECT_EQ(SendMessageA(CreateTopLevel(), WM_QUERYDRAGICON, 0, 0), 0);
}

TEST_F(Win32Icon, PaintingDrawsIconsIntoThePaintedWindowOnly) {
    const HICON icon = LoadIconBytes(MakeIco({{32, 4}}));
    const HWND window = CreateTopLevel("Painted", 21, 50);
    PAINTSTRUCT paint{};
    // Starts as TRUE so that the check for FALSE further down also proves that the handler ran to
    // its end.
    BOOL drawnAfterEnd = TRUE;
    m_recorder.SetHandler([&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (hwnd != window || message != WM_PAINT) return false;
        const HDC dc = BeginPaint(hwnd, &paint);
        SendMessageA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        // The negative position is passed on as it is: the display is expected to receive x = -5
        // and the full width of 32, not a clipped icon.
        EXPECT_TRUE(DrawIcon(dc, -5, 9, icon));
        EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
        EndPaint(hwnd, &paint);
        // EndPaint ends the use of this device context, so drawing with it must fail from here on.
        drawnAfterEnd = DrawIcon(dc, 0, 0, icon);
        result = 0;
        return true;
    });
    Driver().QueuePaint(Id(window));
    Driver().ProcessEvents(false);

    ASSERT_EQ(m_recorder.Of(WM_PAINT).size(), 1u);
    EXPECT_EQ(m_recorder.Of(WM_ICONERASEBKGND).size(), 1u);
    EXPECT_EQ(paint.rcPaint.right, 21);
    EXPECT_EQ(paint.rcPaint.bottom, 50);
    EXPECT_FALSE(drawnAfterEnd);
    // Of the three DrawIcon calls only the first reaches the display; the null icon and the call
    // after EndPaint leave no record.
    ASSERT_EQ(Driver().IconDraws().size(), 1u);
    const auto& draw = Driver().IconDraws()[0];
    EXPECT_EQ(draw.window, Id(window));
    EXPECT_EQ(draw.x, -5);
    EXPECT_EQ(draw.y, 9);
    EXPECT_EQ(draw.width, 32);

    // The default painting draws nothing.
    m_recorder.SetHandler(nullptr);
    // The records add up over the test: this paint raises the WM_PAINT count to 2, while the draws
    // stay at the 1 from before.
    Driver().QueuePaint(Id(window));
    Driver().ProcessEvents(false);
    EXPECT_EQ(m_recorder.Of(WM_PAINT).size(), 2u);
    EXPECT_EQ(Driver().IconDraws().size(), 1u);
}

}  // namespace
}  // namespace win32_testing

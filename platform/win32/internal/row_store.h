// The rows of a list view, stored compactly.
//
// Every row keeps its cells in one run of bytes inside a block arena:
//   [lParam, 8 bytes, if set] [image, 4 bytes, if set] { [length, 4 bytes] [text] }...
// so a row costs its text, four bytes per cell and one 16-byte record, with no
// allocation of its own. The records sit in a deque, which makes inserting at
// the front (the newest entry on top) O(1) amortised and keeps indexing O(1).
//
// Changing a row writes it again. When the row is the last thing written
// (insert, then fill its cells, as a program filling a list does) the new
// bytes replace the old ones in place, and a cell added after the last one
// is only written after them; otherwise the old bytes become garbage, and the
// arena is compacted once garbage outweighs the live bytes.
//
// Out of memory, a change throws std::bad_alloc and leaves the store as it
// was: a row's new bytes are had before its old ones are given up, and a
// compaction that cannot get its memory is put off.
#pragma once

#include "wintypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// Hands out byte runs from large blocks that never move. Only the run handed
// out last can be given back (and is then reused); any other run stays until
// the owner rebuilds the arena.
class ByteArena {
public:
    char* Allocate(std::size_t size);
    // A run of newSize bytes to take the place of the run (bytes, size): the
    // same run, grown or shrunk, when it was handed out last and its block
    // has room; else a new one, and the old run is garbage. On failure the
    // old run stays as it was.
    char* Replace(char* bytes, std::size_t size, std::size_t newSize);
    // Grows the run handed out last by `added` bytes in place; false when it
    // is not the last one or the block has no room.
    bool Extend(char* bytes, std::size_t size, std::size_t added);
    void Release(char* bytes, std::size_t size);
    void Clear();
    // Bytes handed out and not given back, garbage included.
    std::size_t Used() const { return m_used; }

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_used = 0;
};

// What one change of a row sets; what it leaves out stays as it is.
struct RowChange {
    std::optional<std::string_view> text;
    int subItem = 0;  // the cell that text goes to
    std::optional<LPARAM> param;
    std::optional<int> image;
};

class RowStore {
public:
    int Count() const { return static_cast<int>(m_rows.size()); }
    // Adds an empty row at `index` (0 <= index <= Count()).
    void Insert(int index);
    void Erase(int index) noexcept;
    void Clear();

    // A cell never set reads as empty. Valid until the store next changes.
    std::string_view Cell(int row, int subItem) const;
    LPARAM Param(int row) const;
    int Image(int row) const;

    // Makes the whole change, or none of it.
    void Change(int row, const RowChange& change);
    void SetCell(int row, int subItem, std::string_view text) { Change(row, {.text = text, .subItem = subItem}); }
    void SetParam(int row, LPARAM value) { Change(row, {.param = value}); }
    void SetImage(int row, int image) { Change(row, {.image = image}); }
    UINT State(int row) const;
    void SetState(int row, UINT state, UINT mask);

private:
    struct Row {
        char* bytes = nullptr;
        std::uint32_t size = 0;
        std::uint32_t bits = 0;  // item state (low 16 bits) and the flags below
    };
    static constexpr std::uint32_t kHasParam = 1u << 30;
    static constexpr std::uint32_t kHasImage = 1u << 31;
    static constexpr std::uint32_t kStateBits = 0xFFFFu;

    static std::size_t PrefixSize(std::uint32_t bits);
    bool AppendCell(Row& row, int subItem, std::string_view text);
    // Replaces the row's bytes with m_scratch, and compacts when worthwhile.
    void Store(Row& row);
    void CompactIfWasteful() noexcept;

    std::deque<Row> m_rows;
    ByteArena m_arena;
    std::size_t m_liveBytes = 0;
    std::string m_scratch;  // the row being rebuilt; reused to avoid allocations
};

}  // namespace win32

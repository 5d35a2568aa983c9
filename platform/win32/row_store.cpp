/*
 * Stores each row as one packed byte run in an arena, with flag bits in its record that say
 * whether a parameter and an image precede the cells. Reads walk that run from its start, so
 * finding a cell takes time in proportion to its index. A change either appends a cell in place
 * through AppendCell or builds the whole row in m_scratch and hands it to Store, which swaps the
 * runs and may compact. The arena's Used() and the store's m_liveBytes are kept in step by each of
 * these paths, since their difference is the garbage that triggers compaction. Row indexes are not
 * checked here; callers pass valid ones.
 */
#include "row_store.h"

#include <cstring>
#include <new>

namespace win32 {

namespace {

// Texts of any length lie between the lengths, so a length may sit at an unaligned address; memcpy
// reads it from there, where a pointer cast would not be valid.
std::uint32_t ReadLength(const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void AppendLength(std::string& out, std::size_t length) {
    const auto value = static_cast<std::uint32_t>(length);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Calls visit(index, text) for each stored cell of a row's cell bytes, in
// order, until visit returns false.
template <typename Visit>
void ForEachCell(std::string_view cells, Visit visit) {
    int index = 0;
    while (cells.size() >= sizeof(std::uint32_t)) {
        const std::uint32_t length = ReadLength(cells.data());
        cells.remove_prefix(sizeof(std::uint32_t));
        // A cell's index is not stored: it is the cell's position in the run, which is why skipped
        // cells must be written as zero lengths.
        if (!visit(index++, cells.substr(0, length))) return;
        cells.remove_prefix(length);
    }
}

}  // namespace

// ---- ByteArena ------------------------------------------------------------

char* ByteArena::Allocate(std::size_t size) {
    if (size == 0) return nullptr;
    // A run that fits goes into the current block whatever its size; the limit of 16384 bytes
    // below matters only when it does not fit.
    if (size > m_left) {
        if (size > kBlockSize / 4) {
            // A large run gets a block of its own, so the current block's
            // remaining space is not thrown away for it.
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            m_used += size;
            return m_blocks.back().get();
        }
        // The tail of the previous block is abandoned here. Used() does not count it, as it was
        // never handed out.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_next = m_blocks.back().get();
        m_left = kBlockSize;
    }
    char* bytes = m_next;
    m_next += size;
    m_left -= size;
    m_used += size;
    return bytes;
}

char* ByteArena::Replace(char* bytes, std::size_t size, std::size_t newSize) {
    // In place nothing is allocated: the new run starts where the old one did.
    if (bytes != nullptr && bytes + size == m_next && newSize <= size + m_left) Release(bytes, size);
    return Allocate(newSize);
}

bool ByteArena::Extend(char* bytes, std::size_t size, std::size_t added) {
    if (bytes == nullptr || bytes + size != m_next || added > m_left) return false;
    // The added bytes are uninitialised; the caller has to fill them.
    m_next += added;
    m_left -= added;
    m_used += added;
    return true;
}

void ByteArena::Release(char* bytes, std::size_t size) {
    // A run that is not the last is left alone and stays counted in Used(), which makes it
    // garbage.
    if (bytes != nullptr && bytes + size == m_next) {
        m_next = bytes;
        m_left += size;
        m_used -= size;
    }
}

void ByteArena::Clear() {
    m_blocks.clear();
    m_next = nullptr;
    m_left = 0;
    m_used = 0;
}

// ---- RowStore -------------------------------------------------------------

std::size_t RowStore::PrefixSize(std::uint32_t bits) {
    return ((bits & kHasParam) ? sizeof(LPARAM) : 0) + ((bits & kHasImage) ? sizeof(std::int32_t) : 0);
}

void RowStore::Insert(int index) {
    // The new row has no bytes and takes nothing from the arena until its first change.
    m_rows.insert(m_rows.begin() + index, Row{});
}

void RowStore::Erase(int index) noexcept {
    Row& row = m_rows[static_cast<std::size_t>(index)];
    // The run is released and its size subtracted while the record still exists; erasing it
    // invalidates the reference.
    m_arena.Release(row.bytes, row.size);
    m_liveBytes -= row.size;
    m_rows.erase(m_rows.begin() + index);
    CompactIfWasteful();
}

void RowStore::Clear() {
    m_rows.clear();
    m_arena.Clear();
    m_liveBytes = 0;
}

std::string_view RowStore::Cell(int row, int subItem) const {
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    const std::size_t prefix = PrefixSize(r.bits);
    std::string_view found;
    ForEachCell(std::string_view(r.bytes + prefix, r.size - prefix), [&](int index, std::string_view text) {
        if (index == subItem) found = text;
        return index < subItem;
    });
    return found;
}

void RowStore::Change(int row, const RowChange& change) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    // Only a text on its own can be appended: a new parameter or image would change the prefix and
    // shift the cells behind it.
    if (change.text && !change.param && !change.image && AppendCell(r, change.subItem, *change.text)) return;
    // The row written again with the change: parameter, image, cells.
    std::uint32_t bits = r.bits;
    m_scratch.clear();
    if (change.param || (bits & kHasParam)) {
        const LPARAM value = change.param.value_or(Param(row));
        m_scratch.append(reinterpret_cast<const char*>(&value), sizeof value);
        bits |= kHasParam;
    }
    if (change.image || (bits & kHasImage)) {
        const auto value = static_cast<std::int32_t>(change.image.value_or(Image(row)));
        m_scratch.append(reinterpret_cast<const char*>(&value), sizeof value);
        bits |= kHasImage;
    }
    // The old run is still laid out by the old flags, so its prefix is measured with r.bits and
    // not with the updated bits.
    const std::size_t prefix = PrefixSize(r.bits);
    const std::string_view cells(r.bytes + prefix, r.size - prefix);
    if (!change.text) {
        m_scratch.append(cells);
    } else {
        int count = 0;
        ForEachCell(cells, [&](int index, std::string_view old) {
            const std::string_view keep = index == change.subItem ? *change.text : old;
            AppendLength(m_scratch, keep.size());
            m_scratch.append(keep);
            count = index + 1;
            return true;
        });
        for (; count <= change.subItem; ++count) {  // cells up to this one did not exist yet
            const std::string_view fill = count == change.subItem ? *change.text : std::string_view();
            AppendLength(m_scratch, fill.size());
            m_scratch.append(fill);
        }
    }
    // The flags describe the layout of the bytes, so they change only after Store has succeeded.
    // If it throws, the old run and the old flags still match.
    Store(r);
    r.bits = bits;
}

// A cell after the row's last one, on the row written last (a row being
// filled, cell after cell), is written after the row's bytes in place of
// writing the whole row again. False when that cannot be done.
bool RowStore::AppendCell(Row& r, int subItem, std::string_view text) {
    if (r.bytes == nullptr) return false;
    int count = 0;
    ForEachCell(std::string_view(r.bytes + PrefixSize(r.bits), r.size - PrefixSize(r.bits)),
                [&](int, std::string_view) {
                    ++count;
                    return true;
                });
    if (subItem < count) return false;
    // One length for each skipped cell and one for the new cell, plus the text. With one cell
    // stored, "abc" for sub-item 3 adds (3 - 1 + 1) * 4 + 3 = 15 bytes: two zero lengths, the
    // length 3 and the text.
    const std::size_t added = static_cast<std::size_t>(subItem - count + 1) * sizeof(std::uint32_t) + text.size();
    if (!m_arena.Extend(r.bytes, r.size, added)) return false;
    char* at = r.bytes + r.size;
    for (; count < subItem; ++count, at += sizeof(std::uint32_t)) std::memset(at, 0, sizeof(std::uint32_t));
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(at, &length, sizeof length);
    if (!text.empty()) std::memcpy(at + sizeof length, text.data(), text.size());
    r.size += static_cast<std::uint32_t>(added);
    m_liveBytes += added;
    return true;
}

LPARAM RowStore::Param(int row) const {
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    LPARAM value = 0;
    if (r.bits & kHasParam) std::memcpy(&value, r.bytes, sizeof value);
    return value;
}

int RowStore::Image(int row) const {
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    std::int32_t value = 0;
    if (r.bits & kHasImage) std::memcpy(&value, r.bytes + ((r.bits & kHasParam) ? sizeof(LPARAM) : 0), sizeof value);
    return value;
}

UINT RowStore::State(int row) const {
    return m_rows[static_cast<std::size_t>(row)].bits & kStateBits;
}

void RowStore::SetState(int row, UINT state, UINT mask) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    // Limiting the mask to the state bits keeps a caller's state from altering kHasParam or
    // kHasImage, on which the reading of the row's bytes depends.
    mask &= kStateBits;
    r.bits = (r.bits & ~mask) | (state & mask);
}

void RowStore::Store(Row& row) {
    // This may return the old run's own address, so the cells to keep must already be copied into
    // m_scratch. It is also the only step here that can throw, and it comes before the row or the
    // byte count changes.
    char* bytes = m_arena.Replace(row.bytes, row.size, m_scratch.size());
    if (!m_scratch.empty()) std::memcpy(bytes, m_scratch.data(), m_scratch.size());
    m_liveBytes -= row.size;
    row.bytes = bytes;
    row.size = static_cast<std::uint32_t>(m_scratch.size());
    m_liveBytes += row.size;
    CompactIfWasteful();
}

void RowStore::CompactIfWasteful() noexcept {
    constexpr std::size_t kSlack = 1 << 20;
    // The slack of 1 MiB keeps small stores from being copied again and again. With 3 MiB live,
    // compaction starts once more than 7 MiB are in use.
    if (m_arena.Used() <= 2 * m_liveBytes + kSlack) return;
    // Compacting only gives memory back: when it cannot have the memory it
    // needs, the rows stay where they are until a later change tries again.
    try {
        ByteArena fresh;
        std::vector<char*> moved;
        moved.reserve(m_rows.size());
        for (const Row& row : m_rows) {
            char* bytes = fresh.Allocate(row.size);
            if (row.size != 0) std::memcpy(bytes, row.bytes, row.size);
            moved.push_back(bytes);
        }
        // Rows are repointed only after every copy has succeeded; a failure earlier drops the new
        // arena and leaves each row on its old bytes. Nothing from here on allocates.
        for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i].bytes = moved[i];
        m_arena = std::move(fresh);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace win32

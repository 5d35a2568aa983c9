#include "row_store.h"

#include <cstring>

namespace win32 {

namespace {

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
        if (!visit(index++, cells.substr(0, length))) return;
        cells.remove_prefix(length);
    }
}

}  // namespace

// ---- ByteArena ------------------------------------------------------------

char* ByteArena::Allocate(std::size_t size) {
    if (size == 0) return nullptr;
    if (size > left_) {
        if (size > kBlockSize / 4) {
            // A large run gets a block of its own, so the current block's
            // remaining space is not thrown away for it.
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            used_ += size;
            return blocks_.back().get();
        }
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        next_ = blocks_.back().get();
        left_ = kBlockSize;
    }
    char* bytes = next_;
    next_ += size;
    left_ -= size;
    used_ += size;
    return bytes;
}

bool ByteArena::Extend(char* bytes, std::size_t size, std::size_t added) {
    if (bytes == nullptr || bytes + size != next_ || added > left_) return false;
    next_ += added;
    left_ -= added;
    used_ += added;
    return true;
}

void ByteArena::Release(char* bytes, std::size_t size) {
    if (bytes != nullptr && bytes + size == next_) {
        next_ = bytes;
        left_ += size;
        used_ -= size;
    }
}

void ByteArena::Clear() {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    used_ = 0;
}

// ---- RowStore -------------------------------------------------------------

std::size_t RowStore::PrefixSize(std::uint32_t bits) {
    return ((bits & kHasParam) ? sizeof(LPARAM) : 0) + ((bits & kHasImage) ? sizeof(std::int32_t) : 0);
}

void RowStore::Insert(int index) {
    rows_.insert(rows_.begin() + index, Row{});
}

void RowStore::Erase(int index) {
    Row& row = rows_[static_cast<std::size_t>(index)];
    arena_.Release(row.bytes, row.size);
    liveBytes_ -= row.size;
    rows_.erase(rows_.begin() + index);
    CompactIfWasteful();
}

void RowStore::Clear() {
    rows_.clear();
    arena_.Clear();
    liveBytes_ = 0;
}

std::string_view RowStore::Cell(int row, int subItem) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    const std::size_t prefix = PrefixSize(r.bits);
    std::string_view found;
    ForEachCell(std::string_view(r.bytes + prefix, r.size - prefix), [&](int index, std::string_view text) {
        if (index == subItem) found = text;
        return index < subItem;
    });
    return found;
}

void RowStore::SetCell(int row, int subItem, std::string_view text) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    const std::size_t prefix = PrefixSize(r.bits);
    if (AppendCell(r, subItem, text)) return;
    scratch_.assign(r.bytes, prefix);
    int count = 0;
    ForEachCell(std::string_view(r.bytes + prefix, r.size - prefix), [&](int index, std::string_view old) {
        const std::string_view keep = index == subItem ? text : old;
        AppendLength(scratch_, keep.size());
        scratch_.append(keep);
        count = index + 1;
        return true;
    });
    for (; count <= subItem; ++count) {  // cells up to this one did not exist yet
        const std::string_view fill = count == subItem ? text : std::string_view();
        AppendLength(scratch_, fill.size());
        scratch_.append(fill);
    }
    Store(r);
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
    const std::size_t added = static_cast<std::size_t>(subItem - count + 1) * sizeof(std::uint32_t) + text.size();
    if (!arena_.Extend(r.bytes, r.size, added)) return false;
    char* at = r.bytes + r.size;
    for (; count < subItem; ++count, at += sizeof(std::uint32_t)) std::memset(at, 0, sizeof(std::uint32_t));
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(at, &length, sizeof length);
    if (!text.empty()) std::memcpy(at + sizeof length, text.data(), text.size());
    r.size += static_cast<std::uint32_t>(added);
    liveBytes_ += added;
    return true;
}

LPARAM RowStore::Param(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    LPARAM value = 0;
    if (r.bits & kHasParam) std::memcpy(&value, r.bytes, sizeof value);
    return value;
}

void RowStore::SetParam(int row, LPARAM value) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    scratch_.assign(reinterpret_cast<const char*>(&value), sizeof value);
    scratch_.append(r.bytes + ((r.bits & kHasParam) ? sizeof(LPARAM) : 0), r.bytes + r.size);
    r.bits |= kHasParam;
    Store(r);
}

int RowStore::Image(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    std::int32_t value = 0;
    if (r.bits & kHasImage) std::memcpy(&value, r.bytes + ((r.bits & kHasParam) ? sizeof(LPARAM) : 0), sizeof value);
    return value;
}

void RowStore::SetImage(int row, int image) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    const std::size_t paramSize = (r.bits & kHasParam) ? sizeof(LPARAM) : 0;
    const auto value = static_cast<std::int32_t>(image);
    scratch_.assign(r.bytes, paramSize);
    scratch_.append(reinterpret_cast<const char*>(&value), sizeof value);
    scratch_.append(r.bytes + PrefixSize(r.bits), r.bytes + r.size);
    r.bits |= kHasImage;
    Store(r);
}

UINT RowStore::State(int row) const {
    return rows_[static_cast<std::size_t>(row)].bits & kStateBits;
}

void RowStore::SetState(int row, UINT state, UINT mask) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    mask &= kStateBits;
    r.bits = (r.bits & ~mask) | (state & mask);
}

void RowStore::Store(Row& row) {
    arena_.Release(row.bytes, row.size);  // reused in place when it was written last
    liveBytes_ -= row.size;
    char* bytes = arena_.Allocate(scratch_.size());
    if (!scratch_.empty()) std::memcpy(bytes, scratch_.data(), scratch_.size());
    row.bytes = bytes;
    row.size = static_cast<std::uint32_t>(scratch_.size());
    liveBytes_ += row.size;
    CompactIfWasteful();
}

void RowStore::CompactIfWasteful() {
    constexpr std::size_t kSlack = 1 << 20;
    if (arena_.Used() <= 2 * liveBytes_ + kSlack) return;
    ByteArena fresh;
    for (Row& row : rows_) {
        char* bytes = fresh.Allocate(row.size);
        if (row.size != 0) std::memcpy(bytes, row.bytes, row.size);
        row.bytes = bytes;
    }
    arena_ = std::move(fresh);
}

}  // namespace win32

// Reading a store ahead of its cursor, shared out between several
// connections: one without an index on the time in shares of its rows (the
// rows whose rowid is i modulo the shares), each sorted by the connection
// that read it, a run of rows at a time, and the runs merged; one with such
// an index in ranges of time, handed on one after the other as each is read,
// while the later ones are read on. Either is let go of as it is handed on.
// The records, their order and the failures are those of one connection
// reading the store in one piece.
#pragma once

#include "store_connection.h"
#include "store_schemas.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace urlhistory {

// The store a split reads and how: its copy, its schema, how many
// connections may read it at once.
struct RangeSource {
    const std::string& snapshotPath;
    const StoreSchema& schema;
    unsigned readers;
    bool rowidShadowed;  // the first table declares a column named rowid
    StepBudget& budget;  // shared by every connection reading
};

// How a store is shared out: ranges of time in the order of the records
// they hold, or shares of its rows; each a query and the values of its
// parameters. A range of time but the last ends before a time: its reader
// stops at the first record at or past it, the first of the next range.
struct Range {
    const char* query;
    std::array<std::int64_t, 2> values;
    int valueCount;
    std::optional<std::int64_t> end = std::nullopt;
};
struct Split {
    std::vector<Range> ranges;
    bool inOrder;  // each range comes in the store's order, and the ranges one after another
};

// The shares of its rows a table without an index on the time is read in,
// one per reader; one piece when the table is small, there is one reader,
// or its rowids cannot be asked for.
Split SplitRowids(const RangeSource& source);
// A table without an index on the time in one piece.
Split OnePiece(const RangeSource& source);
// The ranges of time a table with an index on the time is read in; none
// when it is small, there is one reader, or a first or last time is no
// integer.
Split SplitTime(const RangeSource& source);

// Memory of its own from the system, given back the moment it goes: the
// text of records read ahead, released part by part as the records are
// handed on, must not stay in the allocator's keeping while the program
// fills its own lists.
class MappedBlock {
public:
    explicit MappedBlock(std::size_t size);
    MappedBlock(MappedBlock&& other) noexcept;
    MappedBlock& operator=(MappedBlock&&) = delete;
    MappedBlock(const MappedBlock&) = delete;
    ~MappedBlock() { Release(); }
    char* Data() const { return m_data; }
    // Gives the memory back now, leaving no block.
    void Release() noexcept;
    // The blocks mapped now, of every store: what records read ahead hold.
    static std::size_t Count() { return s_count.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<std::size_t> s_count{0};
    char* m_data;
    std::size_t m_size;
};

// A record read ahead, its text in its part's blocks.
struct HeldRow {
    std::int64_t time, id;
    std::int64_t rowid;  // orders rows of the same time and id, as one read in one piece
    const char* url;
    const char* title;
    std::uint32_t urlBytes, titleBytes;
};

// Records in the order they are handed on, with their text, in one block of
// memory of their own that goes whole once the last of them is passed: the
// rows from the block's front, their text from its back.
class HeldChunk {
public:
    explicit HeldChunk(std::size_t bytes);
    // Copies row in, with its text; false, copying nothing, when they do not fit.
    bool Add(const HeldRow& row);
    std::size_t Size() const { return m_count; }
    const HeldRow& Row(std::size_t i) const { return Rows()[i]; }
    // Lets go of the records and their memory.
    void Release() noexcept {
        m_block.Release();
        m_count = 0;
    }

private:
    HeldRow* Rows() const { return reinterpret_cast<HeldRow*>(m_block.Data()); }

    MappedBlock m_block;
    std::size_t m_count = 0;
    char* m_textStart;  // the rows' text lies from here to the block's end
};

// Records sorted, in chunks that are let go of one after the other as the
// records are handed on.
class HeldRun {
public:
    // Copies row in after the others, with its text.
    void Add(const HeldRow& row);
    bool Done() const { return m_first == m_chunks.size(); }
    const HeldRow& Head() const { return m_chunks[m_first].Row(m_next); }
    // Moves past the head; true when that let go of its chunk.
    bool Pop();
    // Back to the first record; only while no chunk was let go of.
    void Rewind() { m_next = 0; }

private:
    std::vector<HeldChunk> m_chunks;
    std::size_t m_first = 0;  // the chunks before it are let go of
    std::size_t m_next = 0;   // the head's place in it
};

// The records of a split, read ahead and held in memory.
class HeldRecords {
public:
    HeldRecords() = default;
    HeldRecords(const HeldRecords&) = delete;
    HeldRecords& operator=(const HeldRecords&) = delete;
    // Stops the connections still reading, and waits for them.
    ~HeldRecords();

    // Reads the ranges of split, sharing them between up to source.readers
    // connections, db the first; the others are opened here. Returns the
    // result code and error of reading the ranges one after the other: the
    // first range, in order, that failed decides. held is false, and nothing
    // is held, when a time or id is no integer (a file its browser did not
    // write): SQLite's own order of mixed types is then the one to follow.
    int Read(sqlite3* db, const RangeSource& source, const Split& split, bool& held, std::string& error);
    // Starts reading the ranges of an in-order split, on connections of
    // their own, and returns once the first range is read: true when it was,
    // false (nothing held) when it failed or holds a time or id that is no
    // integer. The others are read on while the records of the first are
    // handed on, so that the first record comes after one range's reading,
    // not the whole store's; NextInOrder waits for each in turn.
    bool StartInOrder(sqlite3* db, const RangeSource& source, const Split& split);
    // Lets go of every record, stopping the connections still reading.
    void Clear();

    // The next record of ranges read in order, one range after the other,
    // each let go of once handed on; null after the last. Waiting for a
    // range still being read, db (the caller's connection) reads another
    // itself rather than idle. Null with Troubled() when a range after the
    // first failed or holds a time or id that is no integer: the records
    // handed on so far are then the first HandedOut() of one pass of the
    // store's query, which the caller walks on from there.
    const HeldRow* NextInOrder(sqlite3* db);
    bool Troubled() const { return m_troubled; }
    std::size_t HandedOut() const { return m_handedOut; }
    // The earliest of the shares' next records; null after the last. The
    // record stays until the next call, which lets go of each chunk of
    // records it has passed.
    const HeldRow* NextMerged();
    // Some records were let go of, or the shares were not read whole: a
    // second pass cannot come from here.
    bool LetGoOfSome() const { return m_nextPart > 0 || m_sharesLetGo; }
    // Back to the first record.
    void Rewind();

private:
    // The records of one range of time, in order, or those of one share of
    // the table read so far, with the blocks their text is in. A share's are
    // sorted into a run of their own every so many rows, so that it holds
    // its records once, sorted, whatever its size, and can let go of them in
    // that order.
    struct HeldPart {
        std::vector<HeldRow> rows;
        std::vector<MappedBlock> text;
        char* textEnd = nullptr;    // where the last block's room starts
        std::size_t textLeft = 0;   // and how large it is
        std::size_t next = 0;       // the place of the cursor in rows
        std::vector<HeldRun> runs;  // a share's

        const char* Hold(const unsigned char* bytesIn, std::size_t bytes);
        // The rows read since the last run, sorted into a new one, and let go of.
        void SortIntoRun();
    };
    // A record a range's reader met, by its time and id.
    struct MetRecord {
        bool met = false;  // none: the walk of the index ended first
        int timeType = 0;
        std::int64_t time = 0, id = 0;
        friend bool operator==(const MetRecord&, const MetRecord&) = default;
    };
    // How reading one range went.
    struct RangeOutcome {
        int rc = 0;         // SQLITE_OK
        std::string error;  // for a failed rc
        bool integers = true;
        std::exception_ptr failure;
        // Where its walk of the index began and, for a range with an end,
        // where it stopped: in a sorted index, the record that stopped one
        // range is the first of the next.
        MetRecord first, stoppedAt;
    };

    // Ranges read in order while their records are handed on: what the
    // connections reading them share.
    struct Pipeline {
        Split split;
        std::atomic<std::size_t> nextRange{0};  // the next range to take; taken in order
        std::atomic<bool> stop{false};          // a range failed, or the records are let go of
        std::mutex lock;
        std::condition_variable rangeRead;
        std::vector<RangeOutcome> outcomes;  // under lock, with read
        std::vector<char> read;              // under lock: the range's part is complete
        std::vector<std::jthread> helpers;
    };

    void ReadRanges(sqlite3* db, const Split& split, std::atomic<std::size_t>& nextRange,
                    std::vector<RangeOutcome>& outcomes, std::atomic<bool>& stop);
    RangeOutcome ReadRange(sqlite3* db, const Split& split, std::size_t index, HeldPart& part);
    // Takes the next range of the pipeline and reads it on db; false when
    // none is left to take.
    bool ReadNextRange(sqlite3* db, Pipeline& pipeline);
    // Waits until the part is read, reading other ranges on db meanwhile;
    // false when it failed, holds no integer, or will never be read.
    bool WaitForPart(sqlite3* db, std::size_t index);
    void StopPipeline() noexcept;

    std::vector<HeldPart> m_parts;
    std::size_t m_nextPart = 0;            // read in order, the part being handed on
    std::unique_ptr<Pipeline> m_pipeline;  // while ranges are read on as they are handed on
    std::size_t m_partsKnownRead = 0;      // with a pipeline, the parts before this one are complete
    std::size_t m_handedOut = 0;           // records handed on in order since the first
    bool m_troubled = false;
    // The shares' runs, in the order of the shares, and those with records
    // left as a heap, the earliest head on top; the run whose head was
    // handed on last stays out of it until the next record is asked for.
    std::vector<HeldRun> m_runs;
    std::vector<std::size_t> m_merge;
    std::optional<std::size_t> m_lastRun;
    bool m_sharesLetGo = false;  // a chunk was let go of, or the shares' reading did not complete
};

}  // namespace urlhistory

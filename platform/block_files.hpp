// The input and output files, read and written in large blocks.
//
// Positions are kept here, in 64 bits, rather than asked of the system:
// setting a file's position to where it already stands costs nothing, and
// neither file is touched by anyone else during a run.
//
// The output is written by a second thread: while the trace loop fills one
// block, the block filled before it is copied into the file. Copying into
// the system's page cache is most of a conversion's time, so with the
// writes off the loop's thread a run takes about as long as the copy alone.
// A block is handed over when the next trace does not fit in it, when
// everything must be written out, and, while a terminal shows the
// progress, part-filled to a writer that has nothing to do; never per
// trace. The thread is started at the first block handed over before the
// end, so an output that fits in one block costs no thread. Where the
// system gives no second thread, each block is written on the loop's own
// thread as it is handed over.
//
// Where the caller asks, the writer also takes a digest of the bytes it
// writes, in order, as they go: a survey's manifest records it, and need
// not read each output back.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "platform/digest.hpp"

namespace tarnvik {

inline constexpr std::size_t input_block_size = std::size_t{1} << 21;
inline constexpr std::size_t output_block_size = std::size_t{4} << 20;
// One block is written while the other fills.
inline constexpr std::size_t output_block_count = 2;
// A block goes to the system in writes of at most this size: single writes
// of 2 MiB or more now and then take a slow path in the kernel that makes a
// whole run several times slower.
inline constexpr std::size_t write_call_size = std::size_t{1} << 20;

struct input_file {
    int fd = -1;
    // Scratch: only block[begin, end) is ever read, so a run that reuses
    // this storage need not clear it (see start_afresh).
    std::array<std::uint8_t, input_block_size> block;
    std::size_t begin = 0;      // next byte to hand out
    std::size_t end = 0;        // bytes in the block
    std::int64_t position = 0;  // file offset of block[begin]
    int error = 0;              // the system's error number of the last failed read
};

struct read_outcome {
    std::span<const std::uint8_t> bytes;  // the bytes read, in the block
    int error = 0;  // the system's error number when a read failed; 0 at end of file
};

// Reads the next `size` bytes (at most a block) and hands them out where
// they lie in the block, valid until the next read. Fewer arrive at the end
// of the file or when a read fails.
read_outcome read_bytes(input_file& file, std::size_t size);

// Makes the block hold as much of the file as it can from the `behind`
// bytes handed out last on (all of it to the end of the file, where that
// is nearer): what it holds moves to its front, and the rest is read
// behind it. Nothing is handed out. A read that fails is left for the
// next read_bytes to meet.
void hold_ahead(input_file& file, std::size_t behind);

// Reads on from `offset`, what the block holds dropped. Returns 0, or the
// system's error number.
[[nodiscard]] int read_from(input_file& file, std::int64_t offset);

struct output_block {
    // Scratch: only bytes[0, size) is ever written out, each of them filled
    // first, so a run that reuses this storage need not clear it.
    std::array<std::uint8_t, output_block_size> bytes;
    std::size_t size = 0;     // bytes filled
    std::int64_t offset = 0;  // file offset of bytes[0]
};

// The thread that writes handed-over blocks, in the order handed. After a
// failed write it writes nothing more: the blocks behind the failure are
// dropped, so the file never holds bytes beyond a gap. Asked for by
// start_writer, started at the first block handed over before the end,
// and ended by stop_writer, once a run.
struct block_writer {
    std::thread thread;
    bool wanted = false;  // start_writer was called: a block handed over starts the thread
    int start_error = 0;  // the system's reason why the thread could not be had, until told
    std::mutex lock;
    std::condition_variable changed;
    // Both count blocks from the start of the run; block k is blocks[k % count].
    std::uint64_t handed = 0;    // handed over to be written
    std::uint64_t finished = 0;  // written, or dropped after a failure
    bool stopping = false;
    bool failed = false;
    std::int64_t failed_at = 0;  // file offset of the first byte that did not arrive
    int error = 0;               // the system's error number
    // Every byte before this file offset is in the file. Read without the
    // lock to release console text that waits on those bytes.
    std::atomic<std::int64_t> written_through{0};
};

struct output_file {
    int fd = -1;
    std::array<output_block, output_block_count> blocks;
    std::size_t filling = 0;  // the block being filled
    block_writer writer;
    // Set by the caller before the output is started: the writer digests
    // every byte that arrives in the file, from the offset it started at.
    // Blocks that do not arrive whole are not digested.
    bool digesting = false;
    byte_digest digest;
    // After a failed write-out: the file offset of the first byte that did
    // not reach the file, and the system's error number.
    std::int64_t failed_at = 0;
    int error = 0;
};

// Takes an open descriptor whose next byte written lands at `offset`.
void start_output(output_file& file, int fd, std::int64_t offset);

// Asks for the writer thread, which the first block handed over before the
// end starts. Where the system refuses it a thread, blocks are written on
// the caller's thread as they are handed over, slower and as correct; the
// reason is kept until writer_start_error takes it.
void start_writer(output_file& file);

// The system's reason why the writer thread could not be started, once; 0
// when it was, or is not yet asked for.
int writer_start_error(output_file& file);

// The digest of the bytes that arrived in the file, when they are exactly
// the `size` bytes from where the output started: false when the caller
// did not ask for one, or the bytes written were others (a write failed).
[[nodiscard]] bool written_digest(const output_file& file, std::int64_t size,
                                  std::uint64_t& digest);

inline output_block& filling_block(output_file& file) {
    return file.blocks[file.filling];
}
inline const output_block& filling_block(const output_file& file) {
    return file.blocks[file.filling];
}

// The file offset the next byte appended will have.
inline std::int64_t output_position(const output_file& file) {
    const output_block& block = filling_block(file);
    return block.offset + static_cast<std::int64_t>(block.size);
}

inline std::size_t output_room(const output_file& file) {
    return output_block_size - filling_block(file).size;
}

// The free part of the block being filled, where the next bytes are built
// in place.
inline std::span<std::uint8_t> output_space(output_file& file) {
    output_block& block = filling_block(file);
    return std::span(block.bytes).subspan(block.size);
}

// Adds the next `size` bytes of the free part to what waits to be written.
void commit_output(output_file& file, std::size_t size);

// Every byte before this file offset is known to be in the file.
inline std::int64_t output_written_through(const output_file& file) {
    return file.writer.written_through.load(std::memory_order_acquire);
}

// True when every block handed over is written.
bool writer_idle(output_file& file);

// Hands the filled block to the writer and goes on with an empty one, once
// the writer is done with it. False when a write-out has failed, with
// failed_at and error set; the run must then end.
[[nodiscard]] bool hand_off_block(output_file& file);

// Hands over what waits and waits until everything is written: `at_end`
// when the run writes nothing after it, so that no thread is started for
// the last block. False when a write-out failed, with failed_at and error
// set; the bytes before failed_at are in the file.
[[nodiscard]] bool write_out(output_file& file, bool at_end);

// Ends the writer thread and waits for it; blocks not yet written are
// dropped. The end of a run calls it once, before the output is cut, put
// in place or closed.
void stop_writer(output_file& file);

}  // namespace tarnvik

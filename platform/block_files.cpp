/*
 * Reads the input through one sliding block and writes the output through a ring of
 * output_block_count blocks, either on a writer thread or inline. The caller calls start_output,
 * may call start_writer, then fills filling_block and calls commit_output, hand_off_block,
 * write_out and, last, stop_writer. Both threads share the counters handed and finished, the
 * stopping and failed flags and the failure record, all under writer.lock with changed to wake
 * them. written_through is the one value read without the lock.
 */
#include "platform/block_files.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/system.hpp"

namespace tarnvik {

namespace {

// Writes one block in calls of at most write_call_size. Returns the
// system's error number, 0 when every byte arrived; `done` counts the bytes
// that did.
int write_block(int fd, const output_block& block, std::atomic<std::int64_t>& written_through,
                std::size_t& done) {
    done = 0;
    while (done < block.size) {
        // A 4 MiB block goes out in four calls of 1 MiB each.
        const std::size_t size = std::min(write_call_size, block.size - done);
        const io_result put = write_some(fd, block.bytes.data() + done, size);
        if (put.count <= 0) {
            // A write that takes nothing without an error would repeat
            // forever; count it as a full device.
            return put.count < 0 ? put.error : ENOSPC;
        }
        done += static_cast<std::size_t>(put.count);
        // The store is made after each call, so a block at offset 8 MiB shows 9 MiB once its first
        // call lands. It pairs with the acquire in output_written_through.
        written_through.store(block.offset + static_cast<std::int64_t>(done),
                              std::memory_order_release);
    }
    return 0;
}

// Adds a block that arrived whole to the output's digest. Only the thread
// that writes the blocks touches it, until the writer is done.
void digest_block(output_file& file, const output_block& block) {
    if (file.digesting) {
        add_to_digest(file.digest, std::span(block.bytes).first(block.size));
    }
}

// Writes the block now, on the caller's thread, as the writer thread
// would: nothing after a failure.
void write_here(output_file& file, const output_block& block) {
    block_writer& writer = file.writer;
    // After a failure, blocks are still counted but not written, so handed and finished stay equal
    // and write_out's wait ends.
    if (!writer.failed) {
        std::size_t done = 0;
        const int error = write_block(file.fd, block, writer.written_through, done);
        if (error != 0) {
            writer.failed = true;
            writer.failed_at = block.offset + static_cast<std::int64_t>(done);
            writer.error = error;
        } else {
            digest_block(file, block);
        }
    }
    ++writer.handed;
    ++writer.finished;
}

void write_handed_blocks(output_file& file) {
    keep_interrupts_from_this_thread();
    block_writer& writer = file.writer;
    std::unique_lock hold(writer.lock);
    for (;;) {
        writer.changed.wait(hold,
                            [&] { return writer.stopping || writer.finished < writer.handed; });
        // When stop is asked with blocks still pending, the loop goes on and drops each of them,
        // counting it finished, until none is left.
        if (writer.finished == writer.handed) {
            return;  // stopping, with nothing left to write
        }
        // hand_off does not refill this slot until finished moves past it, so reading it without
        // the lock does not race the filler.
        const output_block& block = file.blocks[writer.finished % output_block_count];
        if (!writer.failed && !writer.stopping) {
            // The lock is let go for the write so that hand_off and writer_idle are not held up
            // for its whole length.
            hold.unlock();
            std::size_t done = 0;
            const int error = write_block(file.fd, block, writer.written_through, done);
            if (error == 0) {
                // This runs outside the lock, since only this thread touches the digest while it
                // runs.
                digest_block(file, block);
            }
            hold.lock();
            if (error != 0) {
                writer.failed = true;
                writer.failed_at = block.offset + static_cast<std::int64_t>(done);
                writer.error = error;
            }
        }
        ++writer.finished;
        // Wakes hand_off waiting for a free slot and write_out waiting for every block to finish.
        writer.changed.notify_all();
    }
}

// Copies the writer's failure into the file's record; false after one.
bool check_writer(output_file& file) {
    if (!file.writer.failed) {
        return true;
    }
    // Callers hold writer.lock, or no thread runs, when they call this.
    file.failed_at = file.writer.failed_at;
    file.error = file.writer.error;
    return false;
}

}  // namespace

read_outcome read_bytes(input_file& file, std::size_t size) {
    assert(size <= file.block.size());
    read_outcome outcome;
    // Example: with 100 bytes left and size 4096, those 100 bytes move to the front and reads go
    // on until at least 4096 bytes are held.
    if (file.end - file.begin < size) {
        // Keep what is left and fill the rest of the block behind it.
        std::memmove(file.block.data(), file.block.data() + file.begin, file.end - file.begin);
        file.end -= file.begin;
        file.begin = 0;
        while (file.end < size) {
            const io_result got =
                read_some(file.fd, file.block.data() + file.end, file.block.size() - file.end);
            // A short read leaves fewer than size bytes, and outcome.error takes whatever the read
            // reported.
            if (got.count <= 0) {
                outcome.error = got.error;
                file.error = got.error;
                break;
            }
            file.end += static_cast<std::size_t>(got.count);
        }
    }
    const std::size_t take = std::min(size, file.end - file.begin);
    outcome.bytes = std::span<const std::uint8_t>(file.block.data() + file.begin, take);
    file.begin += take;
    // position keeps naming the file offset of block[begin].
    file.position += static_cast<std::int64_t>(take);
    return outcome;
}

void hold_ahead(input_file& file, std::size_t behind) {
    assert(behind <= file.begin);
    // Example: with begin 1000 and behind 200, the bytes from 800 on move to the front and begin
    // becomes 200.
    const std::size_t from = file.begin - behind;
    std::memmove(file.block.data(), file.block.data() + from, file.end - from);
    file.end -= from;
    file.begin = behind;
    while (file.end < file.block.size()) {
        const io_result got =
            read_some(file.fd, file.block.data() + file.end, file.block.size() - file.end);
        // The failure is not kept here; the next read_bytes reads again and meets it.
        if (got.count <= 0) {
            break;
        }
        file.end += static_cast<std::size_t>(got.count);
    }
}

int read_from(input_file& file, std::int64_t offset) {
    const io_result moved = seek_to(file.fd, offset);
    if (moved.count < 0) {
        return moved.error;
    }
    // Bytes already held belong to the old position and are dropped.
    file.begin = 0;
    file.end = 0;
    file.position = offset;
    return 0;
}

void start_output(output_file& file, int fd, std::int64_t offset) {
    file.fd = fd;
    file.filling = 0;
    // Only the sizes are reset; the bytes stay, since only bytes[0, size) are ever written.
    for (output_block& block : file.blocks) {
        block.size = 0;
    }
    // The other blocks get their offsets when the block before them is handed over.
    filling_block(file).offset = offset;
    file.writer.handed = 0;
    file.writer.finished = 0;
    file.writer.stopping = false;
    file.writer.failed = false;
    file.writer.written_through.store(offset, std::memory_order_release);
    file.failed_at = 0;
    file.error = 0;
    if (file.digesting) {
        start_digest(file.digest);
    }
}

void start_writer(output_file& file) {
    // Only flags are set here; hand_off creates the thread.
    file.writer.wanted = true;
    file.writer.start_error = 0;
}

int writer_start_error(output_file& file) {
    const int error = file.writer.start_error;
    // Cleared so the reason is reported only once.
    file.writer.start_error = 0;
    return error;
}

bool written_digest(const output_file& file, std::int64_t size, std::uint64_t& digest) {
    // digest.bytes equals size only when every byte since the start arrived whole; a dropped block
    // leaves it short.
    if (!file.digesting || file.writer.failed || file.digest.bytes != size) {
        return false;
    }
    digest = digest_value(file.digest);
    return true;
}

void commit_output(output_file& file, std::size_t size) {
    assert(size <= output_room(file));
    filling_block(file).size += size;
}

bool writer_idle(output_file& file) {
    std::lock_guard hold(file.writer.lock);
    return file.writer.finished == file.writer.handed;
}

namespace {

// Hands the filled block over; `at_end` when nothing follows it, so that a
// thread is not started for it alone.
bool hand_off(output_file& file, bool at_end) {
    block_writer& writer = file.writer;
    output_block& handed = filling_block(file);
    // An empty block is not handed over, and filling stays where it is.
    if (handed.size == 0) {
        std::lock_guard hold(writer.lock);
        return check_writer(file);
    }
    const std::size_t next = (file.filling + 1) % output_block_count;
    // wanted is cleared before the attempt, so a refused thread is not asked for again this run.
    if (!at_end && writer.wanted && !writer.thread.joinable()) {
        writer.wanted = false;
        try {
            writer.thread = std::thread(write_handed_blocks, std::ref(file));
        } catch (const std::system_error& refused) {
            // A zero code still becomes a nonzero reason.
            writer.start_error = refused.code().value() != 0 ? refused.code().value() : EAGAIN;
        }
    }
    if (!writer.thread.joinable()) {
        write_here(file, handed);
        if (!check_writer(file)) {
            return false;
        }
    } else {
        // Example with two blocks: handing block 2 makes handed 3, and the wait holds until
        // finished reaches 2, so that block 1, whose slot is refilled next, has been written.
        std::unique_lock hold(writer.lock);
        ++writer.handed;
        writer.changed.notify_all();
        // The next block to fill must be written before it is refilled.
        writer.changed.wait(hold,
                            [&] { return writer.finished + output_block_count > writer.handed; });
        if (!check_writer(file)) {
            return false;
        }
    }
    // The next block starts at the file offset where the handed one ends.
    file.blocks[next].offset = handed.offset + static_cast<std::int64_t>(handed.size);
    file.blocks[next].size = 0;
    file.filling = next;
    return true;
}

}  // namespace

bool hand_off_block(output_file& file) {
    return hand_off(file, false);
}

bool write_out(output_file& file, bool at_end) {
    if (!hand_off(file, at_end)) {
        return false;
    }
    block_writer& writer = file.writer;
    std::unique_lock hold(writer.lock);
    // On the inline path the counters are already equal, and the wait returns at once.
    writer.changed.wait(hold, [&] { return writer.finished == writer.handed; });
    return check_writer(file);
}

void stop_writer(output_file& file) {
    block_writer& writer = file.writer;
    writer.wanted = false;
    if (!writer.thread.joinable()) {
        return;
    }
    {
        std::lock_guard hold(writer.lock);
        // stopping makes the thread drop whatever is still pending and return.
        writer.stopping = true;
        writer.changed.notify_all();
    }
    writer.thread.join();
    // An empty std::thread is not joinable, so any later hand-off writes inline.
    writer.thread = std::thread();
}

}  // namespace tarnvik

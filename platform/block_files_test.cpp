#include "platform/block_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/digest.hpp"
#include "platform/system.hpp"
#include "support/run_binary.hpp"

namespace tarnvik {
namespace {

// Fills the output with `size` bytes of a pattern, block after block, as
// the trace loop does, then writes it out at the end.
std::vector<std::uint8_t> write_pattern(output_file& file, std::size_t size, bool& had_thread) {
    std::vector<std::uint8_t> written;
    std::size_t piece = 0;
    while (written.size() < size) {
        // Pieces of many lengths, so that blocks end part-filled.
        const std::size_t length = std::min({size - written.size(), 1000 + piece % 7919});
        if (output_room(file) < length) {
            EXPECT_TRUE(hand_off_block(file));
        }
        const std::span<std::uint8_t> space = output_space(file).first(length);
        for (std::uint8_t& b : space) {
            b = static_cast<std::uint8_t>((written.size() * 31 + piece) % 251);
            written.push_back(b);
        }
        commit_output(file, length);
        ++piece;
    }
    EXPECT_TRUE(write_out(file, true));
    had_thread = file.writer.thread.joinable();
    stop_writer(file);
    return written;
}

// Asked to, the writer digests every byte that arrives in the file, from
// where the output started, in blocks written by its thread or by the
// caller's; an output of one block starts no thread. The digest is given
// only for exactly the bytes written.
TEST(BlockFiles, TheWriterDigestsWhatArrivesInTheFile) {
    struct digest_case {
        const char* what;
        std::size_t size;
        std::int64_t offset;  // where the output starts in the file
        bool thread;
    };
    const digest_case cases[] = {
        {"one part-filled block", 70000, 0, false},
        {"many blocks, written by the thread", 3 * output_block_size + 12345, 0, true},
        {"appended after other bytes", output_block_size + 1, 4096, true},
    };
    auto file = std::make_unique<output_file>();
    for (const digest_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::scratch_dir dir;
        const std::string name = (dir / "out.varn").string();
        testing::write_file(dir / "out.varn",
                            std::vector<std::uint8_t>(static_cast<std::size_t>(c.offset), 9));
        bool created = false;
        const io_result opened = open_for_appending(name.c_str(), created);
        ASSERT_GE(opened.count, 0);
        file->digesting = true;
        start_output(*file, static_cast<int>(opened.count), c.offset);
        start_writer(*file);
        bool had_thread = false;
        const std::vector<std::uint8_t> written = write_pattern(*file, c.size, had_thread);
        EXPECT_EQ(had_thread, c.thread);
        EXPECT_EQ(writer_start_error(*file), 0);
        EXPECT_EQ(close_descriptor(static_cast<int>(opened.count)), 0);
        const std::vector<std::uint8_t> in_file = testing::read_file(dir / "out.varn");
        ASSERT_EQ(in_file.size(), static_cast<std::size_t>(c.offset) + c.size);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), in_file.begin() + c.offset));
        std::uint64_t digest = 0;
        ASSERT_TRUE(written_digest(*file, static_cast<std::int64_t>(c.size), digest));
        EXPECT_EQ(digest, xxh3_64(written));
        EXPECT_FALSE(written_digest(*file, static_cast<std::int64_t>(c.size) - 1, digest));
    }
    // Not asked for, there is none.
    file->digesting = false;
    std::uint64_t digest = 0;
    EXPECT_FALSE(written_digest(*file, 0, digest));
}

// Holding ahead moves what the block holds to its front, the bytes handed
// out last kept before it, and fills the rest from the file (to its end,
// where that is nearer); the reads after it go on where they were.
TEST(BlockFiles, HoldingAheadKeepsTheReadsInPlace) {
    testing::scratch_dir dir;
    std::vector<std::uint8_t> content(input_block_size + input_block_size / 2);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>((i * 7) % 253);
    }
    testing::write_file(dir / "in.sgy", content);
    const io_result opened = open_existing_for_reading((dir / "in.sgy").string().c_str());
    ASSERT_GE(opened.count, 0);
    auto file = std::make_unique<input_file>();
    file->fd = static_cast<int>(opened.count);
    std::size_t at = 0;
    // Reads of odd sizes, then a hold ahead keeping the last 240 bytes;
    // the second time the file ends before the block is full.
    for (const std::size_t size :
         {std::size_t{1000000}, std::size_t{300000}, std::size_t{900000}}) {
        const read_outcome got = read_bytes(*file, size);
        ASSERT_EQ(got.bytes.size(), std::min(size, content.size() - at));
        EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(),
                               content.begin() + static_cast<std::ptrdiff_t>(at)));
        at += got.bytes.size();
        hold_ahead(*file, 240);
        EXPECT_EQ(file->begin, 240U);
        EXPECT_EQ(file->position, static_cast<std::int64_t>(at));
        const std::size_t held = std::min(input_block_size, content.size() - (at - 240));
        ASSERT_EQ(file->end, held);
        EXPECT_TRUE(std::equal(file->block.begin(),
                               file->block.begin() + static_cast<std::ptrdiff_t>(held),
                               content.begin() + static_cast<std::ptrdiff_t>(at - 240)));
    }
    EXPECT_EQ(close_descriptor(file->fd), 0);
}

}  // namespace
}  // namespace tarnvik

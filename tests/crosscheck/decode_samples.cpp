// Converts the samples on standard input, of the format code and byte
// order given, into singles (least significant byte first) on standard
// output, as the converter does; fails when any differs from the tests'
// reference, so that what numpy is compared with is both.
//
//   decode-samples CODE big|little < samples > singles
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "samples/sample_conversion.hpp"
#include "support/sample_reference.hpp"

int main(int argc, char** argv) {
    using namespace tarnvik;
    const int code = argc == 3 ? std::atoi(argv[1]) : 0;
    const std::string order = argc == 3 ? argv[2] : "";
    if (!readable_format(code) || (order != "big" && order != "little")) {
        std::fprintf(stderr, "usage: decode-samples CODE big|little < samples > singles\n");
        return 2;
    }
    const sample_format format{code,
                               order == "big" ? byte_order::big_endian : byte_order::little_endian};
    std::vector<std::uint8_t> in;
    std::uint8_t chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
        in.insert(in.end(), chunk, chunk + got);
    }
    const auto size = static_cast<std::size_t>(sample_size(code));
    const std::size_t count = in.size() / size;
    std::vector<std::uint8_t> out(4 * count);
    convert_samples(format, count, in, out);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &out[4 * k], 4);
        const std::uint32_t reference = testing::sample_reference_bits(format, &in[size * k]);
        if (bits != reference) {
            std::fprintf(stderr, "sample %zu: converted 0x%08X, reference 0x%08X\n", k,
                         static_cast<unsigned>(bits), static_cast<unsigned>(reference));
            return 1;
        }
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

// make-segy: writes a synthetic SEG-Y file of shot gathers of any size, for
// examples and benchmarks. Reflections with hyperbolic moveout, a Ricker
// wavelet and a little noise, so that samples look like seismic data.
//
//   make-segy OUTPUT [--format 1|2|3|5] [--little-endian] [--samples N]
//                    [--records R] [--channels C] [--interval MICROSECONDS]
//                    [--mib SIZE] [--dropped D] [--reel-channels N]
//                    [--field-record-cycle N]
//
// --mib sets the number of records from a wanted file size instead.
// --dropped D leaves up to D channels out of each record, a different
// number each time, as shots of dead or dropped channels are: the records
// hold unequal numbers of traces. --reel-channels states another count of
// traces per record in the reel header than the records hold. Field record
// numbers (SEG-Y bytes 9-12) count from 1000; --field-record-cycle N
// starts them again from 1000 every N records.
// Samples are IBM floats (1), 4- or 2-byte integers (2, 3) or IEEE singles
// (5). --little-endian writes every header field and sample least
// significant byte first, with the byte-order constant 0x01020304 in SEG-Y
// bytes 3297-3300 and revision 2.0 in 3501-3502, as such writers do.
// --samples 0 makes traces of a header alone (the reel's count 0 too), the
// most trace headers a file of its size can hold.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct options {
    const char* output = nullptr;
    int format = 1;
    bool little_endian = false;
    int samples = 1000;
    long records = 4;
    int channels = 24;
    int interval = 2000;
    double mib = 0;
    int dropped = 0;
    int reel_channels = 0;  // 0: the channels
    long field_record_cycle = 0;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: make-segy OUTPUT [--format 1|2|3|5] [--little-endian] [--samples N]\n"
                 "                        [--records R] [--channels C] [--interval MICROSECONDS]\n"
                 "                        [--mib SIZE] [--dropped D] [--reel-channels N]\n"
                 "                        [--field-record-cycle N]\n");
    std::exit(2);
}

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) {
                usage();
            }
            return std::strtod(argv[++i], nullptr);
        };
        if (arg == "--format") {
            o.format = static_cast<int>(value());
        } else if (arg == "--little-endian") {
            o.little_endian = true;
        } else if (arg == "--samples") {
            o.samples = static_cast<int>(value());
        } else if (arg == "--records") {
            o.records = static_cast<long>(value());
        } else if (arg == "--channels") {
            o.channels = static_cast<int>(value());
        } else if (arg == "--interval") {
            o.interval = static_cast<int>(value());
        } else if (arg == "--mib") {
            o.mib = value();
        } else if (arg == "--dropped") {
            o.dropped = static_cast<int>(value());
        } else if (arg == "--reel-channels") {
            o.reel_channels = static_cast<int>(value());
        } else if (arg == "--field-record-cycle") {
            o.field_record_cycle = static_cast<long>(value());
        } else if (arg[0] != '-' && o.output == nullptr) {
            o.output = argv[i];
        } else {
            usage();
        }
    }
    if (o.output == nullptr || o.format < 1 || o.format > 5 || o.format == 4 || o.samples < 0 ||
        o.samples > 32767 || o.channels < 1 || o.channels > 32767 || o.records < 0 ||
        o.dropped < 0 || o.dropped >= o.channels || o.reel_channels < 0 ||
        o.reel_channels > 65535 || o.field_record_cycle < 0) {
        usage();
    }
    return o;
}

// A value as an IBM hexadecimal float, fraction truncated.
std::uint32_t ibm_of(double v) {
    if (v == 0) {
        return 0;
    }
    const std::uint32_t sign = v < 0 ? 0x80000000u : 0u;
    v = std::fabs(v);
    int binary_exponent = 0;
    std::frexp(v, &binary_exponent);
    int exponent = static_cast<int>(std::ceil(binary_exponent / 4.0));
    auto fraction = static_cast<std::uint32_t>(std::ldexp(v, 24 - 4 * exponent));
    if (fraction >= (1u << 24)) {
        fraction >>= 4;
        ++exponent;
    }
    return sign | static_cast<std::uint32_t>(exponent + 64) << 24 | fraction;
}

// The channels record `r` holds: all of them, or up to `dropped` fewer.
int channels_of(const options& o, long r) {
    return o.channels - static_cast<int>((r * 7919) % (o.dropped + 1));
}

}  // namespace

int main(int argc, char** argv) {
    options o = parse(argc, argv);
    // A field of `size` bytes, in the file's byte order.
    const auto put = [little_endian = o.little_endian](std::uint8_t* at, std::uint32_t value,
                                                       int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (little_endian ? i : size - 1 - i);
            at[i] = static_cast<std::uint8_t>(value >> shift);
        }
    };
    const int sample_size = o.format == 3 ? 2 : 4;
    const std::size_t trace_bytes = 240 + static_cast<std::size_t>(sample_size * o.samples);
    if (o.mib > 0) {
        const double traces = (o.mib * 1048576.0 - 3600) / static_cast<double>(trace_bytes);
        o.records = std::max(1L, static_cast<long>(traces / (o.channels - o.dropped / 2.0)));
    }
    std::FILE* out = std::fopen(o.output, "wb");
    if (out == nullptr) {
        std::perror(o.output);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    std::vector<std::uint8_t> reel(3600, 0x40);  // EBCDIC blanks in the text header
    std::memset(reel.data() + 3200, 0, 400);
    put(&reel[3212], static_cast<std::uint32_t>(o.reel_channels > 0 ? o.reel_channels : o.channels),
        2);
    put(&reel[3216], static_cast<std::uint32_t>(o.interval), 2);
    put(&reel[3220], static_cast<std::uint32_t>(o.samples), 2);
    put(&reel[3224], static_cast<std::uint32_t>(o.format), 2);
    if (o.little_endian) {
        put(&reel[3296], 0x01020304, 4);
        put(&reel[3500], 0x0200, 2);
    }
    std::fwrite(reel.data(), 1, reel.size(), out);

    // A 25 Hz Ricker wavelet, sampled at the interval.
    const double dt = o.interval * 1e-6;
    std::array<double, 81> wavelet{};
    for (std::size_t k = 0; k < wavelet.size(); ++k) {
        const double t = (static_cast<double>(k) - 40.0) * dt;
        const double a = M_PI * M_PI * 25.0 * 25.0 * t * t;
        wavelet[k] = (1 - 2 * a) * std::exp(-a);
    }
    const double reflections[][2] = {{0.25, 1.0}, {0.6, -0.7}, {1.0, 0.5}, {1.5, 0.35}};
    std::vector<double> trace(static_cast<std::size_t>(o.samples));
    std::vector<std::uint8_t> bytes(trace_bytes);
    std::uint32_t noise = 12345;
    std::uint32_t sequence = 0;
    for (long r = 0; r < o.records; ++r) {
        const long number = 1000 + (o.field_record_cycle > 0 ? r % o.field_record_cycle : r);
        for (int c = 0; c < channels_of(o, r); ++c) {
            const double offset = 50.0 + 25.0 * c;
            std::fill(trace.begin(), trace.end(), 0.0);
            for (const auto& [t0, amplitude] : reflections) {
                const double t = std::sqrt(t0 * t0 + (offset / 2000.0) * (offset / 2000.0));
                const long centre = std::lround(t / dt);
                for (std::size_t k = 0; k < wavelet.size(); ++k) {
                    const long at = centre + static_cast<long>(k) - 40;
                    if (at >= 0 && at < o.samples) {
                        trace[static_cast<std::size_t>(at)] += amplitude * wavelet[k] / (1 + t);
                    }
                }
            }
            std::fill(bytes.begin(), bytes.begin() + 240, std::uint8_t{0});
            put(&bytes[0], ++sequence, 4);
            put(&bytes[8], static_cast<std::uint32_t>(number), 4);
            put(&bytes[12], static_cast<std::uint32_t>(c + 1), 4);
            put(&bytes[20], static_cast<std::uint32_t>(r * 2 + c / 2 + 1), 4);
            put(&bytes[24], static_cast<std::uint32_t>(c % 2 + 1), 4);
            put(&bytes[28], 1, 2);
            put(&bytes[36], static_cast<std::uint32_t>(offset), 4);
            put(&bytes[114], static_cast<std::uint32_t>(o.samples), 2);
            put(&bytes[116], static_cast<std::uint32_t>(o.interval), 2);
            for (int k = 0; k < o.samples; ++k) {
                noise = noise * 1664525u + 1013904223u;
                const double v = trace[static_cast<std::size_t>(k)] +
                                 0.01 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
                std::uint8_t* at = &bytes[240 + static_cast<std::size_t>(k * sample_size)];
                if (o.format == 1) {
                    put(at, ibm_of(v * 1000.0), 4);
                } else if (o.format == 5) {
                    put(at, std::bit_cast<std::uint32_t>(static_cast<float>(v * 1000.0)), 4);
                } else if (o.format == 2) {
                    put(at, static_cast<std::uint32_t>(std::lround(v * 1e6)), 4);
                } else {
                    put(at, static_cast<std::uint32_t>(std::lround(v * 20000.0)), 2);
                }
            }
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(o.output);
        return 1;
    }
    return 0;
}

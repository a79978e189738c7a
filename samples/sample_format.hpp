// The SEG-Y data sample formats: the format code of SEG-Y bytes 3225-3226
// and the byte order in which the file holds its samples.
#pragma once

namespace tarnvik {

// SEG-Y data sample format codes. The dialogue accepts 1, 2 and 3 only.
inline constexpr int format_ibm_float = 1;     // IBM hexadecimal floating point, 4 bytes
inline constexpr int format_int32 = 2;         // two's complement, 4 bytes
inline constexpr int format_int16 = 3;         // two's complement, 2 bytes
inline constexpr int format_ieee_float32 = 5;  // IEEE 754 single, 4 bytes
inline constexpr int format_ieee_float64 = 6;  // IEEE 754 double, 8 bytes
inline constexpr int format_int24 = 7;         // two's complement, 3 bytes
inline constexpr int format_int8 = 8;          // two's complement, 1 byte
inline constexpr int format_int64 = 9;         // two's complement, 8 bytes
inline constexpr int format_uint32 = 10;       // unsigned, 4 bytes
inline constexpr int format_uint16 = 11;       // unsigned, 2 bytes
inline constexpr int format_uint64 = 12;       // unsigned, 8 bytes
inline constexpr int format_uint24 = 15;       // unsigned, 3 bytes
inline constexpr int format_uint8 = 16;        // unsigned, 1 byte

// A little-endian file holds every sample least significant byte first,
// IBM floats included.
enum class byte_order { big_endian, little_endian };

struct sample_format {
    int code = 0;  // a SEG-Y format code, as above
    byte_order order = byte_order::big_endian;
};

// Bytes of one sample of the format code: 1, 2, 3, 4 or 8; 0 for a code
// the converter cannot read (4, fixed point with gain, and every code the
// table above does not name).
constexpr int sample_size(int format_code) {
    switch (format_code) {
        case format_int8:
        case format_uint8:
            return 1;
        case format_int16:
        case format_uint16:
            return 2;
        case format_int24:
        case format_uint24:
            return 3;
        case format_ibm_float:
        case format_int32:
        case format_ieee_float32:
        case format_uint32:
            return 4;
        case format_ieee_float64:
        case format_int64:
        case format_uint64:
            return 8;
        default:
            return 0;
    }
}

constexpr bool readable_format(int format_code) {
    return sample_size(format_code) != 0;
}

}  // namespace tarnvik

// Runs a fuzz target once over files and directories of inputs: the seed
// corpus and every input a fuzzer ever found, as regression tests in
// builds without the fuzzer. A path that does not exist is an error, and
// only inputs count: names starting with a dot (.gitkeep) are not inputs.
// Fails unless at least one input was replayed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int inputs = 0;
    auto replay = [&](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++inputs;
    };
    // A target may change the working directory: the paths are made whole
    // first.
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        paths.push_back(fs::absolute(argv[i]));
    }
    for (const fs::path& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::directory) {
            for (const auto& entry : fs::directory_iterator(path)) {
                if (!entry.path().filename().string().starts_with(".")) {
                    replay(entry.path());
                }
            }
        } else if (status.type() == fs::file_type::regular) {
            replay(path);
        } else {
            std::fprintf(stderr, "%s: no such file or directory of inputs\n", path.c_str());
            return 1;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}

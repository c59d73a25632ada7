// Runs fuzz inputs through the fuzz target without libFuzzer, or writes the
// station that one input stands for into a directory, where the real
// zephral can be run on it.
//
//   zephral_replay FILE|DIR...        every input, with the target's checks
//   zephral_replay --unpack DIR FILE  the station files of FILE into DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "layout.h"
#include "stations.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--unpack") {
        std::string in = zt::readfile(args[2]);
        zfuzz::station s = zfuzz::unpack(reinterpret_cast<const std::uint8_t *>(in.data()), in.size());
        std::filesystem::path dir = args[1];
        std::filesystem::create_directories(dir);
        for (const char *name : {"varnbbsb.dat", "varn.fwd", "varn.msg"})
            std::filesystem::remove(dir / name);
        zt::write_station(dir, {s.bbs, s.fwd, s.msg});
        if (s.failing_alloc)
            std::printf("note: this input also makes list-node allocation %u fail\n", *s.failing_alloc);
        return 0;
    }
    if (args.empty() || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: zephral_replay FILE|DIR...\n       zephral_replay --unpack DIR FILE\n");
        return 2;
    }

    std::vector<std::filesystem::path> inputs;
    for (const auto &a : args) {
        if (std::filesystem::is_directory(a)) {
            for (const auto &e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file())
                    inputs.push_back(e.path());
        } else {
            inputs.emplace_back(a);
        }
    }
    // Read every input before the target changes the working directory.
    std::vector<std::string> data;
    for (const auto &p : inputs)
        data.push_back(zt::readfile(p));
    LLVMFuzzerInitialize(&argc, &argv);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::fprintf(stderr, "%s\n", inputs[i].c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(data[i].data()), data[i].size());
    }
    std::fprintf(stderr, "%zu inputs, every check held\n", inputs.size());
    return 0;
}

// Replaying damaged input through a reader in the ordinary tests: every cut of a good input, the
// input with single bytes and count-sized runs changed, and the committed fuzz corpus of a reader.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tqkit {

using Bytes = std::vector<uint8_t>;

// Runs a fuzz target's entry over an exact-size heap copy of bytes, so that a read past the end
// is caught; the target answers 0 for every input.
inline void RunFuzzTarget(int (*target)(const uint8_t* data, size_t size), const Bytes& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    EXPECT_EQ(target(exact.get(), bytes.size()), 0);
}

// Hands replay every cut of good (every cutStep bytes), then, from byte 13 on and every changeStep
// bytes, good with that byte inverted and then with a count-sized field of ones from there.
template <class Replay>
void ReplayCutsAndChanges(const Bytes& good, size_t cutStep, size_t changeStep, Replay&& replay)
{
    for (size_t cut = 0; cut < good.size(); cut += cutStep) {
        SCOPED_TRACE(cut);
        replay(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (size_t at = 13; at < good.size(); at += changeStep) {
        SCOPED_TRACE(at);
        Bytes changed = good;
        changed[at] ^= 0xFF;
        replay(changed);
        for (size_t i = at; i < std::min(changed.size(), at + 4); ++i)
            changed[i] = 0xFF;
        replay(changed);
    }
}

// Writes the seeds of a corpus: the input whole as <name>.bin and its first half as
// <name>_cut.bin.
inline void WriteCorpusSeeds(const std::string& folder, const std::string& name, const Bytes& input)
{
    std::ofstream(folder + "/" + name + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    std::ofstream(folder + "/" + name + "_cut.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() / 2));
}

// Hands replay every file of a corpus folder; the folder must hold at least `least` files.
template <class Replay>
void ReplayCorpus(const std::string& folder, size_t least, Replay&& replay)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                files.push_back(folder + "/" + e->d_name);
        closedir(dir);
    }
    ASSERT_GE(files.size(), least) << folder;
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream f(file, std::ios::binary);
        replay(Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
}

}  // namespace tqkit

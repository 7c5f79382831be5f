#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Task/Hosting/CRCUtility.h>

namespace {

// One byte at a time with a table made bit by bit: what the sliced form must agree with.
uint32_t Reference(uint32_t seed, const uint8_t* p, size_t n)
{
    uint32_t c = ~seed;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

uint32_t Crc(uint32_t seed, const void* bytes, uint32_t length)
{
    uint32_t checksum = 0xDEADBEEFu;
    EXPECT_EQ(S_OK, vxwGetCRCForBuffer(seed, bytes, length, &checksum));
    return checksum;
}

}  // namespace

TEST(Checksum, KnownValues)
{
    struct Case {
        const char* text;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"123456789", 0, 0xCBF43926u},
        {"", 0, 0},
        {"", 0x12345678u, 0x12345678u},  // no bytes: the seed back
        {"a", 0, 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0, 0x414FA339u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Crc(c.seed, c.text, static_cast<uint32_t>(std::strlen(c.text)))) << c.text;
    // The table's ends as the polynomial gives them.
    const uint8_t one = 1;
    EXPECT_EQ(Reference(0, &one, 1), Crc(0, &one, 1));
}

TEST(Checksum, EveryLengthAndAlignmentAgreesWithTheBytewiseFormAndChains)
{
    std::mt19937 random(7);
    std::vector<uint8_t> data(4096 + 64);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 1000u, 4096u}) {
            const uint8_t* p = data.data() + offset;
            const uint32_t whole = Crc(0x5A5A5A5Au, p, static_cast<uint32_t>(n));
            ASSERT_EQ(Reference(0x5A5A5A5Au, p, n), whole) << offset << " " << n;
            // A first piece's checksum as the seed of the second: the checksum of both.
            const size_t half = n / 3;
            ASSERT_EQ(whole, Crc(Crc(0x5A5A5A5Au, p, static_cast<uint32_t>(half)), p + half,
                                 static_cast<uint32_t>(n - half)));
        }
    }
}

TEST(Checksum, BadArguments)
{
    uint32_t checksum = 1;
    EXPECT_EQ(E_POINTER, vxwGetCRCForBuffer(0, "x", 1, nullptr));
    EXPECT_EQ(E_POINTER, vxwGetCRCForBuffer(0, nullptr, 1, &checksum));
    EXPECT_EQ(1u, checksum);
    EXPECT_EQ(S_OK, vxwGetCRCForBuffer(9, nullptr, 0, &checksum));
    EXPECT_EQ(9u, checksum);
}

TEST(Checksum, FirstCallersOnManyThreadsShareOneTable)
{
    // A fresh process (ctest runs each case alone): the table is not built yet.
    const char text[] = "123456789";
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { vxwGetCRCForBuffer(0, text, 9, &results[i]); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t r : results)
        EXPECT_EQ(0xCBF43926u, r);
}

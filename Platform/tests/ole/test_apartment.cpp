// COM and OLE initialisation: counted per thread, first S_OK then S_FALSE, balanced.
#include <gtest/gtest.h>

#include <thread>

#include <windows.h>
#include <ole2.h>
#include <tqsim/tqsim.h>

namespace {

TEST(Apartment, InitialisationIsCountedPerThreadAndBalanced)
{
    const long before = tqsim::ComInitializedThreadCount();
    std::thread([&] {
        EXPECT_EQ(tqsim::ComInitializeCount(), 0u);
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(tqsim::ComInitializeCount(), 3u);
        EXPECT_EQ(tqsim::OleInitializeCount(), 2u);
        EXPECT_EQ(tqsim::ComInitializedThreadCount(), before + 1);
        // Another thread is not initialised by this one.
        std::thread([] { EXPECT_EQ(tqsim::ComInitializeCount(), 0u); }).join();
        CoUninitialize();
        OleUninitialize();
        EXPECT_EQ(tqsim::ComInitializeCount(), 1u);
        OleUninitialize();
        EXPECT_EQ(tqsim::ComInitializeCount(), 0u);
        // More undoing than initialising changes nothing.
        OleUninitialize();
        CoUninitialize();
        EXPECT_EQ(tqsim::ComInitializeCount(), 0u);
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        OleUninitialize();
    }).join();
    EXPECT_EQ(tqsim::ComInitializedThreadCount(), before);
}

TEST(Apartment, TheOtherModeIsRefusedAndNotCounted)
{
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        EXPECT_EQ(tqsim::ComInitializeCount(), 1u);
        EXPECT_EQ(tqsim::OleInitializeCount(), 0u);
        // OleUninitialize without a successful OleInitialize leaves COM's count alone.
        OleUninitialize();
        EXPECT_EQ(tqsim::ComInitializeCount(), 1u);
        CoUninitialize();
        EXPECT_EQ(tqsim::ComInitializeCount(), 0u);
    }).join();
}

}  // namespace

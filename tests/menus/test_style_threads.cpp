// The last release of a style racing with lookups through the valid-object registry: a lookup
// either gets a live style with a reference (whose release may then be the last) or does not find
// it; the style is shut down once and its plug-in object released once, after it left the
// registry.
#include <atomic>
#include <thread>
#include <vector>

#include <Task/Styles/EStyle.h>
#include <Task/Core/ValidUnknowns.h>

#include "menutest.h"

namespace {

using namespace menutest;

class StyleReleaseRace : public MenuTest {};

TEST_F(StyleReleaseRace, ALookupNeverRevivesADyingStyle)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    Load();
    const size_t valid = vxwGetValidUnknownCount();
    constexpr int kRounds = 100;
    constexpr int kLookers = 3;
    for (int round = 0; round < kRounds; ++round) {
        CvxwEStyle* style = Mgr()->CreateStyle(nullptr, Type(1), false);
        ASSERT_NE(style, nullptr);
        IUnknown* identity = style->GetUnknown();
        std::atomic<bool> go{false};
        std::vector<std::thread> lookers;
        for (int i = 0; i < kLookers; ++i) {
            lookers.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int n = 0; n < 50; ++n) {
                    IUnknown* live = nullptr;
                    if (vxwIsValidUnknown(identity, &live) == S_OK) {
                        CtqComPtr<IvxwEStyle> found;
                        live->QueryInterface(&found);
                        // A style found while it shuts down may have given up its sub-styles
                        // already; its own type it always knows.
                        const GUID own = Type(1);
                        EXPECT_EQ(found->IsOwnType(&own), S_OK);
                        found.Release();
                        live->Release();
                    }
                }
            });
        }
        go = true;
        static_cast<IvxwEStyle7*>(style)->Release();
        for (std::thread& t : lookers)
            t.join();
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
        EXPECT_EQ(Count("element:R", "Shutdown"), static_cast<size_t>(round + 1));
        EXPECT_EQ(Count("element:R", "released"), static_cast<size_t>(round + 1));
        EXPECT_EQ(Count("element:C", "released"), static_cast<size_t>(round + 1));
    }
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);
    EXPECT_FALSE(Reported(u"InternalRelease is messed up"));
}

}  // namespace

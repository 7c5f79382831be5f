// Programmatic parameters across threads: a parameter rebound while the data it is bound to is
// deleted (the data holds its own lock while it unbinds), and ancestor walks while another thread
// sweeps the ancestors away or ends the element.
#include <thread>

#include "common.h"

using namespace elementbase;

namespace {

constexpr GUID kDataA = {0xA0000001, 0x0A0A, 0x0B0B, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}};
constexpr GUID kDataB = {0xB0000002, 0x0C0C, 0x0D0D, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}};

// Takes the records once and by value, so begin and end belong to one container and the search
// runs over a list that no longer changes.
bool Lists(TestData& data, IvxwEProgrammaticParameter* p)
{
    const auto bound = data.Bound();
    return std::find(bound.begin(), bound.end(), p) != bound.end();
}

}  // namespace

TEST_F(ElementBaseTest, RebindingWhileTheBoundDataIsDeletedFinishesConsistently)
{
    constexpr int kRounds = 400;
    auto element = MakeElement(NewPlugin());
    auto object = NewParameter(u"p");
    auto p = Declare(element, object.get());
    for (int round = 0; round < kRounds; ++round) {
        auto a = NewData(kDataA);
        auto b = NewData(kDataB);
        ASSERT_EQ(p->SetBoundData(a->AsData()), S_OK);
        // A start gate made anew each round: each thread adds one and spins until the count is 2,
        // so neither runs ahead while the other is still being created.
        std::atomic<int> ready{0};
        const auto start = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
        };
        std::thread rebind([&] {
            start();
            EXPECT_EQ(p->SetBoundData(b->AsData()), S_OK);
        });
        std::thread remove([&] {
            start();
            a->Unbind();
        });
        rebind.join();
        remove.join();
        // Whichever came last, the data's records agree with the parameter: a data that lists
        // the parameter is the one it is bound to.
        CtqComPtr<IUnknown> bound;
        p->GetBoundData(reinterpret_cast<IvxwEData**>(&bound));
        // Either order leaves a without the parameter: the rebind moves it to b, the unbind drops
        // it. For b two ends are valid, so the next check ties its record to what the parameter
        // itself answers.
        EXPECT_FALSE(Lists(*a, p)) << round;
        EXPECT_EQ(Lists(*b, p), bound.get() != nullptr) << round;
        if (bound) {
            EXPECT_EQ(bound.get(), static_cast<IUnknown*>(b.get())) << round;
        }
        // The pointer from GetBoundData holds a reference of its own, and the parameter may still
        // be bound; both have to go before the counts are compared with 1.
        bound = nullptr;
        ASSERT_EQ(p->SetBoundData(nullptr), S_OK);
        EXPECT_FALSE(Lists(*b, p)) << round;
        EXPECT_EQ(a->m_Refs.load(), 1u) << round;
        EXPECT_EQ(b->m_Refs.load(), 1u) << round;
    }
}

TEST_F(ElementBaseTest, AncestorWalksWhileTheAncestorsAreSweptOrTheElementEnds)
{
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        // Even rounds sweep the ancestors with an update round that declares nothing, odd rounds
        // drop the element itself.
        const bool endElement = round % 2 == 1;
        auto element = MakeElement(NewPlugin());
        // These two references outlive the block below, while the local pointers to the levels
        // between are dropped with it.
        CtqComPtr<IvxwProgrammaticParameter> leaf, member;
        {
            CtqComPtr<IvxwEProgrammaticParameter> at = Declare(element, NewParameter(u"top").get());
            auto group = at;
            // Six levels go below top, so leaf is the sixth and a walk to the root passes five
            // others before it reaches top. The group chain further down has the same depth.
            for (int depth = 0; depth < 6; ++depth)
                at = Declare(element, NewParameter(u"level").get(), at);
            at->QueryInterface(tq::uuidof<IvxwProgrammaticParameter>(), reinterpret_cast<void**>(&leaf));
            for (int depth = 0; depth < 6; ++depth)
                group = Declare(element, NewParameter(u"member").get(), nullptr, group);
            group->QueryInterface(tq::uuidof<IvxwProgrammaticParameter>(), reinterpret_cast<void**>(&member));
        }
        std::atomic<bool> done{false};
        std::thread walker([&] {
            auto leafSecond = Second(leaf);
            auto memberSecond = Second(member);
            int walks = 0;
            // Goes on until the ender has finished and at least 50 walks are done, so there are
            // walks even when the ender wins at once.
            while (!done.load() || walks < 50) {
                for (int root : {0, 1}) {
                    IvxwProgrammaticParameter* up = nullptr;
                    // S_OK is expected before and after the ancestors go; a missing one is a null
                    // answer, so up is tested before its name is asked for.
                    EXPECT_EQ(leafSecond->GetParent(root, &up), S_OK);
                    if (up) {
                        BSTR name = nullptr;
                        up->GetName(&name);
                        SysFreeString(name);
                        up->Release();
                    }
                    up = nullptr;
                    EXPECT_EQ(memberSecond->GetGroup(root, &up), S_OK);
                    if (up)
                        up->Release();
                }
                CtqComPtr<IvxwEProgrammaticParameter> asE;
                leaf->QueryInterface(tq::uuidof<IvxwEProgrammaticParameter>(), reinterpret_cast<void**>(&asE));
                CtqComPtr<IvxwEBlock> block;
                asE->GetOwnerBlock(&block);
                ++walks;
            }
        });
        std::thread ender([&] {
            if (endElement) {
                element = nullptr;
            } else {
                // No lookup comes between the two calls, so nothing is marked as declared and the
                // end sweeps the whole tree.
                element->BeginProgrammaticParameterUpdate();
                element->EndProgrammaticParameterUpdate();
            }
            done.store(true);
        });
        ender.join();
        walker.join();
        // Everything above the two held ones has gone: they answer as ones without ancestors.
        IvxwProgrammaticParameter* up = reinterpret_cast<IvxwProgrammaticParameter*>(0x1);
        // The made-up pointer value in up shows that the call really writes null and does not
        // merely leave the output as it was.
        EXPECT_EQ(Second(leaf)->GetParent(1, &up), S_OK);
        EXPECT_EQ(up, nullptr);
        up = reinterpret_cast<IvxwProgrammaticParameter*>(0x1);
        EXPECT_EQ(Second(member)->GetGroup(1, &up), S_OK);
        EXPECT_EQ(up, nullptr);
        element = nullptr;
    }
}

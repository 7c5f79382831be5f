// The conversion search over registered data types: the shortest chain, the order among equal
// ones, loops, and types that are not registered data types.
#include <Task/Plugins/ConversionPath.h>

#include "hostmenutest.h"

namespace {

using namespace hostmenutest;

class Conversions : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        for (int n = 1; n <= 6; ++n) {
            TypeDesc desc;
            desc.tag = "D";
            desc.kind = Kind::DataType;
            desc.type = Type(n);
            desc.name = u"D";
            Register(desc);
        }
        AddBlock("B", 9, u"Block", {u"F"});  // registered, but not a data type
        Load();
    }
    CvxwEDataInfo* D(int n) { return Info<CvxwEDataInfo>(Type(n)); }
    void To(int from, int to) { D(from)->m_ConvertToTypes.insert(Type(to)); }
    void From(int from, int to) { D(from)->m_ConvertFromTypes.insert(Type(to)); }

    // The path from n to the target as "a>b" steps ("~" for a convert-from step); "none" when
    // there is none.
    std::string Path(int from, int target)
    {
        std::deque<ConversionInfo> path;
        if (!FindConversionPath(D(from), Type(target), path))
            return path.empty() ? "none" : "none, path changed";
        std::string text;
        for (const ConversionInfo& step : path) {
            if (!text.empty())
                text += " ";
            text += std::to_string(step.srcType.Data4[7]) + (step.isConvertTo ? ">" : "~") +
                    std::to_string(step.destType.Data4[7]);
        }
        return text.empty() ? "same" : text;
    }
};

TEST_F(Conversions, TheShortestChainWinsAndConvertToComesFirstAmongEqualOnes)
{
    // 1 > 2 > 3 > 4, and 1 ~ 5 > 4: the second is shorter though found later.
    To(1, 2);
    To(2, 3);
    To(3, 4);
    From(1, 5);
    To(5, 4);
    EXPECT_EQ(Path(1, 4), "1~5 5>4");
    EXPECT_EQ(Path(1, 1), "same");
    EXPECT_EQ(Path(4, 1), "none");

    // Two chains of length two: through convert-to before convert-from, smaller GUID first.
    To(2, 6);
    From(1, 3);
    To(3, 6);
    EXPECT_EQ(Path(1, 6), "1>2 2>6");
}

TEST_F(Conversions, LoopsEndAndUnregisteredOrNonDataTypesAreSkipped)
{
    To(1, 1);
    To(1, 2);
    To(2, 1);
    EXPECT_EQ(Path(1, 3), "none");
    EXPECT_EQ(Path(2, 1), "2>1");

    D(3)->m_ConvertToTypes.insert(Type(77));  // not registered
    D(3)->m_ConvertToTypes.insert(Type(9));   // a block type
    To(3, 4);
    EXPECT_EQ(Path(3, 4), "3>4");
    EXPECT_EQ(Path(3, 9), "none");

    // A path handed in is left alone when there is no chain.
    std::deque<ConversionInfo> path{{Type(5), Type(3), true}};
    EXPECT_FALSE(FindConversionPath(D(3), Type(6), path));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_TRUE(Problems().empty());
}

}  // namespace

// The "<Step>" element, exactly: a connected and an unconnected input, an output, a bound and an
// unbound parameter, looped steps; escaping of every escaped field; the update rate's form, also
// while the process runs under a locale with a decimal comma.
#include "../blockloops/common.h"

#include <clocale>
#include <locale>

#include <Task/Elements/EParamData.h>
#include <Utility/tqUtilities.h>

#include "../elementbase/common.h"

using namespace blockloops;

namespace {

// Adds to LoopTest bound parameters and helpers for the expected text. Bind notes each block with
// its parameter in the list, and TearDown uses that list to undo the ties before the base fixture
// takes the blocks apart.
class BlockXmlTest : public LoopTest {
protected:
    void TearDown() override
    {
        // Both sides are cut: the block's map drops its parameters and each parameter lets go of
        // its data. A block bound twice is in the list twice, and clearing its empty map again
        // does no harm.
        for (auto& [block, parameter] : bound) {
            block->m_BindableParameters.clear();
            parameter->SetBoundData(nullptr);
        }
        bound.clear();
        LoopTest::TearDown();
    }
    // Declares a parameter on the block and enters it in the block's map under the same name. Null
    // data leaves it declared but unbound. A failed ASSERT returns from this helper alone, so the
    // test body still goes on.
    void Bind(CvxwEBlock* block, const char16_t* name, CvxwEData* data)
    {
        CtqComPtr<elementbase::TestParameter> contained = elementbase::NewParameter(name);
        CtqComPtr<IvxwEProgrammaticParameter> parameter = elementbase::Declare(block, contained);
        ASSERT_TRUE(parameter);
        if (data) {
            ASSERT_EQ(parameter->SetBoundData(static_cast<IvxwEData8*>(data)), S_OK);
        }
        block->m_BindableParameters[name] = CvxwEProgrammaticParameter::FromUnknown(parameter);
        bound.push_back({block, parameter});
    }
    static tq::wstring Xml(CvxwEBlock* block)
    {
        tq::wstring out;
        block->WriteXml(out);
        return out;
    }
    // The element up to its update rate, for a block with no description and no delays. The name
    // is inserted as given, so a caller passes it already escaped.
    static tq::wstring Head(CvxwEBlock* block, const tq::wstring& name, const tq::wstring& rate)
    {
        return u"<Step>\n<Name>" + name + u"</Name>\n<Description></Description>\n<Type>" +
               tqStringFromGuid(blocks::kFull) + u"</Type>\n<ID>" + tqStringFromGuid(block->m_BlockID) +
               u"</ID>\n<PreDelay>0</PreDelay>\n<PostDelay>0</PostDelay>\n<UpdateRate>" + rate + u"</UpdateRate>\n";
    }
    std::vector<std::pair<CvxwEBlock*, CtqComPtr<IvxwEProgrammaticParameter>>> bound;
};

}  // namespace

TEST_F(BlockXmlTest, AStepWritesEveryPartInItsOrder)
{
    CvxwEBlock* loop = Add("Loop", kPre);
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* step = Add("Step");
    ASSERT_TRUE(step->SetLoopController(loop));
    CvxwEData* in = Output(source, u"In<1>");
    // The null is the unconnected input; the expected text has one Signal for the two.
    Declare(step, {in, nullptr});
    Bind(step, u"Gain&Co", in);
    Bind(step, u"Unbound", nullptr);
    step->m_PreDelay = 3;
    step->m_PostDelay = 4;
    step->m_UpdateRate = 0.5;
    step->SetDefaultDescription(u"default");
    step->SetDescription(u"user's", 1);
    // The slash must come out as the reference &#8260; and the control character as an underscore.
    step->SetNameRaw(u"A/B\x01");

    const tq::wstring expected =
        u"<Step>\n<Name>A&#8260;B_</Name>\n<Description>user&apos;s</Description>\n<Type>" + tqStringFromGuid(blocks::kFull) +
        u"</Type>\n<ID>" + tqStringFromGuid(step->m_BlockID) +
        u"</ID>\n<PreDelay>3</PreDelay>\n<PostDelay>4</PostDelay>\n<UpdateRate>0.5</UpdateRate>\n"
        u"<Inputs>\n<Signal>In&lt;1&gt;</Signal>\n</Inputs>\n<Outputs>\n</Outputs>\n"
        u"<BoundParameters>\n<BoundParameter>Gain&amp;Co</BoundParameter>\n</BoundParameters>\n</Step>\n";
    EXPECT_EQ(tq::ToUtf8(Xml(step)), tq::ToUtf8(expected));

    // The controller lists what it loops; its output is its data's own element.
    tq::wstring group;
    // The data's element is taken from the data itself, so this test fixes where it stands in the
    // step and not what is in it.
    in->DescribeXml(group);
    const tq::wstring controller = Head(loop, u"Loop", u"0") +
                                   u"<Inputs>\n</Inputs>\n<Outputs>\n</Outputs>\n<BoundParameters>\n</BoundParameters>\n"
                                   u"<LoopedSteps>\n<LoopedStep>A&#8260;B_</LoopedStep>\n</LoopedSteps>\n</Step>\n";
    EXPECT_EQ(tq::ToUtf8(Xml(loop)), tq::ToUtf8(controller));
    EXPECT_EQ(tq::ToUtf8(Xml(source)),
              tq::ToUtf8(Head(source, u"Source", u"0") + u"<Inputs>\n</Inputs>\n<Outputs>\n" + group +
                         u"</Outputs>\n<BoundParameters>\n</BoundParameters>\n</Step>\n"));
    step->SetLoopController(nullptr);
}

TEST_F(BlockXmlTest, UpdateRatesTakeTheStreamsDefaultFormWhateverTheLocale)
{
    CvxwEBlock* block = Add("Block");
    struct Case {
        double rate;
        const char16_t* text;
    };
    // Six significant digits: 1234567 rounds to 1.23457e+06, and 1e-7 gets a two-digit exponent.
    const Case cases[] = {{0.0, u"0"}, {0.5, u"0.5"}, {1e-7, u"1e-07"}, {1234567.0, u"1.23457e+06"}};
    // A stand-in locale whose decimal point is a comma, for the whole process.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it with its last copy, so there is no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    for (const Case& c : cases) {
        block->m_UpdateRate = c.rate;
        const tq::wstring xml = Xml(block);
        // EXPECT and not ASSERT: an early return would skip the restore below and leave later
        // tests in this process with the comma.
        EXPECT_NE(xml.find(u"<UpdateRate>" + tq::wstring(c.text) + u"</UpdateRate>\n"), tq::wstring::npos)
            << tq::ToUtf8(xml);
    }
    std::locale::global(previous);
}

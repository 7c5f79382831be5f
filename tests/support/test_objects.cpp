// The option, job and parameter objects handed to plug-ins.
#include <cstring>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/AsyncJob.h>
#include <PluginInterface/CommonItemInitInfo.h>
#include <PluginInterface/GenerateCodeOptions.h>
#include <PluginInterface/LoopParameters.h>
#include <PluginInterface/UserOption.h>

#include "support.h"

namespace {

using support::SupportTest;

tq::wstring Take(BSTR text)
{
    tq::wstring value = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring(u"<null>");
    SysFreeString(text);
    return value;
}

template <class T>
CtqComPtr<CTQComObject<T>> Make()
{
    CtqComPtr<CTQComObject<T>> object(tqCreateObject<T>());
    object->Release();
    return object;
}

class Options : public SupportTest {};

TEST_F(Options, CodeGenerationOptionsStartWithTheirDefaultsAndKeepWhatIsSet)
{
    auto options = Make<CvxwGenericGenerateCodeOptions>();
    BSTR text = nullptr;
    options->GetOutputPath(&text);
    const tq::wstring path = Take(text);
    ASSERT_GE(path.size(), 9u);
    EXPECT_EQ(path.substr(path.size() - 9), u"\\MyOutput");
    options->GetFunctionName(&text);
    EXPECT_EQ(Take(text), u"MyFunction");
    options->GetText3(&text);
    EXPECT_EQ(Take(text), u"");  // an empty BSTR, not null
    EXPECT_EQ(options->GetFlag(), S_FALSE);

    options->SetFlag(5);
    EXPECT_EQ(options->GetFlag(), S_OK);
    options->SetText3(nullptr);
    options->GetText3(&text);
    EXPECT_EQ(Take(text), u"");
    options->SetText1(u"one");
    options->GetText1(&text);
    EXPECT_EQ(Take(text), u"one");
    options->SetOutputOption(4);
    ULONG option = 0;
    options->GetOutputOption(&option);
    EXPECT_EQ(option, 4u);

    // Every version of the interface answers the one pointer.
    for (const IID* iid : {&IID_IvxwGenericGenerateCodeOptions, &IID_IvxwGenericGenerateCodeOptions2,
                           &IID_IvxwGenericGenerateCodeOptions3, &IID_IvxwGenericGenerateCodeOptions4,
                           &IID_IvxwGenericGenerateCodeOptions5}) {
        IUnknown* answered = nullptr;
        ASSERT_EQ(options->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
        EXPECT_EQ(answered, static_cast<IvxwGenericGenerateCodeOptions5*>(options.p));
        answered->Release();
    }

    auto fb = Make<CvxwFBCodeGenerationOptions>();
    uint64_t value = 1;
    ULONG value32 = 1;
    fb->GetValues(&value, &value32);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(value32, 0u);
    fb->SetValues(0x1122334455667788ull, 9);
    EXPECT_EQ(fb->GetValues(nullptr, &value32), S_OK);
    EXPECT_EQ(value32, 9u);
    fb->GetValues(&value, nullptr);
    EXPECT_EQ(value, 0x1122334455667788ull);
}

TEST_F(Options, TheJobBaseRunsOnceAndTheModifierChangesNothing)
{
    auto job = Make<CvxwAsyncJob>();
    EXPECT_EQ(job->Execute(), S_OK);
    EXPECT_EQ(job->GetRepeat(nullptr), S_FALSE);
    ULONG delay = 5;
    EXPECT_EQ(job->GetRepeat(&delay), S_FALSE);
    EXPECT_EQ(delay, 0u);

    auto modifier = Make<CvxwBlockModifier>();
    EXPECT_EQ(modifier->ModifyBlock(nullptr), S_FALSE);
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(modifier->Placeholder4(&out), S_OK);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Options, AUserOptionKeepsItsChoicesAndItsRange)
{
    auto option = Make<CvxwUserOption>();
    double low = 1, high = 1;
    EXPECT_EQ(option->GetRange(&low, &high), S_FALSE);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
    option->SetRange(-2.5, 7.0);
    EXPECT_EQ(option->GetRange(&low, &high), S_OK);
    EXPECT_EQ(low, -2.5);
    EXPECT_EQ(high, 7.0);

    BSTR* choices = reinterpret_cast<BSTR*>(1);
    ULONG count = 9;
    option->GetChoices(&choices, &count);
    EXPECT_EQ(choices, nullptr);
    EXPECT_EQ(count, 0u);
    const LPCWSTR given[] = {u"red", u"green"};
    option->SetChoices(given, 2);
    option->GetChoices(&choices, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Take(choices[0]), u"red");
    EXPECT_EQ(Take(choices[1]), u"green");
    CoTaskMemFree(choices);
    option->SetChoices(nullptr, 0);
    option->GetChoices(&choices, &count);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(option->GetFlag(), S_FALSE);
    option->SetFlag(1);
    EXPECT_EQ(option->GetFlag(), S_OK);
    option->SetFlag(2);
    EXPECT_EQ(option->GetFlag(), S_FALSE);

    option->m_Name = u"vxwShowWelcomeDlg";
    BSTR name = nullptr;
    option->GetName(&name);
    EXPECT_EQ(Take(name), u"vxwShowWelcomeDlg");
    option->SetCaption(u"Welcome");
    BSTR caption = nullptr;
    option->GetCaption(&caption);
    EXPECT_EQ(Take(caption), u"Welcome");
}

// A set of parameters with the values first, first+1, ... in every parameter.
void Fill(CvxwLoopParameters& set, DWORD parameters, DWORD values, double first)
{
    CvxwLoopParameters made;
    made.parameters = static_cast<vxwLoopParameter*>(CoTaskMemAlloc(sizeof(vxwLoopParameter) * parameters));
    made.numParameters = parameters;
    made.numValues = values;
    made.capacity = values;
    for (DWORD p = 0; p < parameters; ++p) {
        made.parameters[p].cbSize = 24;
        made.parameters[p].name = SysAllocString(p == 0 ? u"x" : u"y");
        made.parameters[p].values = static_cast<double*>(CoTaskMemAlloc(sizeof(double) * values));
        for (DWORD v = 0; v < values; ++v)
            made.parameters[p].values[v] = first + v + 100 * p;
    }
    set.Assign(made);
}

class LoopParameters : public SupportTest {};

TEST_F(LoopParameters, AddingToAnEmptySetCopiesIt)
{
    CvxwLoopParameters source;
    Fill(source, 2, 3, 1);
    CvxwLoopParameters set;
    set += source;
    ASSERT_EQ(set.numParameters, 2u);
    EXPECT_EQ(set.numValues, 3u);
    EXPECT_EQ(set.capacity, 3u);
    EXPECT_NE(set.parameters, source.parameters);
    EXPECT_EQ(tq::wstring(set.parameters[1].name), u"y");
    EXPECT_EQ(std::memcmp(set.parameters[1].values, source.parameters[1].values, 3 * sizeof(double)), 0);

    set.Assign(set);
    EXPECT_EQ(set.numValues, 3u);
    EXPECT_EQ(set.parameters[0].values[2], 3.0);
}

TEST_F(LoopParameters, AddingGrowsTheValueArraysAndAppendsInOrder)
{
    CvxwLoopParameters set;
    Fill(set, 2, 3, 1);
    CvxwLoopParameters more;
    Fill(more, 2, 5, 10);
    set.Add(more);
    EXPECT_EQ(set.capacity, 10u);
    ASSERT_EQ(set.numValues, 8u);
    const double expected[] = {1, 2, 3, 10, 11, 12, 13, 14};
    for (DWORD v = 0; v < 8; ++v) {
        EXPECT_EQ(set.parameters[0].values[v], expected[v]);
        EXPECT_EQ(set.parameters[1].values[v], expected[v] + 100);
    }
    // Within the capacity nothing moves.
    CvxwLoopParameters one;
    Fill(one, 2, 1, 50);
    double* before = set.parameters[0].values;
    set.Add(one);
    EXPECT_EQ(set.parameters[0].values, before);
    EXPECT_EQ(set.numValues, 9u);
    EXPECT_EQ(set.parameters[1].values[8], 150.0);
}

TEST_F(LoopParameters, MismatchedSetsAreReportedAndLeaveNoUndefinedValues)
{
    CvxwLoopParameters set;
    Fill(set, 2, 2, 1);
    CvxwLoopParameters fewer;
    Fill(fewer, 1, 3, 10);
    set.Add(fewer);
    EXPECT_EQ(ReportsWith(u"Parameters do not match for addition."), 1u);
    ASSERT_EQ(set.numValues, 5u);
    EXPECT_EQ(set.parameters[0].values[4], 12.0);
    // The parameter the source lacks gets zeros, never what the grown array held.
    for (DWORD v = 2; v < 5; ++v)
        EXPECT_EQ(set.parameters[1].values[v], 0.0);

    set.Add(set);
    EXPECT_EQ(set.numValues, 10u);
    EXPECT_EQ(set.parameters[0].values[9], 12.0);
}

class ItemInitInfo : public CvxwCommonItemInitInfo {
public:
    HRESULT Placeholder1() override { return S_OK; }
    HRESULT Placeholder2() override { return S_OK; }
    HRESULT Placeholder3() override { return S_OK; }
};

TEST_F(Options, ItemInitInfoTakesRelativePathsFromTheFrameworkFolder)
{
    ItemInitInfo info;
    tq::wstring full;
    EXPECT_EQ(info.GetFullPath(u"Assistants\\..\\x.txt", full), S_OK);
    EXPECT_EQ(full, FrameworkFolder() + u"\\x.txt");
    EXPECT_EQ(info.GetFullPath(u"C:\\a\\b\\..\\c.txt", full), S_OK);
    EXPECT_EQ(full, u"C:\\a\\c.txt");
}

}  // namespace

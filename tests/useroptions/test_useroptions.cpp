// The framework's user options: which rows a task registers for its style's answers and in which
// order, what each option carries (texts from the language module, type, choices, default, owner,
// range), that registration waits for a server site and an active style and happens once, and
// that the registry keeps the first task's objects when a second task registers the same keys.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/UserOption.h>
#include <Task/Core/Language.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>

#include "kit/fixture.h"

namespace {

// The owner that every framework option is expected to report. The id after it is the only feature
// the test style expects to be asked about.
constexpr GUID kOwner = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};
constexpr GUID kUpdateRate = {0x2340E2D7, 0xC93E, 0x463E, {0xA3, 0x84, 0x0C, 0xF4, 0x0D, 0xD0, 0xA1, 0xF4}};

// Expected texts are read by id at run time, so the tests hold in whatever language the resources
// are.
tq::wstring Res(UINT id)
{
    return vxwLoadResourceString(id);
}

// A style whose answers to the option questions a test sets; counts the application question.
class OptionStyle : public CvxwEStyle {
public:
    // The task passes a prepared record along with the question; only the return value, set by the
    // test, decides about the welcome row.
    HRESULT QueryWelcomePage(vxwMsgInfo* info) override
    {
        // An empty record of full size.
        EXPECT_EQ(info->cbSize, kvxwFullRecordSize);
        EXPECT_EQ(info->message, nullptr);
        EXPECT_EQ(info->severity, 1u);
        return welcome;
    }
    HRESULT QueryPromptBeforeDeletingLogs() override { return promptDelete; }
    uint32_t QueryApplicationStyle() override
    {
        // The count lets a test prove that a repeated registration does not even ask the style
        // again.
        ++applicationAsked;
        return application;
    }
    HRESULT QueryStyleFeature(const GUID& feature) override
    {
        // A question about another feature fails the test instead of getting the update rate's
        // answer.
        EXPECT_TRUE(IsEqualGUID(feature, kUpdateRate));
        return updateRate;
    }

    // Left as they are, these answers give four rows: the welcome option and the three update
    // options. S_FALSE here keeps the log prompt out, and an application value other than 0 lets
    // the update rows in.
    HRESULT welcome = S_OK;
    HRESULT promptDelete = S_FALSE;
    uint32_t application = 1;
    HRESULT updateRate = S_OK;
    int applicationAsked = 0;
};

// A host site: nothing is asked of it here.
class Site : public IUnknown {
public:
    // Clears the out pointer first, so a refused interface leaves null behind.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    // The counts are constants because the site is a member of the fixture: no Release may delete
    // it, and its life ends with the fixture. Tests therefore take it away from a task once they
    // are done.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
};

class UserOptions : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = NewTask();
    }
    void TearDown() override
    {
        // The task has to go before the kit's own teardown, which runs next.
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    static CtqComPtr<CTQComObject<CvxwTask>> NewTask()
    {
        CtqComPtr<CTQComObject<CvxwTask>> made;
        // Attach takes over the reference that tqCreateObject returns. A plain assignment would
        // add a second one, and the task would never be destroyed.
        made.Attach(tqCreateObject<CvxwTask>());
        return made;
    }
    // A style for the task, active; the task keeps the only reference.
    static OptionStyle* NewStyle(CvxwTask* owner)
    {
        CTQComObject<OptionStyle>* style = nullptr;
        EXPECT_EQ(CTQComObject<OptionStyle>::CreateInstance(&style), S_OK);
        // From here on the returned pointer is valid only as long as the task keeps this style;
        // callers hold no reference of their own.
        owner->SetActiveStyle(style);
        return style;
    }
    // The registered keys in the order of registration.
    static std::vector<std::string> Registered()
    {
        // Without a manager nothing can be registered, so the answer is an empty list.
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        if (!manager)
            return {};
        // The registration number comes first in the pair, so sorting orders by it and the name
        // would only settle a tie.
        std::vector<std::pair<uint64_t, std::string>> entries;
        for (const auto& [name, entry] : manager->m_UserOptions)
            entries.emplace_back(entry.Registered, tq::ToUtf8(name));
        std::sort(entries.begin(), entries.end());
        std::vector<std::string> keys;
        for (const auto& entry : entries)
            keys.push_back(entry.second);
        return keys;
    }
    // Gives an empty holder for an unknown key. It expects the manager to exist, so call it only
    // after something has been registered.
    static CtqComPtr<IvxwUserOption2> Option(const char16_t* key)
    {
        CtqComPtr<IvxwUserOption2> option;
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        const auto it = manager->m_UserOptions.find(key);
        if (it != manager->m_UserOptions.end())
            it->second.Option->QueryInterface(IID_IvxwUserOption2, reinterpret_cast<void**>(&option));
        return option;
    }
    // Taking the getter as a member pointer lets one helper serve name, category, section, caption
    // and description.
    static tq::wstring Text(HRESULT (IvxwUserOption::*get)(BSTR*), IvxwUserOption* option)
    {
        BSTR text = nullptr;
        EXPECT_EQ((option->*get)(&text), S_OK);
        // A null BSTR counts as an empty text, which is what an option without a group is compared
        // with.
        tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
        SysFreeString(text);
        return out;
    }
    static std::vector<tq::wstring> Choices(IvxwUserOption* option)
    {
        BSTR* array = nullptr;
        ULONG count = 0;
        EXPECT_EQ(option->GetChoices(&array, &count), S_OK);
        std::vector<tq::wstring> out;
        for (ULONG i = 0; i < count; ++i) {
            out.emplace_back(array[i], SysStringLen(array[i]));
            // The caller owns every string as well as the array; the strings are freed first
            // because the array holds their pointers.
            SysFreeString(array[i]);
        }
        CoTaskMemFree(array);
        return out;
    }
    // Feature 3 is what brings in the three rows for the default run configuration.
    void Feature3(CvxwTask* owner)
    {
        const uint32_t feature = 3;
        owner->AddFeatures(&feature, 1);
    }

    Site site;
    CtqComPtr<CTQComObject<CvxwTask>> task;
};

TEST_F(UserOptions, TheSevenOptionsOfAnApplicationStyleOutsideTheStandaloneApplication)
{
    OptionStyle* style = NewStyle(task.get());
    Feature3(task.get());
    // The site and the active style must both be in place before the call, otherwise it registers
    // nothing.
    task->SetServerSite(&site);
    task->RegisterUserOptions();
    EXPECT_TRUE(task->m_UserOptionsRegistered.load());
    EXPECT_EQ(Registered(), (std::vector<std::string>{"vxwShowWelcomeDlg", "vxwDefaultRunConfiguration",
                                                      "vxwDefaultRunConfigurationIterations",
                                                      "vxwDefaultRunConfigurationSeconds", "vxwViewUIUpdates",
                                                      "vxwUIUpdateRate", "vxwNumAllowedMissedPeriods"}));
    // Once for the rows with the standalone test, once for the update rows.
    EXPECT_EQ(style->applicationAsked, 2);
    // The second call registers nothing more.
    task->RegisterUserOptions();
    // Both numbers are unchanged, so the second call turned back before asking the style anything.
    EXPECT_EQ(Registered().size(), 7u);
    EXPECT_EQ(style->applicationAsked, 2);
    task->SetServerSite(nullptr);
}

TEST_F(UserOptions, WhatEachOptionCarries)
{
    NewStyle(task.get());
    Feature3(task.get());
    task->SetServerSite(&site);
    task->RegisterUserOptions();
    // The options live in the plugin manager, so the site can be withdrawn before they are
    // examined.
    task->SetServerSite(nullptr);

    // The last four members are resource ids; a group of 0 stands for none.
    struct Expect {
        const char16_t* key;
        ULONG type;
        std::vector<UINT> choices;
        double value;
        bool ranged;
        double low, high;
        UINT category, group, label, description;
    };
    // Rows with choices have type 3 and no range; the others have type 0 or 1, no choices and a
    // range. The iterations row, for example, starts at 1 and allows 1 to 100000.
    const Expect rows[] = {
        {u"vxwShowWelcomeDlg", 3, {383, 384}, 1, false, 0, 0, 378, 381, 382, 385},
        {u"vxwDefaultRunConfiguration", 3, {637, 638, 639}, 2, false, 0, 0, 387, 635, 636, 640},
        {u"vxwDefaultRunConfigurationIterations", 0, {}, 1, true, 1.0, 100000.0, 387, 635, 641, 642},
        {u"vxwDefaultRunConfigurationSeconds", 1, {}, 30, true, 0.0, 2147483647.0, 387, 635, 643, 644},
        {u"vxwViewUIUpdates", 3, {561, 562, 563}, 1, false, 0, 0, 387, 0, 390, 391},
        {u"vxwUIUpdateRate", 0, {}, 80, true, 0.0, 2147483647.0, 387, 0, 433, 434},
        {u"vxwNumAllowedMissedPeriods", 0, {}, 5, true, 0.0, 2147483647.0, 387, 0, 435, 436},
    };
    for (const Expect& row : rows) {
        SCOPED_TRACE(tq::ToUtf8(row.key));
        const CtqComPtr<IvxwUserOption2> option = Option(row.key);
        ASSERT_TRUE(option);
        EXPECT_EQ(Text(&IvxwUserOption::GetName, option.get()), row.key);
        // The starting values here and below, 9 and -1, are expected in no row, so a getter that
        // writes nothing is noticed.
        ULONG type = 9;
        option->GetType(&type);
        EXPECT_EQ(type, row.type);
        std::vector<tq::wstring> choices;
        for (UINT id : row.choices)
            choices.push_back(Res(id));
        EXPECT_EQ(Choices(option.get()), choices);
        double value = -1;
        option->GetValue(&value);
        EXPECT_EQ(value, row.value);
        double low = -1, high = -1;
        // An option without a range answers S_FALSE but still writes both limits, turning -1 into
        // 0.
        EXPECT_EQ(option->GetRange(&low, &high), row.ranged ? S_OK : S_FALSE);
        EXPECT_EQ(low, row.low);
        EXPECT_EQ(high, row.high);
        EXPECT_EQ(Text(&IvxwUserOption::GetCategory, option.get()), Res(row.category));
        // The update rows have no group.
        EXPECT_EQ(Text(&IvxwUserOption::GetSection, option.get()), row.group ? Res(row.group) : tq::wstring());
        EXPECT_EQ(Text(&IvxwUserOption::GetCaption, option.get()), Res(row.label));
        EXPECT_EQ(Text(&IvxwUserOption::GetDescription, option.get()), Res(row.description));
        // If the resources could not be read, both sides of the comparisons above would be empty
        // and equal; this rules that out.
        EXPECT_FALSE(Res(row.label).empty());
        EXPECT_FALSE(Res(row.description).empty());
        GUID owner = GUID_NULL;
        option->GetOwnerGuid(&owner);
        EXPECT_TRUE(IsEqualGUID(owner, kOwner));
    }
}

// Changes the answers one case at a time and compares the complete list of keys, so both a missing
// and a surplus row fail.
TEST_F(UserOptions, TheConditionsOfTheRows)
{
    struct Case {
        HRESULT welcome, promptDelete;
        uint32_t application;
        HRESULT updateRate, subUpdateRate;
        bool feature3;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> updates = {"vxwViewUIUpdates", "vxwUIUpdateRate", "vxwNumAllowedMissedPeriods"};
    // The welcome and log rows need S_OK exactly: in the last case E_FAIL hides both. The update
    // rows need an application value other than 0, such as 1 or 7, and no S_FALSE from the style
    // or its sub-style. Feature 3 works on its own, even with the application value 0.
    const Case cases[] = {
        {S_FALSE, S_OK, 0, S_OK, S_OK, false, {"vxwPromptDeleteLogs"}},
        {S_OK, S_OK, 0, S_OK, S_OK, false, {"vxwShowWelcomeDlg", "vxwPromptDeleteLogs"}},
        {S_FALSE, S_FALSE, 1, S_OK, S_OK, false, updates},
        // A sub-style without the feature hides the update rows.
        {S_FALSE, S_FALSE, 1, S_OK, S_FALSE, false, {}},
        {S_FALSE, S_FALSE, 1, S_FALSE, S_OK, false, {}},
        // Any answer but S_FALSE counts as having the feature.
        {S_FALSE, S_FALSE, 7, E_NOTIMPL, S_OK, false, updates},
        {S_FALSE, S_FALSE, 0, S_OK, S_OK, true,
         {"vxwDefaultRunConfiguration", "vxwDefaultRunConfigurationIterations", "vxwDefaultRunConfigurationSeconds"}},
        {E_FAIL, E_FAIL, 0, S_OK, S_OK, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.welcome << " " << c.promptDelete << " " << c.application << " "
                                        << c.updateRate << " " << c.subUpdateRate << " " << c.feature3);
        // The registry outlives the tasks, so without a new manager the rows of the case before
        // would still be listed.
        CvxwPluginManager::DestroyManager();
        const auto owner = NewTask();
        OptionStyle* style = NewStyle(owner.get());
        style->welcome = c.welcome;
        style->promptDelete = c.promptDelete;
        style->application = c.application;
        style->updateRate = c.updateRate;
        CTQComObject<OptionStyle>* sub = nullptr;
        ASSERT_EQ(CTQComObject<OptionStyle>::CreateInstance(&sub), S_OK);
        sub->AddRef();  // the parent's reference
        // Only this answer of the sub-style is changed. Its welcome answer stays S_OK, yet cases
        // whose parent refuses show no welcome row, so the parent's answer decides there.
        sub->updateRate = c.subUpdateRate;
        sub->m_Parent = style;
        style->m_SubStyles.push_back(sub);
        if (c.feature3)
            Feature3(owner.get());
        owner->SetServerSite(&site);
        owner->RegisterUserOptions();
        owner->SetServerSite(nullptr);
        EXPECT_EQ(Registered(), c.keys);
    }
}

// An attempt that comes too early must not use up the single registration: the flag stays false
// until site and style are both present.
TEST_F(UserOptions, NoSiteOrNoStyleRegistersNothingAndALaterCallDoes)
{
    // Neither.
    task->SetActiveStyle(nullptr);
    task->RegisterUserOptions();
    EXPECT_TRUE(Registered().empty());
    EXPECT_FALSE(task->m_UserOptionsRegistered.load());
    // A site, no style.
    task->SetServerSite(&site);
    task->RegisterUserOptions();
    EXPECT_TRUE(Registered().empty());
    // A style, no site.
    task->SetServerSite(nullptr);
    NewStyle(task.get());
    task->RegisterUserOptions();
    EXPECT_TRUE(Registered().empty());
    EXPECT_FALSE(task->m_UserOptionsRegistered.load());
    // Both.
    task->SetServerSite(&site);
    task->RegisterUserOptions();
    // The default answers of the style give these four; the run configuration rows are absent
    // because feature 3 was not added.
    EXPECT_EQ(Registered(), (std::vector<std::string>{"vxwShowWelcomeDlg", "vxwViewUIUpdates", "vxwUIUpdateRate",
                                                      "vxwNumAllowedMissedPeriods"}));
    EXPECT_TRUE(task->m_UserOptionsRegistered.load());
    task->SetServerSite(nullptr);
}

TEST_F(UserOptions, TheTasksMenuRegistersTheOptionsAndItsOtherItemInterfacesAnswer)
{
    NewStyle(task.get());
    task->SetServerSite(&site);
    // The explorer's item interfaces come from the task's item base, on the one object.
    CtqComPtr<IvxMenu> menu;
    ASSERT_EQ(task->QueryInterface(IID_IvxMenu, reinterpret_cast<void**>(&menu)), S_OK);
    for (const GUID* iid : {&tq::uuidof<IvxPopupMenu>(), &tq::uuidof<IvxToolbar>(), &tq::uuidof<IvxCommand>(),
                            &tq::uuidof<IvxStatusbar>()}) {
        CtqComPtr<IUnknown> other;
        EXPECT_EQ(task->QueryInterface(*iid, reinterpret_cast<void**>(&other)), S_OK);
    }
    // Asking for the interfaces has no side effect; it is the MenuAddItems call below that
    // registers the options.
    EXPECT_TRUE(Registered().empty());
    menu->MenuAddItems(0, nullptr);
    EXPECT_TRUE(task->m_UserOptionsRegistered.load());
    EXPECT_EQ(Registered(), (std::vector<std::string>{"vxwShowWelcomeDlg", "vxwViewUIUpdates", "vxwUIUpdateRate",
                                                      "vxwNumAllowedMissedPeriods"}));
    task->SetServerSite(nullptr);
}

TEST_F(UserOptions, TwoTasksKeepTheFirstTasksObjects)
{
    NewStyle(task.get());
    task->SetServerSite(&site);
    task->RegisterUserOptions();
    // Holding the first object keeps it alive, so an equal address at the end cannot come from a
    // new object in reused memory.
    const CtqComPtr<IvxwUserOption2> first = Option(u"vxwShowWelcomeDlg");
    ASSERT_TRUE(first);

    const auto second = NewTask();
    OptionStyle* style = NewStyle(second.get());
    // The only answer that differs from the first task's style, hence the only new key. A single
    // task would register it second, right after the welcome option; here it comes last because
    // the shared keys keep their earlier places.
    style->promptDelete = S_OK;
    second->SetServerSite(&site);
    second->RegisterUserOptions();
    EXPECT_TRUE(second->m_UserOptionsRegistered.load());
    // The second task's new key joins; the shared ones stay the first task's.
    EXPECT_EQ(Registered(), (std::vector<std::string>{"vxwShowWelcomeDlg", "vxwViewUIUpdates", "vxwUIUpdateRate",
                                                      "vxwNumAllowedMissedPeriods", "vxwPromptDeleteLogs"}));
    EXPECT_EQ(Option(u"vxwShowWelcomeDlg").get(), first.get());
    task->SetServerSite(nullptr);
    second->SetServerSite(nullptr);
}

TEST_F(UserOptions, AMadeOptionHasOneReference)
{
    const CtqComPtr<CvxwUserOption> option = vxwCreateUserOption();
    ASSERT_TRUE(option);
    // The holder's reference is the only one.
    EXPECT_EQ(static_cast<IvxwUserOption2*>(option.get())->AddRef(), 2u);
    EXPECT_EQ(static_cast<IvxwUserOption2*>(option.get())->Release(), 1u);
}

}  // namespace

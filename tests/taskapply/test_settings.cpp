#include <string>
#include <vector>

#include <Task/Model/TaskElement.h>
#include <Task/Model/ViewToolbarSite.h>

#include "../blockloops/common.h"
#include "kit/element.h"

using namespace blockloops;

namespace {

// The host's site as far as the view toolbar goes: every setting it is told, in order.
class ToolbarSite : public IvxwViewToolbarSite {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwViewToolbarSite>())) {
            *out = static_cast<IvxwViewToolbarSite*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(SetViewToolbar)(ULONG setting, const vxwViewToolbarRecord* record) override
    {
        told.push_back(setting);
        EXPECT_TRUE(record && IsEqualGUID(record->id, GUID_NULL) && record->value == 0);
        return S_OK;
    }
    STDMETHOD(SaveUILayout)(ItqStream*) override { return E_NOTIMPL; }
    STDMETHOD(LoadUILayout)(ItqStream*) override { return E_NOTIMPL; }
    std::vector<ULONG> told;
    ULONG refs = 1;
};

class SettingsTest : public LoopTest {
protected:
    size_t Entries() { return task->GetUndoStack()->GetCount(); }
    static CtqComPtr<IvxwTaskElement> Element(IUnknown* object)
    {
        CtqComPtr<IvxwTaskElement> element;
        object->QueryInterface(tq::uuidof<IvxwTaskElement>(), reinterpret_cast<void**>(&element));
        EXPECT_TRUE(element);
        return element;
    }
    static tq::wstring NameOf(IvxwTaskElement* element)
    {
        BSTR name = nullptr;
        element->GetElementName(&name);
        tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
        SysFreeString(name);
        return text;
    }
};

}  // namespace

TEST_F(SettingsTest, RenamingToThePresentNameAddsNothingAndARenameUndoes)
{
    CvxwEBlock* block = Add("A");
    const CtqComPtr<IvxwTaskElement> element = Element(block->GetElementIdentity());
    const tq::wstring present = NameOf(element.get());
    const size_t before = Entries();
    task->DoSetDescription(element.get(), present, true);
    EXPECT_EQ(Entries(), before);
    task->DoSetDescription(element.get(), u"Renamed", true);
    EXPECT_EQ(Entries(), before + 1);
    EXPECT_EQ(NameOf(element.get()), u"Renamed");
    task->GetUndoStack()->Undo();
    EXPECT_EQ(NameOf(element.get()), present);
    task->GetUndoStack()->Redo();
    EXPECT_EQ(NameOf(element.get()), u"Renamed");
}

TEST_F(SettingsTest, TheRenameKeepsItsElementAliveAfterEveryoneElseLetItGo)
{
    CtqComPtr<CvxwEData> data = Free(u"Before");
    ASSERT_TRUE(data);
    IvxwTaskElement* element = Element(data->GetElementIdentity()).get();
    task->DoSetDescription(element, u"After", false);
    data = nullptr;  // the action's records hold the only references now
    task->GetUndoStack()->Undo();
    EXPECT_EQ(NameOf(element), u"Before");
    task->GetUndoStack()->Redo();
    EXPECT_EQ(NameOf(element), u"After");
}

TEST_F(SettingsTest, TheViewToolbarIsUndoableAndEveryChangeIsToldToTheHost)
{
    ToolbarSite site;
    task->SetServerSite(&site);
    const size_t before = Entries();
    task->DoSetViewToolbar(1);  // the present setting
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(site.told.empty());
    task->DoSetViewToolbar(0);
    EXPECT_EQ(task->m_ViewToolbarSetting, 0u);
    EXPECT_EQ(Entries(), before + 1);
    task->GetUndoStack()->Undo();
    EXPECT_EQ(task->m_ViewToolbarSetting, 1u);
    task->GetUndoStack()->Redo();
    EXPECT_EQ(task->m_ViewToolbarSetting, 0u);
    EXPECT_EQ(site.told, (std::vector<ULONG>{0, 1, 0}));
    task->SetServerSite(nullptr);
    // Without a host the setting still changes.
    task->DoSetViewToolbar(1);
    EXPECT_EQ(task->m_ViewToolbarSetting, 1u);
    EXPECT_EQ(site.refs, 1u);
}

namespace {

// An element whose user rename fails with a thrown code.
class FailingElement : public tqkit::TaskElement {
public:
    STDMETHOD(RenameElementByUser)(LPCWSTR) override { tq::ThrowHr(E_OUTOFMEMORY); }
};

}  // namespace

TEST_F(SettingsTest, ARenameThatThrowsLeavesTheTaskUnlocked)
{
    const uint32_t depth = task->m_CurrentCommandCount.load();
    FailingElement element;
    BSTR text = SysAllocString(u"New");
    EXPECT_THROW(task->SetDescription(&element, text), HRESULT);
    SysFreeString(text);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(task->m_CurrentCommandCount.load(), depth);
}

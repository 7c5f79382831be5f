// Logged events, error records, item sets and the ownership queries.
#include <cstring>
#include <string>

#include <objbase.h>
#include <oleauto.h>
#include <tq/paths.h>

#include <PluginInterface/ErrorInfo.h>
#include <PluginInterface/ItemOwnership.h>
#include <PluginInterface/LoggedEvent.h>
#include <Task/Core/ValidUnknowns.h>

#include "support.h"

namespace {

using support::SupportTest;

// A null BSTR and an empty one count as the same string by convention. Here null becomes "<null>",
// so a test can tell "no text was given" from "an empty text was given". The BSTR stays the
// caller's to free.
tq::wstring Text(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring(u"<null>");
}

// The pointer's reference is the only one the event has, so no Release follows as it does after
// tqCreateObject. The registry test relies on this: its event has to die at the end of the scope.
CtqComPtr<CTQComObject<CvxwLoggedEvent>> NewEvent()
{
    CTQComObject<CvxwLoggedEvent>* made = nullptr;
    EXPECT_EQ(CTQComObject<CvxwLoggedEvent>::CreateInstance(&made), S_OK);
    return CtqComPtr<CTQComObject<CvxwLoggedEvent>>(made);
}

// A framework item as the ownership queries see it: a direct owner, and the topmost owner at the
// end of the chain.
class Item : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwItemOwnerQuery {
public:
    TQ_BEGIN_INTERFACE_MAP(Item)
        TQ_INTERFACE_ENTRY(IvxwItemOwnerQuery)
    TQ_END_INTERFACE_MAP()

#define ITEM_PLACEHOLDER_(n) STDMETHOD(Placeholder##n)() override { return E_NOTIMPL; }
    VXW_ITEM_OWNER_PLACEHOLDERS(ITEM_PLACEHOLDER_)
#undef ITEM_PLACEHOLDER_

    STDMETHOD(GetItemOwner)(int32_t topmost, IUnknown** owner) override
    {
        *owner = nullptr;
        // With item -> middle -> top, asking item for its direct owner gives middle. With topmost
        // set, the walk goes on from middle to top and stops there, since top has no owner.
        Item* at = m_Owner;
        if (topmost)
            for (int guard = 0; at && at->m_Owner && guard < 100; ++guard)
                at = at->m_Owner;
        // An item without an owner answers S_OK with null, so callers must look at the pointer and
        // not at the result. An owner is handed out with a reference that the caller releases.
        if (at) {
            *owner = static_cast<IvxwItemOwnerQuery*>(at);
            (*owner)->AddRef();
        }
        return S_OK;
    }

    Item* m_Owner = nullptr;  // not counted: the test keeps every item
};

CtqComPtr<CTQComObject<Item>> NewItem(Item* owner = nullptr)
{
    CtqComPtr<CTQComObject<Item>> item(tqCreateObject<Item>());
    // Gives back the reference from creation, which leaves the smart pointer's as the only one.
    // ItemSets counts references from that starting point.
    item->Release();
    item->m_Owner = owner;
    return item;
}

IUnknown* Unknown(Item* item)
{
    // GetItemOwner hands out owners through the same cast. Owners are compared and looked up by
    // address, so tests must use this one too.
    return static_cast<IvxwItemOwnerQuery*>(item);
}

// A plain object with no owner query.
class Plain : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IUnknown {
public:
    // The map has no entries, so asking this object for IvxwItemOwnerQuery fails. That makes it
    // the case of an object that knows nothing of owners.
    TQ_BEGIN_INTERFACE_MAP(Plain)
    TQ_END_INTERFACE_MAP()
};

tq::wstring WriteDetailsFile(const std::string& bytes)
{
    const tq::wstring path = tq::HostPathToWindows(tq::SandboxFolder("Temp") + "/details.txt");
    // CREATE_ALWAYS empties an older file of that name. The bytes go out unconverted, so the
    // caller decides on the encoding.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// TEST_F names the suite after its fixture class, so an empty subclass is enough to give this
// group its own name.
class LoggedEvents : public SupportTest {};

TEST_F(LoggedEvents, StartWithTheDocumentedFieldsAndTakeIncreasingIDs)
{
    auto first = NewEvent();
    auto second = NewEvent();
    first->Init(2);
    second->Init(3);
    ULONG a = 0, b = 0, kind = 0;
    first->GetID(&a);
    second->GetID(&b);
    // The two IDs are compared with each other and not with fixed numbers, since other events in
    // the same process may already have moved the counter.
    EXPECT_EQ(b, a + 1);
    first->GetKind(&kind);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(first->m_Info.cbSize, 40u);
    EXPECT_EQ(first->m_Info.code, 5u);
    // The kind in the record is not the event's kind: Init(2) makes an event of kind 2 whose
    // record says 1.
    EXPECT_EQ(first->m_Info.kind, 1u);

    // The value 1 marks message and source, so reading null later proves that the getters wrote it
    // and did not just leave the variables alone.
    BSTR message = reinterpret_cast<BSTR>(1), source = reinterpret_cast<BSTR>(1), time = nullptr;
    EXPECT_EQ(first->GetMessage(&message), S_OK);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(first->GetSourceText(&source), S_OK);
    EXPECT_EQ(source, nullptr);
    first->GetTime(&time);
    EXPECT_GT(SysStringLen(time), 0u);
    SysFreeString(time);

    first->SetAttribute(7);
    first->SetAttribute2(8);
    const GUID g = tq::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
    first->SetAttributeGuid(&g);
    ULONG attribute = 0, attribute2 = 0;
    GUID back = {};
    first->GetAttribute(&attribute);
    first->GetAttribute2(&attribute2);
    first->GetAttributeGuid(&back);
    EXPECT_EQ(attribute, 7u);
    EXPECT_EQ(attribute2, 8u);
    EXPECT_EQ(back, g);
    first->SetID(99);
    first->GetID(&a);
    EXPECT_EQ(a, 99u);

    // Both interface IDs answer the one pointer.
    IUnknown* one = nullptr;
    IUnknown* two = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IvxwLoggedEvent, reinterpret_cast<void**>(&one)), S_OK);
    EXPECT_EQ(first->QueryInterface(IID_IvxwLoggedEvent2, reinterpret_cast<void**>(&two)), S_OK);
    // QueryInterface added a reference for each of the two, so both are released although the
    // pointers are equal.
    EXPECT_EQ(one, two);
    one->Release();
    two->Release();
}

TEST_F(LoggedEvents, LeaveTheValidObjectRegistryInTheirLastRelease)
{
    // The count is taken first and compared as a difference, because other objects may be
    // registered already.
    const size_t before = vxwGetValidUnknownCount();
    {
        // The inner scope forces the last release before the count is read again.
        auto event = NewEvent();
        event->InitWithMessage(1, u"message", u"source");
        EXPECT_EQ(vxwGetValidUnknownCount(), before + 1);
        EXPECT_EQ(vxwIsValidUnknown(event->GetUnknown(), nullptr), S_OK);
    }
    EXPECT_EQ(vxwGetValidUnknownCount(), before);
    EXPECT_EQ(ReportsWith(u"InternalRelease is messed up"), 0u);
}

TEST_F(LoggedEvents, GiveTheirSourceBackOnlyWhileItIsAlive)
{
    auto event = NewEvent();
    event->Init(1);
    CtqComPtr<CTQComObject<Plain>> source(tqCreateObject<Plain>());
    // The source has to outlive its registration: the test's pointer keeps the object alive to the
    // end, even after it leaves the registry.
    source->Release();
    vxwAddValidUnknown(source->GetUnknown());
    event->SetSource(source->GetUnknown());

    IUnknown* given = nullptr;
    EXPECT_EQ(event->GetValidSource(&given), S_OK);
    EXPECT_EQ(given, source->GetUnknown());
    if (given)
        given->Release();

    // Only the registration ends here, the object itself still exists. The event must then answer
    // null with S_OK, so it is the registry and not the object's memory that decides.
    vxwRemoveValidUnknown(source->GetUnknown());
    given = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(event->GetValidSource(&given), S_OK);
    EXPECT_EQ(given, nullptr);
}

TEST_F(LoggedEvents, TakeTheirTextsFromAnErrorRecord)
{
    struct Case {
        DWORD cbSize;
        DWORD recordKind;
        ULONG eventKind;  // after Init(9)
        const char16_t* sourceText;
    };
    // Record kind 1 makes an event of kind 3 and record kind 2 one of kind 1. Any other value,
    // here 7, leaves the 9 from Init in place, which is why Init gets a number that neither
    // mapping produces.
    const Case cases[] = {
        {40, 1, 3, u"src"},
        {40, 2, 1, u"src"},
        {40, 7, 9, u"src"},
        // A short record has no source or kind: the kind stays and no source text is taken.
        {24, 1, 9, u"<null>"},
    };
    for (const Case& c : cases) {
        vxwExecutionStatusInfo record = {};
        // The size tells the callee how far the record reaches. 24 ends before source and kind, so
        // these must be ignored on reading and left alone on writing, even though the memory is
        // there.
        record.cbSize = c.cbSize;
        // The code must not be 3, since that one makes the message the path of a file to read. 12
        // comes back unchanged below.
        record.code = 12;
        record.message = SysAllocString(u"text");
        record.value = 0x1234;
        record.source = SysAllocString(u"src");
        record.kind = c.recordKind;
        auto event = NewEvent();
        event->Init(9);
        event->InitFromErrorInfo(&record);
        ULONG kind = 0;
        event->GetKind(&kind);
        EXPECT_EQ(kind, c.eventKind) << c.cbSize << " " << c.recordKind;
        BSTR message = nullptr, source = nullptr;
        event->GetMessage(&message);
        event->GetSourceText(&source);
        EXPECT_EQ(Text(message), u"text");
        EXPECT_EQ(Text(source), c.sourceText);
        SysFreeString(message);
        SysFreeString(source);

        // And give them back: the source and kind only to a full record.
        vxwExecutionStatusInfo out = {};
        // The caller states the size before the call, since it limits what GetErrorInfo may fill
        // in.
        out.cbSize = c.cbSize;
        EXPECT_EQ(event->GetErrorInfo(&out), S_OK);
        EXPECT_EQ(out.code, 12u);
        EXPECT_EQ(Text(out.message), u"text");
        EXPECT_EQ(out.value & 0xFFFFFFFFu, 0x1234u);
        if (c.cbSize >= 40) {
            EXPECT_EQ(Text(out.source), u"src");
            // The record's own kind is kept next to the event's: for record kind 7 the event stays
            // at 9, yet 7 comes back here.
            EXPECT_EQ(out.kind, c.recordKind);
        } else {
            // The output record started as zeros, so null means that the field was not written.
            EXPECT_EQ(out.source, nullptr);
        }
        SysFreeString(out.message);
        SysFreeString(out.source);
        SysFreeString(record.message);
        SysFreeString(record.source);
    }
    auto event = NewEvent();
    EXPECT_EQ(event->GetErrorInfo(nullptr), E_POINTER);
}

TEST_F(LoggedEvents, ReadTheirDetailsFromTheFileARecordNames)
{
    // The file is narrow text in the ANSI code page, longer than one read block.
    std::string bytes(1500, 'x');
    // The byte E9 is "é" in the Western ANSI code page but not valid UTF-8 on its own, so decoding
    // with the wrong code page shows. Each byte gives one character: 1500 + 4 = 1504.
    bytes += "caf\xE9";
    const tq::wstring path = WriteDetailsFile(bytes);

    vxwExecutionStatusInfo record = {};
    record.cbSize = 40;
    // Code 3 says that the message names a file. The event replaces the path by the file's content
    // and sets its own code to 4.
    record.code = 3;
    record.message = SysAllocString(path.c_str());
    auto event = NewEvent();
    event->InitFromErrorInfo(&record);
    EXPECT_EQ(event->m_Info.code, 4u);
    const tq::wstring text = Text(event->m_Info.message);
    EXPECT_EQ(text.size(), 1504u);
    EXPECT_EQ(text.substr(1500), u"caf\u00E9");
    SysFreeString(record.message);

    // A missing file: code 4 and an empty message, reported.
    record.message = SysAllocString(u"C:\\no\\such\\details.txt");
    auto missing = NewEvent();
    // The same record is used again and still says code 3, as only the event's copy was changed to
    // 4.
    missing->InitFromErrorInfo(&record);
    EXPECT_EQ(missing->m_Info.code, 4u);
    EXPECT_EQ(Text(missing->m_Info.message), u"");
    EXPECT_EQ(ReportsWith(u"Failed reading event details from file."), 1u);
    SysFreeString(record.message);
}

TEST_F(LoggedEvents, DifferByTheirMessages)
{
    auto a = NewEvent();
    auto b = NewEvent();
    auto c = NewEvent();
    auto d = NewEvent();
    a->Init(1);
    b->Init(1);
    c->InitWithMessage(1, u"", nullptr);
    d->InitWithMessage(1, u"x", nullptr);
    EXPECT_FALSE(LoggedEventsDiffer(a, a));
    EXPECT_TRUE(LoggedEventsDiffer(a, nullptr));
    EXPECT_TRUE(LoggedEventsDiffer(nullptr, a));
    EXPECT_FALSE(LoggedEventsDiffer(nullptr, nullptr));
    // The two events have different IDs and still count as equal, so the ID takes no part in the
    // comparison.
    EXPECT_FALSE(LoggedEventsDiffer(a, b));  // both null
    EXPECT_FALSE(LoggedEventsDiffer(a, c));  // null and empty
    EXPECT_TRUE(LoggedEventsDiffer(c, d));
}

class ErrorRecords : public SupportTest {};

TEST_F(ErrorRecords, AreFilledFromTextsAndFromResources)
{
    vxwExecutionStatusInfo full = {};
    full.cbSize = 40;
    // Set beforehand so that the check below can show that the call leaves this field alone.
    full.value = 77;
    SetErrorInfo(&full, u"Something failed", 5, 120, 2);
    EXPECT_EQ(full.code, 5u);
    EXPECT_EQ(Text(full.message), u"Something failed");
    EXPECT_EQ(Text(full.source), u"Quorvane");
    EXPECT_EQ(full.kind, 2u);
    EXPECT_EQ(full.value, 77u);  // left alone
    SysFreeString(full.message);
    SysFreeString(full.source);

    vxwExecutionStatusInfo fromResources = {};
    fromResources.cbSize = 40;
    // The first number is the string resource of the message and 120 that of the source, with the
    // code between them. The call above takes its message as a text but its source from 120 as
    // well.
    SetErrorInfoFromResources(&fromResources, 121, 6, 120, 1);
    EXPECT_EQ(fromResources.code, 6u);
    EXPECT_EQ(Text(fromResources.message), u"General Steps");
    EXPECT_EQ(Text(fromResources.source), u"Quorvane");
    EXPECT_EQ(fromResources.kind, 1u);
    SysFreeString(fromResources.message);
    SysFreeString(fromResources.source);

    // A short record gets no source and no kind; a missing string is an empty text.
    vxwExecutionStatusInfo shortRecord = {};
    shortRecord.cbSize = 24;
    // With 9 in place before the call, an unwanted write of kind 1 would show. A zeroed field
    // would not tell a skipped write from a written 0.
    shortRecord.kind = 9;
    SetErrorInfoFromResources(&shortRecord, 59999, 5, 120, 1);
    EXPECT_EQ(Text(shortRecord.message), u"");
    EXPECT_EQ(shortRecord.source, nullptr);
    EXPECT_EQ(shortRecord.kind, 9u);
    SysFreeString(shortRecord.message);

    // There is nothing to compare: the two calls pass by returning without touching the null
    // record.
    SetErrorInfo(static_cast<vxwExecutionStatusInfo*>(nullptr), u"x", 5, 120, 1);
    SetErrorInfoFromResources(static_cast<vxwExecutionStatusInfo*>(nullptr), 121, 5, 120, 1);
}

class ItemSets : public SupportTest {};

TEST_F(ItemSets, CopyDeeplyAndKeepThemselvesWhenAssignedToThemselves)
{
    auto one = NewItem();
    auto two = NewItem();
    // The counts are checked against this start. The source adds one reference and the copy
    // another, giving before + 2; Clear takes one back and the source's end the other.
    const ULONG before = one->RefCount();
    {
        ItemSetDescriptor source;
        EXPECT_EQ(source.cbSize, 64u);
        source.id = tq::MakeGuid("11111111-2222-3333-4444-555555555555");
        source.name = SysAllocString(u"batch");
        // The descriptor owns what it holds and frees it itself, so the arrays come from the COM
        // task allocator and the name is a BSTR. The test frees none of them.
        source.data = static_cast<IUnknown**>(CoTaskMemAlloc(2 * sizeof(IUnknown*)));
        source.data[0] = Unknown(one);
        source.data[1] = nullptr;
        // Storing a raw pointer in the array does not count, so the reference the descriptor will
        // release is added by hand. The null in the second place needs none, and copying must cope
        // with it.
        one->AddRef();
        source.numData = 2;
        source.groups = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*)));
        source.groups[0] = Unknown(two);
        two->AddRef();
        source.numGroups = 1;

        ItemSetDescriptor copy;
        copy.Assign(source);
        EXPECT_EQ(copy.id, source.id);
        EXPECT_EQ(Text(copy.name), u"batch");
        EXPECT_NE(copy.name, source.name);
        ASSERT_EQ(copy.numData, 2u);
        EXPECT_NE(copy.data, source.data);
        EXPECT_EQ(copy.data[0], Unknown(one));
        EXPECT_EQ(copy.data[1], nullptr);
        EXPECT_EQ(one->RefCount(), before + 2);

        // An Assign that cleared the target first would free the very name and arrays it is about
        // to copy. The unchanged count also shows that no reference is added twice.
        copy.Assign(copy);
        EXPECT_EQ(Text(copy.name), u"batch");
        EXPECT_EQ(copy.numData, 2u);
        EXPECT_EQ(one->RefCount(), before + 2);

        // Clear empties the descriptor but keeps its size field, so it can be filled again.
        copy.Clear();
        EXPECT_EQ(copy.cbSize, 64u);
        EXPECT_EQ(copy.name, nullptr);
        EXPECT_EQ(copy.data, nullptr);
        EXPECT_EQ(copy.numGroups, 0u);
        EXPECT_EQ(one->RefCount(), before + 1);
    }
    EXPECT_EQ(one->RefCount(), before);
}

class Ownership : public SupportTest {};

TEST_F(Ownership, WalksTheOwnerChainAndStopsOnACycle)
{
    auto top = NewItem();
    auto middle = NewItem(top);
    auto item = NewItem(middle);
    auto other = NewItem();
    EXPECT_TRUE(IsWithinOwnerChain(Unknown(item), Unknown(middle)));
    EXPECT_TRUE(IsWithinOwnerChain(Unknown(item), Unknown(top)));
    EXPECT_FALSE(IsWithinOwnerChain(Unknown(item), Unknown(item)));  // the item itself does not count
    EXPECT_FALSE(IsWithinOwnerChain(Unknown(top), Unknown(item)));
    EXPECT_FALSE(IsWithinOwnerChain(Unknown(item), Unknown(other)));
    EXPECT_FALSE(IsWithinOwnerChain(nullptr, Unknown(top)));
    EXPECT_FALSE(IsWithinOwnerChain(Unknown(item), nullptr));

    CtqComPtr<CTQComObject<Plain>> plain(tqCreateObject<Plain>());
    plain->Release();
    EXPECT_FALSE(IsWithinOwnerChain(plain->GetUnknown(), Unknown(top)));

    // a -> b -> a: the walk ends.
    auto a = NewItem();
    auto b = NewItem(a);
    // Since owners are not counted, the two items can point at each other without keeping each
    // other alive.
    a->m_Owner = b;
    EXPECT_FALSE(IsWithinOwnerChain(Unknown(a), Unknown(other)));
    // The cycle must not hide a true owner: b is the direct owner of a and has to be found.
    EXPECT_TRUE(IsWithinOwnerChain(Unknown(a), Unknown(b)));
    a->m_Owner = nullptr;
}

TEST_F(Ownership, GroupsItemsByTheirTopmostOwner)
{
    auto top = NewItem();
    auto middle = NewItem(top);
    auto child = NewItem(middle);
    auto loneA = NewItem();
    auto loneB = NewItem();
    auto otherTop = NewItem();
    auto otherChild = NewItem(otherTop);

    IUnknown* items[] = {Unknown(child), nullptr, Unknown(top), Unknown(middle), Unknown(loneA), Unknown(loneB),
                         Unknown(otherChild)};
    vxwItemOwnerMap map;
    // A count of 0 must leave the map empty although the array holds items: the count rules, not
    // the array.
    MapItemsByOwner(items, 0, map);
    EXPECT_TRUE(map.empty());
    MapItemsByOwner(items, 7, map);
    // Seven entries give four keys. The null is skipped, child and middle fall under top, which is
    // in the array itself, loneA and loneB each become their own key, and otherChild falls under
    // otherTop.
    ASSERT_EQ(map.size(), 4u);

    const vxwOwnedItems& byTop = map.at(Unknown(top));
    // The flag says that the key was among the items given. The key is not repeated in its own
    // list, which holds child and middle in the order of the array.
    EXPECT_TRUE(byTop.keyIsItem);
    ASSERT_EQ(byTop.items.size(), 2u);
    EXPECT_EQ(byTop.items[0].p, Unknown(child));
    EXPECT_EQ(byTop.items[1].p, Unknown(middle));
    for (Item* lone : {static_cast<Item*>(loneA), static_cast<Item*>(loneB)}) {
        const vxwOwnedItems& entry = map.at(Unknown(lone));
        EXPECT_TRUE(entry.keyIsItem);
        EXPECT_TRUE(entry.items.empty());
    }
    const vxwOwnedItems& byOther = map.at(Unknown(otherTop));
    // otherTop was not in the array and is a key only as the owner of otherChild, so the flag
    // stays false.
    EXPECT_FALSE(byOther.keyIsItem);
    ASSERT_EQ(byOther.items.size(), 1u);
    EXPECT_EQ(byOther.items[0].p, Unknown(otherChild));
}

}  // namespace

// The explorer host stand-in: item sinks, command driver, status-bar request.
#include <Hosts/Include/vxExplorerUI.h>

#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include <tq/wstring.h>

namespace tqexplorer {

namespace {

std::string Copy(BSTR text)
{
    return text ? tq::ToUtf8(tq::wstring_view(text, SysStringLen(text))) : std::string();
}

// One insertion-point interface of the sink; the sink's identity and count are the owner's.
template <class I, Scope S>
class Facet final : public I {
public:
    explicit Facet(ItemSink* owner) : m_Owner(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Owner->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Owner->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Owner->Release(); }
    STDMETHOD(AddItem)(vxwMenuEntryRecord* record) override { return m_Owner->Add(S, record); }
    STDMETHOD(Placeholder4)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) override
    {
        return m_Owner->SetParent(parent, replaced);
    }

private:
    ItemSink* m_Owner;
};

}  // namespace

std::string KeyText(const vxwCommandKey& key)
{
    return tq::ToUtf8(tq::GuidToString(key.Guid)) + "." + std::to_string(key.ID);
}

struct ItemSink::State {
    explicit State(ItemSink* owner, unsigned scopes) : menu(owner), toolbar(owner), block(owner), offered(scopes) {}
    Facet<IvxHostMenuItemSink, kMenuScope> menu;
    Facet<IvxHostToolbarItemSink, kToolbarScope> toolbar;
    Facet<IvxHostBlockMenuItemSink, kBlockMenuScope> block;
    std::atomic<unsigned> offered;
    std::atomic<HRESULT> addResult{S_OK};
    mutable std::mutex lock;
    std::vector<RecordedItem> items;
    std::vector<vxwCommandKey> parents;
    vxwCommandKey current{GUID_NULL, 0};
};

ItemSink* ItemSink::Create(unsigned scopes)
{
    return new ItemSink(scopes);
}

ItemSink::ItemSink(unsigned scopes) : m_State(new State(this, scopes & kAllScopes)) {}

ItemSink::~ItemSink()
{
    delete m_State;
}

HRESULT ItemSink::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const unsigned offered = Offered();
    if (IsEqualGUID(iid, IID_IUnknown))
        *out = static_cast<IUnknown*>(this);
    else if ((offered & kMenuScope) && IsEqualGUID(iid, tq::uuidof<IvxHostMenuItemSink>()))
        *out = static_cast<IvxHostMenuItemSink*>(&m_State->menu);
    else if ((offered & kToolbarScope) && IsEqualGUID(iid, tq::uuidof<IvxHostToolbarItemSink>()))
        *out = static_cast<IvxHostToolbarItemSink*>(&m_State->toolbar);
    else if ((offered & kBlockMenuScope) && IsEqualGUID(iid, tq::uuidof<IvxHostBlockMenuItemSink>()))
        *out = static_cast<IvxHostBlockMenuItemSink*>(&m_State->block);
    if (!*out)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ItemSink::AddRef()
{
    return ++m_Refs;
}

ULONG ItemSink::Release()
{
    const ULONG left = --m_Refs;
    if (left == 0)
        delete this;
    return left;
}

ULONG ItemSink::References() const
{
    return m_Refs.load();
}

void ItemSink::Offer(unsigned scopes)
{
    m_State->offered = scopes & kAllScopes;
}

unsigned ItemSink::Offered() const
{
    return m_State->offered.load();
}

IvxHostMenuItemSink* ItemSink::Menu()
{
    return (Offered() & kMenuScope) ? &m_State->menu : nullptr;
}

IvxHostToolbarItemSink* ItemSink::Toolbar()
{
    return (Offered() & kToolbarScope) ? &m_State->toolbar : nullptr;
}

IvxHostBlockMenuItemSink* ItemSink::BlockMenu()
{
    return (Offered() & kBlockMenuScope) ? &m_State->block : nullptr;
}

HRESULT ItemSink::Add(Scope scope, const vxwMenuEntryRecord* record)
{
    if (!record)
        return E_POINTER;
    // The texts are read now: the record stays the caller's.
    RecordedItem item;
    item.record = *record;
    item.record.Text = nullptr;
    item.record.HelpText = nullptr;
    item.text = Copy(record->Text);
    item.help = Copy(record->HelpText);
    item.hasText = record->Text != nullptr;
    item.hasHelp = record->HelpText != nullptr;
    item.scope = scope;
    std::lock_guard<std::mutex> hold(m_State->lock);
    item.current = m_State->current;
    m_State->items.push_back(std::move(item));
    return m_State->addResult.load();
}

HRESULT ItemSink::SetParent(const vxwCommandKey* parent, vxwCommandKey* replaced)
{
    if (!parent)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(m_State->lock);
    if (replaced)
        *replaced = m_State->current;
    m_State->current = *parent;
    m_State->parents.push_back(*parent);
    return S_OK;
}

std::vector<RecordedItem> ItemSink::Items() const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->items;
}

size_t ItemSink::Count() const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->items.size();
}

std::optional<RecordedItem> ItemSink::Item(size_t index) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    if (index >= m_State->items.size())
        return std::nullopt;
    return m_State->items[index];
}

std::optional<RecordedItem> ItemSink::Find(const std::string& label) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    for (const RecordedItem& item : m_State->items)
        if (item.Label() == label)
            return item;
    return std::nullopt;
}

std::vector<std::string> ItemSink::Texts() const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    std::vector<std::string> texts;
    texts.reserve(m_State->items.size());
    for (const RecordedItem& item : m_State->items)
        texts.push_back(item.Label());
    return texts;
}

std::vector<vxwCommandKey> ItemSink::Parents() const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->parents;
}

vxwCommandKey ItemSink::Current() const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->current;
}

void ItemSink::SetDefaultParent(const vxwCommandKey& parent)
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    m_State->current = parent;
}

void ItemSink::Clear()
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    m_State->items.clear();
    m_State->parents.clear();
}

namespace {

struct KeyLess {
    bool operator()(const vxwCommandKey& a, const vxwCommandKey& b) const
    {
        const int order = memcmp(&a.Guid, &b.Guid, sizeof(GUID));
        return order != 0 ? order < 0 : a.ID < b.ID;
    }
};

class TreeWriter {
public:
    TreeWriter(const std::vector<RecordedItem>& items, const TreeFormat& format) : m_Items(items), m_Format(format)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            m_Children[items[i].Placement()].push_back(i);
            m_Owner.emplace(items[i].record.Key, i);  // the first item with a key keeps it
        }
        for (auto& [key, children] : m_Children)
            std::stable_sort(children.begin(), children.end(),
                             [&](size_t a, size_t b) { return items[a].record.Position < items[b].record.Position; });
    }

    std::string Write()
    {
        const vxwCommandKey top{GUID_NULL, 0};
        Children(top, m_Format.topLevel);
        // What the top does not reach (a parent key no item has, or keys that name each other):
        // one group per parent key, in the order of the first such item.
        std::set<vxwCommandKey, KeyLess> done;
        for (size_t i = 0; i < m_Items.size(); ++i) {
            const vxwCommandKey parent = m_Items[i].Placement();
            if (m_Printed.count(i) || !done.insert(parent).second)
                continue;
            Line(m_Format.topLevel, "(under " + KeyText(parent) + ")");
            Children(parent, m_Format.topLevel + 1);
        }
        return m_Out;
    }

private:
    void Children(const vxwCommandKey& parent, unsigned depth)
    {
        const auto found = m_Children.find(parent);
        if (found == m_Children.end())
            return;
        for (size_t index : found->second) {
            if (!m_Printed.insert(index).second)
                continue;  // a cycle of keys prints each item once
            const RecordedItem& item = m_Items[index];
            Line(depth, Label(item));
            const auto owner = m_Owner.find(item.record.Key);
            if (owner != m_Owner.end() && owner->second == index && !item.record.Key.IsNull())
                Children(item.record.Key, depth + 1);
        }
    }

    std::string Label(const RecordedItem& item) const
    {
        const vxwMenuEntryRecord& r = item.record;
        std::string line;
        if (r.Kind == VXW_MENU_KIND_SEPARATOR)
            line = m_Format.separator;
        else if (r.Kind == VXW_MENU_KIND_SUBMENU)
            line = item.text + "/";
        else
            line = item.text;
        const unsigned d = m_Format.details;
        if ((d & kTreeCommandIds) && r.Kind == VXW_MENU_KIND_COMMAND)
            line += "  (command " + std::to_string(r.Key.ID) + ")";
        std::string bracket;
        auto part = [&](const std::string& text) { bracket += (bracket.empty() ? "" : " ") + text; };
        if (d & kTreeId)
            part("id=" + std::to_string(r.Key.ID));
        if (d & kTreeKey)
            part("key=" + KeyText(r.Key));
        if (d & kTreePosition)
            part("pos=" + std::to_string(r.Position));
        if (d & kTreeMask) {
            char mask[16];
            std::snprintf(mask, sizeof mask, "0x%X", r.FieldMask);
            part(std::string("mask=") + mask);
        }
        if (d & kTreeWeight)
            part("w=" + std::to_string(r.Weight));
        if ((d & kTreeScope) && item.scope != kMenuScope)
            part(item.scope == kToolbarScope ? "toolbar" : "block");
        if (!bracket.empty())
            line += "  [" + bracket + "]";
        return line;
    }

    void Line(unsigned depth, const std::string& text)
    {
        for (unsigned i = 0; i < depth; ++i)
            m_Out += m_Format.indent;
        m_Out += text;
        m_Out += '\n';
    }

    const std::vector<RecordedItem>& m_Items;
    const TreeFormat& m_Format;
    std::map<vxwCommandKey, std::vector<size_t>, KeyLess> m_Children;
    std::map<vxwCommandKey, size_t, KeyLess> m_Owner;
    std::set<size_t> m_Printed;
    std::string m_Out;
};

}  // namespace

void ItemSink::SetAddResult(HRESULT result)
{
    m_State->addResult = result;
}

std::string ItemSink::Tree(const TreeFormat& format) const
{
    const std::vector<RecordedItem> items = Items();
    return TreeWriter(items, format).Write();
}

RecordingSink::RecordingSink(unsigned scopes) : m_Sink(ItemSink::Create(scopes)) {}

RecordingSink::RecordingSink(ItemSink* existing) : m_Sink(existing)
{
    if (m_Sink)
        m_Sink->AddRef();
    else
        m_Sink = ItemSink::Create();
}

RecordingSink::RecordingSink(const RecordingSink& other) : m_Sink(other.m_Sink)
{
    m_Sink->AddRef();
}

RecordingSink& RecordingSink::operator=(const RecordingSink& other)
{
    other.m_Sink->AddRef();  // first: other may be all that keeps ours alive
    m_Sink->Release();
    m_Sink = other.m_Sink;
    return *this;
}

RecordingSink::~RecordingSink()
{
    m_Sink->Release();
}

namespace {

// The object's command interface with a reference, or the failure to report.
HRESULT CommandOf(IUnknown* object, IvxCommand** command)
{
    *command = nullptr;
    if (!object)
        return E_POINTER;
    const HRESULT hr = object->QueryInterface(tq::uuidof<IvxCommand>(), reinterpret_cast<void**>(command));
    if (FAILED(hr) || !*command) {
        *command = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

}  // namespace

HRESULT Execute(IUnknown* object, const vxwCommandKey& key)
{
    IvxCommand* command = nullptr;
    const HRESULT asked = CommandOf(object, &command);
    if (FAILED(asked))
        return asked;
    const HRESULT hr = command->Execute(key);
    command->Release();
    return hr;
}

CommandResult UpdateState(IUnknown* object, const vxwCommandKey& key, const char16_t* text, uint32_t flags)
{
    CommandResult out;
    IvxCommand* command = nullptr;
    out.result = CommandOf(object, &command);
    if (FAILED(out.result))
        return out;
    vxCommandState state{};
    state.Key = key;
    state.Text = text ? SysAllocString(text) : nullptr;
    state.StateFlags = flags;
    out.result = command->UpdateState(&state);
    command->Release();
    out.flags = state.StateFlags;
    out.hasText = state.Text != nullptr;
    out.text = Copy(state.Text);
    // Ours or the object's replacement: the record's text is the host's to free either way.
    SysFreeString(state.Text);
    return out;
}

CommandResult QueryCommand(IUnknown* object, const vxwCommandKey& key, uint32_t flags)
{
    CommandResult out;
    IvxCommand* command = nullptr;
    out.result = CommandOf(object, &command);
    if (FAILED(out.result))
        return out;
    out.flags = flags;
    out.result = command->QueryCommand(key, &out.flags);
    command->Release();
    return out;
}

CommandResult QueryCommandInfo(IUnknown* object, const vxwCommandKey& key, uint32_t flags)
{
    CommandResult out;
    IvxCommand* command = nullptr;
    out.result = CommandOf(object, &command);
    if (FAILED(out.result))
        return out;
    out.result = command->QueryCommandInfo(key, flags, &out.flags);
    command->Release();
    return out;
}

StatusbarResult RequestStatusbar(IUnknown* object, uint32_t flags, ItemSink* sink)
{
    StatusbarResult out{E_NOINTERFACE, RecordingSink(sink)};
    if (!object) {
        out.result = E_POINTER;
        return out;
    }
    IvxStatusbar* bar = nullptr;
    if (FAILED(object->QueryInterface(tq::uuidof<IvxStatusbar>(), reinterpret_cast<void**>(&bar))) || !bar)
        return out;
    out.result = bar->StatusbarAddItems(flags, out.sink.Unknown());
    bar->Release();
    return out;
}

}  // namespace tqexplorer

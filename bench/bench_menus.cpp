// The task's menu bar as the explorer host asks for it on every activation of the task's frame,
// against handing the same items, prepared, to the same sink, measured in the same run.
//
// Build: the real IvxMenu::MenuAddItems of the task interface of a standard, idle task (a kit
// style, two kit block types and a kit tool registered, the explorer's recording server site
// handed to the task, no run), with every text, help text and icon resolved from the framework's
// resource module as the builders do. Prepared: the descriptions one such build handed over,
// copied beforehand with their texts already allocated as BSTRs, each handed to the sink's
// AddItem in turn. Each iteration builds the menu bar kBuilds times and hands the prepared
// descriptions over kBuilds times.
//
// The sink: 0, a host's bare sink that keeps each record it receives (a copy of the fixed part and
// the text's length, in storage reserved up front); 1, the explorer's recording sink
// (tqexplorer::ItemSink), which also copies the texts as UTF-8 under its lock.
//
// Counters: "items" per build, "build_us" and "prepared_us" per menu bar, "ratio" build over
// prepared. Then where a build's time goes, each per menu bar, measured on the same items in the
// same run: "texts_us" loading as many texts and help texts as the build's items carry from the
// resource module as the builders do (the string load and the BSTR; of ids of the menu bar's
// tables taken in turn), "icons_us" as many icons (shared handles), "keys_us" its fresh sub-menu
// keys (one GUID each), "style_us" the active style's command filter and command texts for each of
// its command items, "infos_us" the plug-in manager's tool items, "areas_us" the work-area
// manager's contribution, "queries_us" the sink's insertion point asked for once per item (as
// the writer of each item does); "texts", "icons" and "keys" the counts of the build's.
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <Hosts/Include/vxExplorerSite.h>
#include <Hosts/Include/vxExplorerUI.h>
#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <PluginInterface/vxwStyleInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Plugins/HostMenus.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <vxProvider/vxItemUISimple.h>

#include "kitbench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr GUID kPackage = {0x7B1E0C60, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x91}};
constexpr GUID kStyle = {0x7B1E0C61, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x91}};
constexpr GUID kSource = {0x7B1E0C62, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x91}};
constexpr GUID kFilter = {0x7B1E0C63, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x91}};
constexpr GUID kMonitor = {0x7B1E0C64, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x91}};
constexpr int kBuilds = 100;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// A host's sink at its barest: it answers the menu insertion point and keeps what each item
// says, a copy of the record's fixed part and its text's length, in storage reserved up front.
class BareSink : public IvxHostMenuItemSink {
public:
    BareSink() { m_Items.reserve(1024); }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == tq::uuidof<IvxHostMenuItemSink>()) {
            *out = static_cast<IvxHostMenuItemSink*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(AddItem)(vxwMenuEntryRecord* record) override
    {
        Item item{*record, record->Text ? SysStringLen(record->Text) : 0, m_Parent};
        item.record.Text = nullptr;
        item.record.HelpText = nullptr;
        m_Items.push_back(item);
        return S_OK;
    }
    STDMETHOD(Placeholder4)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) override
    {
        if (replaced)
            *replaced = m_Parent;
        if (parent)
            m_Parent = *parent;
        return S_OK;
    }
    void Clear() { m_Items.clear(); }
    size_t Count() const { return m_Items.size(); }

private:
    struct Item {
        vxwMenuEntryRecord record;
        UINT textLength;
        vxwCommandKey parent;
    };
    std::vector<Item> m_Items;
    vxwCommandKey m_Parent{GUID_NULL, 0};
};

// The kit's scenario, installed once for the process: a standard style, two block types in the
// palette and a tool in the tool menu.
class Fixture : public benchsupport::KitFixture<Fixture> {
public:
    CtqComPtr<CvxwTask> task;
    IvxwTask* api = nullptr;
    CtqComPtr<IUnknown> site;

    void Install()
    {
        tqkit::TypeDesc source;
        source.tag = "source";
        source.type = kSource;
        source.name = u"Source";
        source.menuFolders = {u"Acquire"};
        source.style = kStyle;
        tqkit::TypeDesc filter = source;
        filter.tag = "filter";
        filter.type = kFilter;
        filter.name = u"Filter";
        filter.menuFolders = {u"Analysis"};
        tqkit::TypeDesc monitor;
        monitor.tag = "monitor";
        monitor.kind = tqkit::Kind::Tool;
        monitor.type = kMonitor;
        monitor.name = u"Monitor";
        monitor.menuFolder = u"Monitors";
        tqkit::Scenario scenario = benchsupport::BenchScenario(kPackage, kStyle);
        scenario.Type(source).Type(filter).Type(monitor);
        InstallScenario(u"KitAlpha.vxw", scenario);

        task = benchsupport::NewStyledTask(kStyle);
        api = &task->m_TaskInterface;
        site = tqhost::CreateHostSite();
        api->SetServerSite(site.get());
    }
    IvxMenu* Menu()
    {
        IvxMenu* menu = nullptr;
        api->QueryInterface(tq::uuidof<IvxMenu>(), reinterpret_cast<void**>(&menu));
        if (menu)
            menu->Release();  // the task holds it
        return menu;
    }

protected:
    void Release() override
    {
        if (api)
            api->SetServerSite(nullptr);
        api = nullptr;
        site = nullptr;
        task = nullptr;
    }
};

// The descriptions one build hands over, with their texts allocated, freed with it.
struct Prepared {
    std::vector<vxwMenuEntryRecord> records;
    explicit Prepared(const tqexplorer::RecordingSink& recorded)
    {
        for (const tqexplorer::RecordedItem& item : recorded->Items()) {
            vxwMenuEntryRecord record = item.record;
            record.Text = item.hasText ? SysAllocString(reinterpret_cast<const OLECHAR*>(
                                             tq::FromUtf8(item.text).c_str()))
                                       : nullptr;
            record.HelpText = item.hasHelp ? SysAllocString(reinterpret_cast<const OLECHAR*>(
                                                 tq::FromUtf8(item.help).c_str()))
                                           : nullptr;
            records.push_back(record);
        }
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared()
    {
        for (vxwMenuEntryRecord& record : records) {
            SysFreeString(record.Text);
            SysFreeString(record.HelpText);
        }
    }
};

// Stand-ins for the resource ids of a build's items, which its descriptions no longer name: the
// run menu's texts and help texts and the menu bar's icons, taken in turn.
const uint32_t kTextIds[] = {6, 618, 204, 205, 208, 209, 2, 11, 3, 12, 1180, 1181};
const uint32_t kIconIds[] = {4010, 174, 178, 164, 4016, 4017, 625};

// What one build handed over, counted: texts and help texts, icons, the command items' GUIDs, and
// the fresh sub-menu keys (those whose key another build does not repeat).
struct Census {
    size_t texts = 0;
    size_t icons = 0;
    size_t freshKeys = 0;
    std::vector<GUID> commands;

    Census(const tqexplorer::RecordingSink& recorded, const tqexplorer::RecordingSink& again)
    {
        const std::vector<tqexplorer::RecordedItem> items = recorded->Items();
        const std::vector<tqexplorer::RecordedItem> others = again->Items();
        for (size_t i = 0; i < items.size(); ++i) {
            const vxwMenuEntryRecord& record = items[i].record;
            texts += (items[i].hasText ? 1u : 0u) + (items[i].hasHelp ? 1u : 0u);
            icons += (record.FieldMask & VXW_MENU_FIELD_ICONS) && record.SmallIcon ? 1u : 0u;
            if (record.Kind == VXW_MENU_KIND_SUBMENU && i < others.size() && others[i].record.Key != record.Key)
                ++freshKeys;
            if (record.Kind == VXW_MENU_KIND_COMMAND && !IsEqualGUID(record.Key.Guid, GUID_NULL))
                commands.push_back(record.Key.Guid);
        }
    }
};

void BM_MenuBar(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    IvxMenu* menu = fixture.Menu();
    if (!menu) {
        state.SkipWithError("the task interface answers no IvxMenu");
        return;
    }
    const bool recording = state.range(0) != 0;
    BareSink bare;
    const tqexplorer::RecordingSink recorder(tqexplorer::kMenuScope);
    IUnknown* sink = recording ? recorder.Unknown() : static_cast<IUnknown*>(&bare);
    IvxHostMenuItemSink* items = recording ? recorder->Menu() : &bare;
    const auto clear = [&] {
        if (recording)
            recorder->Clear();
        else
            bare.Clear();
    };

    const tqexplorer::RecordingSink once(tqexplorer::kMenuScope);
    const tqexplorer::RecordingSink twice(tqexplorer::kMenuScope);
    if (FAILED(menu->MenuAddItems(0, once.Unknown())) || FAILED(menu->MenuAddItems(0, twice.Unknown())) ||
        once->Count() == 0 || twice->Count() != once->Count()) {
        state.SkipWithError("the menu bar has no items, or another number each time");
        return;
    }
    const Prepared prepared(once);
    const Census census(once, twice);
    const size_t count = prepared.records.size();

    // The parts of a build, on the same items: the task's style element and plug-in interfaces as
    // the builder asks them.
    CvxwEStyle* style = fixture.task->GetActiveStyle().get();
    CtqComPtr<IvxwStyle> styleCommands;
    if (style)
        style->GetUnknown()->QueryInterface(tq::uuidof<IvxwStyle>(), reinterpret_cast<void**>(&styleCommands.p));
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    vxwMenuTask menuTask;
    const bool haveMenuTask = manager && vxwGetMenuTask(fixture.task.get(), menuTask);
    CtqComPtr<IvxMenu> areaMenu;
    if (CvxwWorkAreaManager* areas = fixture.task->GetWorkAreaManager())
        areas->GetUnknown()->QueryInterface(tq::uuidof<IvxMenu>(), reinterpret_cast<void**>(&areaMenu.p));

    Clock::duration buildTime{}, preparedTime{}, textTime{}, iconTime{}, keyTime{}, styleTime{}, infoTime{},
        areaTime{}, queryTime{};
    size_t built = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBuilds; ++i) {
            clear();
            menu->MenuAddItems(0, sink);
        }
        built += recording ? recorder->Count() : bare.Count();
        const auto t1 = Clock::now();
        for (int i = 0; i < kBuilds; ++i) {
            clear();
            for (const vxwMenuEntryRecord& record : prepared.records)
                items->AddItem(const_cast<vxwMenuEntryRecord*>(&record));
        }
        const auto t2 = Clock::now();
        buildTime += t1 - t0;
        preparedTime += t2 - t1;

        // Where a build's time goes.
        const auto p0 = Clock::now();
        for (int i = 0; i < kBuilds; ++i)
            for (size_t k = 0; k < census.texts; ++k) {
                BSTR text = nullptr;
                vxLoadItemText(static_cast<int32_t>(kTextIds[k % std::size(kTextIds)]), &text, nullptr);
                benchmark::DoNotOptimize(text);
                SysFreeString(text);
            }
        const auto p1 = Clock::now();
        for (int i = 0; i < kBuilds; ++i)
            for (size_t k = 0; k < census.icons; ++k) {
                HICON icon = nullptr;
                vxLoadItemIcon(nullptr, static_cast<int32_t>(kIconIds[k % std::size(kIconIds)]), &icon);
                benchmark::DoNotOptimize(icon);
            }
        const auto p2 = Clock::now();
        for (int i = 0; i < kBuilds; ++i)
            for (size_t k = 0; k < census.freshKeys; ++k)
                benchmark::DoNotOptimize(vxwCommandKey::CreateUnique());
        const auto p3 = Clock::now();
        for (int i = 0; i < kBuilds && styleCommands; ++i)
            for (const GUID& command : census.commands) {
                if (styleCommands->QueryCommand(&command) != S_OK)
                    continue;
                BSTR text = nullptr, help = nullptr;
                HICON icon = nullptr;
                styleCommands->GetCommandUI(&command, &text, &help, &icon);
                SysFreeString(text);
                SysFreeString(help);
            }
        const auto p4 = Clock::now();
        for (int i = 0; i < kBuilds && haveMenuTask; ++i) {
            clear();
            manager->AddInfoMenuItems(menuTask, items, vxwCommandKey{GUID_NULL, 0});
        }
        const auto p5 = Clock::now();
        for (int i = 0; i < kBuilds && areaMenu; ++i) {
            clear();
            areaMenu->MenuAddItems(VX_ADD_CONTRIBUTED, sink);
        }
        const auto p6 = Clock::now();
        // The writer asks the sink for its insertion point once per item.
        for (int i = 0; i < kBuilds; ++i)
            for (size_t k = 0; k < count; ++k) {
                IvxHostMenuItemSink* point = nullptr;
                sink->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), reinterpret_cast<void**>(&point));
                if (point)
                    point->Release();
            }
        const auto p7 = Clock::now();
        textTime += p1 - p0;
        iconTime += p2 - p1;
        keyTime += p3 - p2;
        styleTime += p4 - p3;
        infoTime += p5 - p4;
        areaTime += p6 - p5;
        queryTime += p7 - p6;
        // The kit's style records every call it is asked: the record would only grow.
        tqkit::ClearCalls();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double iterations = static_cast<double>(state.iterations());
    if (built != count * static_cast<size_t>(iterations))
        state.SkipWithError("a build handed over another number of items");
    const double menus = static_cast<double>(kBuilds) * iterations;
    const double buildUs = Microseconds(buildTime) / menus;
    const double preparedUs = Microseconds(preparedTime) / menus;
    state.counters["items"] = static_cast<double>(count);
    state.counters["build_us"] = buildUs;
    state.counters["prepared_us"] = preparedUs;
    state.counters["ratio"] = preparedUs > 0 ? buildUs / preparedUs : 0;
    state.counters["texts_us"] = Microseconds(textTime) / menus;
    state.counters["icons_us"] = Microseconds(iconTime) / menus;
    state.counters["keys_us"] = Microseconds(keyTime) / menus;
    state.counters["style_us"] = Microseconds(styleTime) / menus;
    state.counters["infos_us"] = Microseconds(infoTime) / menus;
    state.counters["areas_us"] = Microseconds(areaTime) / menus;
    state.counters["queries_us"] = Microseconds(queryTime) / menus;
    state.counters["texts"] = static_cast<double>(census.texts);
    state.counters["icons"] = static_cast<double>(census.icons);
    state.counters["keys"] = static_cast<double>(census.freshKeys);
}
// 0: the host's bare sink; 1: the explorer's recording sink.
BENCHMARK(BM_MenuBar)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

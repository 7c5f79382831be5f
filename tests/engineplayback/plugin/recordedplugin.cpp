// RecordedKit.vxw: one data type whose objects replay a recorded series of time stamps, as a
// logged item does. A test gives the element (the object's outer object) its series and a label
// (rkSetSeries); each advance moves to a recorded step, reports its last values at the final one
// and is recorded in the kit's probe as ("data", label, "AdvanceData2(<mode>,<time>)") and told
// to the observer a test may set (rkSetObserver).
//
// Compiled against the plug-in interface and the platform headers, and the kit's probe.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>

#include <PluginInterface/vxwPlugin.h>
#include <Bramble/Include/tqstream/tqstreamif.h>

#include "../../plugins/kit/tqkit.h"
#include "../recorded.h"

namespace {

// Replays time stamps held in a map keyed by the outer object, which is the only link between an
// exported setter and the aggregated data object it feeds. vxwRegister hands the host a
// registration object, whose CreateNew builds a RecordedData inside the host's element;
// rkSetSeries then files a series under that element's pointer. An advance copies the series,
// picks a step from its arguments alone, fills the outputs, records the call and tells the
// observer. One mutex guards the map and the observer pair and is released before any outside code
// is called.
struct Series {
    std::string label;
    std::vector<double> times;
};

std::mutex g_Lock;
// Keys are plain pointers that hold no reference, so an entry has to go before its element does:
// Cleanup erases it, and so does rkSetSeries with a null or empty series.
std::map<IUnknown*, Series> g_Series;
recordedkit::ObserverFn g_Observer = nullptr;
void* g_ObserverContext = nullptr;

// Hands out a copy made under the lock, so the caller can go on reading the stamps while another
// thread replaces or erases the entry. When nothing is found, out stays as it was.
bool SeriesOf(IUnknown* outer, Series& out)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto found = g_Series.find(outer);
    if (found == g_Series.end())
        return false;
    out = found->second;
    return true;
}

std::string TimeText(double t)
{
    char text[32];
    // %g drops trailing zeros and keeps six significant digits, so 2.0 gives "2" and 2.5 gives
    // "2.5"; expected strings in the tests depend on this form.
    std::snprintf(text, sizeof text, "%g", t);
    return text;
}

// The data object, aggregated in the framework's data element: IUnknown goes to the outer object,
// the object's own count and identity are behind its inner unknown.
class RecordedData final : public IvxwData, public IvxwData6 {
public:
    // The outer object is kept without AddRef: it owns this object through the inner unknown, and
    // a counted pointer back would keep both alive for good.
    explicit RecordedData(IUnknown* outer) : m_Outer(outer) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    // IvxwBase, IvxwData: nothing of its own.
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    // Succeeds without touching the stream, so a series is not stored with the data and has to be
    // given again through rkSetSeries.
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return S_OK; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    STDMETHOD(InitNew)() override { return S_OK; }
    STDMETHOD(Cleanup)() override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        // From here on an advance of this element finds no series and does nothing.
        g_Series.erase(m_Outer);
        return S_OK;
    }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation8)(void*, void*) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation12)() override { return E_NOTIMPL; }
    STDMETHOD(DataOperation13)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation14)() override { return E_NOTIMPL; }
    // IvxwData2 .. IvxwData5: not handled here (the element's defaults apply).
    STDMETHOD(Data2Operation1)() override { return E_FAIL; }
    // There is no play position to reset, as AdvanceData2 works out the step anew from its mode
    // and time on each call.
    STDMETHOD(Reset)() override { return S_OK; }
    STDMETHOD(Accumulate)(IvxwData*, IvxwData*, ULONG) override { return E_FAIL; }
    STDMETHOD(Data2Operation4)() override { return S_FALSE; }
    STDMETHOD(CopyFrom)(IvxwData*) override { return E_FAIL; }
    STDMETHOD(CopyAsViewDataFrom)(IvxwEData*) override { return E_FAIL; }
    STDMETHOD(ConvertTo)(IvxwData*) override { return E_FAIL; }
    STDMETHOD(ConvertFrom)(IvxwData*) override { return E_FAIL; }
    STDMETHOD(Data3Operation5)(ULONGLONG, ULONGLONG, ULONGLONG) override { return E_FAIL; }
    STDMETHOD(Data3Operation6)(ULONGLONG, ULONGLONG, ULONGLONG) override { return E_FAIL; }
    STDMETHOD(Data3Operation7)(ULONGLONG, ULONGLONG, ULONGLONG) override { return E_FAIL; }
    STDMETHOD(Data4Operation1)(const GUID*, ULONGLONG, void** result) override
    {
        if (result)
            *result = nullptr;
        return E_FAIL;
    }
    STDMETHOD(PreExecute)(ULONG) override { return S_OK; }
    STDMETHOD(PostExecute)(ULONG) override { return S_OK; }
    STDMETHOD(AdvanceData)(ULONG flags, ULONG mode, double time, ULONG value, double* current, double* next,
                           LONG* last) override
    {
        // The older call has no output for the previous step, so that value lands in a local and
        // is dropped; recording and the observer work the same through either entry.
        double previous = 0.0;
        return AdvanceData2(flags, mode, time, value, current, next, &previous, last);
    }
    STDMETHOD(Data4Operation5)(void*) override { return S_OK; }
    STDMETHOD(ForwardCodeToSubclasses)(ULONG) override { return S_OK; }
    STDMETHOD(Data4Operation7)(ULONG, ULONGLONG, ULONGLONG) override { return S_OK; }
    // Not handled: the element then resets the data and brings its view copy up to date.
    STDMETHOD(ClusterExecutionComplete)(BOOL, ULONG) override { return E_FAIL; }
    STDMETHOD(MatchGroupStructure)(IvxwEData8*) override { return S_OK; }
    STDMETHOD(TrimData)() override { return S_OK; }
    // Mode 0 plays the first recorded step; modes 1 and 2 the first step at or after the time.
    // The next start is the step after it (the same at the last one), the previous the step
    // before it (0.0 at the first).
    STDMETHOD(AdvanceData2)(ULONG, ULONG mode, double time, ULONG, double* current, double* next, double* previous,
                            LONG* last) override
    {
        Series series;
        // Without a series the call still succeeds, but the outputs keep the caller's values and
        // neither the probe nor the observer hears of it.
        if (!SeriesOf(m_Outer, series) || series.times.empty())
            return S_OK;
        const std::vector<double>& t = series.times;
        size_t i = 0;
        // With stamps 1.5, 2.5, 3.5 and time 2, the search stops at index 1, so 2.5 is played; a
        // time of exactly 2.5 gives the same step.
        if (mode != 0)
            i = static_cast<size_t>(std::lower_bound(t.begin(), t.end(), time) - t.begin());
        // A time after the last stamp yields index t.size(), one past the end; this brings it back
        // to the last step. The subtraction cannot wrap because an empty series has already
        // returned.
        i = std::min(i, t.size() - 1);
        if (current)
            *current = t[i];
        if (next)
            *next = i + 1 < t.size() ? t[i + 1] : t[i];
        if (previous)
            *previous = i > 0 ? t[i - 1] : 0.0;
        if (last)
            *last = i + 1 == t.size() ? 1 : 0;
        // The text carries the time asked for, not the step played: mode 2 with time 2 on a series
        // starting at 3 reads "AdvanceData2(2,2)" while current becomes 3.
        const std::string what = "AdvanceData2(" + std::to_string(mode) + "," + TimeText(time) + ")";
        tqkit::Record("data", series.label, what);
        recordedkit::ObserverFn observer = nullptr;
        void* context = nullptr;
        {
            // Only the pair is copied under the lock. The observer runs after its release, since a
            // callback that called rkSetSeries or rkSetObserver would otherwise block on a mutex
            // its own thread holds.
            std::lock_guard<std::mutex> lock(g_Lock);
            observer = g_Observer;
            context = g_ObserverContext;
        }
        if (observer)
            observer(context, series.label.c_str(), what.c_str());
        return S_OK;
    }
    STDMETHOD(Data6Operation2)() override { return kvxwDataNotHandled; }

private:
    // Answers the outer object's queries for this object's interfaces. The two branches count
    // differently: IUnknown yields the inner unknown and counts on m_Refs, while the data
    // interfaces count on the outer object.
    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = &m_Inner;
            ++m_Refs;
            return S_OK;
        }
        if (IsEqualGUID(iid, IID_IvxwBase) || IsEqualGUID(iid, IID_IvxwData))
            *out = static_cast<IvxwData*>(this);
        else if (IsEqualGUID(iid, IID_IvxwData2) || IsEqualGUID(iid, IID_IvxwData3) ||
                 IsEqualGUID(iid, IID_IvxwData4) || IsEqualGUID(iid, IID_IvxwData5) ||
                 IsEqualGUID(iid, IID_IvxwData6))
            *out = static_cast<IvxwData6*>(this);
        else
            return E_NOINTERFACE;
        // The returned interface forwards its Release to the outer object, so the matching
        // reference has to be taken there and not on m_Refs.
        m_Outer->AddRef();
        return S_OK;
    }
    // The non-delegating IUnknown that the outer object holds. Its count alone decides how long
    // the RecordedData lives.
    struct InnerUnknown : IUnknown {
        explicit InnerUnknown(RecordedData* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override
        {
            // The count is kept in a local because the delete also destroys this InnerUnknown, a
            // member of the object being deleted.
            const ULONG count = --self->m_Refs;
            if (count == 0)
                delete self;
            return count;
        }
        RecordedData* self;
    };

    IUnknown* m_Outer;
    InnerUnknown m_Inner{this};
    // Starts at 1 for the reference that CreateNew passes to its caller.
    std::atomic<ULONG> m_Refs{1};
};

// The type's registration object (not aggregated).
class RecordedInfo final : public IvxwDataInfo4 {
public:
    // One pointer serves the whole IvxwDataInfo chain, and unlike in RecordedData the reference is
    // counted on the object itself.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwBaseInfo) &&
            !IsEqualGUID(iid, IID_IvxwDataInfo) && !IsEqualGUID(iid, IID_IvxwDataInfo2) &&
            !IsEqualGUID(iid, IID_IvxwDataInfo3) && !IsEqualGUID(iid, IID_IvxwDataInfo4))
            return E_NOINTERFACE;
        *out = static_cast<IvxwDataInfo4*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHOD(GetType)(GUID* type) override
    {
        *type = recordedkit::kTypeRecorded;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return E_NOTIMPL;
    }
    // Creates the data object only as part of an outer one, since RecordedData forwards its
    // IUnknown calls to m_Outer without a null check. The new object has no series until
    // rkSetSeries names the same outer pointer.
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!outer)
            return CLASS_E_NOAGGREGATION;
        *object = (new RecordedData(outer))->Inner();
        return S_OK;
    }
    STDMETHOD(QueryDataFlag)() override { return S_FALSE; }
    STDMETHOD(GetConvertToTypes)(GUID** types, ULONG* count) override { return NoTypes(types, count); }
    STDMETHOD(GetConvertFromTypes)(GUID** types, ULONG* count) override { return NoTypes(types, count); }
    STDMETHOD(GetIcons)(HICON* small, HICON* large) override
    {
        if (small)
            *small = nullptr;
        if (large)
            *large = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(QueryDeclaredFlag)() override { return S_FALSE; }
    STDMETHOD(GetDeclaredGuidA)(GUID* guid) override
    {
        *guid = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(GetDeclaredGuidB)(GUID* guid) override
    {
        *guid = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(GetIconSource)(BSTR* source) override
    {
        *source = nullptr;
        return S_OK;
    }

private:
    // Reports an empty conversion list as a success with a null array and a count of 0, so the
    // caller has nothing to free.
    static HRESULT NoTypes(GUID** types, ULONG* count)
    {
        if (!types || !count)
            return E_POINTER;
        *types = nullptr;
        *count = 0;
        return S_OK;
    }
    std::atomic<ULONG> m_Refs{1};
};

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    auto* info = new RecordedInfo;
    helper->RegisterData(info);
    // Gives up the creation reference; from here the object lives only by references the helper
    // took during RegisterData.
    info->Release();
    return S_OK;
}

// Copies the label and the stamps, so the caller's buffers may go once it returns. A second call
// for the same element replaces both.
VXW_PLUGIN_EXPORT void rkSetSeries(IUnknown* outer, const char* label, const double* times, ULONG count)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (!times || count == 0) {
        g_Series.erase(outer);
        return;
    }
    Series& series = g_Series[outer];
    // A std::string must not be assigned from a null pointer, so a missing label becomes an empty
    // one.
    series.label = label ? label : "";
    series.times.assign(times, times + count);
    // The binary search in AdvanceData2 needs ascending stamps, and its first and last steps are
    // the ends of the array. Equal stamps are kept, and a search for their time lands on the first
    // of them.
    std::sort(series.times.begin(), series.times.end());
}

// Sets both values under one lock, so an advance never pairs a new observer with an old context.
// It does not wait for a call already under way, so the context has to stay valid until running
// advances are done.
VXW_PLUGIN_EXPORT void rkSetObserver(recordedkit::ObserverFn observer, void* context)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Observer = observer;
    g_ObserverContext = context;
}

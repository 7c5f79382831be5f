// A plug-in that walks the task's interface chain: handed any interface of a task, it calls every
// position from 3 to 225 through the chain's table of operations, by place, with safe arguments
// (null where an interface goes in, zeroed storage where something comes out, small records
// otherwise), and frees what each call handed out. Built against the plug-in headers only.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <PluginInterface/vxwPluginTypes.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Utility/vxwRecords.h>

#define TQWALK_API extern "C" __attribute__((visibility("default")))

extern "C" void vxwClearTQIM(TQIM* record);

namespace {

constexpr GUID kNullGuid = GUID_NULL;

// The code-generation recipes the calls handed out: records in task memory that only the
// framework frees; the caller takes them (tqwalkTakeRecipes).
std::mutex g_RecipeLock;
std::vector<vxwCodeGenerationRecipe*> g_Recipes;

// Storage for what one call hands out: a few zeroed blocks, large enough for every record.
struct Arena {
    alignas(16) unsigned char blocks[16][256];
    size_t used = 0;
    void* Take()
    {
        void* block = blocks[used++ % 16];
        std::memset(block, 0, sizeof blocks[0]);
        return block;
    }
};

template <class T>
struct IsOutRecord
    : std::integral_constant<bool, std::is_same<T, TQIM>::value || std::is_same<T, GUID>::value ||
                                       std::is_same<T, VARIANT>::value || std::is_same<T, vxwMsgInfo>::value ||
                                       std::is_same<T, vxwExecutionStatusInfo>::value> {};

// The safe argument of a parameter type.
template <class T, class Enable = void>
struct Arg {
    // Numbers, flags, time-outs and values: 0.
    static T Make(Arena&) { return T{}; }
};

template <>
struct Arg<BSTR> {
    static BSTR Make(Arena&) { return SysAllocString(u"walk"); }
};

template <>
struct Arg<const GUID*> {
    static const GUID* Make(Arena&) { return &kNullGuid; }
};

template <>
struct Arg<const TQIM*> {
    static const TQIM* Make(Arena& arena)
    {
        auto* record = static_cast<TQIM*>(arena.Take());
        record->cbSize = sizeof(TQIM);
        return record;
    }
};

template <>
struct Arg<const VARIANT*> {
    static const VARIANT* Make(Arena& arena) { return static_cast<const VARIANT*>(arena.Take()); }
};

// The run configuration: a record with its size field.
template <>
struct Arg<const void*> {
    static const void* Make(Arena& arena)
    {
        auto* record = static_cast<ULONG*>(arena.Take());
        record[0] = 32;
        return record;
    }
};

// Other records given in (bytes, queries): none.
template <class T>
struct Arg<const T*, std::enable_if_t<!std::is_same<T, GUID>::value && !std::is_same<T, TQIM>::value &&
                                      !std::is_same<T, VARIANT>::value && !std::is_same<T, void>::value>> {
    static const T* Make(Arena&) { return nullptr; }
};

// Interfaces given in: none. Records and numbers handed out: zeroed storage.
template <class T>
struct Arg<T*, std::enable_if_t<!std::is_const<T>::value && !std::is_same<T*, BSTR>::value>> {
    static T* Make(Arena& arena)
    {
        if constexpr (std::is_class<T>::value && !IsOutRecord<T>::value)
            return nullptr;
        else
            return static_cast<T*>(arena.Take());
    }
};

// What a call handed out, freed. An array (T***) comes with its count (the ULONG* after it).
struct Cleaner {
    IUnknown** array = nullptr;
    bool arrayPending = false;

    template <class T>
    void operator()(T value)
    {
        if constexpr (std::is_same<T, BSTR>::value) {
            SysFreeString(value);
        } else if constexpr (std::is_pointer<T>::value) {
            using P = std::remove_pointer_t<T>;
            if (!value)
                return;
            if constexpr (std::is_same<P, BSTR>::value) {
                SysFreeString(*value);
            } else if constexpr (std::is_same<P, TQIM>::value) {
                vxwClearTQIM(value);
            } else if constexpr (std::is_same<P, VARIANT>::value) {
                VariantClear(value);
            } else if constexpr (std::is_same<P, vxwCodeGenerationRecipe*>::value) {
                if (*value) {
                    std::lock_guard<std::mutex> lock(g_RecipeLock);
                    g_Recipes.push_back(*value);
                }
            } else if constexpr (std::is_same<P, vxwMsgInfo>::value) {
                SysFreeString(value->message);
                SysFreeString(value->caption);
            } else if constexpr (std::is_same<P, vxwExecutionStatusInfo>::value) {
                SysFreeString(value->message);
                SysFreeString(value->source);
            } else if constexpr (std::is_pointer<P>::value && std::is_pointer<std::remove_pointer_t<P>>::value) {
                // An array of interfaces; released once its count is known.
                array = reinterpret_cast<IUnknown**>(*value);
                arrayPending = true;
            } else if constexpr (std::is_pointer<P>::value && std::is_class<std::remove_pointer_t<P>>::value &&
                                 !std::is_const<std::remove_pointer_t<P>>::value) {
                if (*value)
                    reinterpret_cast<IUnknown*>(*value)->Release();
            } else if constexpr (std::is_same<P, ULONG>::value) {
                if (arrayPending) {
                    for (ULONG i = 0; array && i < *value; ++i)
                        if (array[i])
                            array[i]->Release();
                    CoTaskMemFree(array);
                    array = nullptr;
                    arrayPending = false;
                }
            }
        }
    }
};

// Calls the operation at a place of the table with safe arguments of the row's types.
template <size_t Place, class F>
struct Caller;

template <size_t Place, class... A>
struct Caller<Place, HRESULT(A...)> {
    static HRESULT Run(IvxwTask12* task)
    {
        Arena arena;
        std::tuple<A...> args{Arg<A>::Make(arena)...};
        void** table = *reinterpret_cast<void***>(task);
        using Entry = HRESULT (*)(IvxwTask12*, A...);
        const Entry entry = reinterpret_cast<Entry>(table[Place]);
        const HRESULT result = std::apply([&](A... a) { return entry(task, a...); }, args);
        Cleaner cleaner;
        std::apply([&](A... a) { (cleaner(a), ...); }, args);
        return result;
    }
};

struct Row {
    size_t place;
    HRESULT (*run)(IvxwTask12*);
};

#define TQWALK_ROW(place, name, params) {place, &Caller<place, HRESULT params>::Run},
const Row kRows[] = {VXW_TASK_CHAIN(TQWALK_ROW)};
#undef TQWALK_ROW

}  // namespace

// Walks places 3 to 225 in order; results[place] receives each answer. The number of places
// called (223), or 0 when the object is no task.
TQWALK_API size_t tqwalkChain(IUnknown* task, HRESULT* results, size_t count)
{
    IvxwTask12* chain = nullptr;
    if (!task || FAILED(task->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&chain))) || !chain)
        return 0;
    size_t called = 0;
    for (const Row& row : kRows) {
        const HRESULT result = row.run(chain);
        if (row.place < count)
            results[row.place] = result;
        ++called;
    }
    chain->Release();
    return called;
}

// Hands over the recipes the walk received (up to count); the number handed over.
TQWALK_API size_t tqwalkTakeRecipes(vxwCodeGenerationRecipe** out, size_t count)
{
    std::lock_guard<std::mutex> lock(g_RecipeLock);
    size_t taken = 0;
    while (taken < count && !g_Recipes.empty()) {
        out[taken++] = g_Recipes.back();
        g_Recipes.pop_back();
    }
    return taken;
}

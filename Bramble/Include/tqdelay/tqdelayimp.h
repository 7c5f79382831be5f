// Delay loading: a module is loaded, and each of its functions looked up, on the first call that
// needs it. The platform's linker builds the records for this; here they are built explicitly:
//
//   // the imports of one module: X(m, return type, name, (parameters), (arguments))
//   #define MY_IMPORTS(X, m) X(m, int, Who, (), ()) X(m, int, Add, (int a, int b), (a, b))
//   TQ_DELAYLOAD_RECORD(Mine, "tqmine.dll", MY_IMPORTS)   // once, in one source file
//   namespace mine { MY_IMPORTS(TQ_DELAYLOAD_THUNK, Mine) }  // the functions callers use
//
// A thunk calls through its import slot; while the slot is empty it asks tqDelayLoadHelper2,
// which loads the module (once per record), finds the function, stores it in the slot and
// returns it. Failures are thrown as CtqDelayLoadException with the platform's codes.
//
// Where the helper looks for a module, in this order: this library's folder (tqInitModuleDirectory),
// each folder registered with tqAddDelayLoadSearchPath in turn, then the loader's search for the
// bare name. Each load lets the module's own folder serve the libraries it needs. The loader never
// searches the current directory, so the helper leaves it alone. A module loaded by the helper has
// its export "tqPostDelayLoad" (no arguments) called once, before any of its functions is used.
#pragma once

#include <vector>

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

// ---------------------------------------------------------------------------------------------
// The records, in the platform's shape with addresses in place of offsets.

struct ImgDelayDescr {
    LPCSTR szName;            // the module's file name
    HMODULE* phmod;           // its handle once loaded
    FARPROC* pIAT;            // the import slots, one per import and a null one after them
    const LPCSTR* pINT;       // the import names, parallel to the slots (an ordinal never resolves)
    const FARPROC* pBoundIAT; // bound addresses, or null
    FARPROC* pUnloadIAT;      // a copy of the slots for unloading, or null
    DWORD dwTimeStamp;        // the bound table's time stamp, 0 when unbound
};
typedef const ImgDelayDescr* PCImgDelayDescr;

struct DelayLoadProc {
    BOOL fImportByName;
    union {
        LPCSTR szProcName;
        DWORD dwOrdinal;
    };
};

struct DelayLoadInfo {
    DWORD cb;  // the record's size
    PCImgDelayDescr pidd;
    FARPROC* ppfn;  // the slot being bound
    LPCSTR szDll;
    DelayLoadProc dlp;
    HMODULE hmodCur;  // the module, once it is known
    FARPROC pfnCur;   // the function, once it is known
    DWORD dwLastError;
};
static_assert(sizeof(DelayLoadInfo) == 72, "the platform's delay-load information record");
typedef DelayLoadInfo* PDelayLoadInfo;

// The notifications the hooks get.
enum {
    dliStartProcessing,        // before anything: a function answered ends the call with it
    dliNotePreLoadLibrary,     // before loading: a module answered is used
    dliNotePreGetProcAddress,  // before the lookup: a function answered is used
    dliFailLoadLib,            // the failure hook, no module: a module answered is used
    dliFailGetProc,            // the failure hook, no function: a function answered is used
    dliNoteEndProcessing,      // after binding
};
typedef FARPROC (*PfnDliHook)(unsigned dliNotify, PDelayLoadInfo pdli);

// The platform scheme's hooks; this library installs none. A module answer travels as a FARPROC
// holding the handle.
VXW_INTERNAL extern PfnDliHook g_tqDliNotifyHook;
VXW_INTERNAL extern PfnDliHook g_tqDliFailureHook;

// Records whose descriptor has an unload table, in the order of their first loads, newest
// first; each a 16-byte record from the process heap.
struct UnloadInfo {
    UnloadInfo* puiNext;
    PCImgDelayDescr pidd;
};
static_assert(sizeof(UnloadInfo) == 16, "next, descriptor");
VXW_INTERNAL extern UnloadInfo* g_tqDelayUnloadHead;

// ---------------------------------------------------------------------------------------------
// Failures.

#define FACILITY_VISUALCPP 0x6d
#define VcppException(sev, err) ((sev) | (FACILITY_VISUALCPP << 16) | (err))
#define ERROR_SEVERITY_ERROR 0xC0000000u
#define TQ_DELAYLOAD_MOD_NOT_FOUND VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND)    // 0xC06D007E
#define TQ_DELAYLOAD_PROC_NOT_FOUND VcppException(ERROR_SEVERITY_ERROR, ERROR_PROC_NOT_FOUND)  // 0xC06D007F

// What the helper throws when neither the search nor a failure hook gave a module or a function:
// the code and the information record as it stood (its dwLastError is the loader's error).
class VXW_INTERNAL CtqDelayLoadException {
public:
    CtqDelayLoadException(DWORD code, const DelayLoadInfo& info) : m_Code(code), m_Info(info) {}

    DWORD GetCode() const { return m_Code; }
    const DelayLoadInfo& GetInfo() const { return m_Info; }

private:
    DWORD m_Code;
    DelayLoadInfo m_Info;
};

// ---------------------------------------------------------------------------------------------
// The helper and its folders.

// Binds one import slot of a record: returns the function and stores it in the slot.
VXW_INTERNAL FARPROC tqDelayLoadHelper2(PCImgDelayDescr pidd, FARPROC* ppfnIATEntry);

// Remembers the folder of the module's file, without a trailing backslash. When the name cannot
// be read in full (an unknown module, a name beyond MAX_PATH), the folder is empty and not
// searched.
VXW_INTERNAL void tqInitModuleDirectory(HMODULE module);
// The folder tqInitModuleDirectory remembered.
VXW_INTERNAL tq::wstring tqGetModuleDirectory();
// Appends a folder to those searched after the module's folder. Empty folders are kept in the
// list but not searched (they would name the root of the drive).
VXW_INTERNAL void tqAddDelayLoadSearchPath(LPCWSTR folder);
// The folders added so far, in order, empty ones included.
VXW_INTERNAL std::vector<tq::wstring> tqGetDelayLoadSearchPaths();

// ---------------------------------------------------------------------------------------------
// Building records and thunks.

#define TQ_DELAYLOAD_INDEX_(m, ret, name, params, args) k_##name,
#define TQ_DELAYLOAD_NAME_(m, ret, name, params, args) #name,

// The record of module m (an identifier) for the imports of the list, as other source files see
// it; at namespace scope.
#define TQ_DELAYLOAD_RECORD_DECLARE(m, LIST)                     \
    namespace tqDelayImports_##m {                               \
    enum : size_t { LIST(TQ_DELAYLOAD_INDEX_, m) kImportCount }; \
    VXW_INTERNAL extern HMODULE g_Module;                        \
    VXW_INTERNAL extern FARPROC g_Slots[kImportCount + 1];       \
    VXW_INTERNAL extern const ImgDelayDescr g_Descriptor;        \
    }

// Its definition, with file name `file` (a narrow literal), after the declaration and in one
// source file only. Everything in it is constant or zero before any code runs.
#define TQ_DELAYLOAD_RECORD_DEFINE(m, file, LIST)                                                \
    namespace tqDelayImports_##m {                                                               \
    HMODULE g_Module = nullptr;                                                                  \
    FARPROC g_Slots[kImportCount + 1] = {};                                                      \
    static const LPCSTR g_Names[kImportCount + 1] = {LIST(TQ_DELAYLOAD_NAME_, m) nullptr};        \
    const ImgDelayDescr g_Descriptor = {file, &g_Module, g_Slots, g_Names, nullptr, nullptr, 0}; \
    }

// Both at once, for a record that only its own source file uses.
#define TQ_DELAYLOAD_RECORD(m, file, LIST)  \
    TQ_DELAYLOAD_RECORD_DECLARE(m, LIST)    \
    TQ_DELAYLOAD_RECORD_DEFINE(m, file, LIST)

// A list entry as a declaration of its thunk, and as its definition.
#define TQ_DELAYLOAD_THUNK_DECLARE(m, ret, name, params, args) VXW_INTERNAL ret name params;
#define TQ_DELAYLOAD_THUNK(m, ret, name, params, args)                                      \
    ret name params                                                                         \
    {                                                                                       \
        using Fn = ret(*) params;                                                           \
        FARPROC* slot = &::tqDelayImports_##m::g_Slots[::tqDelayImports_##m::k_##name];     \
        FARPROC f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);                                \
        if (!f)                                                                             \
            f = tqDelayLoadHelper2(&::tqDelayImports_##m::g_Descriptor, slot);              \
        return reinterpret_cast<Fn>(f) args;                                                \
    }

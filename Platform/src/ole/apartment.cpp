// COM and OLE initialisation of threads: counts per thread, so that tests can see that every
// initialisation is undone.
#include <atomic>

#include <objbase.h>
#include <ole2.h>
#include <tqsim/ole.h>

namespace {

struct Apartment {
    DWORD count = 0;   // successful CoInitializeEx calls not yet undone
    DWORD mode = 0;    // the mode of the first one
    DWORD oleCount = 0;
};

thread_local Apartment t_Apartment;
// Threads whose count is not 0; a thread that ends still initialised stays counted.
std::atomic<long> g_InitializedThreads{0};

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    Apartment& apartment = t_Apartment;
    const DWORD mode = (coInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    if (apartment.count != 0) {
        if (apartment.mode != mode)
            return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.mode = mode;
    g_InitializedThreads.fetch_add(1);
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    Apartment& apartment = t_Apartment;
    if (apartment.count == 0)
        return;
    if (--apartment.count == 0)
        g_InitializedThreads.fetch_sub(1);
}

HRESULT OleInitialize(LPVOID reserved)
{
    const HRESULT hr = CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        ++t_Apartment.oleCount;
    return hr;
}

void OleUninitialize()
{
    Apartment& apartment = t_Apartment;
    if (apartment.oleCount == 0)
        return;
    --apartment.oleCount;
    CoUninitialize();
}

namespace tqsim {

DWORD ComInitializeCount()
{
    return t_Apartment.count;
}

DWORD OleInitializeCount()
{
    return t_Apartment.oleCount;
}

long ComInitializedThreadCount()
{
    return g_InitializedThreads.load();
}

}  // namespace tqsim

// The call frame shared by the operations of the task's interface chain: result mapping of what a
// task method throws, the task lock's entry options and exit, and the small conversions between
// the caller's interfaces and the framework's objects. Only the chain's own sources include it.
#pragma once

#include <new>

#include <PluginInterface/vxwEDataInterfaces.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>

namespace vxwTaskFrame {

using vxwTaskDetail::kLockNotObtained;

// The server site's interface that GetServerSite hands out.
constexpr GUID kServerSiteIid = tq::MakeGuid("E35CA790-DB20-11D2-954B-006097B77FC1");

// Execute reasons and host-change flags of the usual lock exit.
constexpr DWORD kExitReasons = 4;

// Runs body; what it throws becomes a result code.
template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (HRESULT code) {
        return FAILED(code) ? code : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The data element's interface of a framework data item, referenced, into *out; S_FALSE and null
// when there is none.
inline HRESULT HandOutData(IUnknown* data, IvxwEData** out)
{
    *out = nullptr;
    if (!data)
        return S_FALSE;
    data->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(out));
    return *out ? S_OK : S_FALSE;
}

// The call frame of an operation that changes the task: the entry options of the task lock (the
// arguments of DoModifyEnter, written as the letters V, V1, R, W, N, K) and its exit X(r,h).
struct LockFrame {
    constexpr LockFrame(DWORD wait, const char* options, DWORD exitReasons, DWORD exitHostFlags,
                        bool exitNotifiesEngine = true)
        : timeout(wait), reasons(exitReasons), hostFlags(exitHostFlags), notifyEngine(exitNotifiesEngine)
    {
        for (const char* o = options; *o; ++o) {
            switch (*o) {
            case 'V':
                validate = true;
                if (o[1] == '1') {
                    validateArgument = true;
                    ++o;
                }
                break;
            case 'R': resetErrorState = true; break;
            case 'W': waitForEngine = true; break;
            case 'N': allowReentry = true; break;
            case 'K': waitFlag = true; break;
            default: break;
            }
        }
    }
    DWORD timeout;
    bool validate = false;
    bool validateArgument = false;
    bool resetErrorState = false;
    bool waitForEngine = false;
    bool allowReentry = false;
    bool waitFlag = false;
    DWORD reasons;
    DWORD hostFlags;
    bool notifyEngine;
};

// Runs body (given the frame, whose exit it may change; its result is the operation's) inside the
// task lock entered with the frame's options, and leaves the lock with the frame's exit on every
// path. 0x80040101, and nothing run, without the lock; what body throws becomes the result.
template <class Body>
HRESULT InLockFrame(CvxwTask* task, LockFrame frame, Body&& body)
{
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(frame.validate, frame.resetErrorState, frame.timeout, frame.validateArgument,
                                 frame.waitForEngine, frame.allowReentry, 0, frame.waitFlag))
            return kLockNotObtained;
        HRESULT result = S_OK;
        const HRESULT failure = Guarded([&] {
            result = body(frame);
            return S_OK;
        });
        task->DoModifyExit(frame.reasons, frame.hostFlags, frame.notifyEngine);
        return FAILED(failure) ? failure : result;
    });
}

// The framework block behind a caller's block; refused (false) for an object that is none.
inline bool CallerBlock(IvxwEBlock* given, CtqComPtr<CvxwEBlock>& block)
{
    block = CvxwEBlock::FromUnknown(given);
    return !given || block;
}

// Runs body (true: done) inside the task lock of the block-structure edits (250 ms; validate, wait
// for the engine, re-entry, keyboard passing; with the error state reset when asked), leaving it
// with X(4,1024) on every path: S_OK or S_FALSE, 0x80040101 without the lock.
template <class Body>
HRESULT InBlockEditLock(CvxwTask* task, bool resetErrorState, Body&& body)
{
    return InLockFrame(task, LockFrame(250, resetErrorState ? "VRWNK" : "VWNK", kExitReasons, 1024),
                       [&](LockFrame&) { return body() ? S_OK : S_FALSE; });
}

// The interface of the object, referenced; null when it does not answer it.
inline CtqComPtr<IUnknown> QueryOrNull(IUnknown* object, REFIID iid)
{
    CtqComPtr<IUnknown> result;
    if (object)
        object->QueryInterface(iid, reinterpret_cast<void**>(&result));
    return result;
}

// The framework blocklet behind a caller's blocklet; refused (false) for an object that is none.
inline bool CallerBlocklet(IUnknown* given, CtqComPtr<CvxwEBlocklet>& blocklet)
{
    blocklet = CvxwEBlocklet::FromUnknown(given);
    return !given || blocklet;
}

// The new block (holding one reference) into *out, or released without an out pointer.
inline void HandOutBlock(CvxwEBlock* made, IvxwEBlock** out)
{
    if (out)
        *out = made;
    else if (made)
        static_cast<IvxwEBlock*>(made)->Release();
}

}  // namespace vxwTaskFrame

// What CodeGenKit.vxw registers: one code generator of this GUID and name, which records what a
// code-generation run asks of it (object "generator" under the module's file name) and answers as
// its control interface says.
#pragma once

#include <windows.h>
#include <tq/interface.h>

namespace codegenkit {

constexpr GUID kGenerator = tq::MakeGuid("6C0D3A71-58E2-4B9F-A1C4-2D7E9F30B815");
constexpr const char16_t* kGeneratorName = u"Test Generator";

}  // namespace codegenkit

// Answered by the generator object (the one registered, as the framework's code generator holds it).
// Its records: "Bind(options=set|null)", "Generate(size=<recipe cbSize> items=<item count>
// options=mine|other|null path=<the context's output path>)" and "CloseRun(options=mine|other|null
// task=<GetTask's answer of the context Generate kept, 0x%08X, or none>)"; "mine" is the run options
// the last Bind handed out.
TQ_INTERFACE(IvxwKitGeneratorControl, IUnknown, "09BFB041-B6C6-449F-B091-0FFD880B3EEC")
{
    // What Generate answers; S_OK until set.
    STDMETHOD(SetGenerateResult)(HRESULT result) PURE;
    // What Bind hands out as run options: 1 an object of its own (a new one each time; until
    // set), 2 the options it is bound to, 0 none.
    STDMETHOD(SetGivesRunOptions)(BOOL gives) PURE;
    // The run options the last Bind handed out, with a reference; null (still S_OK) when it handed
    // out none.
    STDMETHOD(GetRunOptions)(IUnknown** runOptions) PURE;
};

// The optional second base chain of a plug-in object, IvxwBase2 to IvxwBase4 (one chain, slots 3
// to 8): post-load and post-commit with the pass and flags of the owner's walk, the element's
// parameter list, and the plug-in's XML text. Blocks, blocklets, data and styles implement it on
// their framework elements and forward it to the plug-in object's own version when it has one.
// Slots 3 and 4 belong to IvxwBase2, 5 and 6 to
// IvxwBase3, 7 and 8 to IvxwBase4.
//
// A header of its own (not vxwBlockInterfaces.h) so that vxwProgrammaticParameter.h, which names
// IvxwBase3, can include it without a cycle.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

struct ItqStream;
struct IvxwEProgrammaticParameter;

TQ_INTERFACE(IvxwBase2, IUnknown, "C9FAAB79-26D4-4455-889D-8FEFF9309BF8")
{
    // 3: after a whole task or work area was read, once per pass (pass 0 resolves links between
    // elements); the stream and the reader's flags. 0x40210 asks the owner for another pass.
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) PURE;
    // 4: after a commit of the task: the storage (IvxwBase::PostCommitToStorage's argument) and a
    // second value passed on unchanged (its meaning is not fixed: a u32 chosen here).
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) PURE;
};

TQ_INTERFACE(IvxwBase3, IvxwBase2, "FACB9950-EA6D-4CE6-B5E9-D0F4B375D8C1")
{
    // 5: the element's top-level programmatic parameters, one reference each, in a COM
    // task-allocator array (null and 0 when none); the same operation as IvxwEBase slot 19.
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) PURE;
    // 6: a notification without arguments that the element forwards to the plug-in's IvxwBase3
    // slot 6 when it has one; S_OK always. Its meaning is the plug-in's.
    STDMETHOD(NotifyPluginBase3)() PURE;
};

TQ_INTERFACE(IvxwBase4, IvxwBase3, "CD61E3BF-807C-4247-A924-E3FAC869D5A3")
{
    // 7: the plug-in's own XML text (a new BSTR), written unescaped into the step export; 1 when
    // the plug-in object has no IvxwBase4.
    STDMETHOD(GetPluginXml)(BSTR* xml) PURE;
    // 8: hands two values to the plug-in's IvxwBase4 slot 8 (a value and a 32-bit value; the first is
    // taken pointer-sized here); S_OK always.
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) PURE;
};

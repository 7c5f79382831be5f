// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and read
// into the root of a style tree registered in-process: a root with two sub-styles, the first with
// one of its own. Nothing may crash, leak or read outside the input, and the tree stays whole: the
// same styles, each with its parent, and the root's clipboard formats registered after the read.
//
// The plug-in objects are the task-stream target's style (its source linked in with its entry
// point renamed): each type's registration object here makes one through that style's
// registration object, so that the four types differ only in their place in the tree.
#include <optional>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>

#include "fuzzinput.h"
#include "fuzzstyleinfo.h"

// The task-stream target's registration of its style type.
void RegisterFuzzStyleType();
CvxwEStyle* CreateFuzzStyleTree();

namespace {

// That target's style type.
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};

constexpr GUID kRootType = {0xF0221005, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFirstSubType = {0xF0221005, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};
constexpr GUID kSecondSubType = {0xF0221005, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};
constexpr GUID kInnerSubType = {0xF0221005, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 4}};

// The task-stream target's style object, made by its own registration object.
HRESULT MakeFuzzStyle(const GUID&, IUnknown* outer, IUnknown** object, LPCWSTR context)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    CvxwEBaseInfo* known = manager ? manager->GetInfoByType(kFuzzStyleType, false, false) : nullptr;
    if (!known || !known->m_BaseInfo)
        return E_FAIL;
    return known->m_BaseInfo->CreateNew(outer, object, context);
}

void RegisterTreeStyleTypes()
{
    RegisterFuzzStyleType();
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    const std::pair<GUID, GUID> types[] = {{kRootType, GUID_NULL},
                                           {kFirstSubType, kRootType},
                                           {kSecondSubType, kRootType},
                                           {kInnerSubType, kFirstSubType}};
    for (const auto& [type, parent] : types) {
        CvxwEBaseInfo* known = manager->GetInfoByType(type, false, false);
        if (known && known->m_BaseInfo)
            continue;
        FuzzStyleTypeInfo* info = new FuzzStyleTypeInfo(type, parent, &MakeFuzzStyle);
        static_cast<IvxwHelper7*>(manager)->RegisterStyle(static_cast<IvxwStyleInfo*>(info));
        info->Release();
    }
}

}  // namespace

// A new tree of the target's style types (registered when needed), with one reference; null when
// it cannot be made. The replaying tests write their seeds with it.
CvxwEStyle* CreateFuzzStyleTree()
{
    RegisterTreeStyleTypes();
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    return manager ? manager->CreateStyle(nullptr, kRootType, true) : nullptr;
}

namespace {

bool HasTree(CvxwEStyle* root)
{
    if (root->m_Parent || root->m_SubStyles.size() != 2)
        return false;
    CvxwEStyle* first = root->m_SubStyles[0];
    CvxwEStyle* second = root->m_SubStyles[1];
    return first->m_Parent == root && second->m_Parent == root && first->m_SubStyles.size() == 1 &&
           first->m_SubStyles[0]->m_Parent == first && second->m_SubStyles.empty();
}

void ReadStyle(ItqStream* stream)
{
    CvxwEStyle* root = CreateFuzzStyleTree();
    if (!root)
        __builtin_trap();
    // A saved stream keeps its sub-streams behind its data until its directory is loaded.
    CtqComPtr<ItqStream2> tree;
    if (SUCCEEDED(stream->QueryInterface(&tree)) && tree)
        tree->LoadDirectory(0);
    CtqStreamBase::RewindAll(stream);
    // A stream too short for its header is refused before the style is touched.
    std::optional<CvxwInStream> in;
    try {
        in.emplace(stream, nullptr, 0x41);
    } catch (const CtqStreamException&) {
    }
    if (in) {
        try {
            root->Read(*in);
        } catch (...) {
            // A read never lets anything escape.
            __builtin_trap();
        }
        if (!HasTree(root) || root->m_ClipboardFormatIds[0] == 0)
            __builtin_trap();
    }
    static_cast<IvxwEStyle7*>(root)->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    ReadStyle(stream);
    return 0;
}

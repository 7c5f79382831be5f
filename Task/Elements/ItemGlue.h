// The explorer item glue of the elements that pass commands and item building on to their
// plug-in objects (blocks, blocklets, data): the class-wide command tables of each class, built
// by the library's start-up table, and the dispatch that the classes' own handlers run. The tables
// hold no commands of the framework's own: only a chain to the plug-in object.
#pragma once

#include <cstdint>

#include <Task/Core/StaticTables.h>
#include <vxProvider/vxCommand.h>
#include <vxProvider/vxItemUISimple.h>

template <class T>
class CvxwItemGlue {
public:
    // Constant-initialised storage; the start-up table builds and destroys the tables.
    inline static CvxwStatic<CvxCommandTables<T>> s_Tables;

    template <class P, class B>
    static void Build(P B::*pluginMember)
    {
        s_Tables.Construct().AddChain(pluginMember);
    }
    static void Destroy() { s_Tables.Destroy(); }

    static HRESULT Execute(T* owner, vxwCommandKey key)
    {
        return s_Tables.IsBuilt() ? s_Tables->DispatchExecute(owner, key) : CvxCommand::NotHandled();
    }
    static HRESULT State(T* owner, vxCommandState* state)
    {
        if (!state)
            return E_POINTER;
        return s_Tables.IsBuilt() ? s_Tables->DispatchState(owner, state) : CvxCommand::NotHandled();
    }
    // The object's own map first (filled from the class table on the first query), then the
    // routers.
    static HRESULT Query(T* owner, CvxCommandFlags& flags, vxwCommandKey key, uint32_t* out)
    {
        if (s_Tables.IsBuilt() && s_Tables->QueryFlags(flags, key, out) == S_OK)
            return S_OK;
        return owner->CvxCommand::QueryCommand(key, out);
    }
    static HRESULT QueryInfo(T* owner, CvxCommandFlags& flags, vxwCommandKey key, uint32_t newFlags, uint32_t* previous)
    {
        if (s_Tables.IsBuilt() && s_Tables->ReplaceFlags(flags, key, newFlags, previous) == S_OK)
            return S_OK;
        return owner->CvxCommand::QueryCommandInfo(key, newFlags, previous);
    }
};

// The instances VX_PLUGIN_ITEM_GLUE declares, for class T whose plug-in object is m_PluginObject.
#define VXW_DEFINE_ITEM_GLUE(T)                                                                     \
    HRESULT T::ExecuteHandler(vxwCommandKey key) { return CvxwItemGlue<T>::Execute(this, key); }    \
    HRESULT T::StateHandler(vxCommandState* state) { return CvxwItemGlue<T>::State(this, state); }  \
    STDMETHODIMP T::QueryCommand(vxwCommandKey key, uint32_t* flags)                                \
    {                                                                                               \
        return CvxwItemGlue<T>::Query(this, m_CommandFlags, key, flags);                            \
    }                                                                                               \
    STDMETHODIMP T::QueryCommandInfo(vxwCommandKey key, uint32_t flags, uint32_t* previous)         \
    {                                                                                               \
        return CvxwItemGlue<T>::QueryInfo(this, m_CommandFlags, key, flags, previous);              \
    }                                                                                               \
    HRESULT T::MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)                       \
    {                                                                                               \
        return vxBuildPluginItems(CvxItemBuilder::Menu, m_PluginObject, flags, sink, counter, m_Provider); \
    }                                                                                               \
    HRESULT T::PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)                  \
    {                                                                                               \
        return vxBuildPluginItems(CvxItemBuilder::PopupMenu, m_PluginObject, flags, sink, counter,  \
                                  m_Provider);                                                      \
    }                                                                                               \
    HRESULT T::ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)                    \
    {                                                                                               \
        return vxBuildPluginItems(CvxItemBuilder::Toolbar, m_PluginObject, flags, sink, counter,    \
                                  m_Provider);                                                      \
    }

// The data-object factory and temporary data.
#include <Task/Data/DataObject.h>

#include <tq/hresult.h>

#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/DataContainer.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/PluginManager.h>

// Builds data elements from registered type descriptors. vxwCreateTemporaryData looks the
// descriptor up with vxwFindDataInfo and passes it to vxwCreateDataObject, which works in a fixed
// order: element, aggregated plug-in object, Init, container and, for a new value, InitNew. The
// container has to be set before InitNew, so that the first value is made on a fully bound data.
// Smart pointers hold the half-built parts, so a throw at a later step releases them.
CvxwEData* vxwCreateDataObject(CvxwEDataInfo* info, CvxwSymbolTable* symbolTable, const tq::wstring& name,
                               CvxwEBlock* owner, CvxwEData* dataGroup, IUnknown* offlineGroup, bool newValue)
{
    if (!info)
        tq::ThrowHr(E_POINTER);
    CTQComObject<CvxwEData>* made = nullptr;
    HRESULT hr = CTQComObject<CvxwEData>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CvxwEData> data(made);

    IUnknown* plugin = nullptr;
    hr = static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(info))->CreateNew(data->GetUnknown(), &plugin, u"");
    if (FAILED(hr)) {
        // A failed creation may still have filled the pointer. Init has not taken the object over
        // yet, so it is released here.
        if (plugin)
            plugin->Release();
        tq::ThrowHr(hr);
    }
    data->Init(plugin, owner, info, symbolTable, name, dataGroup);

    CTQComObject<CvxwDataContainer>* container = nullptr;
    hr = CTQComObject<CvxwDataContainer>::CreateInstance(&container);
    if (FAILED(hr) || !container)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CvxwDataContainer> held(container);
    container->Bind(data.get(), symbolTable ? symbolTable->m_Task : nullptr);
    container->m_Data = data.get();
    data->SetContainer(static_cast<IvxwContainer*>(container));

    if (newValue) {
        if (offlineGroup) {
            data->m_OfflineDataGroup = offlineGroup;
            data->InitNew();
            std::vector<CtqComPtr<CvxwEData>> grouped;
            {
                // Only the copy is made under the lock. The members are called after it is left,
                // and the copy's references keep them alive meanwhile.
                CtqSingleLock lock(data->m_DataLock);
                grouped = data->m_GroupedData;
            }
            for (const auto& member : grouped)
                member->SetOfflineDataGroup(offlineGroup, nullptr, false, false);
        } else {
            data->InitNew();
        }
    }
    // Detach passes the local reference on to the caller without counting it again.
    return data.Detach();
}

CvxwEDataInfo* vxwFindDataInfo(const GUID& type)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return nullptr;
    CtqSingleLock lock(manager->m_Lock);
    CvxwEBaseInfo* found = manager->GetInfoByType(type, false, false);
    // The kind is compared before the downcast, because the lookup can also find descriptors of
    // other kinds.
    return found && found->GetKind() == CvxwCacheable::kDataTypeKind ? static_cast<CvxwEDataInfo*>(found) : nullptr;
}

CtqComPtr<IvxwEData> vxwCreateTemporaryData(CvxwTask* task, const GUID& type)
{
    CtqComPtr<IvxwEData> result;
    CvxwEDataInfo* info = vxwFindDataInfo(type);
    if (!info)
        return result;
    // Without a task: the one table of the process, never destroyed.
    CvxwSymbolTable* table = task ? task->m_SymbolTable : vxwGetTemporaryDataTable();
    CtqComPtr<CvxwEData> data;
    // Attach takes over the reference the factory returns; an ordinary assignment would add a
    // second one and leak the data.
    data.Attach(vxwCreateDataObject(info, table, u"Temporary Data", nullptr, nullptr, nullptr, true));
    if (data)
        result = static_cast<IvxwEData8*>(data.get());
    return result;
}

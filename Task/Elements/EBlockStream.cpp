// The block's stream: the core chunks, the output data list, the inputs with their records, the
// blocklets, the element base and the parameter bindings, in that order; the version gates of
// older streams on the reader's side; the post-load and post-commit passes and the in-use list.
//
// Several chunk names are used more than once under one parent: each use adds a segment (its own
// header and fields) behind the previous one, and the reader takes them in the order written.
#include <Task/Elements/EBlock.h>

#include <optional>
#include <string>

#include <tq/hresult.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <Task/Data/DataList.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr const char16_t* kCoreChunk = u"vxwCore:4.0.0";
constexpr const char16_t* kDelaysChunk = u"vxwCore:4.1.0";
constexpr const char16_t* kDescriptionChunk = u"vxwCore:4.3.0";
constexpr const char16_t* kIdentityChunk = u"vxwCore:5.0.0";
constexpr const char16_t* kUserStepChunk = u"vxwCore:6.5.0";
constexpr const char16_t* kTipChunk = u"vxwCore4.1.0";
constexpr const char16_t* kInputRecordChunk = u"vxwCore:5.5.0";
constexpr const char16_t* kExternalInputChunk = u"vxwExternalInputData:";
constexpr const char16_t* kBlockletChunk = u"vxwBlocklet:";
constexpr const char16_t* kBindingsChunk = u"vxwProgramaticParameters";

// The smallest stored input: a data reference (header, two indexes, a GUID) and the enum type;
// in snapshot mode the reference is a header and a 64-bit identity.
constexpr ULONGLONG kMinStoredInput = 13 + 8 + 16 + 16;
constexpr ULONGLONG kMinSnapshotInput = 13 + 8 + 16;
// A blocklet: its type GUID at least; a binding: a name's length and a data reference.
constexpr ULONGLONG kMinStoredBlocklet = 16;
constexpr ULONGLONG kMinStoredBinding = 4 + 13;

using vxwChunks::BoundedCount;
using vxwChunks::Numbered;

// A writer over the named child of the parent's stream (made when there is none), with the
// parent's context and flags; empty when the stream cannot have children.
struct OutChild {
    OutChild(CvxwOutStream& parent, const char16_t* name)
    {
        stream.Attach(parent.CreateSubStream(name));
        if (stream)
            out.emplace(stream, parent.GetContext(), parent.GetFlags());
    }
    explicit operator bool() const { return out.has_value(); }
    CtqComPtr<ItqStream> stream;
    std::optional<CvxwOutStream> out;
};

// Whether the stream holds a byte behind its position (the position is kept).
bool HasMore(ItqStream* stream)
{
    ULONGLONG position = 0;
    ULONGLONG end = 0;
    if (FAILED(stream->Seek(0, TQSTREAM_SEEK_CUR, &position)) || FAILED(stream->Seek(0, TQSTREAM_SEEK_DATAEND, &end)))
        return true;
    stream->Seek(static_cast<LONG>(position), TQSTREAM_SEEK_SET, nullptr);
    return end > position;
}

// A reader over the next segment of the named child, when there is one: a child that ends
// where the previous segment stopped holds no further segment, which is the same as none.
struct InChild {
    InChild(CvxwInStream& parent, const char16_t* name)
    {
        stream.Attach(parent.OpenSubStream(name));
        if (stream && HasMore(stream))
            in.emplace(stream, parent.GetContext(), parent.GetFlags());
    }
    explicit operator bool() const { return in.has_value(); }
    CtqComPtr<ItqStream> stream;
    std::optional<CvxwInStream> in;
};

IvxwData* AsData(CvxwEData* data)
{
    return data ? static_cast<IvxwData*>(data) : nullptr;
}

// The framework data behind a data interface read from a reference, taking over its reference.
CtqComPtr<CvxwEData> TakeData(IvxwData* data)
{
    CtqComPtr<CvxwEData> eData = CvxwEData::FromUnknown(data);
    if (data)
        data->Release();
    return eData;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

bool CvxwEBlock::ActiveStyleOmitsBlockData()
{
    const CtqComPtr<CvxwEStyle> style = m_Task ? m_Task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    return style && style->OmitsBlockData() != 0;
}

STDMETHODIMP CvxwEBlock::Write(CvxwOutStream& out)
{
    try {
        WriteCore(out);
        const bool omitData = ActiveStyleOmitsBlockData();
        if (omitData)
            out << int32_t{0};
        else
            WriteDataList(CopyOutputs(), out, false);
        WriteInputs(out, omitData);
        WriteBlocklets(out);
        const HRESULT base = CvxwEBase::Write(out);
        if (FAILED(base))
            tq::ThrowHr(base);
        WriteProgrammaticParameters(out);
        return S_OK;
    } catch (...) {
        VXW_FAILURE(u"Failed to serialize block");
        return E_FAIL;
    }
}

void CvxwEBlock::WriteCore(CvxwOutStream& out)
{
    if (out.IsVersionAtLeast(2, 0, 0))
        out << static_cast<uint8_t>(m_IsDisabled ? 1 : 0);
    // A controller that is no longer listed has no position: it is stored as none, never as the
    // first block.
    CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
    CvxwEBlock* controller = nullptr;
    {
        CtqSingleLock lock(m_BlockLock);
        controller = m_LoopController;
    }
    m_LoopControllerIndex =
        controller && list && list->ContainsBlock(controller) ? static_cast<int32_t>(list->GetBlockIndex(controller)) : -1;
    if (OutChild core{out, kCoreChunk}) {
        core.out->operator<<(m_LoopControllerIndex);
        if (core.out->IsVersionAtLeast(4, 0, 3))
            *core.out << m_DefaultDescription;
    }
    if (OutChild delays{out, kDelaysChunk})
        *delays.out << m_PreDelay << m_PostDelay;
    if (OutChild description{out, kDescriptionChunk})
        *description.out << m_UserDescription;
    if (OutChild identity{out, kIdentityChunk})
        *identity.out << m_BlockID << m_UpdateRate;
    if (OutChild userStep{out, kUserStepChunk})
        *userStep.out << static_cast<uint8_t>(m_SavedAsUserStep ? 1 : 0);
}

void CvxwEBlock::WriteInputs(CvxwOutStream& out, bool omitData)
{
    OutChild segment{out, kCoreChunk};
    if (!segment)
        return;
    CvxwOutStream& s = *segment.out;
    if (omitData) {
        s << int32_t{0};
        return;
    }
    std::vector<CtqComPtr<CvxwEData>> inputs;
    std::vector<CvxwBlockInputInfo> records;
    {
        CtqSingleLock lock(m_BlockLock);
        inputs = m_Inputs;
        records = m_InputsInfo;
    }
    s << static_cast<int32_t>(inputs.size());
    VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", inputs.size() == records.size(),
                    u"Input data and enum type size mismatch.");
    const DWORD flags = s.GetFlags();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const CvxwBlockInputInfo record = i < records.size() ? records[i] : CvxwBlockInputInfo();
        IvxwData* data = AsData(inputs[i]);
        const HRESULT written = SerializeData(&data, segment.stream, flags & ~kvxwStreamReading);
        if (FAILED(written))
            tq::ThrowHr(written);
        s << record.enumType;
        if (OutChild tip{s, kTipChunk})
            *tip.out << record.tipDescription;
        if (OutChild input{s, kInputRecordChunk}) {
            *input.out << record.label << static_cast<uint8_t>(record.ignoresDataGroups ? 1 : 0)
                       << static_cast<uint8_t>(record.queryFlag ? 1 : 0) << static_cast<int32_t>(record.types.size());
            for (const GUID& type : record.types)
                *input.out << type;
        }
        if ((flags & kvxwStreamSnapshot) && inputs[i]) {
            // Data of no block (an external input) is written whole, so that a revert restores it.
            OutChild external{s, Numbered(kExternalInputChunk, i).c_str()};
            if (!external)
                continue;
            if (inputs[i]->GetCreator()) {
                *external.out << uint8_t{0};
            } else {
                *external.out << uint8_t{1};
                const HRESULT hr = inputs[i]->Write(*external.out);
                if (FAILED(hr))
                    tq::ThrowHr(hr);
            }
        }
    }
}

void CvxwEBlock::WriteBlocklets(CvxwOutStream& out)
{
    const std::vector<CtqComPtr<CvxwEBlocklet>> blocklets = CopyBlocklets();
    const DWORD flags = out.GetFlags();
    // A snapshot is read back into the same live blocklets: only their states, in list order.
    if (flags & kvxwStreamSnapshot) {
        for (const auto& blocklet : blocklets)
            blocklet->Write(out);
        return;
    }
    out << static_cast<int32_t>(blocklets.size());
    for (size_t i = 0; i < blocklets.size(); ++i) {
        GUID type = GUID_NULL;
        blocklets[i]->GetTypeGUID(&type);
        out << type;
        HRESULT hr = S_OK;
        if (flags & kvxwStreamInline) {
            hr = blocklets[i]->Write(out);
        } else {
            OutChild child{out, Numbered(kBlockletChunk, i).c_str()};
            if (!child)
                tq::ThrowHr(E_FAIL);
            hr = blocklets[i]->Write(*child.out);
        }
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
}

void CvxwEBlock::WriteProgrammaticParameters(CvxwOutStream& out)
{
    OutChild bindings{out, kBindingsChunk};
    if (!bindings)
        return;
    CvxwOutStream& s = *bindings.out;
    std::vector<std::pair<tq::wstring, CtqComPtr<CvxwEProgrammaticParameter>>> entries;
    {
        CtqSingleLock lock(m_BlockLock);
        entries.assign(m_BindableParameters.begin(), m_BindableParameters.end());
    }
    s << static_cast<int32_t>(entries.size());
    for (const auto& [name, parameter] : entries) {
        GUID id = GUID_NULL;
        CtqComPtr<IvxwEData> bound;
        if (parameter) {
            parameter->GetId(&id);
            parameter->GetBoundData(&bound);
        }
        s << name << id;
        const CtqComPtr<CvxwEData> eData = CvxwEData::FromUnknown(bound);
        IvxwData* data = AsData(eData);
        const HRESULT written = SerializeData(&data, bindings.stream, s.GetFlags() & ~kvxwStreamReading);
        if (FAILED(written))
            tq::ThrowHr(written);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

// The block type's name stands in for a block that was stored without one. A name the block was
// stored with is never replaced: the type's name is what every block of the type starts with, and
// replacing a stored name with it at each load would lose the names users gave their steps.
void CvxwEBlock::ApplyFixedName()
{
    const auto* type = dynamic_cast<const CvxwEBlockInfo*>(m_Info);
    if (!type || !GetNameText().empty())
        return;
    const tq::wstring fixed = type->GetDisplayName();
    if (!fixed.empty())
        SetNameRaw(fixed.c_str());
}

STDMETHODIMP CvxwEBlock::Read(CvxwInStream& in)
{
    const DWORD flags = in.GetFlags();
    const bool newCopy = (flags & kvxwStreamNewCopy) != 0;
    HRESULT result = S_OK;
    BeginUpdateInUseData();
    try {
        ReadCore(in);
        ReadOutputs(in);
        ReadInputs(in);
        ReadBlocklets(in);
        const HRESULT base = CvxwEBase::Read(in);
        if (FAILED(base))
            tq::ThrowHr(base);
        ApplyFixedName();
        if (!newCopy)
            ReadProgrammaticParameters(in);
        for (const auto& output : CopyOutputs()) {
            if (!output)
                continue;
            output->SetMarkRecursive(true);
            output->FixUpUserGroups();
        }
    } catch (HRESULT hr) {
        result = FAILED(hr) ? hr : E_FAIL;
    } catch (long hr) {
        result = FAILED(hr) ? static_cast<HRESULT>(hr) : E_FAIL;
    } catch (...) {
        result = E_FAIL;
    }
    EndUpdateInUseData(!newCopy);
    if (FAILED(result))
        return result;
    if (newCopy)
        PostLoadFromStorage2(0, in.GetStream(), flags);
    m_ExecutionStatus.ResetAfterLoad();
    if (!newCopy)
        m_JustLoaded = true;
    return S_OK;
}

void CvxwEBlock::ReadCore(CvxwInStream& in)
{
    const DWORD flags = in.GetFlags();
    if (in.IsVersionAtLeast(2, 0, 0)) {
        uint8_t disabled = 0;
        in >> disabled;
        m_IsDisabled = disabled != 0;
    }
    if (InChild core{in, kCoreChunk}) {
        if (!(flags & kvxwStreamSnapshot)) {
            // The block leaves its loop; pass 0 of the post-load links it again.
            CvxwEBlock* old = nullptr;
            {
                CtqSingleLock lock(m_BlockLock);
                old = m_LoopController;
                m_LoopController = nullptr;
            }
            if (old) {
                CtqSingleLock lock(old->m_BlockLock);
                old->m_LoopedBlocks.erase(this);
            }
        }
        m_LoopControllerIndex = -1;
        *core.in >> m_LoopControllerIndex;
        if (flags & kvxwStreamNewCopy) {
            // Next to a block in a loop, the new block takes the loop of the block that follows.
            const CtqComPtr<CvxwEBlock> context = FromUnknown(in.GetInsertionPoint());
            CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
            if (CvxwEBlock* next = context && list ? list->GetNextBlock(context) : nullptr) {
                CvxwEBlock* controller = nullptr;
                {
                    CtqSingleLock lock(next->m_BlockLock);
                    controller = next->m_LoopController;
                }
                if (controller != this) {
                    CtqSingleLock lock(m_BlockLock);
                    m_LoopController = controller;
                }
            }
        }
        if (core.in->IsVersionAtLeast(4, 0, 3))
            *core.in >> m_DefaultDescription;
    }
    // Older streams held other fields under this name.
    if (in.IsVersionAtLeast(4, 1, 5))
        if (InChild delays{in, kDelaysChunk})
            *delays.in >> m_PreDelay >> m_PostDelay;
    if (InChild description{in, kDescriptionChunk})
        *description.in >> m_UserDescription;
    if (InChild identity{in, kIdentityChunk}) {
        // Before 5.0.15 the id and the rate followed the disabled flag in the block's own stream.
        CvxwInStream& from = in.IsVersionAtLeast(5, 0, 15) ? *identity.in : in;
        GUID id = GUID_NULL;
        double rate = 0.0;
        from >> id >> rate;
        if (!(flags & kvxwStreamNewCopy))
            m_BlockID = id;
        m_UpdateRate = rate;
    }
    if (in.IsVersionAtLeast(6, 5, 3)) {
        if (InChild userStep{in, kUserStepChunk}) {
            uint8_t saved = 0;
            *userStep.in >> saved;
            m_SavedAsUserStep = saved != 0;
            if (m_SavedAsUserStep)
                m_LoopControllerIndex = -1;
        }
    }
}

void CvxwEBlock::ReadOutputs(CvxwInStream& in)
{
    std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    const size_t before = outputs.size();
    ReadDataList(outputs, in, m_Task, GetWorkAreaSymbolTable(), this, nullptr, nullptr);
    if (!(in.GetFlags() & kvxwStreamSnapshot)) {
        CtqSingleLock lock(m_BlockLock);
        for (size_t i = before; i < outputs.size(); ++i)
            m_Outputs.push_back(outputs[i]);
    }
    for (const auto& output : outputs)
        if (output)
            output->SetMarkRecursive(true);
}

void CvxwEBlock::ReadInputs(CvxwInStream& in)
{
    if (m_Task && m_Task->IsLoading() == S_OK)
        m_PendingInputs = true;
    InChild segment{in, kCoreChunk};
    if (!segment)
        return;
    CvxwInStream& s = *segment.in;
    int32_t stored = 0;
    s >> stored;
    const DWORD flags = s.GetFlags();
    const int32_t count = BoundedCount(stored, s, (flags & kvxwStreamSnapshot) ? kMinSnapshotInput : kMinStoredInput);
    const bool withChildren = s.IsVersionAtLeast(4, 1, 4);
    const bool inlineTip = s.IsVersionAtLeast(4, 1, 1) && !withChildren;
    for (int32_t i = 0; i < count; ++i) {
        IvxwData* read = nullptr;
        SerializeData(&read, segment.stream, flags | kvxwStreamReading);
        const CtqComPtr<CvxwEData> data = TakeData(read);
        GUID enumType = GUID_NULL;
        s >> enumType;
        tq::wstring tip;
        tq::wstring name;
        bool ignoresGroups = false;
        bool queryFlag = false;
        std::vector<GUID> types;
        if (inlineTip)
            s >> tip;
        if (withChildren) {
            if (InChild tipSegment{s, kTipChunk})
                *tipSegment.in >> tip;
            if (InChild record{s, kInputRecordChunk}) {
                CvxwInStream& r = *record.in;
                r >> name;
                if (r.IsVersionAtLeast(5, 5, 17)) {
                    uint8_t ignores = 0;
                    uint8_t query = 0;
                    int32_t n = 0;
                    r >> ignores >> query >> n;
                    ignoresGroups = ignores != 0;
                    queryFlag = query != 0;
                    types.resize(static_cast<size_t>(BoundedCount(n, r, 16)));
                    for (GUID& type : types)
                        r >> type;
                }
            }
            if ((flags & kvxwStreamSnapshot) && data) {
                if (InChild external{s, Numbered(kExternalInputChunk, static_cast<size_t>(i)).c_str()}) {
                    uint8_t whole = 0;
                    *external.in >> whole;
                    if (whole) {
                        const HRESULT hr = data->Read(*external.in);
                        if (FAILED(hr))
                            tq::ThrowHr(hr);
                    }
                }
            }
        }
        DataIsInput(data, enumType, ignoresGroups, static_cast<ULONG>(types.size()), types.empty() ? nullptr : types.data(),
                    queryFlag, tip, name, -1);
    }
}

void CvxwEBlock::ReadBlocklets(CvxwInStream& in)
{
    const DWORD flags = in.GetFlags();
    if (flags & kvxwStreamSnapshot) {
        for (const auto& blocklet : CopyBlocklets())
            blocklet->Read(in);
        return;
    }
    int32_t stored = 0;
    in >> stored;
    const int32_t count = BoundedCount(stored, in, kMinStoredBlocklet);
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    for (int32_t i = 0; i < count; ++i) {
        GUID type = GUID_NULL;
        in >> type;
        auto* info = manager ? dynamic_cast<CvxwEBlockletInfo*>(manager->GetInfoByType(type, false, true)) : nullptr;
        if (!info)
            tq::ThrowHr(0x80040104);
        IvxwBlockEngine* engine = m_Task ? m_Task->GetActiveExecutionEngine() : nullptr;
        CtqComPtr<IUnknown> made;
        if (engine)
            engine->CreateBlocklet(GetElementIdentity(), info, &made);
        const CtqComPtr<CvxwEBlocklet> blocklet = CvxwEBlocklet::FromUnknown(made);
        if (!blocklet)
            tq::ThrowHr(E_FAIL);
        CtqComPtr<IvxwEBlock> self;
        GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&self));
        blocklet->SetBlock(self.get());
        HRESULT hr = S_OK;
        if (flags & kvxwStreamInline) {
            hr = blocklet->Read(in);
        } else {
            InChild child{in, Numbered(kBlockletChunk, static_cast<size_t>(i)).c_str()};
            // A stored count names the child: without it the stream is damaged.
            if (!child)
                tq::ThrowHr(E_FAIL);
            hr = blocklet->Read(*child.in);
        }
        if (FAILED(hr))
            tq::ThrowHr(hr);
        AppendBlocklet(blocklet.get());
    }
}

void CvxwEBlock::ReadProgrammaticParameters(CvxwInStream& in)
{
    InChild bindings{in, kBindingsChunk};
    if (!bindings)
        return;
    CvxwInStream& s = *bindings.in;
    int32_t stored = 0;
    s >> stored;
    const int32_t count = BoundedCount(stored, s, kMinStoredBinding);
    const bool withIds = in.IsVersionAtLeast(6, 0, 2);
    for (int32_t i = 0; i < count; ++i) {
        tq::wstring name;
        GUID id = GUID_NULL;
        s >> name;
        if (withIds)
            s >> id;
        IvxwData* read = nullptr;
        SerializeData(&read, bindings.stream, s.GetFlags() | kvxwStreamReading);
        const CtqComPtr<CvxwEData> data = TakeData(read);
        CtqComPtr<CvxwEProgrammaticParameter> parameter;
        {
            CtqSingleLock lock(m_BlockLock);
            const auto found = m_BindableParameters.find(name);
            if (found != m_BindableParameters.end())
                parameter = found->second;
        }
        if (!parameter)
            continue;
        if (!IsEqualGUID(id, GUID_NULL))
            parameter->SetIdFromStream(id);
        parameter->SetBoundData(data ? static_cast<IvxwEData*>(static_cast<IvxwEData8*>(data.get())) : nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// After a load and a commit

STDMETHODIMP CvxwEBlock::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    m_ExecutionStatus.SetInStageCall(true);
    if (pass == 0 && m_LoopControllerIndex != -1) {
        CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
        CvxwEBlock* controller =
            list && m_LoopControllerIndex >= 0 && static_cast<size_t>(m_LoopControllerIndex) < list->GetCount()
                ? list->GetBlockFromIndex(static_cast<uint32_t>(m_LoopControllerIndex))
                : nullptr;
        // The block itself, or a block it already loops, would close the controller chain: refused
        // as a controller that is not there.
        if (!controller || !SetLoopController(controller))
            VXW_ASSERT_EXPR(u"m_LoopController", false, u"Unable to get streamed loop controller.");
    }
    for (const auto& output : CopyOutputs())
        if (output)
            output->PostLoadFromStorage2(pass, stream, flags);
    HRESULT result = S_OK;
    IvxwBase2* notification = nullptr;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(IID_IvxwBase2, reinterpret_cast<void**>(&notification))) && notification) {
        result = notification->PostLoadFromStorage2(pass, stream, flags);
        notification->Release();
    } else if (pass == 0 && m_PluginBlock) {
        result = m_PluginBlock->PostLoadFromStorage(stream);
    }
    m_ExecutionStatus.SetInStageCall(false);
    return result;
}

STDMETHODIMP CvxwEBlock::PostCommitToStorage(void* storage, ULONG pass)
{
    IvxwBase2* notification = nullptr;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(IID_IvxwBase2, reinterpret_cast<void**>(&notification))) && notification) {
        const HRESULT result = notification->PostCommitToStorage(storage, pass);
        notification->Release();
        return result;
    }
    return m_PluginBlock ? m_PluginBlock->PostCommitToStorage(storage) : S_OK;
}

void CvxwEBlock::AddInUseInfo(CvxwInUseInfoList& list)
{
    for (const auto& blocklet : CopyBlocklets())
        list.AddInUseInfo(blocklet->m_Info);
    if (ActiveStyleOmitsBlockData())
        return;
    std::vector<CtqComPtr<CvxwEData>> inputs;
    {
        CtqSingleLock lock(m_BlockLock);
        inputs = m_Inputs;
    }
    for (const auto& input : inputs)
        if (input)
            input->AddInUseInfo(list);
    for (const auto& output : CopyOutputs())
        if (output)
            output->AddInUseInfo(list);
}

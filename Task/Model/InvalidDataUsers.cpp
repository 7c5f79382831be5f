// The task's invalid-data users: the elements whose input data changed or went away, recorded while
// a command changes the task and re-evaluated (their pending changes applied and validated) until
// none is left.
#include <Task/Model/Task.h>

#include <utility>

#include <PluginInterface/AsyncJob.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <tq/hresult.h>

#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Utility/vxwDiagnostics.h>

namespace {

using ElementSet = std::set<CtqComPtr<IUnknown>, vxwComPtrLess>;

// The consumers of a data item: those of its topmost parent, collected through converted and
// grouped data.
void CollectConsumers(CvxwEData* data, std::set<IUnknown*>& into)
{
    std::set<IUnknown*> found;
    data->GetConsumers(found, true);
    into.insert(found.begin(), found.end());
}

// Whether the data can no longer be chosen by that consumer (hidden data count as available).
bool IsUnavailableFor(CvxwEData* data, IUnknown* consumer)
{
    CtqComPtr<IvxwEBlock> block;
    if (!consumer || FAILED(consumer->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&block))) ||
        !block)
        return false;
    return data->IsValidInput(block, 1) != S_OK;
}

// Records the consumers of the data and of its grouped members at any depth; a member reached
// twice (grouped data read from a stream may form a circle) is recorded once.
void AddConsumersOnce(CvxwTask& task, CvxwEData* data, std::set<CvxwEData*>& visited)
{
    if (!data || !visited.insert(data).second)
        return;
    std::set<IUnknown*> consumers;
    CollectConsumers(data, consumers);
    for (IUnknown* consumer : consumers)
        task.AddInvalidDataUser(consumer);
    std::vector<CtqComPtr<CvxwEData>> members;
    {
        CtqSingleLock lock(data->m_DataLock);
        members = data->m_GroupedData;
    }
    for (const CtqComPtr<CvxwEData>& member : members)
        AddConsumersOnce(task, member, visited);
}

}  // namespace

void CvxwTask::AddInvalidDataUser(IUnknown* element)
{
    // Undo and redo replay recorded states: nothing is to be re-evaluated then.
    if (IsInUndoRedo())
        return;
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    if (!element)
        return;
    // One entry per element, whichever of its interfaces is handed in.
    CtqComPtr<IUnknown> identity;
    if (FAILED(element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        identity = element;
    m_InvalidDataUsers.insert(std::move(identity));
}

void CvxwTask::AddInvalidDataConsumers(CvxwEData* data)
{
    std::set<CvxwEData*> visited;
    AddConsumersOnce(*this, data, visited);
}

void CvxwTask::RefreshInvalidDataUsers(const std::vector<CtqComPtr<CvxwEData>>& list, bool filter, bool defer)
{
    ElementSet users;
    for (const CtqComPtr<CvxwEData>& data : list) {
        if (!data)
            continue;
        std::set<IUnknown*> consumers;
        CollectConsumers(data, consumers);
        for (IUnknown* consumer : consumers)
            if (!filter || IsUnavailableFor(data, consumer))
                users.insert(CtqComPtr<IUnknown>(consumer));
    }
    if (!users.empty())
        UpdateInvalidDataUsers(users, defer);
}

void CvxwTask::UpdateInvalidDataUsers(const ElementSet& elements, bool defer, IUnknown* modifier)
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    CtqComPtr<IUnknown> change(modifier);
    if (!change) {
        CTQComObject<CvxwBlockModifier>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwBlockModifier>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        change = static_cast<IvxwBlockModifier*>(made);
    }
    for (const CtqComPtr<IUnknown>& element : elements)
        AddInvalidDataUser(element);
    // A re-evaluation that an apply of a running one reaches (its transaction's end, its data's
    // users) only records: the running loop takes them in its next pass, with its modifier and
    // within its bound, instead of a nested loop per apply.
    if (defer || m_ReevaluatingInvalidDataUsers)
        return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(m_ReevaluatingInvalidDataUsers);
    uint32_t passes = 0;
    while (!m_InvalidDataUsers.empty()) {
        if (++passes > kMaxReevaluationPasses) {
            // Elements that keep invalidating themselves or each other would hold the command for
            // good: the rest is dropped.
            VXW_ASSERT_TEXT_(1, u"passes <= kMaxReevaluationPasses", false,
                             u"Invalid-data users keep invalidating each other; the rest is dropped.");
            ElementSet dropped;
            dropped.swap(m_InvalidDataUsers);
            break;
        }
        ElementSet pass;
        pass.swap(m_InvalidDataUsers);
        for (const CtqComPtr<IUnknown>& element : pass) {
            // A data item or a tool recorded by a plug-in has no parameters to apply.
            if (!CvxwEBlock::FromUnknown(element))
                continue;
            DoValidateForApply(false, element, nullptr, change);
        }
    }
}

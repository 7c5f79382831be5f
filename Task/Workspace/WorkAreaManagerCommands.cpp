// The work-area manager's commands: its class-wide table, which holds the toolbar button's command
// alone (picking a work area sends the task's selection command, which the task's table handles),
// the states the manager keeps for the table's commands, and the lookups the host's calls run.
// Dispatch takes no lock: the host calls on its user-interface thread.
#include <Task/Workspace/WorkAreaManager.h>

#include <Task/Core/StaticTables.h>

namespace {

// Constant-initialised; the start-up table builds and destroys it.
CvxwStatic<CvxCommandTables<CvxwWorkAreaManager>> s_Tables;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

void CvxwWorkAreaManager::InitCommandTables()
{
    // No state entries and no chains: the button's state is the manager's own.
    s_Tables.Construct().AddExecute(CMDID_WorkAreaButton, &CvxwWorkAreaManager::OnWorkAreaButton);
}

void CvxwWorkAreaManager::DestroyCommandTables()
{
    s_Tables.Destroy();
}

void vxwInitWorkAreaManagerCommands()
{
    CvxwWorkAreaManager::InitCommandTables();
}

void vxwDestroyWorkAreaManagerCommands()
{
    CvxwWorkAreaManager::DestroyCommandTables();
}

void CvxwWorkAreaManager::OnWorkAreaButton()
{
    // The button only opens its list; an entry picked there sends the selection command to the
    // task.
}

void CvxwWorkAreaManager::BuildCommandStateMap()
{
    // Left unbuilt outside the library's lifetime, so that a later call still fills it.
    if (m_CommandStatesBuilt || !s_Tables.IsBuilt())
        return;
    for (const auto& entry : s_Tables->ExecuteTable())
        m_CommandStates.emplace(entry.first.Guid, entry.first.Flags);
    m_CommandStatesBuilt = 1;
}

// ---------------------------------------------------------------------------------------------
// The host's calls

STDMETHODIMP CvxwWorkAreaManager::QueryCommand(vxwCommandKey key, uint32_t* state)
{
    if (!state)
        return E_POINTER;
    BuildCommandStateMap();
    const auto found = m_CommandStates.find(key.Guid);
    if (found == m_CommandStates.end())
        return CvxCommand::QueryCommand(key, state);
    *state = found->second;
    return S_OK;
}

STDMETHODIMP CvxwWorkAreaManager::QueryCommandInfo(vxwCommandKey key, uint32_t state, uint32_t* previous)
{
    if (!previous)
        return E_POINTER;
    BuildCommandStateMap();
    const auto found = m_CommandStates.find(key.Guid);
    if (found == m_CommandStates.end())
        return CvxCommand::QueryCommandInfo(key, state, previous);
    *previous = found->second;
    found->second = state;
    // The host would hear of the change through the server site of the item's explorer provider;
    // no provider exists in this system, so the state is stored and nobody is told.
    return S_OK;
}

HRESULT CvxwWorkAreaManager::ExecuteHandler(vxwCommandKey key)
{
    return s_Tables.IsBuilt() ? s_Tables->DispatchExecute(this, key) : CvxCommand::NotHandled();
}

HRESULT CvxwWorkAreaManager::StateHandler(vxCommandState* state)
{
    if (!state)
        return E_POINTER;
    return s_Tables.IsBuilt() ? s_Tables->DispatchState(this, state) : CvxCommand::NotHandled();
}

HRESULT CvxwWorkAreaManager::CommandRequestHandler(void*)
{
    return CvxCommand::NotHandled();
}

HRESULT CvxwWorkAreaManager::KeyStateHandler(vxwCommandKey*)
{
    return CvxCommand::NotHandled();
}

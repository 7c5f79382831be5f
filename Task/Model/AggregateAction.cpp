#include <Task/Model/AggregateAction.h>

#include <Utility/vxwDiagnostics.h>

STDMETHODIMP CvxwAggregateAction::AddAction(IvxwPluginAction* action, BOOL doNow)
{
    if (!action)
        return E_POINTER;
    auto* wrapper = new CvxwActionWrapper(action);
    if (!doNow)
        wrapper->SetDoneFlag(true);
    CtqAggregateAction::AddAction(wrapper);
    return S_OK;
}

void CvxwActionWrapper::Do(bool redo)
{
    if (!m_Action)
        return;
    try {
        m_Action->Do(redo ? TRUE : FALSE);
    } catch (...) {
        VXW_FAILURE(redo ? u"A plug-in action failed while it was redone." : u"A plug-in action failed while it was undone.");
    }
}

void CvxwAggregateActionWrapper::Do(bool redo)
{
    if (m_Aggregate)
        m_Aggregate->SetDone(redo);
}

CtqComPtr<CTQComObject<CvxwAggregateAction>> vxwAddAggregateAction(CtqActionStack* stack)
{
    CtqComPtr<CTQComObject<CvxwAggregateAction>> aggregate;
    aggregate.Attach(tqCreateObject<CvxwAggregateAction>());
    aggregate->SetDoneFlag(true);
    auto* wrapper = new CvxwAggregateActionWrapper(aggregate);
    wrapper->SetDoneFlag(true);
    if (stack)
        stack->AddAction(wrapper);
    else
        delete wrapper;
    return aggregate;
}

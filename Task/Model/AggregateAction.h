// The undo classes through which a plug-in adds its own undoable changes to a task's history: the
// aggregate it is handed (CvxwAggregateAction), the action that calls one of the plug-in's action
// objects (CvxwActionWrapper) and the action that puts the aggregate on a task's action stack
// (CvxwAggregateActionWrapper).
#pragma once

#include <tqcom/tqcom.h>
#include <tqundo/tqaction.h>

#include <PluginInterface/vxwUndoInterfaces.h>

// Reference-counted: when its last reference goes, it and its children are deleted. Its children
// are CvxwActionWrapper objects, replayed in order and reverted in reverse order.
class VXW_INTERNAL CvxwAggregateAction : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                         public IvxwAggregateAction,
                                         public CtqAggregateAction {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwAggregateAction)
        TQ_INTERFACE_ENTRY(IvxwAggregateAction)
    TQ_END_INTERFACE_MAP()

    CvxwAggregateAction() : CtqAggregateAction(tq::wstring()) {}

    // Wraps the action (a reference) and adds it to the child stack: performed at once with doNow
    // TRUE, taken as made with FALSE. 0; E_POINTER for no action, which adds nothing.
    STDMETHOD(AddAction)(IvxwPluginAction* action, BOOL doNow) override;
    STDMETHOD(Placeholder4)() override { return E_NOTIMPL; }
    using CtqAggregateAction::AddAction;
};

// Calls the plug-in's action object: Do(TRUE) to perform, Do(FALSE) to revert. What the object
// throws is caught and reported, so that an undo or redo goes on with the other actions.
class VXW_INTERNAL CvxwActionWrapper : public CtqAction {
public:
    explicit CvxwActionWrapper(IvxwPluginAction* action) : CtqAction(tq::wstring()), m_Action(action) {}
    void Do(bool redo) override;

private:
    CtqComPtr<IvxwPluginAction> m_Action;
};

// Holds one reference to the aggregate and performs or reverts it with itself.
class VXW_INTERNAL CvxwAggregateActionWrapper : public CtqAction {
public:
    explicit CvxwAggregateActionWrapper(CTQComObject<CvxwAggregateAction>* aggregate)
        : CtqAction(tq::wstring()), m_Aggregate(aggregate)
    {
    }
    void Do(bool redo) override;

private:
    CtqComPtr<CTQComObject<CvxwAggregateAction>> m_Aggregate;
};

// A new aggregate for a plug-in, marked done and added through a wrapper marked done to the stack
// (the open transaction's current action stack), so that the actions the plug-in adds are made as
// they arrive and undone and redone with the stack's entry. The aggregate comes back referenced.
// A failed creation is thrown as its code.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwAggregateAction>> vxwAddAggregateAction(CtqActionStack* stack);

// The target of one code-generation run: the task's elements (the active style and its
// sub-styles, session items, blocks and data) describe their code to it, and it remembers for
// every element and phase which items the element added. At the end it becomes the recipe that
// is handed to the caller or to the engine's code generator. One target serves one run on one
// pool thread; it has no lock of its own.
//
// The class is spread over one source file per concern:
//   GenerateCodeTarget.cpp   the collections, the target and context interfaces, entering an
//                            element, the data's two calls
//   GenerateCodePasses.cpp   one run: the phases over the style tree, the session items and
//                            the blocks, the black-box fallback
//   GenerateCodeScheduling.cpp  the order of a cluster's blocks and of their device and execute
//                            code, and the loops
//   GenerateCodeRecipe.cpp   the recipe record, the engine filter and freeing a recipe
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwCodeGenerationRecipe.h>
#include <PluginInterface/vxwCodeGenerationTarget.h>
#include <Task/CodeGen/CodeGenerationSink.h>

class CvxwEBlock;
class CvxwEStyle;
class CvxwTask;

class VXW_INTERNAL CvxwGenerateCodeTarget : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                            public IvxwGenerateCodeTarget7,
                                            public IvxwGenerateCodeContext2,
                                            public IvxwCodeGenerationSink {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwGenerateCodeTarget)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeTarget, IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeTarget2, IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeTarget3, IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeTarget4, IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeTarget5, IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeTarget6, IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY(IvxwGenerateCodeTarget7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenerateCodeContext, IvxwGenerateCodeContext2)
        TQ_INTERFACE_ENTRY(IvxwGenerateCodeContext2)
    TQ_END_INTERFACE_MAP()

    // ---- Records ---------------------------------------------------------------------------
    struct CodeGenValue {
        tq::wstring name;
        // Owned: a copy of the caller's value, cleared when the item goes.
        VARIANT value;
    };
    struct CodeGenLink {
        tq::wstring name;
        uint32_t itemIndex = 0;
        tq::wstring text;
    };
    struct CodeGenItem {
        tq::wstring ownerPath;
        tq::wstring text;
        std::vector<CodeGenValue> values;
        std::vector<CodeGenLink> links;
    };
    struct CodeGenDataEntry {
        tq::wstring name;
        tq::wstring linkSourceName;
        // The item that was last when the data was first referenced.
        uint32_t itemIndex = 0;
        CtqComPtr<IUnknown> data;
    };
    struct CodeGenNamedPair {
        tq::wstring first;
        tq::wstring second;
    };
    struct ElementPhaseRange {
        uint32_t first = 0;
        uint32_t last = 0;
    };
    struct StageInfo {
        std::set<CvxwEBlock*> remainingBlocks;
        bool started = false;
    };

    CvxwGenerateCodeTarget();
    virtual ~CvxwGenerateCodeTarget();
    CvxwGenerateCodeTarget(const CvxwGenerateCodeTarget&) = delete;
    CvxwGenerateCodeTarget& operator=(const CvxwGenerateCodeTarget&) = delete;

    // ---- GenerateCodeTarget.cpp --------------------------------------------------------------
    // Once, before the pass: the engine, the code generator (may be null; bound here to the
    // options, which are the generic options when none are given) and where the recipe goes (may
    // be null: then to the generator). A failing creation of the generic options throws.
    void Init(const GUID& engine, IUnknown* generator, IUnknown* options, vxwCodeGenerationRecipe** recipe);
    // Before the black-box fallback: everything the elements described goes.
    void Reset();
    // IvxwCodeGenerationSink: the code of one data (phase 23) and of one use of it (phase 0).
    HRESULT FillItemInfo(CvxwEData* data) override;
    HRESULT FillDataItemInfo(CvxwEData* data, CvxwEBase* other, bool direction) override;
    // The head of every element call: the element's code path for the engine, resolved against
    // the folder of its plug-in module; the current element and phase; its range for the phase
    // starting at the item count.
    void EnterElement(IUnknown* element, const tq::wstring& codePath, uint32_t phase);
    // A code path resolved against the folder of the module that registered the element's type
    // (only normalised without one); an empty path stays empty.
    static tq::wstring ResolveElementPath(IUnknown* element, const tq::wstring& codePath);
    // The black-box request and a task error of kind 1 abort the pass (E_FAIL is thrown).
    void CheckBlackBox();
    void CheckErrorState();
    // The range of (element, phase), made as {0, 0} when missing.
    ElementPhaseRange& RangeOf(IUnknown* element, int32_t phase);
    // The index of the last item: the item count minus one (0xFFFFFFFF without items).
    uint32_t LastItemIndex() const { return static_cast<uint32_t>(items.size()) - 1; }
    HRESULT AddElementLink(IUnknown* element, BSTR name, LONG offset, BSTR text, uint32_t phase);
    CodeGenDataEntry* FindDataEntry(IUnknown* data);

    // IvxwGenerateCodeTarget .. 7
    STDMETHOD(GetOptions)(IUnknown** options) override;
    STDMETHOD(AddItem)(BSTR text) override;
    STDMETHOD(AddItemValue)(BSTR name, VARIANT* value) override;
    STDMETHOD(AddItemLink)(BSTR name, LONG offset, BSTR text) override;
    STDMETHOD(AddElementItemLink)(IUnknown* element, BSTR name, LONG offset, BSTR text) override;
    STDMETHOD(AddElementItemLink2)(IUnknown* element, BSTR name, LONG offset, BSTR text) override;
    STDMETHOD(AddDataReference)(IUnknown* data, BSTR text) override;
    STDMETHOD(AddInputEntry)(BSTR name, BSTR text) override;
    STDMETHOD(AddMarkedEntry)(BSTR name, BSTR text) override;
    STDMETHOD(SetRecipeText1)(BSTR text) override;
    STDMETHOD(SetRecipeText2)(BSTR text) override;
    STDMETHOD(SetRecipeText3)(BSTR text) override;
    STDMETHOD(SetRecipeText4)(BSTR text) override;
    STDMETHOD(AddNamedPair)(BSTR first, BSTR second) override;
    STDMETHOD(SetIncludeDataEntries)(LONG include) override;
    STDMETHOD(AddItemLinkForPhase)(BSTR name, LONG offset, ULONG phase, BSTR text) override;
    STDMETHOD(AddElementItemLinkForPhase)(IUnknown* element, BSTR name, LONG offset, ULONG phase, BSTR text) override;
    STDMETHOD(AddElementItemLinkForPhase2)(IUnknown* element, BSTR name, LONG offset, ULONG phase, BSTR text) override;
    STDMETHOD(GetClusterInfo)(ULONG* cluster, ULONG* stageCluster) override;
    STDMETHOD(SetDataLinkSource)(IUnknown* data, BSTR text) override;
    STDMETHOD(RequestBlackBoxGeneration)() override;
    STDMETHOD(SetCurrentElement)(IUnknown* element) override;
    // IvxwGenerateCodeContext .. 2
    STDMETHOD(ReportMsgInfo)(IUnknown* object, ULONG value, const vxwMsgInfo* info) override;
    STDMETHOD(Reserved4)() override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(SetOutputPath)(BSTR path) override;
    STDMETHOD(GetOutputPath)(BSTR* path) override;

    // ---- GenerateCodePasses.cpp --------------------------------------------------------------
    // One run over the task (called with the task locked, on the job's thread): the recipe's
    // result, the code a plug-in threw, E_FAIL after a crash, or the black-box run's result.
    // The task's code-generation flag is clear and the task unbound on every way out.
    HRESULT GenerateCode(CvxwTask* task);
    HRESULT GenerateBlackBoxCode(CvxwTask* task);
    // A style and, depth first, its sub-styles; then the checks.
    void GenerateCodeForStyle(CvxwEStyle* style, uint32_t phase);
    // Every session item that takes part, for phases 8, 9, 21 and 22; then the checks.
    void GenerateCodeForSessionItems(uint32_t phase);
    // One block visit, with the stage-dependency cluster it opens or closes.
    void DoGenerateCode(CvxwEBlock* block, uint32_t phase);

    // ---- GenerateCodeScheduling.cpp ----------------------------------------------------------
    using BlockSet = std::set<CvxwEBlock*>;
    using BlockOrder = std::vector<CvxwEBlock*>;
    // The cluster's blocks in the order the style and the session items give; each block of the
    // set exactly once whatever they leave in the array.
    void OrderClusterBlocks(const BlockSet& blocks, BlockOrder& order);
    // The device and execute code of one cluster's blocks, in the order their stage
    // dependencies, stage-dependency clusters and loops allow.
    void ScheduleCluster(const BlockOrder& order);
    // A loop controller's loop: its blocks among `blocks` wrapped by its own phases.
    void GenerateLoopCode(const BlockOrder& blocks, CvxwEBlock* controller);
    bool IsEligible(CvxwEBlock* block) const;
    // The device sweeps, repeated until one generates nothing: whether any generated something.
    bool SweepDevices(const BlockOrder& blocks);

    // ---- GenerateCodeRecipe.cpp --------------------------------------------------------------
    // The recipe of what was collected: handed out (the caller frees it) or handed to the
    // generator and freed; the generator's result, else S_OK.
    HRESULT BuildRecipe();
    // Keeps of a text only the sections meant for this target's engine.
    void FilterRecipeForEngine(tq::wstring& text) const;

    // ---- Members, in the order of the target's description ----------------------------------
    std::vector<CodeGenDataEntry> dataEntries;
    std::vector<CodeGenItem> items;
    std::map<IUnknown*, std::map<int32_t, ElementPhaseRange>> elementRanges;
    std::vector<CodeGenLink> markedList;
    std::vector<CodeGenLink> inputList;
    tq::wstring currentElementPath;
    CtqComPtr<IUnknown> codeGenerator;
    CtqComPtr<IUnknown> callerOptions;
    CtqComPtr<IUnknown> runOptions;
    CtqComPtr<IUnknown> currentElement;
    uint32_t currentPhase = 0;
    GUID engineGuid = GUID_NULL;
    vxwCodeGenerationRecipe** recipeOut = nullptr;
    // Bound for the duration of one pass, null otherwise.
    CvxwTask* task = nullptr;
    tq::wstring recipeText1;
    tq::wstring recipeText2;
    tq::wstring recipeText3;
    tq::wstring recipeText4;
    std::vector<CodeGenNamedPair> textPairs;
    bool includeDataEntries = true;
    std::map<uint32_t, StageInfo> m_StageDependentSubClusters;
    uint32_t currentStageCluster = 0xFFFFFFFF;
    bool widenToAllClusters = false;
    bool widenToOutsiders = false;
    uint32_t currentClusterIndex = 0;
    bool blackBoxRequest = false;
    tq::wstring outputPath;
    // The loop controllers whose loop is being generated (a stored project can make a
    // controller loop itself; it is never entered again).
    std::set<CvxwEBlock*> loopsInProgress;
};

// Frees a recipe and everything it owns (null is ignored); only the fields within its cbSize are
// read, so a record of an earlier, shorter version frees only what it has.
VXW_INTERNAL void vxwFreeCodeGenerationInfo(vxwCodeGenerationRecipe* recipe);

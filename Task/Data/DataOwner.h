// What a data asks of the block that owns it, beside the block's element base: whether the block
// is inside its in-use-data update (its outputs are then named and filed when the update ends)
// and which symbol table its work area keeps data in. The block implements it on its identity; an
// owner without it counts as outside every update and is not checked for its work area.
#pragma once

#include <tqcom/tqcom.h>
#include <tq/interface.h>

class CvxwSymbolTable;

TQ_INTERFACE(IvxwDataOwnerBlock, IUnknown, "1237D03A-BFD9-4823-956A-E1EEA749FE4F")
{
    // True while the block's in-use-data update runs.
    STDMETHOD_(bool, IsInUpdateInUseData)() PURE;
    // The data table of the block's real work area; null when it has none.
    STDMETHOD_(CvxwSymbolTable*, GetWorkAreaSymbolTable)() PURE;
};

// The records and thunks of the modules this library loads on first use.
#include <tqdelay/tqdelayed.h>

TQ_DELAYLOAD_RECORD_DEFINE(ZEZudade, "ZEZudade.dll", TQ_DELAYLOAD_ZEZUDADE)
TQ_DELAYLOAD_RECORD_DEFINE(gdiplus, "gdiplus.dll", TQ_DELAYLOAD_GDIPLUS)
TQ_DELAYLOAD_RECORD_DEFINE(advapi32, "advapi32.dll", TQ_DELAYLOAD_ADVAPI32)
TQ_DELAYLOAD_RECORD_DEFINE(tqveximp, "tqveximp.dll", TQ_DELAYLOAD_TQVEXIMP)

namespace tqdelay {
TQ_DELAYLOAD_ZEZUDADE(TQ_DELAYLOAD_THUNK, ZEZudade)
TQ_DELAYLOAD_GDIPLUS(TQ_DELAYLOAD_THUNK, gdiplus)
TQ_DELAYLOAD_ADVAPI32(TQ_DELAYLOAD_THUNK, advapi32)
TQ_DELAYLOAD_TQVEXIMP(TQ_DELAYLOAD_THUNK, tqveximp)
}  // namespace tqdelay

// Helpers of the loading tests.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "kit/files.h"
#include "kit/fixture.h"

namespace loadtest {

using tqkit::ModuleCalls;
using tqkit::ShiftFileTime;
using tqkit::WriteFileText;

}  // namespace loadtest

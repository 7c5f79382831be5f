// Modules: loading, exports, file names, and their resources.
#pragma once

#include <windef.h>
#include <winerror.h>

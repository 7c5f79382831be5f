// System information and clocks.
#pragma once

#include <windef.h>
#include <winerror.h>

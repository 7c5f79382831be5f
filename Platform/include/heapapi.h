// Process heaps and global memory.
#pragma once

#include <windef.h>
#include <winerror.h>

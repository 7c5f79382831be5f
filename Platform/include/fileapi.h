// Files, temporary files and folders.
#pragma once

#include <windef.h>
#include <winerror.h>

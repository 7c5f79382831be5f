// Test control: files, the registry and folders.
#pragma once

#include <windef.h>
#include <tq/wstring.h>

// Test control: modules and resources.
#pragma once

#include <windef.h>
#include <tq/wstring.h>

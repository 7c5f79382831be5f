// Test control: input injected as a person would, the tick clock.
#pragma once

#include <windef.h>
#include <tq/wstring.h>

// File mappings and views.
#pragma once

#include <windef.h>
#include <winerror.h>

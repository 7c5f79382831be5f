// The object library: reference-counted objects behind versioned interfaces.
#pragma once

#include <tqcom/tqcomimpl.h>
#include <tqcom/tqcomtl.h>

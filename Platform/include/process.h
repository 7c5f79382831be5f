// The C runtime's thread start (_beginthreadex).
#pragma once

#include <windef.h>
#include <winerror.h>

// Storage interfaces: ILockBytes, IStream, IStorage.
#pragma once

#include <windef.h>
#include <winerror.h>

// What the playback-run tests share with their plug-in module (RecordedKit.vxw): its data type,
// whose objects replay a recorded series of time stamps, and the export that gives an element its
// series.
#pragma once

#include <windows.h>

namespace recordedkit {

constexpr GUID kTypeRecorded = {0x5EC0DED1, 0x0001, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// The series (time stamps, sorted by the module) and the probe label of the element whose
// aggregated object is the module's; a null series forgets it.
using SetSeriesFn = void (*)(IUnknown* outer, const char* label, const double* times, ULONG count);
// Called on the advancing thread after each advance with the label and the probe's line; null
// stops the calls.
using ObserverFn = void (*)(void* context, const char* label, const char* what);
using SetObserverFn = void (*)(ObserverFn observer, void* context);

}  // namespace recordedkit

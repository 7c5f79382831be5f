// The simulated printers of the machine, as the device-context code asks about them.
#pragma once

#include <tq/wstring.h>

namespace tqplat::commdlg {

bool PrinterExists(const tq::wstring& name);

}  // namespace tqplat::commdlg

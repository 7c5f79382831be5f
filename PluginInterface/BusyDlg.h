// The busy dialog shown over a long operation. The dialog belongs to the assistant UI provider
// module ("UI Providers\AsstntUI.vxx"); these two forward to its exports.
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>

// Shows the dialog over owner with the text; cookie receives what cancels it. E_FAIL when the
// provider or its export is missing, else the provider's answer.
VXW_INTERNAL HRESULT vxwDisplayBusyDlg(HWND owner, LPCWSTR message, DWORD* cookie);
// Closes the dialog of the cookie; E_FAIL as above.
VXW_INTERNAL HRESULT vxwCancelBusyDlg(DWORD cookie);

// Test control of the platform stand-in: what a person or the system would otherwise do. Every
// function lives in namespace tqsim.
#pragma once

#include <tqsim/clipboard.h>
#include <tqsim/commctrl.h>
#include <tqsim/commdlg.h>
#include <tqsim/dragdrop.h>
#include <tqsim/debug.h>
#include <tqsim/gdi.h>
#include <tqsim/kernel.h>
#include <tqsim/loader.h>
#include <tqsim/ole.h>
#include <tqsim/shell.h>
#include <tqsim/storage.h>
#include <tqsim/sysinfo.h>

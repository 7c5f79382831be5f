// What CodeGenKit.vxw registers: one code generator of this GUID and name.
#pragma once

#include <windows.h>
#include <tq/interface.h>

namespace codegenkit {

constexpr GUID kGenerator = tq::MakeGuid("6C0D3A71-58E2-4B9F-A1C4-2D7E9F30B815");
constexpr const char16_t* kGeneratorName = u"Test Generator";

}  // namespace codegenkit

// The 40-byte records that cross the plug-in boundary and the exported interface: the execution
// status record and the message record. Both have one layout (natural alignment, 64-bit): a size
// that the writer sets and readers test before the last two fields, a code or kind, a text, a
// 32-bit value in an 8-byte slot, a second text and a last u32. The texts belong to the record's
// holder.
#pragma once

#include <cstddef>

#include <windows.h>

struct vxwExecutionStatusInfo {
    DWORD cbSize;   // 40 for the full record; source and kind exist only from 40 on
    DWORD code;     // kind of status; the framework's own use 5
    BSTR message;
    DWORD value;    // carried along unchanged; the slot's upper half is padding
    BSTR source;    // the second text: the status's title
    DWORD kind;     // 1 marks an error
};

struct vxwMsgInfo {
    DWORD cbSize;   // 40 for the full record; caption and severity exist only from 40 on
    DWORD kind;     // the framework's own errors use 5
    BSTR message;
    DWORD context;  // carried along unchanged; the slot's upper half is padding
    BSTR caption;
    DWORD severity; // 1 (the default) or 2
};

static_assert(sizeof(vxwExecutionStatusInfo) == 40, "vxwExecutionStatusInfo is 40 bytes");
static_assert(offsetof(vxwExecutionStatusInfo, code) == 4 && offsetof(vxwExecutionStatusInfo, message) == 8 &&
                  offsetof(vxwExecutionStatusInfo, value) == 16 && offsetof(vxwExecutionStatusInfo, source) == 24 &&
                  offsetof(vxwExecutionStatusInfo, kind) == 32,
              "vxwExecutionStatusInfo layout");
static_assert(sizeof(vxwMsgInfo) == 40, "vxwMsgInfo is 40 bytes");
static_assert(offsetof(vxwMsgInfo, kind) == 4 && offsetof(vxwMsgInfo, message) == 8 && offsetof(vxwMsgInfo, context) == 16 &&
                  offsetof(vxwMsgInfo, caption) == 24 && offsetof(vxwMsgInfo, severity) == 32,
              "vxwMsgInfo layout");

// The size from which a record has its last two fields.
constexpr DWORD kvxwFullRecordSize = 40;

#pragma once
// Scalar types and error codes of the host API, with the host's names and widths (long is 32 bits
// on the 64-bit Windows host, so A_long is a 32-bit integer everywhere).

#include <cstddef>
#include <cstdint>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_u_short A_UTF16Char;
typedef uint64_t A_u_longlong;
typedef intptr_t A_intptr_t;
typedef void* A_Handle;
typedef A_long A_Fixed;
// Enumerations the host stores in one byte.
typedef A_char A_LegacyEnumType;

typedef A_long A_Err;
typedef A_long PF_Err;
typedef A_char PF_Boolean;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamType;
typedef A_long PF_Cmd;
typedef A_long PF_ModeFlags;
typedef A_long PF_Quality;
typedef A_long PF_CursorType;
typedef A_short PF_App_ColorType;
typedef A_short PF_EyeDropperSampleMode;
typedef A_LegacyEnumType PF_FontStyleSheet;

// Calling-convention marker of host function tables; x64 Windows has a single convention.
#define SPAPI

enum {
    A_Err_NONE = 0,
    A_Err_GENERIC = 1,
    A_Err_STRUCT = 2,
    A_Err_PARAMETER = 3,
    A_Err_ALLOC = 4,
    A_Err_WRONG_THREAD = 5,
    A_Err_CONST_PROJECT_MODIFICATION = 6,
    A_Err_MISSING_SUITE = 13
};

enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

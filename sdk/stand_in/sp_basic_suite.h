#pragma once
// The host's basic suite: the service that hands out every other suite by name and version.

#include "ae_basic_types.h"

typedef int SPErr;
typedef int SPBoolean;

#define kSPBasicSuite "SP Basic Suite"
#define kSPBasicSuiteVersion 4

typedef struct SPBasicSuite {
    SPAPI SPErr (*AcquireSuite)(const char* name, int version, const void** suite);
    SPAPI SPErr (*ReleaseSuite)(const char* name, int version);
    SPAPI SPBoolean (*IsEqual)(const char* token1, const char* token2);
    SPAPI SPErr (*AllocateBlock)(size_t size, void** block);
    SPAPI SPErr (*FreeBlock)(void* block);
    SPAPI SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newBlock);
    SPAPI SPErr (*Undefined)(void);
} SPBasicSuite;

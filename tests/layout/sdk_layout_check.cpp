// Compiled into the build against the real SDK: the same layout facts, checked on the SDK's
// headers.
#include "sdk_layout_facts.h"

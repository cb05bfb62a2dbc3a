/*
 * One function-local static instance, built on first call, shared by every caller.
 */
#include "plugin/host/plugin_globals.h"

namespace tfx {

PluginGlobals& Globals() {
    static PluginGlobals globals;
    return globals;
}

}  // namespace tfx

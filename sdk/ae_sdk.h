#pragma once
// The one include point for the host API. The plug-in, the simulated host and the tools include
// only this file, so that switching to the real After Effects SDK is a build setting.

#if defined(TETRAFIX_REAL_AE_SDK)

// AEConfig.h settles the platform for every other SDK header, so it comes first.
#include "AEConfig.h"
#include "A.h"
#include "AE_Macros.h"
#include "SPBasic.h"
#include "AE_GeneralPlug.h"
#include "AE_EffectSuites.h"
#include "AE_EffectCBSuites.h"

#else

#include "stand_in/ae_basic_types.h"
#include "stand_in/ae_handles.h"
#include "stand_in/ae_values.h"
#include "stand_in/sp_basic_suite.h"
#include "stand_in/ae_hooks.h"
#include "stand_in/ae_app_suites.h"
#include "stand_in/ae_project_suites.h"
#include "stand_in/ae_render_suites.h"
#include "stand_in/ae_stream_suites.h"
#include "stand_in/ae_marker_suite.h"

#endif

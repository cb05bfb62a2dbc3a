#pragma once
// Opaque handles and ids the host hands out. Only the host looks inside a handle; distinct struct
// tags keep one kind of handle from being passed where another is expected.

#include "ae_basic_types.h"

typedef struct _AEGP_Item* AEGP_ItemH;
typedef struct _AEGP_Comp* AEGP_CompH;
typedef struct _AEGP_Layer* AEGP_LayerH;
typedef struct _AEGP_StreamRef* AEGP_StreamRefH;
typedef struct _AEGP_EffectRef* AEGP_EffectRefH;
typedef struct _AEGP_Collection2* AEGP_Collection2H;
typedef AEGP_Collection2H AEGP_CollectionH;
typedef struct _AEGP_MemHandle* AEGP_MemHandle;
typedef struct _AEGP_FrameReceipt* AEGP_FrameReceiptH;
typedef struct _AEGP_World* AEGP_WorldH;
typedef struct _AEGP_LayerRenderOptions* AEGP_LayerRenderOptionsH;
typedef struct _AEGP_AddKeyframesInfo* AEGP_AddKeyframesInfoH;
typedef struct _AEGP_PersistentBlob* AEGP_PersistentBlobH;
typedef struct _PF_AppProgressDialog* PF_AppProgressDialogP;

typedef struct _AEGP_GlobalRefcon* AEGP_GlobalRefcon;
typedef struct _AEGP_CommandRefcon* AEGP_CommandRefcon;
typedef struct _AEGP_UpdateMenuRefcon* AEGP_UpdateMenuRefcon;
typedef void* AEGP_CancelRefcon;

typedef A_long AEGP_PluginID;
typedef A_long AEGP_Command;
typedef A_long AEGP_InstalledEffectKey;
typedef A_long AEGP_KeyframeIndex;
typedef A_long AEGP_EffectIndex;

enum { AEGP_InstalledEffectKey_NONE = 0 };

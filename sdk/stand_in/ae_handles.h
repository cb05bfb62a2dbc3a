/*
 * Declares the typed references the plug-in uses for host objects, the refcons that carry plug-in
 * data back into hooks, and the integer ids, indexes and flags the suite tables take. Most object
 * handles are pointers to pointers, while markers, item views and progress dialogs are single
 * pointers. In either form the plug-in only stores a handle and passes it back to the host. Every
 * id, index and flag type is a 32-bit or narrower integer, except the 64-bit async request id.
 */
#pragma once
// Opaque handles and ids the host hands out. Only the host looks inside a handle; distinct struct
// tags keep one kind of handle from being passed where another is expected.

#include "ae_basic_types.h"

// A handle is a pointer to a pointer. The plug-in never dereferences either level and never keeps
// a handle past the lifetime the giving call allows.
typedef struct _AEGP_Project** AEGP_ProjectH;
typedef struct _AEGP_Item** AEGP_ItemH;
typedef struct _AEGP_Comp** AEGP_CompH;
typedef struct _AEGP_Layer** AEGP_LayerH;
typedef struct _AEGPp_Stream** AEGP_StreamRefH;
typedef struct _AEGP_Effect** AEGP_EffectRefH;
typedef struct _AEGP_Mask** AEGP_MaskRefH;
typedef struct _AEGP_Collection** AEGP_CollectionH;
typedef struct _AEGP_Collection2** AEGP_Collection2H;
typedef struct _Up_OpaqueMem** AEGP_MemHandle;
typedef struct _AEGP_FrameReceipt** AEGP_FrameReceiptH;
typedef struct _AEGP_World** AEGP_WorldH;
typedef struct _AEGP_PlatformWorld** AEGP_PlatformWorldH;
typedef struct _AEGP_LayerRenderOptions** AEGP_LayerRenderOptionsH;
typedef struct _AEGP_RenderOptions** AEGP_RenderOptionsH;
typedef struct _AEGP_AddKeyframesInfo** AEGP_AddKeyframesInfoH;
typedef struct _AEGP_PersistentBlob** AEGP_PersistentBlobH;
typedef struct _AEGP_SoundData** AEGP_SoundDataH;
typedef struct _AEGP_TextDocument** AEGP_TextDocumentH;
typedef struct _AEGP_MaskOutline** AEGP_MaskOutlineValH;
// These three are single pointers rather than handles. A marker value comes from AEGP_NewMarker
// and is freed with AEGP_DisposeMarker.
typedef struct _AEGP_MarkerVal* AEGP_MarkerValP;
typedef struct _AEGP_ItemView* AEGP_ItemViewP;
typedef struct _PF_AppProgressDialog* PF_AppProgressDialogP;

// Refcons are pointer-sized values that the host passes back to the plug-in unchanged. Because
// each has its own struct tag, handing one hook's refcon to another hook does not compile without
// a cast.
typedef struct _AEGP_GlobalRefcon* AEGP_GlobalRefcon;
typedef struct _AEGP_CommandRefcon* AEGP_CommandRefcon;
typedef struct _AEGP_UpdateMenuRefcon* AEGP_UpdateMenuRefcon;
typedef struct _AEGP_DeathRefcon* AEGP_DeathRefcon;
typedef struct _AEGP_VersionRefcon* AEGP_VersionRefcon;
typedef struct _AEGP_AboutStringRefcon* AEGP_AboutStringRefcon;
typedef struct _AEGP_AboutRefcon* AEGP_AboutRefcon;
typedef struct _AEGP_IdleRefcon* AEGP_IdleRefcon;
typedef struct _AEGP_IORefcon* AEGP_IORefcon;
typedef struct _AEGP_CancelRefcon* AEGP_CancelRefcon;
typedef struct _AEGP_AsyncFrameRequestRefcon* AEGP_AsyncFrameRequestRefcon;
// A 64-bit value, not a pointer. RenderAndCheckoutLayerFrame_Async returns it, and
// CancelAsyncRequest and the frame-ready callback take it to name the same request.
typedef A_u_longlong AEGP_AsyncRequestId;

typedef A_long AEGP_PluginID;
typedef A_long AEGP_Command;
typedef A_long AEGP_InstalledEffectKey;
typedef A_long AEGP_KeyframeIndex;
typedef A_long AEGP_EffectIndex;
typedef A_long AEGP_MaskIndex;
typedef A_long AEGP_VertexIndex;
typedef A_long AEGP_LayerIDVal;
typedef A_long AEGP_MaskIDVal;
typedef A_long AEGP_MaskStream;
typedef A_long AEGP_EffectFlags;
typedef A_long AEGP_CompFlags;
typedef A_long AEGP_ItemFlags;
typedef A_long AEGP_LayerFlags;
typedef A_long AEGP_StreamFlags;
typedef A_long AEGP_KeyframeFlags;
typedef A_long AEGP_KeyInterpolationMask;
typedef A_long AEGP_KeyframeInterpolationType;
typedef A_long AEGP_ObjectType;
typedef A_long AEGP_MatteMode;
typedef A_long AEGP_MemFlag;
// Memory sizes are 32-bit unsigned, so one memory handle cannot be sized above 4 GiB − 1 bytes.
typedef A_u_long AEGP_MemSize;
typedef A_u_long AEGP_GetPathTypes;
typedef A_short AEGP_LayerQuality;
typedef A_short AEGP_LayerSamplingQuality;
// One byte. Item and layer labels use this type, while marker labels are an A_long.
typedef A_char AEGP_LabelID;

/*
 * Declares the plain records and numeric codes that cross between plug-in and host, so their
 * layouts and enumerator values must agree on both sides. Several records are tagged. A collection
 * item carries a type code naming which member of its union is filled. A stream value pairs a
 * stream reference with a union of every value shape. Times are exact fractions, so one instant
 * has many encodings and is compared by cross multiplication rather than field by field.
 */
#pragma once
// Value records and enumerations that cross the host boundary: time, matrices, pixels, stream
// values, collection items, and the enumerated codes the plug-in passes or compares.

#include "ae_basic_types.h"
#include "ae_handles.h"

// value / scale seconds; a scale of 0 marks an unusable time.
typedef struct {
    // For example {3, 2} is 1.5 seconds and so is {6, 4}; CompareTimes treats them as equal by
    // comparing 3 × 4 with 6 × 2.
    A_long value;
    A_u_long scale;
} A_Time;

// Read as the signed multiplier num / den. The layer stretch is an A_Ratio, and a negative num
// there runs the layer backwards.
typedef struct {
    A_long num;
    A_u_long den;
} A_Ratio;

// Row by row; points are row vectors on the left, translation in row 3.
typedef struct {
    A_FpLong mat[4][4];
} A_Matrix4;

typedef struct {
    A_FpLong x;
    A_FpLong y;
} A_FloatPoint;

typedef struct {
    A_FpLong left;
    A_FpLong top;
    A_FpLong right;
    A_FpLong bottom;
} A_FloatRect;

typedef struct {
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
} A_Rect;
typedef A_Rect A_LRect;

// The field order differs from A_Rect, with top and left swapped and bottom and right swapped.
// Brace initialisers written for one rectangle type therefore put values in the wrong fields of
// the other.
typedef struct {
    A_short top;
    A_short left;
    A_short bottom;
    A_short right;
} A_LegacyRect;

// Alpha first: byte 0 of every pixel is its alpha.
typedef struct {
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;

typedef struct {
    A_short xS;
    A_short yS;
} AEGP_DownsampleFactor;

typedef A_short AEGP_ItemType;
enum {
    AEGP_ItemType_NONE = 0,
    AEGP_ItemType_FOLDER = 1,
    AEGP_ItemType_COMP = 2,
    AEGP_ItemType_SOLID_defunct = 3,
    AEGP_ItemType_FOOTAGE = 4,
    AEGP_ItemType_NUM_TYPES1 = 5
};

typedef A_short AEGP_LTimeMode;
// Selects how a time argument is read. Layer time is mapped to composition time by the layer's
// stretch and then offset by its start, as State::LayerToComp does.
enum { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };

typedef A_long AEGP_StreamType;
// Reported per stream by AEGP_GetStreamType; the caller uses this code to decide which member of
// AEGP_StreamVal2 to read.
enum {
    AEGP_StreamType_NO_DATA = 0,
    AEGP_StreamType_ThreeD_SPATIAL = 1,
    AEGP_StreamType_ThreeD = 2,
    AEGP_StreamType_TwoD_SPATIAL = 3,
    AEGP_StreamType_TwoD = 4,
    AEGP_StreamType_OneD = 5,
    AEGP_StreamType_COLOR = 6,
    AEGP_StreamType_ARB = 7,
    AEGP_StreamType_MARKER = 8,
    AEGP_StreamType_LAYER_ID = 9,
    AEGP_StreamType_MASK_ID = 10,
    AEGP_StreamType_MASK = 11,
    AEGP_StreamType_TEXT_DOCUMENT = 12
};

typedef A_long AEGP_LayerStream;
enum {
    // With NONE at -1, every named stream has a non-negative code, and State::Resolve reads a
    // negative code as an effect parameter instead. ROTATE_Z repeats ROTATION's 3, so both name
    // one stream and a switch may list only one of them.
    AEGP_LayerStream_NONE = -1,
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3,
    AEGP_LayerStream_ROTATE_Z = 3,
    AEGP_LayerStream_OPACITY = 4,
    AEGP_LayerStream_MARKER = 6
};

typedef A_LegacyEnumType AEGP_CollectionItemType;
// BEGIN repeats LAYER's 1 and END is one past STREAMREF, so a loop from BEGIN while below END
// visits the seven real kinds and skips NONE at 0.
enum {
    AEGP_CollectionItemType_NONE = 0,
    AEGP_CollectionItemType_LAYER = 1,
    AEGP_CollectionItemType_MASK = 2,
    AEGP_CollectionItemType_EFFECT = 3,
    AEGP_CollectionItemType_STREAM = 4,
    AEGP_CollectionItemType_KEYFRAME = 5,
    AEGP_CollectionItemType_MASK_VERTEX = 6,
    AEGP_CollectionItemType_STREAMREF = 7,
    AEGP_CollectionItemType_END = 8,
    AEGP_CollectionItemType_BEGIN = 1
};
typedef A_LegacyEnumType AEGP_StreamCollectionItemType;

typedef A_LegacyEnumType AEGP_MenuID;
enum {
    AEGP_Menu_NONE = 0,
    AEGP_Menu_APPLE = 1,
    AEGP_Menu_FILE = 2,
    AEGP_Menu_EDIT = 3,
    AEGP_Menu_COMPOSITION = 4,
    AEGP_Menu_LAYER = 5,
    AEGP_Menu_EFFECT = 6,
    AEGP_Menu_WINDOW = 7
};
// Insertion positions for a menu item: the negative values ask for sorted (-2) or bottom (-1)
// placement, and 0 puts the item at the top.
#define AEGP_MENU_INSERT_SORTED (-2)
#define AEGP_MENU_INSERT_AT_BOTTOM (-1)
#define AEGP_MENU_INSERT_AT_TOP 0

typedef A_u_long AEGP_HookPriority;
// Host::RunCommand runs every BeforeAE hook before any AfterAE hook.
enum { AEGP_HP_BeforeAE = 1, AEGP_HP_AfterAE = 2 };

// A hook registered for command 0 is called for every command in Host::RunCommand.
#define AEGP_Command_ALL 0

typedef A_LegacyEnumType AEGP_WindowType;
enum {
    AEGP_WindType_NONE = 0,
    AEGP_WindType_PROJECT = 1,
    AEGP_WindType_COMP = 2,
    AEGP_WindType_TIME_LAYOUT = 3,
    AEGP_WindType_LAYER = 4,
    AEGP_WindType_FOOTAGE = 5,
    AEGP_WindType_RENDER_QUEUE = 6,
    AEGP_WindType_QT = 7,
    AEGP_WindType_DIALOG = 8,
    AEGP_WindType_FLOWCHART = 9,
    AEGP_WindType_EFFECT = 10,
    AEGP_WindType_OTHER = 11
};

typedef A_long AEGP_WorldType;
enum {
    AEGP_WorldType_NONE = 0,
    AEGP_WorldType_8 = 1,
    AEGP_WorldType_16 = 2,
    AEGP_WorldType_32 = 3
};

// Text buffer sizes the host fills, terminator included.
#define PF_MAX_EFFECT_NAME_LEN 31
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
// Worked sizes: an effect name buffer is 31 + 17 = 48 bytes, and a stream name buffer is 31 + 1 =
// 32 bytes. The 32-byte buffer is what AEGP_GetStreamName in the version 7 stream table fills.
#define AEGP_MAX_EFFECT_NAME_SIZE (PF_MAX_EFFECT_NAME_LEN + 17)
#define AEGP_MAX_EFFECT_MATCH_NAME_SIZE (PF_MAX_EFFECT_NAME_LEN + 17)
#define AEGP_MAX_STREAM_NAME_SIZE (PF_MAX_EFFECT_PARAM_NAME_LEN + 1)
#define PF_APP_LANG_TAG_SIZE (5 + 1)

typedef A_FpLong AEGP_FourDVal[4];
typedef struct {
    A_FpLong x;
    A_FpLong y;
    A_FpLong z;
} AEGP_ThreeDVal;
typedef struct {
    A_FpLong x;
    A_FpLong y;
} AEGP_TwoDVal;
typedef A_FpLong AEGP_OneDVal;
typedef struct {
    A_FpLong alphaF;
    A_FpLong redF;
    A_FpLong greenF;
    A_FpLong blueF;
} AEGP_ColorVal;
typedef A_Handle AEGP_ArbBlockVal;

typedef struct {
    A_FpLong speedF;
    A_FpLong influenceF;
} AEGP_KeyframeEase;

// The 2-D and 3-D members overlap, so x and y sit in the same place for every point stream.
typedef union {
    AEGP_FourDVal four_d;
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    AEGP_OneDVal one_d;
    AEGP_ColorVal color;
    AEGP_ArbBlockVal arbH;
    AEGP_MarkerValP markerP;
    AEGP_LayerIDVal layer_id;
    AEGP_MaskIDVal mask_id;
    AEGP_MaskOutlineValH mask;
    AEGP_TextDocumentH text_documentH;
} AEGP_StreamVal2;

// streamH names the stream the value belongs to, and val is read through the member matching that
// stream's type. Records filled by AEGP_GetNewStreamValue go back through AEGP_DisposeStreamValue.
typedef struct {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;

typedef struct {
    AEGP_LayerH layerH;
} AEGP_LayerCollectionItem;

typedef struct {
    AEGP_LayerH layerH;
    AEGP_MaskIndex index;
} AEGP_MaskCollectionItem;

typedef struct {
    AEGP_LayerH layerH;
    AEGP_EffectIndex index;
} AEGP_EffectCollectionItem;

typedef struct {
    // A vertex is named by its mask plus its index within that mask, so a vertex item carries the
    // layer and mask index as well.
    AEGP_MaskCollectionItem mask_sel;
    AEGP_VertexIndex index;
} AEGP_MaskVertexCollectionItem;

typedef struct {
    AEGP_LayerH layerH;
    AEGP_LayerStream layer_stream;
} AEGP_LayerStreamCollectionItem;

typedef struct {
    AEGP_MaskCollectionItem mask;
    AEGP_MaskStream mask_stream;
} AEGP_MaskStreamCollectionItem;

typedef struct {
    AEGP_EffectCollectionItem effect;
    A_long param_index;
} AEGP_EffectStreamCollectionItem;

typedef struct {
    // Says which member of u is filled; the other members hold no meaningful data.
    AEGP_StreamCollectionItemType type;
    union {
        AEGP_LayerStreamCollectionItem layer_stream;
        AEGP_MaskStreamCollectionItem mask_stream;
        AEGP_EffectStreamCollectionItem effect_stream;
    } u;
} AEGP_StreamCollectionItem;

typedef struct {
    AEGP_StreamCollectionItem stream_coll;
    AEGP_KeyframeIndex index;
} AEGP_KeyframeCollectionItem;

typedef struct {
    // Host::Select builds these zero-initialised, sets this to AEGP_CollectionItemType_LAYER and
    // fills only u.layer.layerH, leaving stream_refH null.
    AEGP_CollectionItemType type;
    union {
        AEGP_LayerCollectionItem layer;
        AEGP_MaskCollectionItem mask;
        AEGP_EffectCollectionItem effect;
        AEGP_StreamCollectionItem stream;
        AEGP_MaskVertexCollectionItem mask_vertex;
        AEGP_KeyframeCollectionItem keyframe;
    } u;
    AEGP_StreamRefH stream_refH;
} AEGP_CollectionItemV2;

#pragma once
// Value records and enumerations that cross the host boundary: time, matrices, pixels, stream
// values, collection items, and the enumerated codes the plug-in passes or compares.

#include "ae_basic_types.h"
#include "ae_handles.h"

// value / scale seconds; a scale of 0 marks an unusable time.
typedef struct {
    A_long value;
    A_u_long scale;
} A_Time;

// Row by row; points are row vectors on the left, translation in row 3.
typedef struct {
    A_FpLong mat[4][4];
} A_Matrix4;

// Alpha first: byte 0 of every pixel is its alpha.
typedef struct {
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
} PF_Pixel8;

typedef A_long AEGP_ItemType;
enum {
    AEGP_ItemType_NONE = 0,
    AEGP_ItemType_FOLDER = 1,
    AEGP_ItemType_COMP = 2,
    AEGP_ItemType_FOOTAGE = 4
};

typedef A_long AEGP_LTimeMode;
enum { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };

typedef A_long AEGP_StreamType;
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
    AEGP_StreamType_LAYER_ID = 9
};

typedef A_long AEGP_LayerStream;
enum {
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3,
    AEGP_LayerStream_OPACITY = 4
};

typedef A_long AEGP_CollectionItemType;
enum {
    AEGP_CollectionItemType_NONE = 0,
    AEGP_CollectionItemType_LAYER = 1,
    AEGP_CollectionItemType_MASK = 2,
    AEGP_CollectionItemType_EFFECT = 3,
    AEGP_CollectionItemType_STREAM = 4
};

typedef A_long AEGP_MenuID;
enum {
    AEGP_Menu_NONE = 0,
    AEGP_Menu_FILE = 2,
    AEGP_Menu_EDIT = 3,
    AEGP_Menu_COMPOSITION = 4,
    AEGP_Menu_LAYER = 5,
    AEGP_Menu_EFFECT = 6,
    AEGP_Menu_WINDOW = 7
};
enum { AEGP_MENU_INSERT_SORTED = -2, AEGP_MENU_INSERT_AT_BOTTOM = -1, AEGP_MENU_INSERT_AT_TOP = 0 };

typedef A_long AEGP_HookPriority;
enum { AEGP_HP_BeforeAE = 1, AEGP_HP_AfterAE = 2 };

enum { AEGP_Command_ALL = 0 };

typedef A_long AEGP_WindowType;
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
enum {
    AEGP_MAX_EFFECT_NAME_SIZE = 48,
    AEGP_MAX_EFFECT_MATCH_NAME_SIZE = 48,
    AEGP_MAX_STREAM_NAME_SIZE = 32,
    PF_APP_LANG_TAG_SIZE = 6
};

typedef struct {
    A_FpLong x, y, z, w;
} AEGP_FourDVal;
typedef struct {
    A_FpLong x, y, z;
} AEGP_ThreeDVal;
typedef struct {
    A_FpLong x, y;
} AEGP_TwoDVal;
typedef A_FpLong AEGP_OneDVal;
typedef struct {
    A_FpLong alphaF, redF, greenF, blueF;
} AEGP_ColorVal;

// The 2-D and 3-D members overlap, so x and y sit in the same place for every point stream.
typedef union {
    AEGP_FourDVal four_d;
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    AEGP_OneDVal one_d;
    AEGP_ColorVal color;
} AEGP_StreamVal2;

typedef struct {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;

typedef struct {
    AEGP_LayerH layerH;
} AEGP_LayerCollectionItem;

typedef struct {
    AEGP_LayerCollectionItem layer;
    AEGP_EffectIndex index;
} AEGP_EffectCollectionItem;

typedef struct {
    AEGP_CollectionItemType type;
    union {
        AEGP_LayerCollectionItem layer;
        AEGP_EffectCollectionItem effect;
    } u;
    AEGP_StreamRefH stream_refH;
} AEGP_CollectionItemV2;

// The abstract draw device: display lists of small command records, the records that the
// commands share, the capability record callers consult, and the device's own memory block.
#pragma once
#include "platform/Types.h"
#include "basic2/Basic3D.h"
#include <cstddef>
#include <new>

// Defines the command protocol between drawing code and a device. Callers link small records into
// a list, each with a type number and an untyped payload, and a concrete device walks the list in
// m_fn_vExecuteDisplayList. Some results come back through the payload, such as a texture handle
// or a locked buffer address. The base device keeps the state and memory block that
// implementations share, and the templates at the end construct and destroy objects inside such a
// block.
class Mem_CBlock;
class Basic_MatrixStack;
class Pic_CTga;

// The number decides how a device reads m_p_vData, so a wrong pairing is an invalid cast that the
// compiler cannot catch. The recording device, for example, reads a CMatrix for 35 to 38, an i32x
// for 56 and 61, a DLC_SMaterialStates for 66, a texture descriptor for 3, 4 and 6, and a triangle
// list for 85, 89 and 91.
enum DLC_ECommand
{
    DLC_Cmd_None = 0,
    DLC_Cmd_BeginTextureLoading = 1,
    DLC_Cmd_EndTextureLoading = 2,
    DLC_Cmd_LoadTexture = 3,
    DLC_Cmd_LoadTextureTemp = 4,
    DLC_Cmd_GetTexturePixel = 5,
    DLC_Cmd_ReleaseTexture = 6,
    DLC_Cmd_LoadImage = 7,
    DLC_Cmd_DeleteImage = 8,
    DLC_Cmd_GetImagePixel = 9,
    DLC_Cmd_InitVideo = 12,
    DLC_Cmd_PlayVideo = 13,
    DLC_Cmd_StopVideo = 16,
    DLC_Cmd_IsVideoEnded = 17,
    DLC_Cmd_UninitVideo = 18,
    DLC_Cmd_SetMouseMaterial = 19,
    DLC_Cmd_SetMousePosition = 20,
    DLC_Cmd_ShowMouse = 21,
    DLC_Cmd_HideMouse = 22,
    DLC_Cmd_AfterSpriteCallback = 25,
    DLC_Cmd_BeforeSpriteCallback = 26,
    DLC_Cmd_EndRootList = 27,
    DLC_Cmd_AfterSpriteViewport = 32,
    DLC_Cmd_SetWorldMatrix = 35,
    DLC_Cmd_SetViewMatrix = 36,
    DLC_Cmd_SetProjectionMatrix = 37,
    DLC_Cmd_SetFrameMatrix = 38,
    DLC_Cmd_EndFrameMatrix = 39,
    DLC_Cmd_SetFrameLights = 40,
    DLC_Cmd_SetViewport = 47,
    DLC_Cmd_DrawSprite2D = 51,
    DLC_Cmd_SetCullMode = 56,
    DLC_Cmd_SetBlendMode = 61,
    DLC_Cmd_MenuWord = 62,
    DLC_Cmd_SetMaterialStates = 66,
    DLC_Cmd_EndElements = 69,
    DLC_Cmd_BeginElements = 70,
    DLC_Cmd_SetScreenVertexFormat = 71,
    DLC_Cmd_ReleaseVertexList = 73,
    DLC_Cmd_CreateBuffersDynamic = 76,
    DLC_Cmd_CreateBuffers = 77,
    DLC_Cmd_ReleaseVertexBuffer = 80,
    DLC_Cmd_ReleaseIndexBuffer = 81,
    DLC_Cmd_DrawIndexedTriangleList = 85,
    DLC_Cmd_LockIndices = 89,
    DLC_Cmd_UnlockIndices = 90,
    DLC_Cmd_LockVertices = 91,
    DLC_Cmd_UnlockVertices = 92,
    DLC_Cmd_SetIndexSource = 93,
    // The payload is the address of a list pointer, not the list itself.
    DLC_Cmd_SetVertexSource = 94,
    DLC_Cmd_SetVertexFormat = 96,
    DLC_Cmd_SetLights = 98,
    DLC_Cmd_SaveScreenshot = 101,
    DLC_Cmd_Callback = 103,
    DLC_Cmd_CallList = 106
};

enum
{
    // Each blend mode is a separate bit, so a capability mask can list the supported ones: 0x1FF
    // covers all nine. The cull modes below work the same way, with 7 covering all three.
    DLC_BLEND_MULTIPLY = 1,
    DLC_BLEND_ADD = 2,
    DLC_BLEND_OPAQUE = 4,
    DLC_BLEND_ALPHA = 8,
    DLC_BLEND_ADD_ALPHA = 16,
    DLC_BLEND_MODULATE2X = 32,
    DLC_BLEND_INV_MULTIPLY = 64,
    DLC_BLEND_INV_ADD = 128,
    DLC_BLEND_ALPHA_SORTED = 256,

    DLC_CULL_CW = 1,
    DLC_CULL_CCW = 2,
    DLC_CULL_NONE = 4,

    DLC_LIGHTS_MAX = 4,
    DLC_TEX_MAX_STAGE = 4,

    DLC_Tex_Load_InTexture = 1,
    DLC_Tex_Load_InImage = 2,

    DLC_TexCap_CubeMap = 0x200,
    DLC_TexCap_TexGenReflection = 0x4000,
    DLC_TexCap_BorderAddress = 0x1000000,

    DLC_DeviceFlag_HardwareTL = 2,
    DLC_TexFormat_DXT3 = 0x2000,

    // Flexible vertex format bits, as the renderer's.
    DLC_FVF_XYZ = 0x2,
    DLC_FVF_XYZRHW = 0x4,
    DLC_FVF_NORMAL = 0x10,
    DLC_FVF_DIFFUSE = 0x40,
    DLC_FVF_SPECULAR = 0x80,
    // The number of texture coordinate sets is stored from bit 8 up, so two sets add 0x200.
    DLC_FVF_TEXCOUNT_SHIFT = 8
};

// Triangle-list flags.
enum
{
    DLC_ITL_HardwareTL = 0x1,
    // Spans bits 2 to 4; DLC_ITL_SortFaces is the top one of them.
    DLC_ITL_SortMask = 0x1C,
    DLC_ITL_SortFaces = 0x10,
    // Vertices come from the buffer of the list last named by command 94, whereas
    // DLC_ITL_VerticesPerElement means the list's own buffer.
    DLC_ITL_VerticesInGlobalVB = 0x20,
    DLC_ITL_VerticesPerElement = 0x40,
    DLC_ITL_IndicesInGlobalIB = 0x80,
    DLC_ITL_IndicesPerElement = 0x100,
    DLC_ITL_SharedBuffer = 0x200
};

// One link of a display list. A null m_poNext ends the list, and type 0 is a placeholder that the
// recording device skips.
struct DLC_SDisplayCommand
{
    i32x m_iType;
    void *m_p_vData;
    DLC_SDisplayCommand *m_poNext;
    i32x m_iSpare;
};

struct DLC_SViewport
{
    DLC_SViewport();
    i32x m_iX, m_iY, m_iWidth, m_iHeight;
    f32x m_fMinZ, m_fMaxZ;
};

struct DLC_SVertexList
{
    DLC_SVertexList();
    i32x m_iKind;
    ui32x m_uiVertexFormat;
    i32x m_a8_iUnused[8];
};

struct DLC_STextureDesc
{
    DLC_STextureDesc();
    i32x m_iRequestKind;
    ui32x m_uiFlags;
    i32x m_iWidth, m_iHeight;
    i32x m_iLoadedWidth, m_iLoadedHeight;
    // Written by the device when it runs a load command, and set back to -1 by the recording
    // device on release.
    i32x m_iIndex;      // texture handle, -1 when none
    i32x m_iImageIndex; // image handle, -1 when none
    i32x m_iWord9;
    i32x m_iReleaseWord;
    i32x m_iLoadWord;
    i32x m_iWord12;
    i32x m_iMshFlags;
    const char *const *m_p_szName; // the slot holding the file name
    i32x m_a6_iUnused[6];
    f32x m_a18_fUnused[18];
};

struct DLC_STexelQuery
{
    DLC_STextureDesc *m_poTexture;
    i32x m_iX, m_iY;
    ui32x m_uiColour;
};

// One texture stage of a material. The texture is reached through a pointer to the descriptor's
// handle word, so a later load or release shows up here without touching the stage; the descriptor
// must therefore outlive the states that point to it.
struct DLC_STextureStage
{
    i32x m_iStage;
    ui32x m_uiColorOp;
    ui32x m_uiAlphaOp;
    ui32x m_uiFlags;
    f32x m_fLODBias;
    i32x *m_piTexture; // the handle word of a texture descriptor
    i32x m_iTexCoordSet;
    i32x m_iTextureIndex;
    i32x m_iUnused;
};

struct DLC_SDepthStates
{
    ui32x m_uiApply; // bit 0 mode, bit 1 compare
    i32x m_iMode;
    i32x m_iCompare;
};

struct DLC_SMaterialStates
{
    DLC_SMaterialStates();
    // Restores the defaults: opaque blending, clockwise culling, no stages in use and no textures.
    // m_iWord0 keeps its value.
    void Reset();
    i32x m_iWord0;
    DLC_STextureStage m_a4_oStages[DLC_TEX_MAX_STAGE];
    i32x m_iAfterStages;
    ui8x m_ucAlphaRef;
    ui8x m_a3_ucPad[3];
    i32x m_iBlendMode;
    DLC_SDepthStates m_oDepth;
    i32x m_iCullMode;
    i32x m_iWord8;
    ui32x m_uiFlags;
    i32x m_iNumStages;
    i32x m_iLast;
};

struct DLC_STransparentFaceInfo;

// Geometry for one draw. The flags tell whether vertices are read from m_lpvVertices or from a
// device buffer. Copying is disabled because the destructor deletes the two face arrays, and a
// copy would delete them a second time.
class DLC_CIndexedTriangleList
{
public:
    DLC_CIndexedTriangleList();
    virtual ~DLC_CIndexedTriangleList();
    DLC_CIndexedTriangleList(const DLC_CIndexedTriangleList &) = delete;
    DLC_CIndexedTriangleList &operator=(const DLC_CIndexedTriangleList &) = delete;
    // Updates the triangle count and the index count together, keeping the latter at three times
    // the former.
    virtual void m_fn_vSetNumTriangles(ui32x _uiNumTriangles);

    i32x m_iBufferHandle;
    ui32x m_uiNumTriangles;
    ui32x m_uiNumIndices;
    DLC_SVertexList *m_poVertexList;
    // Not freed by the destructor; the supplier keeps ownership, as the device does for its unit
    // quad.
    void *m_lpvVertices;
    ui32x m_uiNumVertices;
    ui32x m_uiStride;
    ui32x m_uiFlags;
    i32x m_iWord9;
    // Lets a buffer be made larger than the current contents: the recording device sizes it by the
    // greater of this and m_uiNumVertices.
    ui32x m_uiReservedVertices;
    i32x m_iWord11;
    DLC_STransparentFaceInfo *m_a_oTransparentFaceInfo;
    DLC_STransparentFaceInfo **m_a_poSortedTransparentFaceInfo;
    f32x m_a3_fCentre[3];
    f32x m_fLastSortKey;
    i32x m_iWord18;
    void *m_poSortHook;
    // The recording device casts this straight to DLC_CCallback and calls it before reading a
    // draw's vertices. As the field is untyped, store a pointer already converted to
    // DLC_CCallback.
    void *m_poBufferHook;
    ui16x *m_lpi16Indices;
    // Kept apart from m_uiNumIndices, so changing the triangle count does not change it.
    ui32x m_uiNumIndicesToDraw;
    ui32x m_uiFirstIndex;
    i32x m_iWord24;
    ui32x m_uiReservedIndices;
    ui16x *m_lpi16LockedIndices; // written by a device on command 89
    void *m_lpvLockedVertices;   // written by a device on command 91
};

// A transparent face: its centroid, the last sort key and its index.
struct DLC_STransparentFaceInfo
{
    f32x m_a3_fCentre[3];
    f32x m_fSortKey;
    i32x m_iFace;
};

struct DLC_SLight
{
    i32x m_iType; // 1 point, 2 spot, 4 directional
    f32x m_a3_fDiffuse[3];
    f32x m_a3_fAmbient[3];
    f32x m_a3_fExtra[3];
    f32x m_a3_fPosition[3];
    f32x m_a3_fDirection[3];
    f32x m_fRange;
    f32x m_a4_fAttenuation[4];
    i32x m_a2_iUnused[2];
};

// Holds up to DLC_LIGHTS_MAX lights in a fixed array, so m_iNumLights must stay within 0 to 4.
struct DLC_SLightSet
{
    i32x m_iWord0;
    i32x m_iNumLights;
    DLC_SLight m_a4_oLights[DLC_LIGHTS_MAX];
};

struct DLC_SLightScene
{
    DLC_SLightSet m_a2_oSets[2];
    void *m_poOwner;
};

struct DLC_SLightSelection
{
    DLC_SLightSelection();
    DLC_SLightScene *m_poLightScene;
    // One entry per light slot, all zero after construction.
    i32x m_a4_iEnable[DLC_LIGHTS_MAX];
};

// What a device supports, mostly as bit masks. The base device zeroes it, so nothing is reported
// as supported until a concrete device fills it in.
struct DLC_SDeviceCaps
{
    i32x m_iWord1;
    ui32x m_uibfDeviceFlags;
    i32x m_iNumTextureStages;
    ui32x m_uibfTextureFormats;
    i32x m_i32bfTextureCaps;
    i32x m_iMaxAnisotropy;
    // Combination of DLC_BLEND bits.
    ui32x m_uibfBlendCaps;
    ui32x m_uibfTextureOpCaps;
    // Combination of DLC_CULL bits.
    ui32x m_uibfCullCaps;
    i32x m_iWord10;
    i32x m_iWord11;
    ui32x m_uibfDepthCompareCaps;
    i32x m_iWord13;
    i32x m_iWord14;
    i32x m_iRenderTarget565;
};

// An object called back by command 103: its first virtual operation, no arguments.
class DLC_CCallback
{
public:
    virtual void m_fn_vCall() = 0;
    virtual ~DLC_CCallback() = default;
};

class DLC_CMultiAPIDevice
{
public:
    DLC_CMultiAPIDevice();
    // Virtual, so a concrete device's destructor runs first, while the shared block and its pieces
    // still exist.
    virtual ~DLC_CMultiAPIDevice();
    DLC_CMultiAPIDevice(const DLC_CMultiAPIDevice &) = delete;
    DLC_CMultiAPIDevice &operator=(const DLC_CMultiAPIDevice &) = delete;

    virtual i32x m_fn_iGetVertexFormat(i32x _bTransformed, i32x _bNormals, i32x _bDiffuse, i32x _bSpecular, i32x _iTextureSets) = 0;
    virtual i32x m_fn_iGetVertexSize(i32x _iVertexFormat) = 0;
    virtual i32x m_fn_iCheckDisplayMode(i32x _iAdapter, i32x _iMode, i32x _iBitsPerPixel) = 0;
    virtual i32x m_fn_iGetNumAdapters() = 0;
    virtual i32x m_fn_iGetNumDisplayModes(i32x _iAdapter) = 0;
    virtual void m_fn_vSelectAdapter(i32x _iAdapter) = 0;
    virtual void m_fn_vGetDeviceCaps(DLC_SDeviceCaps *_poCaps, i32x _iAdapter, i32x _iWidth, i32x _iHeight, i32x _iBitsPerPixel) = 0;
    // Does nothing unless a device overrides it.
    virtual void m_fn_vSetOption(i32x _iOption);
    virtual void m_fn_vSetGammaLevel(i32x _iLevel) = 0;
    // The current world matrix, written into the given one; null when the device keeps none.
    virtual CMatrix *m_fn_poGetWorldMatrix(CMatrix *_poMatrix) = 0;
    // Whether imposter drawing ends with command 69.
    virtual i32x m_fn_iGetClosingFlag(i32x _iUnused) = 0;
    // Divides the view-angle threshold after which an imposter is refreshed.
    virtual i32x m_fn_iGetImposterSetting(i32x _iUnused) = 0;
    virtual bool m_fn_bIsFullScreen();
    virtual i32x m_fn_bInit(void *_pWindow, i32x _iAdapter, i32x _iWidth, i32x _iHeight, i32x _iBitsPerPixel, i32x _bFullScreen,
                            i32x _iRefreshRate, i32x _bVSync, i32x _iAntialias, i32x _iFlags, void *_pUser) = 0;
    virtual void m_fn_vFlip() = 0;
    virtual void m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead) = 0;

    // Runs one command, followed by the list at _poNext if there is one. Does nothing when the
    // shared record could not be allocated.
    void m_fn_vExecuteCommand(i32x _iType, void *_p_vData, DLC_SDisplayCommand *_poNext);
    void m_fn_vSetQuadUV(f32x _fA, f32x _fB, f32x _fC, f32x _fD);

    Mem_CBlock *m_fn_poGetMemoryBlock() { return m_poMemoryBlock; }
    Basic_MatrixStack *m_fn_poGetMatrixStack() { return m_poMatrixStack; }

    DLC_SDisplayCommand *m_poCommand;
    DLC_SViewport m_oViewport;
    DLC_SMaterialStates m_oCurrentMaterialStates;
    DLC_CIndexedTriangleList *m_poUnitQuad;
    Mem_CBlock *m_poMemoryBlock;
    Basic_MatrixStack *m_poMatrixStack;
    // Start as null and are freed by the destructor, so anything stored here must come from
    // m_poMemoryBlock.
    void *m_a2_pAuxiliary[2];
    Pic_CTga *m_poPictureLoader;
    // All ones until set; afterwards bit 0 means full screen.
    ui32x m_uibfFlags;
    i32x m_bAllowDXT;
    DLC_SDeviceCaps m_oDeviceCaps;

private:
    // The unit quad points to this format record, which is destroyed after the quad.
    DLC_SVertexList *m_poUnitQuadFormat;
};

// Unit-quad vertex: screen position, reciprocal w, colour, texture coordinates.
struct DLC_SScreenVertex
{
    f32x m_fX, m_fY, m_fZ, m_fRHW;
    ui32x m_uiColour;
    f32x m_fU, m_fV;
};

// Objects and arrays carved from a memory block; null when the block refuses.
template <class T, class... A> T *DLC_fn_poNew(Mem_CBlock *_poBlock, A &&..._roArgs);
template <class T> void DLC_fn_vDelete(Mem_CBlock *_poBlock, T *_poObject);
void *DLC_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiBytes);
void DLC_fn_vFree(Mem_CBlock *_poBlock, void *_pData);

template <class T, class... A> T *DLC_fn_poNew(Mem_CBlock *_poBlock, A &&..._roArgs)
{
    // The storage is already zeroed when the constructor runs. On null the constructor is not run
    // at all.
    void *p = DLC_fn_pAlloc(_poBlock, sizeof(T));
    return p ? new (p) T(static_cast<A &&>(_roArgs)...) : nullptr;
}

// Pair with DLC_fn_poNew on the same block. The pointer is handed back as it is, so it must be the
// address that was allocated, not that of a base part lying at an offset inside the object.
template <class T> void DLC_fn_vDelete(Mem_CBlock *_poBlock, T *_poObject)
{
    if (!_poObject)
        return;
    _poObject->~T();
    DLC_fn_vFree(_poBlock, _poObject);
}

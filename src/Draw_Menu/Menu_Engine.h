// The menu engine: the pool of menu sprites with its free list of 2D sprites, the kits and
// single materials, the cursor and video records, the menu viewport and camera, the two
// shared quad batches, and the setup list that prepares the device for menu drawing.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"
#include "memory/Mem_Block.h"

typedef struct HWND__ *HWND;
class CBitArray;
class Draw3D_CCamera;
class Draw3D_CCameraMan;
class Menu_CSprite;
class Menu_CSprite2D;
class Menu_CSprite2DUT;
class Menu_CSpriteGraph;
class Menu_CSprite3D;
class Menu_CSpriteViewport;
class Menu_CSpriteMap;
class Menu_CKit;
class Menu_CMaterialKit;
class Menu_CMeshKit;
class Menu_CSingleMaterial;

enum
{
    // 16-bit indices: a batch never holds more quads than this.
    MENU_C_iMaxBatchQuads = 16384,
    MENU_C_iSinglesPerKit = 32
};

// Cursor record handed to the device by commands 19 and 20.
struct Menu_SMouse
{
    Menu_CSpriteMap *m_poMap;
    i32x m_bEngineUse; // the engine made the map usable and must release it
    DLC_SMaterialStates *m_poMaterial;
    i32x m_a2_iZero[2];
    i32x m_iX, m_iY;
};

// Video record handed to the device by commands 12 to 18.
struct Menu_SVideo
{
    i32x m_a2_iDevice[2]; // the device's own words
    f64x m_dTime;
    i32x m_bEnded; // written by the device on command 17
    DLC_STextureDesc *m_poTexture;
    char m_a1024_cFileName[1024];
};

class Menu_CEngine
{
public:
    Menu_CEngine();
    ~Menu_CEngine();
    Menu_CEngine(const Menu_CEngine &) = delete;
    Menu_CEngine &operator=(const Menu_CEngine &) = delete;

    bool m_fn_bInit(DLC_CMultiAPIDevice *_poDevice, const DLC_SViewport *_poViewport, i32x _iMaxKits, i32x _iMaxSprites,
                    i32x _iTextureDepth, f32x _fNear, f32x _fFar, i32x _bMultiTexture);

    Menu_CSprite2D *m_fn_poNewSprite2D();
    Menu_CSprite2DUT *m_fn_poNewSprite2DUT();
    Menu_CSpriteGraph *m_fn_poNewSpriteGraph();
    Menu_CSprite3D *m_fn_poNewSprite3D();
    Menu_CSpriteViewport *m_fn_poNewSpriteViewport();
    void m_fn_vReleaseSprite(Menu_CSprite *_poSprite);

    Menu_CMaterialKit *m_fn_poLoadMaterialKit(const char *_sFileName, i32x _iLoadMode, i32x _bOnDemand);
    Menu_CMeshKit *m_fn_poLoadMeshKit(const char *_sFileName);
    void m_fn_vDeleteKit(Menu_CKit *_poKit);
    Menu_CSingleMaterial *m_fn_poCreateSingle(const char *_szName, i32x _iWidth, i32x _iHeight, f32x _fLeft, f32x _fTop,
                                              f32x _fRight, f32x _fBottom, i32x _iLoadMode);
    void m_fn_vReleaseSingle(Menu_CSingleMaterial *_poSingle);

    void m_fn_vSetMouseMaterial(Menu_CSpriteMap *_poMap);
    void m_fn_vSetMouseArea(Menu_CSpriteMap *_poMap, i32x _iArea);
    void m_fn_vSetMousePosition(i32x _iX, i32x _iY);
    // The point in screen coordinates is made relative to the window's client area.
    void m_fn_vSetMouseScreenPosition(HWND _hWnd, i32x _iX, i32x _iY);
    void m_fn_vShowMouse();
    void m_fn_vHideMouse();

    void m_fn_vInitVideo(DLC_STextureDesc *_poTexture, const char *_szVideoFile);
    void m_fn_vUninitVideo();
    void m_fn_vPlayVideo();
    void m_fn_vStopVideo();
    i32x m_fn_bIsVideoEnded();

    i32x m_fn_iGetViewportWidth();
    i32x m_fn_iGetViewportHeight();
    f32x m_fn_fGetViewportFactorX();
    f32x m_fn_fGetViewportFactorY();
    void m_fn_vReserveTransformedQuads(ui32x _uiQuads);
    void m_fn_vReserveUntransformedQuads(ui32x _uiQuads);
    void m_fn_vSetDefaultShadingMode(i32x _iColor, i32x _iAlpha);

    Mem_CBlock *m_fn_poGetMemBlock() { return &m_oMemBlock; }
    DLC_SDisplayCommand *m_fn_poGetSetupList() { return m_poSetupList; }

    DLC_CMultiAPIDevice *m_poDevice;
    ui32x m_uiTransformedVertexFormat;
    ui32x m_uiUntransformedVertexFormat;
    i32x m_iDefaultColorShadingMode, m_iDefaultAlphaShadingMode;
    i32x m_iDefaultBlendingMode;
    i32x m_i32MaxSprites, m_i32NumSprites;
    CBitArray *m_poSpriteIndex;
    Menu_CSprite **m_apoSprite;
    ui32x m_uiTransformedCapacity, m_uiUntransformedCapacity;
    DLC_CIndexedTriangleList m_oTransformedBatch;
    DLC_CIndexedTriangleList m_oUntransformedBatch;
    f32x m_fSpeedFactor;
    Menu_SMouse *m_poMouse;
    Menu_SVideo *m_poVideo;
    i32x m_iTextureDepth;
    i32x m_bMultiTexture;
    i32x m_i32MaxKits, m_i32NumKits;
    CBitArray *m_poKitIndex;
    Menu_CKit **m_apKit;
    i32x m_i32MaxMaterials, m_i32NumMaterials;
    CBitArray *m_poMaterialIndex;
    Menu_CSingleMaterial **m_apSingle;
    Draw3D_CCamera *m_poCamera;
    Draw3D_CCameraMan *m_poCameraMan;
    DLC_SViewport *m_poViewport;
    i32x *m_piSetupCull;
    i32x *m_piSetupWord;
    Mem_CBlock m_oMemBlock;
    DLC_SDisplayCommand *m_poSetupList;
    i32x m_iLastFreeSprite;
    Menu_CSprite **m_apoFreeSprite;

private:
    // Sprites and the cursor showing a map of the kit (or the map itself) let go of it.
    void m_fn_vDetachUsers(Menu_CKit *_poKit, Menu_CSpriteMap *_poMap);
    template <class T> T *m_fn_poNewSprite(bool _bPoolable, bool _bCreationList);
    void m_fn_vReserve(DLC_CIndexedTriangleList &_roBatch, ui32x &_ruiCapacity, ui32x _uiQuads, ui32x _uiVertexBytes);
};

// Lowest clear bit of a bit array, scanned word by word; -1 when none is left.
i32x Menu_fn_iGetFirstFree(CBitArray *_poArray);
void Menu_fn_vSetBit(CBitArray *_poArray, i32x _iIndex, bool _bSet);
bool Menu_fn_bGetBit(CBitArray *_poArray, i32x _iIndex);

// What the program entry does with the engine once its renderer exists: the renderer's
// size as the viewport, 128 kits, 65535 sprites, depth 32, planes 1 and 3000, multi-texture.
bool Menu_fn_bInitForProgram(Menu_CEngine *_poEngine, DLC_CMultiAPIDevice *_poDevice, i32x _iWidth, i32x _iHeight);

// The lists of the end-of-frame 2D pass, between the device's begin and end of the pass:
// the engine's setup list, then the GUI's root display node (null: none).
void Menu_fn_vRunFrameLists(Menu_CEngine *_poEngine, DLC_SDisplayCommand *_poRootNode);

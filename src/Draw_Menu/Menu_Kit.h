// Kits loaded from MSH files for the menus: material kits, whose every animation is one sprite
// map, and mesh kits, whose instances are the meshes of 3D sprites; and single materials, one
// TGA texture with a map of one area.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"
#include "basic/Handle.h"

class Menu_CEngine;

// Ends the script handle of an object of the kind, if it has one.
void Menu_fn_vReleaseHandle(const void *_pObject, Handle_eKind _eKind);
// The object's handle of the kind, registered on first use; 0 for null.
ui32x Menu_fn_uiGetHandle(void *_pObject, Handle_eKind _eKind);
class Menu_CSpriteMap;
class Draw3D_CAnimBuffer;
class Draw3D_CScene;
class Draw3D_CInstance;
class Draw3D_CAnim;

enum Menu_EKitState
{
    Menu_EKit_Free = 0,
    Menu_EKit_Ready = 1,
    Menu_EKit_Loaded = 2
};

class Menu_CKit
{
public:
    Menu_CKit(Menu_CEngine *_poEngine, i32x _iIndex);
    virtual ~Menu_CKit();
    Menu_CKit(const Menu_CKit &) = delete;
    Menu_CKit &operator=(const Menu_CKit &) = delete;

    virtual i32x m_fn_iLoad(const char *_szFileName) = 0;
    virtual void m_fn_vUse();
    virtual void m_fn_vUnuse();
    virtual void m_fn_vRefreshAreas() = 0;

    i32x m_fn_iGetIndex() const { return m_iIndex; }

    Menu_CEngine *m_poEngine;
    i32x m_eState;
    i32x m_iIndex;
    i32x m_iUseCount;
    Draw3D_CAnimBuffer *m_poAnimBuffer;
    // The buffer's element lists, then its texture loads (or releases).
    DLC_SDisplayCommand *m_poCreationList;
    DLC_SDisplayCommand *m_poReleaseList;

protected:
    // Script handles of the kit and its textures end with them.
    void m_fn_vReleaseHandles();
    bool m_fn_bCheckLoad(const char *_szFileName);
    void m_fn_vMakeLists();
};

class Menu_CMaterialKit : public Menu_CKit
{
public:
    Menu_CMaterialKit(Menu_CEngine *_poEngine, i32x _iIndex, i32x _iLoadMode, i32x _bOnDemand);
    ~Menu_CMaterialKit() override;

    i32x m_fn_iLoad(const char *_szFileName) override;
    void m_fn_vUse() override;
    void m_fn_vRefreshAreas() override;

    Menu_CSpriteMap *m_fn_poFindMap(const char *_szName);
    Menu_CSpriteMap *m_fn_poGetMap(i32x _iMap) { return _iMap >= 0 && _iMap < m_iNumSpriteMaps ? m_a_p_oSpriteMaps[_iMap] : nullptr; }
    i32x m_fn_iGetNumMaps() const { return m_iNumSpriteMaps; }
    void m_fn_vDisableZBuffer();
    void m_fn_vEnableZBuffer();

    i32x m_iLoadMode;
    i32x m_bOnDemand;
    i32x m_bDithering;
    Menu_CSpriteMap **m_a_p_oSpriteMaps;
    i32x m_iNumSpriteMaps;

    // Destroying a kit reports the maps no sprite ever attached.
    static i32x s_bReportUnusedMaps;

private:
    void m_fn_vSetDepth(i32x _iMode);
};

class Menu_CMeshKit;

// One mesh of a mesh kit: an instance of the kit's world with its animation, the bounds of its
// current level of detail and the lists that prepare, release and draw the animation.
class Menu_CSpriteMesh
{
public:
    Menu_CSpriteMesh(Menu_CEngine *_poEngine, Menu_CMeshKit *_poKit, Draw3D_CInstance *_poInstance, const char *_szName);
    ~Menu_CSpriteMesh();
    Menu_CSpriteMesh(const Menu_CSpriteMesh &) = delete;
    Menu_CSpriteMesh &operator=(const Menu_CSpriteMesh &) = delete;

    const char *m_fn_szGetName() const { return m_szName; }
    void m_fn_vSetLod(i32x _iLod);
    // Runs the creation list the first time a sprite shows the mesh.
    void m_fn_vCreateOnce();
    // The display list of the first level of detail of the instance's animation, or null.
    DLC_SDisplayCommand *m_fn_poGetDrawList();

    Menu_CEngine *m_poEngine;
    Menu_CMeshKit *m_poKit;
    Draw3D_CInstance *m_poInstance;
    Draw3D_CAnim *m_poAnim;
    const char *m_szName; // the animation's name, owned by the world
    i32x m_bCreated;
    i32x m_iNumLod;
    i32x m_iLod;
    f32x m_a3_fMin[3], m_a3_fMax[3];
    f32x m_a3_fCentre[3];
    f32x m_fRadius;
    i32x m_iFillValue;
    DLC_SDisplayCommand m_oCreationList;
    DLC_SDisplayCommand m_oReleaseList;
    DLC_SDisplayCommand m_a2_oDrawList[2];

private:
    void m_fn_vReadBounds();
};

class Menu_CMeshKit : public Menu_CKit
{
public:
    Menu_CMeshKit(Menu_CEngine *_poEngine, i32x _iIndex);
    ~Menu_CMeshKit() override;

    i32x m_fn_iLoad(const char *_szFileName) override;
    void m_fn_vRefreshAreas() override {}

    Menu_CSpriteMesh *m_fn_poFindMesh(const char *_szName);
    Menu_CSpriteMesh *m_fn_poGetMesh(i32x _iIndex);

    Draw3D_CScene *m_poWorld;
    Menu_CSpriteMesh **m_a_p_oSpriteMeshes;
    i32x m_iNumSpriteMeshes;
};

class Menu_CSingleMaterial
{
public:
    // Flags: bit 0 loads the picture into a texture, bit 1 into an image.
    Menu_CSingleMaterial(const char *_szTgaName, i32x _iWidth, i32x _iHeight, Menu_CEngine *_poEngine, i32x _iIndex,
                         f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom, i32x _iFlags);
    ~Menu_CSingleMaterial();
    Menu_CSingleMaterial(const Menu_CSingleMaterial &) = delete;
    Menu_CSingleMaterial &operator=(const Menu_CSingleMaterial &) = delete;

    // Runs the creation list and binds the loaded texture to the map.
    void m_fn_vCreate();
    void m_fn_vRelease();
    Menu_CSpriteMap *m_fn_poGetMap() { return m_poMap; }
    i32x m_fn_iGetIndex() const { return m_iIndex; }

    Menu_CEngine *m_poEngine;
    i32x m_iIndex;
    char *m_szName;
    DLC_STextureDesc m_oTexture;
    DLC_SDisplayCommand m_a4_oCreationList[4];
    DLC_SDisplayCommand m_oReleaseList;
    Menu_CSpriteMap *m_poMap;
};

// Kits loaded from MSH files for the menus: material kits, whose every animation is one sprite
// map, and mesh kits, whose instances are the meshes of 3D sprites; and single materials, one
// TGA texture with a map of one area.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"

class Menu_CEngine;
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

// One mesh of a mesh kit: an instance of the kit's world with its animation and the lists
// that prepare and release the animation's elements.
class Menu_CSpriteMesh
{
public:
    Menu_CSpriteMesh(Menu_CEngine *_poEngine, Draw3D_CInstance *_poInstance, const char *_szName);
    const char *m_fn_szGetName() const { return m_szName; }

    Menu_CEngine *m_poEngine;
    Draw3D_CInstance *m_poInstance;
    Draw3D_CAnim *m_poAnim;
    const char *m_szName; // the animation's name, owned by the world
    i32x m_iNumLod;
    DLC_SDisplayCommand m_oCreationList;
    DLC_SDisplayCommand m_oReleaseList;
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

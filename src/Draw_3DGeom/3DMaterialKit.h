// The device records made from an MSH scene: one texture descriptor per MSH texture, one set
// of material states per MSH material (chosen within the device's capabilities), the lists
// that load and release the textures, and the light scene.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"

class Msh_Scene;
class Msh_CProgressListener;

// A progress display driven by the drawing layer. Command 103 calls m_fn_vCall: one step.
class Draw3D_CProgress : public DLC_CCallback
{
public:
    // The part of the range the next steps cover ends here (0 .. 1).
    virtual void m_fn_vSetEnd(f32x _fEnd) = 0;
    virtual void m_fn_vFinish() = 0;
    virtual void m_fn_vAddSteps(i32x _iSteps) = 0;
    // The object that counts the release steps; may be this one.
    virtual Draw3D_CProgress *m_fn_poGetCompanion() = 0;
    // Told about the file's own loading progress, or null.
    virtual Msh_CProgressListener *m_fn_poGetListener() { return nullptr; }
};

class Draw3D_CMaterialKit
{
public:
    // The animation buffer passes its block, its device and its MSH scene.
    Draw3D_CMaterialKit(Mem_CBlock *_poBlock, DLC_CMultiAPIDevice *_poDevice, Msh_Scene *_poScene, i32x _iRequestKind,
                        i32x _iTextureKind, Draw3D_CProgress *_poProgress, i32x _bMultiStage, i32x _bTextureFlag,
                        ui32x _uiStageFlags, i32x _iLoadMode);
    ~Draw3D_CMaterialKit();
    Draw3D_CMaterialKit(const Draw3D_CMaterialKit &) = delete;
    Draw3D_CMaterialKit &operator=(const Draw3D_CMaterialKit &) = delete;

    DLC_STextureDesc *m_fn_poGetTexture(i32x _iTexture);
    DLC_SMaterialStates *m_fn_poGetMaterial(i32x _iMaterial);
    i32x m_fn_iGetNumTexture() const { return m_iNbTextures; }
    i32x m_fn_iGetNumMaterial() const { return m_iNbMaterials; }
    DLC_SDisplayCommand *m_fn_poGetLoadList() { return m_poLoadList; }
    DLC_SDisplayCommand *m_fn_poGetReleaseList() { return m_poReleaseList; }

    Mem_CBlock *m_poBlock;
    DLC_STextureDesc **m_dpoTextures;
    i32x m_iNbTextures;
    DLC_SMaterialStates **m_dpoMaterials;
    i32x m_iNbMaterials;
    DLC_SDisplayCommand *m_poLoadList;
    DLC_SDisplayCommand *m_poReleaseList;

private:
    void m_fn_vBuildTextures(DLC_CMultiAPIDevice *_poDevice, Msh_Scene *_poScene, i32x _iRequestKind, i32x _iTextureKind,
                             Draw3D_CProgress *_poProgress, i32x _bTextureFlag, i32x _iLoadMode);
    void m_fn_vBuildMaterial(DLC_SMaterialStates &_roStates, const DLC_SDeviceCaps &_roCaps, Msh_Scene *_poScene,
                             i32x _iMaterial, i32x _iRequestKind, i32x _bMultiStage, ui32x _uiStageFlags);
};

class Draw3D_CLightScene
{
public:
    // Copies the scene's first lights (at most DLC_LIGHTS_MAX - 1) into device light records.
    Draw3D_CLightScene(Msh_Scene *_poScene, void *_poOwner);
    DLC_SLightScene m_oLightScene;
};

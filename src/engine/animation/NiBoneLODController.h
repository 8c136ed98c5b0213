// Levels of detail of a skinned character: each level names the bones it needs and the
// skinned geometries (with their skin instances) it shows.
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiTimeController.h"
#include <vector>

class NiBoneLODController : public NiTimeController
{
    NiDeclareRTTI;

public:
    struct SkinEntry
    {
        // The scene owns the geometry; the entry holds its skin instance.
        NiGeometry *m_pkGeometry = nullptr;
        NiPointer<NiSkinInstance> m_spSkinInstance;
    };

    NiBoneLODController() = default;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void PostLinkObject(NiStream &_rkStream) override;
    void Update(f32x _fTime) override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiNode>(_pkTarget); }

    // False, with nothing changed, without levels, for the current level or for a level
    // that is neither -1 nor below the number of levels.
    bool SetLOD(i32x _iLOD);
    i32x GetLOD() const { return m_iLOD; }
    ui32x GetNumLODs() const { return m_uiNumLODs; }
    void SetNumLODs(ui32x _uiNumLODs) { m_uiNumLODs = _uiNumLODs; }
    void AddBone(ui32x _uiLOD, NiNode *_pkBone);
    void AddSkin(ui32x _uiLOD, NiGeometry *_pkGeometry, NiSkinInstance *_pkSkinInstance);
    void AddSkinnedGeometry(NiGeometry *_pkGeometry) { m_kGeometries.push_back(_pkGeometry); }

    // Shared by every controller; -1 leaves each at its own level.
    static i32x ms_iGlobalLOD;

    static NiObject *CreateObject() { return new NiBoneLODController; }

private:
    void ReapplyLOD();

    i32x m_iLOD = -1;
    ui32x m_uiNumLODs = 0;
    std::vector<std::vector<NiNode *>> m_kBoneSets;
    std::vector<std::vector<SkinEntry>> m_kSkinSets;
    std::vector<NiGeometry *> m_kGeometries;
};

typedef NiPointer<NiBoneLODController> NiBoneLODControllerPtr;

// CSkyBoxController: keeps the stage's sky box centred on the viewer. Each frame its target,
// the sky's node, takes the local translation of the object it follows, lowered by 0.3, so the
// sky never comes nearer whatever the camera does. Streams with the scene.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiTimeController.h"
#include "engine/system/NiSystem.h"

class CSkyBoxController : public NiTimeController
{
    NiDeclareRTTI;

public:
    // How far below the followed object the sky's centre sits.
    static constexpr f32x ms_fDrop = 0.3f;

    CSkyBoxController();
    ~CSkyBoxController() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    // Equal when the base is and both follow the same object (one object, or objects of one
    // name, so that a loaded copy of a scene compares equal to the scene it was saved from).
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    void Update(f32x _fTime) override;
    bool AffectsTransform() const override { return false; }
    bool AffectsVertices() const override { return false; }
    void BeforeDisplay() override {}
    bool IsStreamable() const override { return true; }
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiAVObject>(_pkTarget); }

    void fnSetFollowed(NiAVObject *_pkFollowed) { m_spFollowed = _pkFollowed; }
    NiAVObject *fnGetFollowed() const { return m_spFollowed; }

    static NiObject *CreateObject() { return new CSkyBoxController; }

    NiAVObjectPtr m_spFollowed;
};

typedef NiPointer<CSkyBoxController> CSkyBoxControllerPtr;

// The scene stream learns the class at engine start-up.
void SkyBoxController_fn_vLibraryInit();
void SkyBoxController_fn_vLibraryShutdown();
inline NiLibraryRegistrar<NI_LIBRARY_OTHER, &SkyBoxController_fn_vLibraryInit, &SkyBoxController_fn_vLibraryShutdown>
    SkyBoxController_g_oRegistrar;

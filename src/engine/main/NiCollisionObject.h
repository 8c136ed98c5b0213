// NiCollisionObject: the abstract base of the collision library's objects, tied to one scene
// object in both directions (the scene object holds the counted side).
#pragma once
#include "engine/main/NiObject.h"

class NiAVObject;

class NiCollisionObject : public NiObject
{
    NiDeclareRTTI;

public:
    // With a scene object whose collision object is not this one, becomes its collision object.
    explicit NiCollisionObject(NiAVObject *_pkSceneObject = nullptr);
    ~NiCollisionObject() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void AddViewerStrings(NiViewerStringsArray *_pkStrings) override;

    virtual void SetSceneObject(NiAVObject *_pkSceneObject);
    // The world data follows the scene object's (called from its world-transform update).
    virtual void UpdateWorldData() = 0;
    // The scene object's model data was replaced.
    virtual void RecreateFromModelData() = 0;
    // Old files (before 5.0.0.19): the collision settings stored inside the scene object,
    // read by the collision library's class; the base does nothing.
    virtual void LoadOldFormat(NiAVObject *_pkSceneObject, ui32x _uiOldMode, bool _bHasBoundingVolume, NiStream &_rkStream);
    // Files before 10.0.1.6 convert their propagation mode; the base does nothing.
    virtual void ConvertForVersion(ui32x _uiVersion, ui32x _uiReserved);

    NiAVObject *GetSceneObject() const { return m_pkSceneObject; }

protected:
    NiAVObject *m_pkSceneObject;
};

typedef NiPointer<NiCollisionObject> NiCollisionObjectPtr;

// NiCollisionData: the collision object a scene object carries: its test and propagation
// modes, its bounding volume, its velocity and handler, and the world copies of its triangles
// (world points and oriented-box tree) that triangle-level tests read.
#pragma once
#include "engine/collision/NiCollisionVolume.h"
#include "engine/main/NiCollisionObject.h"

class NiAVObject;
class NiOrientedBoxTree;
class NiTriBasedGeomData;
struct NiCollisionContact;

// Returns 0 (nothing done), 1 (handled) or 2 (stop).
typedef i32x (*NiCollisionHandler)(NiCollisionContact &_rkContact);

class NiCollisionData : public NiCollisionObject
{
    NiDeclareRTTI;

public:
    enum PropagationMode : ui32x
    {
        PROPAGATE_ON_SUCCESS = 0,
        PROPAGATE_ON_FAILURE = 1,
        PROPAGATE_ALWAYS = 2,
        PROPAGATE_NEVER = 3,
    };
    enum CollisionMode : ui32x
    {
        USE_OBB = 0,
        USE_TRI = 1,
        USE_ABV = 2,
        NOTEST = 3,
        USE_NIBOUND = 4,
    };
    // The geometry data's keep flags that hold vertices and triangles for the tests.
    static constexpr ui8x KEEP_COLLISION_DATA = 0x33;

    NiCollisionData();
    ~NiCollisionData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void AddViewerStrings(NiViewerStringsArray *_pkStrings) override;

    void SetSceneObject(NiAVObject *_pkSceneObject) override;
    void UpdateWorldData() override;
    void RecreateFromModelData() override { ResetWorldData(); }
    void LoadOldFormat(NiAVObject *_pkSceneObject, ui32x _uiOldMode, bool _bHasBoundingVolume,
                       NiStream &_rkStream) override
    {
        InitializeFromLegacy(_pkSceneObject, _uiOldMode, _bHasBoundingVolume, _rkStream);
    }
    void ConvertForVersion(ui32x _uiVersion, ui32x) override { ConvertLegacyModes(_uiVersion); }

    // The geometry's model data was replaced: world points and tree made for other vertex or
    // triangle counts are dropped (the next CreateWorldPoints or CreateBoxTree remakes them).
    void ResetWorldData();
    void InitializeFromLegacy(NiAVObject *_pkSceneObject, ui32x _uiOldMode, bool _bHasBoundingVolume,
                              NiStream &_rkStream);
    // Only collision data made from settings inside an old scene object (files before
    // 5.0.0.19) holds the old combined mode; a collision block of a later file keeps its value.
    void ConvertLegacyModes(ui32x _uiVersion);

    void SetCollisionMode(CollisionMode _eMode);
    CollisionMode GetCollisionMode() const { return m_eCollisionMode; }
    // Takes ownership; null allowed.
    void SetModelBoundingVolume(NiCollisionVolume *_pkVolume);
    NiCollisionVolume *GetModelBoundingVolume() const { return m_pkModelABV; }
    NiCollisionVolume *GetWorldBoundingVolume() const { return m_pkWorldABV; }

    void CreateWorldPoints();
    void UpdateWorldPoints();
    void CreateBoxTree(ui32x _uiBinSize);
    NiPoint3 *GetWorldPoints() const { return m_pkWorldPoints; }
    ui16x GetWorldPointCount() const { return m_pkWorldPoints ? m_usPointCount : 0; }
    ui16x GetTriangleCount() const { return m_usTriangleCount; }
    bool GetWorldPointsStale() const { return m_bWorldPointsStale; }
    NiOrientedBoxTree *GetBoxTree() const { return m_pkBoxTree; }

    static void KeepGeometryData(NiAVObject *_pkObject, CollisionMode _eMode);
    static NiAVObject *FindCollisionAncestor(NiAVObject *_pkObject);
    static NiObject *CreateObject() { return new NiCollisionData; }

    // Set by the application; never streamed.
    NiPoint3 m_kLocalVelocity;
    NiPoint3 m_kWorldVelocity;
    PropagationMode m_ePropagationMode;
    NiCollisionHandler m_pfnCollisionHandler;
    void *m_pvHandlerData;

    static bool ms_bComputeWorldVelocity;

protected:
    void CopyMembers(NiCollisionData *_pkClone, NiCloningProcess &_rkCloning);
    void DiscardWorldData();

    CollisionMode m_eCollisionMode;
    NiCollisionVolume *m_pkModelABV;
    NiCollisionVolume *m_pkWorldABV;
    NiOrientedBoxTree *m_pkBoxTree;
    NiPoint3 *m_pkWorldPoints;
    bool m_bWorldPointsStale;
    ui16x m_usPointCount;
    ui16x m_usTriangleCount;
};

typedef NiPointer<NiCollisionData> NiCollisionDataPtr;

// The three vertex indices of a triangle of the data, all below its vertex count; false when
// the data has no such triangle or its indices reach past the vertices (a list cut short, an
// index the data does not hold). Every triangle walk of the library reads through here.
bool NiGetCollisionTriangle(const NiTriBasedGeomData &_rkData, ui16x _usTriangle, ui16x &_rusA, ui16x &_rusB,
                            ui16x &_rusC);

// NiPick: the engine's ray query. Its options are public members that callers set between
// picks; the walk through the scene graph and the ray tests that fill the records are below.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiTArray.h"

class NiNode;
class NiTriBasedGeom;

class NiPick
{
public:
    enum HitMode : ui32x
    {
        ALL_HITS = 0,
        NEAREST_HIT = 1,
    };
    enum Order : ui32x
    {
        SORTED = 0,
        UNSORTED = 1,
    };
    enum TestLevel : ui32x
    {
        BOUNDS = 0,
        TRIANGLES = 1,
    };
    enum Space : ui32x
    {
        MODEL_SPACE = 0,
        WORLD_SPACE = 1,
    };

    class HitRecord
    {
    public:
        explicit HitRecord(NiAVObject *_pkObject) : m_spHitObject(_pkObject) {}

        NiAVObjectPtr m_spHitObject;
        NiAVObjectPtr m_spAuxObject;
        NiPoint3 m_kPoint;
        f32x m_fDistance = 0.0f;
        ui16x m_usTriangle = 0;
        ui16x m_ausVertex[3] = {0, 0, 0};
        NiPoint2 m_kUV{0.0f, 0.0f};
        NiPoint3 m_kNormal;
        NiColorA m_kColor{0.0f, 0.0f, 0.0f, 0.0f};
    };

    NiPick();
    ~NiPick();
    NiPick(const NiPick &) = delete;
    NiPick &operator=(const NiPick &) = delete;

    // True when the walk added a record and at least one record is present.
    bool PickObjects(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, bool _bAppend = false);
    // Deletes every record; empty slots stay below the array's size.
    void ClearResults();
    // The record becomes the last record and takes the first empty slot.
    void AddRecord(HitRecord *_pkRecord);

    // The walk. Each returns whether a record was added below the object (or the walk was cut
    // short after one under the nearest-hit rule).
    static bool PickObject(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick,
                           NiAVObject *_pkObject);
    static bool PickNode(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, NiNode *_pkNode);
    // A switch node descends only into its active child (none when the index is negative).
    static bool PickSwitchNode(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick,
                               NiNode *_pkNode, i32x _iActiveChild);
    static bool PickTriangles(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick,
                              NiTriBasedGeom *_pkGeometry);
    static bool RayHitsBound(const NiAVObject *_pkObject, const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection);

    HitMode m_eHitMode;
    Order m_eOrder;
    TestLevel m_eTestLevel;
    Space m_eSpace;
    bool m_bFrontFacesOnly;
    bool m_bSkipAppCulled;
    NiAVObjectPtr m_spSceneRoot;
    NiTArray<HitRecord *> m_kRecords;
    HitRecord *m_pkLastRecord;
    bool m_bWantUV;
    bool m_bWantNormal;
    bool m_bWantVertexNormal;
    bool m_bWantColor;

private:
    // Under the nearest-hit rule the walk stops at its first record.
    bool StopsAtFirstRecord() const { return m_eHitMode == NEAREST_HIT && m_eOrder == UNSORTED; }
};

// Ray O + tD (t >= 0) against triangle A, B, C; s1 and s2 are the weights of B and C. Edges and
// corners count as inside.
bool NiIntersectRayTriangle(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, const NiPoint3 &_rkA,
                            const NiPoint3 &_rkB, const NiPoint3 &_rkC, bool _bFrontFacesOnly, NiPoint3 &_rkPoint,
                            f32x &_rfT, f32x &_rfS1, f32x &_rfS2);

// The oriented-box tree over one geometry's triangles: built once in model space, its world
// boxes refreshed lazily by an update stamp; two trees answer whether and where their objects
// meet over a time step, and a tree answers ray picks. The box and triangle tests of a time
// step that the recursions call are declared here too.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiTransform.h"

class NiPick;
class NiOrientedBoxTree;

// Centre, three unit axes and three half extents.
struct NiOrientedBox
{
    NiPoint3 m_kCenter;
    NiPoint3 m_akAxis[3] = {NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z};
    f32x m_afExtent[3] = {0.0f, 0.0f, 0.0f};
};

// What the collision handlers receive.
struct NiCollisionContact
{
    NiAVObject *m_pkObjectA = nullptr;
    NiAVObject *m_pkObjectB = nullptr;
    NiAVObject *m_pkOwnerA = nullptr;
    NiAVObject *m_pkOwnerB = nullptr;
    f32x m_fTime = 0.0f;
    NiPoint3 m_kPoint;
    NiPoint3 m_kNormalA;
    NiPoint3 m_kNormalB;
    // A leaf's three world-corner pointers for triangle contacts; null for box contacts.
    NiPoint3 *const *m_ppkTriangleA = nullptr;
    NiPoint3 *const *m_ppkTriangleB = nullptr;
};

// One pair query's fixed arguments, carried down the recursion.
struct NiBoxTreeQuery
{
    NiOrientedBoxTree *m_pkTreeA = nullptr;
    NiOrientedBoxTree *m_pkTreeB = nullptr;
    NiAVObject *m_pkObjectA = nullptr;
    NiAVObject *m_pkObjectB = nullptr;
    NiAVObject *m_pkOwnerA = nullptr;
    NiAVObject *m_pkOwnerB = nullptr;
    ui8x *m_pucFound = nullptr;
};

class NiOrientedBoxBranch
{
public:
    explicit NiOrientedBoxBranch(NiOrientedBoxTree *_pkTree) : m_pkTree(_pkTree) {}
    NiOrientedBoxBranch(const NiOrientedBoxBranch &) = delete;
    NiOrientedBoxBranch &operator=(const NiOrientedBoxBranch &) = delete;
    virtual ~NiOrientedBoxBranch();

    virtual bool IsLeaf() const { return false; }
    // Depths count the levels still open on each side; 0 answers at box level, a negative
    // depth never reaches 0 and asks FindCollisions for triangle contacts between leaves.
    virtual bool TestCollision(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                               i32x _iDepthB);
    // 0, 1 or 2 as the handlers answered.
    virtual i32x FindCollisions(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                                i32x _iDepthB);
    virtual i32x Pick(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, bool &_rbHit,
                      NiAVObject *_pkOwner, ui32x _uiStamp);

    void UpdateWorldBox(const NiTransform &_rkWorld);
    // The world box follows the owner when the stamp differs from the one it was made with.
    void Refresh(const NiAVObject *_pkOwner, ui32x _uiStamp);
    bool HasChildren() const { return m_pkChildA || m_pkChildB; }
    bool RayHitsWorldBox(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection) const;

    // Box A still, box B moving by T x W over the step; touching counts as meeting.
    static bool BoxesOverlap(const NiOrientedBox &_rkA, const NiOrientedBox &_rkB, f32x _fTimeStep,
                             const NiPoint3 &_rkRelativeVelocity);
    // The first time within the step at which the moving boxes meet, and a point of contact.
    // Boxes that meet at the start give time 0 and the midpoint of their centres.
    static bool FindBoxContact(const NiOrientedBox &_rkA, const NiPoint3 &_rkVelocityA, const NiOrientedBox &_rkB,
                               const NiPoint3 &_rkVelocityB, f32x _fTimeStep, f32x &_rfTime, NiPoint3 &_rkPoint);
    static void GetNormalAt(const NiOrientedBox &_rkBox, const NiPoint3 &_rkPoint, NiPoint3 &_rkNormal);

    NiOrientedBox m_kModelBox;
    NiOrientedBox m_kWorldBox;
    NiOrientedBoxTree *m_pkTree;
    NiOrientedBoxBranch *m_pkChildA = nullptr;
    NiOrientedBoxBranch *m_pkChildB = nullptr;
    ui32x m_uiStamp = 0;

protected:
    i32x ReportBoxContact(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery);
    bool Overlaps(const NiOrientedBoxBranch *_pkOther) const;
};

class NiOrientedBoxLeaf : public NiOrientedBoxBranch
{
public:
    // The box of triangle k of the list; its corners are read from the world points.
    NiOrientedBoxLeaf(NiOrientedBoxTree *_pkTree, const ui16x *_pusList, const NiPoint3 *_pkModel,
                      NiPoint3 *_pkWorldPoints, ui16x _usTriangle);

    bool IsLeaf() const override { return true; }
    bool TestCollision(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                       i32x _iDepthB) override;
    i32x FindCollisions(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                        i32x _iDepthB) override;
    i32x Pick(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, bool &_rbHit,
              NiAVObject *_pkOwner, ui32x _uiStamp) override;

    // The first contact of the two triangles moving over the step (world corners at the start).
    static bool FindFirstContact(const NiOrientedBoxLeaf &_rkA, const NiPoint3 &_rkVelocityA,
                                 const NiOrientedBoxLeaf &_rkB, const NiPoint3 &_rkVelocityB, f32x _fTimeStep,
                                 f32x &_rfTime, NiPoint3 &_rkPoint);

    NiPoint3 *m_apkCorner[3];

private:
    i32x FindTriangleContact(NiOrientedBoxLeaf *_pkOther, const NiBoxTreeQuery &_rkQuery);
};

class NiOrientedBoxTree
{
public:
    // The list holds 3 x count indices into the model vertices and the world points.
    NiOrientedBoxTree(ui16x _usTriangles, const ui16x *_pusList, const NiPoint3 *_pkModel, NiPoint3 *_pkWorldPoints,
                      ui32x _uiBinSize);
    NiOrientedBoxTree(const NiOrientedBoxTree &) = delete;
    NiOrientedBoxTree &operator=(const NiOrientedBoxTree &) = delete;
    virtual ~NiOrientedBoxTree();

    virtual bool TestCollision(NiOrientedBoxTree *_pkOther, NiAVObject *_pkOwnerA, NiAVObject *_pkOwnerB,
                               i32x _iDepthA, i32x _iDepthB);
    virtual i32x FindCollisions(NiOrientedBoxTree *_pkOther, NiAVObject *_pkObjectA, NiAVObject *_pkObjectB,
                                NiAVObject *_pkOwnerA, NiAVObject *_pkOwnerB, i32x _iDepthA, i32x _iDepthB,
                                ui8x &_rucFound);
    // Every triangle under a box the ray meets adds a world-space record for the owner.
    virtual i32x Pick(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, bool &_rbHit,
                      NiAVObject *_pkOwner, ui32x _uiStamp);

    // Set by the application: the step searched (the first tree's of a pair), the owner's
    // velocity over it, and a stamp changed after each move of the owner.
    f32x m_fTimeStep = 0.0f;
    NiOrientedBoxBranch *m_pkTop = nullptr;
    NiPoint3 m_kVelocity;
    ui32x m_uiUpdateStamp = 0;

private:
    void BuildChildren(NiOrientedBoxBranch *_pkBranch, i32x _iLo, i32x _iHi, ui16x *_pusSource, ui16x *_pusDest,
                       ui32x _uiBinSize);
    void FitToTriangles(NiOrientedBoxBranch *_pkBranch, i32x _iLo, i32x _iHi, const ui16x *_pusIndex);
    void SplitTriangles(NiOrientedBoxBranch *_pkBranch, i32x _iStart, i32x _iEnd, const ui16x *_pusSource,
                        ui16x *_pusDest, i32x &_riLeftEnd, i32x &_riRightStart);
    NiOrientedBoxBranch *MakeLeaf(ui16x _usTriangle);

    // Construction only.
    const ui16x *m_pusList = nullptr;
    const NiPoint3 *m_pkModel = nullptr;
    NiPoint3 *m_pkWorldPoints = nullptr;
    f32x *m_pfArea = nullptr;
    NiPoint3 *m_pkCentroid = nullptr;
};

// The moving-triangle sweeps of FindFirstContact.
class NiTriangleContact
{
public:
    struct Crossing
    {
        f32x m_fTime;
        NiPoint3 m_kPoint;
    };
    // Segment P-Q moving by W over [0, T] against the plane n . x = k: up to two crossings.
    static ui32x SweepSegmentAgainstPlane(const NiPoint3 &_rkP, const NiPoint3 &_rkQ, const NiPoint3 &_rkW, f32x _fT,
                                          const NiPoint3 &_rkNormal, f32x _fConstant, Crossing _akOut[2]);
    // Weights of U0, U1, U2 at X; false for a triangle without area.
    static bool GetBarycentric(const NiPoint3 &_rkU0, const NiPoint3 &_rkU1, const NiPoint3 &_rkU2, const NiPoint3 &_rkX,
                               f32x _afWeight[3]);
    // A contact earlier than the best replaces it.
    static bool SweepEdgeAgainstTriangle(const NiPoint3 &_rkP, const NiPoint3 &_rkQ, const NiPoint3 &_rkW, f32x _fT,
                                         const NiPoint3 _akTriangle[3], const NiPoint3 &_rkNormal, f32x _fConstant,
                                         f32x &_rfBestTime, NiPoint3 &_rkBestPoint);
    // The moving triangle's three edges against the still one.
    static bool SweepEdgesAgainstTriangle(const NiPoint3 _akMoving[3], const NiPoint3 &_rkW, f32x _fT,
                                          const NiPoint3 _akStill[3], f32x &_rfBestTime, NiPoint3 &_rkBestPoint);
};

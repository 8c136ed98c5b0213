// The pair and triangle tests held by the dispatch tables (first volume of the cell's row
// type, second of its column type). Callers go through NiCollisionVolume's dispatch.
#pragma once
#include "engine/collision/NiCollision.h"

// Declares, through two macros, a Test and a Find function for each pair named below. Test answers
// whether two volumes moving at constant velocity meet between time 0 and _fTime; Find also gives
// the contact time, the contact point and, on request, two normals. All functions from one macro
// share one signature, so they can sit in one table of function pointers.
#define NI_COLLISION_PAIR(NAME)                                                                                     \
    bool NiTest##NAME(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB, \
                      const NiPoint3 &_rkVelocityB);                                                                \
    bool NiFind##NAME(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB, \
                      const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,                \
                      bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB);
// Here the second body is three corner points with a velocity of their own, so no volume object is
// needed for a triangle.
#define NI_COLLISION_TRIANGLE(NAME)                                                                                 \
    bool NiTest##NAME##Triangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,             \
                                const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,                \
                                const NiPoint3 &_rkTriangleVelocity);                                               \
    bool NiFind##NAME##Triangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,             \
                                const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,                \
                                const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime,                          \
                                NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkVolumeNormal,        \
                                NiPoint3 &_rkTriangleNormal);

// The order in a name is the order of the arguments: BoxSphere takes the box first and the sphere
// second.
NI_COLLISION_PAIR(SphereSphere)
NI_COLLISION_PAIR(BoxSphere)
NI_COLLISION_PAIR(BoxBox)
NI_COLLISION_PAIR(BoxCapsule)
NI_COLLISION_PAIR(CapsuleSphere)
NI_COLLISION_PAIR(CapsuleCapsule)
NI_COLLISION_PAIR(UnionAny)
NI_COLLISION_PAIR(UnionUnion)
NI_COLLISION_PAIR(HalfSpaceSphere)
NI_COLLISION_PAIR(HalfSpaceBox)
NI_COLLISION_PAIR(HalfSpaceCapsule)
NI_COLLISION_PAIR(HalfSpaceHalfSpace)
NI_COLLISION_TRIANGLE(Sphere)
NI_COLLISION_TRIANGLE(Box)
NI_COLLISION_TRIANGLE(Capsule)
NI_COLLISION_TRIANGLE(Union)
NI_COLLISION_TRIANGLE(HalfSpace)

// The first-contact search's subdivision depth for a relative speed.
inline i32x NiCollisionSearchDepth(f32x _fSpeed, i32x _iBase)
{
    // Faster motion gets a deeper search. With base 2, a speed of 300 gives 3 and 600 gives 4;
    // exactly 256 still gives 2.
    return _fSpeed > 512.0f ? _iBase + 2 : (_fSpeed > 256.0f ? _iBase + 1 : _iBase);
}

// The collision library's start-up and shutdown, the dispatch tables and the dispatch itself.
#include "engine/collision/NiCollision.h"
#include "engine/collision/NiCollisionData.h"
#include "engine/collision/NiCollisionPairs.h"
#include "engine/main/NiStream.h"

// Pairs of moving volumes, and volumes paired with moving triangles, are sent to the routine
// written for their kinds by looking it up in tables of function pointers. The init allocates and
// fills those tables once and registers the stream loader; until then, and again after the
// shutdown, the table pointers are null and the four dispatch methods answer false. A pair routine
// is stored under one order of its two types, so the dispatch tries the given order first and then
// the swapped one. Stream readers turn a stored record into a new heap volume, chosen by type
// index.
NiCollisionVolumeReader NiCollisionVolumeTable::ms_apfnReaders[NiCollisionVolume::TYPE_COUNT];
NiCollisionTestFunction *NiCollisionVolumeTable::ms_pfnTests;
NiCollisionFindFunction *NiCollisionVolumeTable::ms_pfnFinds;
NiTriangleTestFunction *NiCollisionVolumeTable::ms_pfnTriangleTests;
NiTriangleFindFunction *NiCollisionVolumeTable::ms_pfnTriangleFinds;
NiCollisionVolume *(*NiCollisionVolumeTable::ms_pfnSetTemporarySphere)(f32x, const NiPoint3 &);
NiCollisionVolume *(*NiCollisionVolumeTable::ms_pfnCreateBoxFromPoints)(ui16x, const NiPoint3 *);

namespace
{
// Guards both directions: the init returns early when it is set, the shutdown when it is clear, so
// the tables are neither leaked by a second fill nor freed twice.
bool s_bInitialized;

// Shared by every caller; the collision tests run on one thread.
NiSphereVolume s_kTemporarySphere;

// One instance per volume class gives every reader the same signature, so they fit the reader
// table. The volume is allocated here and passed out as a raw pointer, with nothing in this code
// keeping hold of it.
template <class T>
NiCollisionVolume *ReadVolume(NiStream &_rkStream)
{
    T *pkVolume = new T;
    pkVolume->LoadBinary(_rkStream);
    return pkVolume;
}

// Three points, two floats and the radius; only the first point and the radius survive.
NiCollisionVolume *ReadLegacyVolume(NiStream &_rkStream)
{
    // Nine floats for the points, two more and the radius make 12, which puts the radius at index
    // 11 and the first point at 0 to 2. All twelve are read, even the dropped ones, so that the
    // stream ends up just past the record.
    f32x afRecord[12];
    for (f32x &rf : afRecord)
        _rkStream.ReadFloat(rf);
    return new NiSphereVolume(afRecord[11], NiPoint3(afRecord[0], afRecord[1], afRecord[2]));
}

// Row by first type, column by second. With six types, first type 4 and second type 1 land in cell
// 4 * 6 + 1 = 25, and the swapped pair in cell 1 * 6 + 4 = 10, so the two orders are separate
// cells.
constexpr i32x Cell(i32x _iFirst, i32x _iSecond)
{
    return _iFirst * NiCollisionVolume::TYPE_COUNT + _iSecond;
}
} // namespace

void NiCollisionLibraryInit()
{
    if (s_bInitialized)
        return;
    s_bInitialized = true;

    typedef NiCollisionVolume V;
    NiCollisionVolumeTable::ms_apfnReaders[V::SPHERE_BV] = &ReadVolume<NiSphereVolume>;
    NiCollisionVolumeTable::ms_apfnReaders[V::BOX_BV] = &ReadVolume<NiBoxVolume>;
    NiCollisionVolumeTable::ms_apfnReaders[V::CAPSULE_BV] = &ReadVolume<NiCapsuleVolume>;
    NiCollisionVolumeTable::ms_apfnReaders[V::LEGACY_BV] = &ReadLegacyVolume;
    NiCollisionVolumeTable::ms_apfnReaders[V::UNION_BV] = &ReadVolume<NiUnionVolume>;
    NiCollisionVolumeTable::ms_apfnReaders[V::HALFSPACE_BV] = &ReadVolume<NiHalfSpaceVolume>;

    // 36 is the six types squared and must grow with TYPE_COUNT. The trailing parentheses zero the
    // arrays; the dispatch reads a null cell as "no routine in this order", so uninitialised cells
    // would be called as functions.
    NiCollisionTestFunction *pfnTests = new NiCollisionTestFunction[36]();
    NiCollisionFindFunction *pfnFinds = new NiCollisionFindFunction[36]();
// Fills the test and the find cell of a pair together, in the one order the routine expects its
// arguments. Each routine casts its arguments without checking, so a pair entered in the wrong
// order would read one volume class as another.
#define NI_FILL(FIRST, SECOND, NAME)                                                                                \
    pfnTests[Cell(V::FIRST, V::SECOND)] = &NiTest##NAME;                                                            \
    pfnFinds[Cell(V::FIRST, V::SECOND)] = &NiFind##NAME;
    NI_FILL(SPHERE_BV, SPHERE_BV, SphereSphere)
    NI_FILL(BOX_BV, SPHERE_BV, BoxSphere)
    NI_FILL(BOX_BV, BOX_BV, BoxBox)
    NI_FILL(BOX_BV, CAPSULE_BV, BoxCapsule)
    NI_FILL(CAPSULE_BV, SPHERE_BV, CapsuleSphere)
    NI_FILL(CAPSULE_BV, CAPSULE_BV, CapsuleCapsule)
    NI_FILL(UNION_BV, SPHERE_BV, UnionAny)
    NI_FILL(UNION_BV, BOX_BV, UnionAny)
    NI_FILL(UNION_BV, CAPSULE_BV, UnionAny)
    NI_FILL(UNION_BV, UNION_BV, UnionUnion)
    NI_FILL(UNION_BV, HALFSPACE_BV, UnionAny)
    NI_FILL(HALFSPACE_BV, SPHERE_BV, HalfSpaceSphere)
    NI_FILL(HALFSPACE_BV, BOX_BV, HalfSpaceBox)
    NI_FILL(HALFSPACE_BV, CAPSULE_BV, HalfSpaceCapsule)
    NI_FILL(HALFSPACE_BV, HALFSPACE_BV, HalfSpaceHalfSpace)
#undef NI_FILL
    pfnFinds[Cell(V::UNION_BV, V::LEGACY_BV)] = &NiFindUnionAny;
    NiCollisionVolumeTable::ms_pfnTests = pfnTests;
    NiCollisionVolumeTable::ms_pfnFinds = pfnFinds;

    // One slot per volume type, null where no triangle routine exists. A triangle has no type of
    // its own, so there is no order to swap here.
    NiTriangleTestFunction *pfnTriangleTests = new NiTriangleTestFunction[6]();
    NiTriangleFindFunction *pfnTriangleFinds = new NiTriangleFindFunction[6]();
#define NI_FILL(TYPE, NAME)                                                                                         \
    pfnTriangleTests[V::TYPE] = &NiTest##NAME##Triangle;                                                            \
    pfnTriangleFinds[V::TYPE] = &NiFind##NAME##Triangle;
    NI_FILL(SPHERE_BV, Sphere)
    NI_FILL(BOX_BV, Box)
    NI_FILL(CAPSULE_BV, Capsule)
    NI_FILL(UNION_BV, Union)
    NI_FILL(HALFSPACE_BV, HalfSpace)
#undef NI_FILL
    NiCollisionVolumeTable::ms_pfnTriangleTests = pfnTriangleTests;
    NiCollisionVolumeTable::ms_pfnTriangleFinds = pfnTriangleFinds;

    NiCollisionVolumeTable::ms_pfnSetTemporarySphere = &NiCollisionVolume::SetTemporarySphere;
    NiCollisionVolumeTable::ms_pfnCreateBoxFromPoints = &NiCollisionVolume::CreateBoxFromPoints;

    NiStream::RegisterLoader("NiCollisionData", &NiCollisionData::CreateObject);
}

// Undoes the init and leaves the state as it was before, so a later init can allocate and fill
// everything again.
void NiCollisionLibraryShutdown()
{
    if (!s_bInitialized)
        return;
    s_bInitialized = false;
    NiStream::UnregisterLoader("NiCollisionData");
    for (NiCollisionVolumeReader &rpfnReader : NiCollisionVolumeTable::ms_apfnReaders)
        rpfnReader = nullptr;
    // The pointers are cleared after the deletes because the dispatch tests them for null; a stale
    // pointer would send it into freed memory.
    delete[] NiCollisionVolumeTable::ms_pfnTests;
    delete[] NiCollisionVolumeTable::ms_pfnFinds;
    delete[] NiCollisionVolumeTable::ms_pfnTriangleTests;
    delete[] NiCollisionVolumeTable::ms_pfnTriangleFinds;
    NiCollisionVolumeTable::ms_pfnTests = nullptr;
    NiCollisionVolumeTable::ms_pfnFinds = nullptr;
    NiCollisionVolumeTable::ms_pfnTriangleTests = nullptr;
    NiCollisionVolumeTable::ms_pfnTriangleFinds = nullptr;
    NiCollisionVolumeTable::ms_pfnSetTemporarySphere = nullptr;
    NiCollisionVolumeTable::ms_pfnCreateBoxFromPoints = nullptr;
}

bool NiCollisionLibraryIsInitialized()
{
    return s_bInitialized;
}

// Overwrites the one shared sphere and returns its address, so the result holds only until the
// next call and must not be deleted. A caller that needs two spheres at once has to copy the
// first.
NiCollisionVolume *NiCollisionVolume::SetTemporarySphere(f32x _fRadius, const NiPoint3 &_rkCenter)
{
    s_kTemporarySphere.m_fRadius = _fRadius;
    s_kTemporarySphere.m_kCenter = _rkCenter;
    return &s_kTemporarySphere;
}

namespace
{
// A type outside the tables (only a base volume answers -1) has no cell.
bool ValidType(i32x _iType)
{
    return _iType >= 0 && _iType < NiCollisionVolume::TYPE_COUNT;
}
} // namespace

// Answers whether the two volumes meet at some time within the step, without saying when or where.
// An unknown type, or a pair with no routine in either order, counts as no hit.
bool NiCollisionVolume::TestIntersect(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                                      NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB)
{
    NiCollisionTestFunction *pfnTests = NiCollisionVolumeTable::ms_pfnTests;
    i32x iA = _rkA.GetType();
    i32x iB = _rkB.GetType();
    if (!pfnTests || !ValidType(iA) || !ValidType(iB))
        return false;
    if (NiCollisionTestFunction pfnTest = pfnTests[Cell(iA, iB)])
        return pfnTest(_fTime, _rkA, _rkVelocityA, _rkB, _rkVelocityB);
    // The volumes and their velocities change places together. A sphere given first and a box
    // second finds its own cell empty and runs the box-sphere routine with the box as the first
    // argument.
    if (NiCollisionTestFunction pfnTest = pfnTests[Cell(iB, iA)])
        return pfnTest(_fTime, _rkB, _rkVelocityB, _rkA, _rkVelocityA);
    return false;
}

// Works like the test but also reports the contact. When no routine is found the output arguments
// are left untouched, so callers may read them only after a true result.
bool NiCollisionVolume::FindIntersect(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                                      NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime,
                                      NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkNormalA,
                                      NiPoint3 &_rkNormalB)
{
    NiCollisionFindFunction *pfnFinds = NiCollisionVolumeTable::ms_pfnFinds;
    i32x iA = _rkA.GetType();
    i32x iB = _rkB.GetType();
    if (!pfnFinds || !ValidType(iA) || !ValidType(iB))
        return false;
    if (NiCollisionFindFunction pfnFind = pfnFinds[Cell(iA, iB)])
        return pfnFind(_fTime, _rkA, _rkVelocityA, _rkB, _rkVelocityB, _rfContactTime, _rkContactPoint,
                       _bComputeNormals, _rkNormalA, _rkNormalB);
    // The two normal outputs are swapped along with the volumes, so that _rkNormalA still receives
    // the normal of the caller's first volume.
    if (NiCollisionFindFunction pfnFind = pfnFinds[Cell(iB, iA)])
        return pfnFind(_fTime, _rkB, _rkVelocityB, _rkA, _rkVelocityA, _rfContactTime, _rkContactPoint,
                       _bComputeNormals, _rkNormalB, _rkNormalA);
    return false;
}

bool NiCollisionVolume::TestTriangleIntersect(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                                              const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                                              const NiPoint3 &_rkTriangleVelocity)
{
    NiTriangleTestFunction *pfnTests = NiCollisionVolumeTable::ms_pfnTriangleTests;
    i32x iType = _rkVolume.GetType();
    // The type is checked before it is used as an index, so a base volume's -1 never reaches the
    // array.
    if (!pfnTests || !ValidType(iType) || !pfnTests[iType])
        return false;
    return pfnTests[iType](_fTime, _rkVolume, _rkVelocity, _rkP0, _rkP1, _rkP2, _rkTriangleVelocity);
}

// Passes the arguments through in their given order, so the volume normal and the triangle normal
// need no exchange. The outputs stay unwritten when the type has no routine.
bool NiCollisionVolume::FindTriangleIntersect(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                                              const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                                              const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime,
                                              NiPoint3 &_rkContactPoint, bool _bComputeNormals,
                                              NiPoint3 &_rkVolumeNormal, NiPoint3 &_rkTriangleNormal)
{
    NiTriangleFindFunction *pfnFinds = NiCollisionVolumeTable::ms_pfnTriangleFinds;
    i32x iType = _rkVolume.GetType();
    if (!pfnFinds || !ValidType(iType) || !pfnFinds[iType])
        return false;
    return pfnFinds[iType](_fTime, _rkVolume, _rkVelocity, _rkP0, _rkP1, _rkP2, _rkTriangleVelocity, _rfContactTime,
                           _rkContactPoint, _bComputeNormals, _rkVolumeNormal, _rkTriangleNormal);
}

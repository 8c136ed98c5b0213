// The collision library: its start-up and shutdown (the engine's collision step) and the
// dispatch tables through which every volume-kind-dependent operation is reached.
#pragma once
#include "engine/collision/NiCollisionVolume.h"
#include "engine/system/NiSystem.h"

typedef NiCollisionVolume *(*NiCollisionVolumeReader)(NiStream &_rkStream);
typedef bool (*NiCollisionTestFunction)(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                                        NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB);
typedef bool (*NiCollisionFindFunction)(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                                        NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime,
                                        NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkNormalA,
                                        NiPoint3 &_rkNormalB);
typedef bool (*NiTriangleTestFunction)(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                                       const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                                       const NiPoint3 &_rkTriangleVelocity);
typedef bool (*NiTriangleFindFunction)(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                                       const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                                       const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime,
                                       NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkVolumeNormal,
                                       NiPoint3 &_rkTriangleNormal);

// Empty before start-up and after shutdown. Pair cells are indexed first type x 6 + second
// type; an empty cell is reached by swapping the pair.
struct NiCollisionVolumeTable
{
    static NiCollisionVolumeReader ms_apfnReaders[NiCollisionVolume::TYPE_COUNT];
    static NiCollisionTestFunction *ms_pfnTests;
    static NiCollisionFindFunction *ms_pfnFinds;
    static NiTriangleTestFunction *ms_pfnTriangleTests;
    static NiTriangleFindFunction *ms_pfnTriangleFinds;
    static NiCollisionVolume *(*ms_pfnSetTemporarySphere)(f32x, const NiPoint3 &);
    static NiCollisionVolume *(*ms_pfnCreateBoxFromPoints)(ui16x, const NiPoint3 *);
};

// Runs once until the shutdown; a second call does nothing.
void NiCollisionLibraryInit();
// Only after the init: empties the tables.
void NiCollisionLibraryShutdown();
bool NiCollisionLibraryIsInitialized();

// Every file that includes this header puts the library in the engine's list once.
inline NiLibraryRegistrar<NI_LIBRARY_COLLISION, &NiCollisionLibraryInit, &NiCollisionLibraryShutdown>
    NiCollisionRegisterLibrary;

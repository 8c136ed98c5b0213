// Bounding-volume records from arbitrary bytes: whatever loads is world-updated, cloned,
// compared, described and saved again.
#include "engine/collision/NiCollision.h"
#include "engine/collision/tests/VolumeStream.h"
#include <cstddef>
#include <cstdint>
#include <memory>

// Reads one volume from the input and keeps it as the source for all that follows. A second
// volume, made by CreateLike, takes its world-space form under a fixed transform, while a clone is
// compared with it. Input that gives no volume ends the run early, and each unique_ptr frees its
// volume on return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    // The comma expression runs the library setup once per process, before the first volume is
    // read.
    static bool s_bInit = (NiCollisionLibraryInit(), true);
    (void)s_bInit;
    VolumeStream kIn(_pucData, ui32x(_uiSize));
    std::unique_ptr<NiCollisionVolume> pkVolume(NiCollisionVolume::CreateFromStream(kIn));
    if (!pkVolume)
        return 0;
    NiTransform kWorld;
    kWorld.m_Rotate.MakeYRotation(0.5f);
    kWorld.m_Translate = NiPoint3(1, 2, 3);
    kWorld.m_fScale = 1.5f;
    std::unique_ptr<NiCollisionVolume> pkWorld(pkVolume->CreateLike());
    pkWorld->UpdateWorldData(*pkVolume, kWorld);
    std::unique_ptr<NiCollisionVolume> pkClone(pkVolume->Clone());
    pkClone->IsEqual(*pkVolume);
    pkWorld->IsNotEqual(*pkVolume);
    // From here pkWorld holds the volume as loaded, no longer its transformed form, so the pair
    // tests below work on the loaded values.
    pkWorld->CopyFrom(*pkVolume);
    NiViewerStringsArray kStrings;
    pkVolume->AddViewerStrings("Bound", &kStrings);
    NiDeleteViewerStrings(&kStrings);
    VolumeStream kOut;
    pkVolume->SaveBinary(kOut);
    // A pair test of the loaded volume against a sphere and a triangle.
    NiSphereVolume kSphere(1.0f, NiPoint3::ZERO);
    f32x fTime;
    NiPoint3 kPoint, kN0, kN1;
    NiCollisionVolume::FindIntersect(1.0f, *pkWorld, NiPoint3(1, 0, 0), kSphere, NiPoint3::ZERO, fTime, kPoint, true,
                                     kN0, kN1);
    NiCollisionVolume::FindTriangleIntersect(1.0f, *pkWorld, NiPoint3(0, -1, 0), NiPoint3(0, 0, 0), NiPoint3(1, 0, 0),
                                             NiPoint3(0, 0, 1), NiPoint3::ZERO, fTime, kPoint, true, kN0, kN1);
    return 0;
}

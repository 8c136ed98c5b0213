// Bounding volumes: sphere, oriented box, capsule, half-space and union, with their stream
// records, world update, copies, equality and viewer lines, and the dispatch entry points of the
// pair tests. Volumes are plain objects owned by one holder (collision data or a union).
#pragma once
#include "engine/collision/NiSqrDistance.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiTArray.h"
#include "engine/main/NiTransform.h"
#include "engine/main/NiViewerStrings.h"

class NiStream;

class NiCollisionVolume
{
public:
    enum
    {
        SPHERE_BV = 0,
        BOX_BV = 1,
        CAPSULE_BV = 2,
        LEGACY_BV = 3,
        UNION_BV = 4,
        HALFSPACE_BV = 5,
        TYPE_COUNT = 6
    };

    NiCollisionVolume() = default;
    NiCollisionVolume(const NiCollisionVolume &) = delete;
    NiCollisionVolume &operator=(const NiCollisionVolume &) = delete;
    virtual ~NiCollisionVolume() = default;

    // The kind's fields (the type code has been read already).
    virtual void LoadBinary(NiStream &_rkStream) {}
    // The type code, then the kind's fields.
    virtual void SaveBinary(NiStream &_rkStream);
    virtual i32x GetType() const { return -1; }
    virtual ui32x GetHitChild() const { return 0; }
    // This volume becomes the model volume (of the same kind) carried into world space.
    virtual void UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld) = 0;
    virtual NiCollisionVolume *CreateLike() const = 0;
    virtual NiCollisionVolume *Clone() const = 0;
    virtual void CopyFrom(const NiCollisionVolume &_rkOther) = 0;
    virtual bool IsEqual(const NiCollisionVolume &_rkOther) const = 0;
    bool IsNotEqual(const NiCollisionVolume &_rkOther) const { return !IsEqual(_rkOther); }
    virtual void AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const = 0;

    // Reads a type code and the record that follows. Null for a code outside 0-5, a damaged
    // record or unions nested too deep; each of these also fails the stream's load, since a
    // record carries no length and nothing after it could be read.
    static NiCollisionVolume *CreateFromStream(NiStream &_rkStream);
    static constexpr ui32x MAX_UNION_DEPTH = 32;

    // Pair and triangle tests through the dispatch tables (the library must be initialised).
    static bool TestIntersect(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                              NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB);
    static bool FindIntersect(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                              NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime,
                              NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkNormalA,
                              NiPoint3 &_rkNormalB);
    static bool TestTriangleIntersect(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                                      const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                                      const NiPoint3 &_rkTriangleVelocity);
    static bool FindTriangleIntersect(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                                      const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                                      const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime,
                                      NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkVolumeNormal,
                                      NiPoint3 &_rkTriangleNormal);

    // The one shared sphere, overwritten by every call. Callers are single-threaded: each
    // finishes with it before the next call.
    static NiCollisionVolume *SetTemporarySphere(f32x _fRadius, const NiPoint3 &_rkCenter);
    // Null for no points; otherwise a new box fitted around them.
    static NiCollisionVolume *CreateBoxFromPoints(ui16x _usCount, const NiPoint3 *_pkPoints);
};

class NiSphereVolume : public NiCollisionVolume
{
public:
    NiPoint3 m_kCenter;
    f32x m_fRadius = 1.0f;

    NiSphereVolume() = default;
    NiSphereVolume(f32x _fRadius, const NiPoint3 &_rkCenter) : m_kCenter(_rkCenter), m_fRadius(_fRadius) {}

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    i32x GetType() const override { return SPHERE_BV; }
    void UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld) override;
    NiCollisionVolume *CreateLike() const override { return new NiSphereVolume; }
    NiCollisionVolume *Clone() const override { return new NiSphereVolume(m_fRadius, m_kCenter); }
    void CopyFrom(const NiCollisionVolume &_rkOther) override;
    bool IsEqual(const NiCollisionVolume &_rkOther) const override;
    void AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const override;
};

class NiBoxVolume : public NiCollisionVolume
{
public:
    NiPoint3 m_kCenter;
    NiPoint3 m_akAxis[3] = {NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z};
    f32x m_afExtent[3] = {1.0f, 1.0f, 1.0f};

    NiBoxVolume() = default;
    NiBoxVolume(const f32x _afExtent[3], const NiPoint3 &_rkCenter, const NiPoint3 &_rkAxis0,
                const NiPoint3 &_rkAxis1, const NiPoint3 &_rkAxis2);

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    i32x GetType() const override { return BOX_BV; }
    void UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld) override;
    NiCollisionVolume *CreateLike() const override { return new NiBoxVolume; }
    NiCollisionVolume *Clone() const override;
    void CopyFrom(const NiCollisionVolume &_rkOther) override;
    bool IsEqual(const NiCollisionVolume &_rkOther) const override;
    void AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const override;

    // The corner and full edges that the distance queries take.
    NiParallelepiped GetParallelepiped() const;

    // Count >= 1. A set flat in x, y or z gets an axis-aligned box; any other the eigenvectors
    // of the points' covariance matrix.
    static void FitToPoints(NiBoxVolume &_rkBox, ui16x _usCount, const NiPoint3 *_pkPoints);
    // Exact float comparison of the fifteen values.
    static bool ValuesEqual(const NiBoxVolume &_rkBox, const NiBoxVolume &_rkOther);
    // Centre, the three axes, then the three extents: 60 bytes.
    static void LoadValues(NiBoxVolume &_rkBox, NiStream &_rkStream);
    static void SaveValues(const NiBoxVolume &_rkBox, NiStream &_rkStream);
};

class NiCapsuleVolume : public NiCollisionVolume
{
public:
    NiPoint3 m_kCenter;
    NiPoint3 m_kAxis = NiPoint3::UNIT_X;
    f32x m_fExtent = 1.0f;
    NiPoint3 m_kSegmentOrigin;
    NiPoint3 m_kSegmentDirection;
    f32x m_fRadius = 1.0f;

    NiCapsuleVolume() { DeriveSegment(); }
    NiCapsuleVolume(f32x _fRadius, f32x _fExtent, const NiPoint3 &_rkCenter, const NiPoint3 &_rkAxis);

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    i32x GetType() const override { return CAPSULE_BV; }
    void UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld) override;
    NiCollisionVolume *CreateLike() const override { return new NiCapsuleVolume; }
    NiCollisionVolume *Clone() const override;
    void CopyFrom(const NiCollisionVolume &_rkOther) override;
    bool IsEqual(const NiCollisionVolume &_rkOther) const override;
    void AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const override;

    // The inner segment from centre, axis, extent and radius.
    void DeriveSegment();
    NiSegment GetSegment() const { return NiSegment(m_kSegmentOrigin, m_kSegmentDirection); }
    static bool ValuesEqual(const NiCapsuleVolume &_rkCapsule, const NiCapsuleVolume &_rkOther);
};

class NiHalfSpaceVolume : public NiCollisionVolume
{
public:
    NiPlane m_kPlane = NiPlane(NiPoint3::UNIT_Y, 0.0f);
    NiPoint3 m_kCenter;

    NiHalfSpaceVolume() = default;
    // The normal is stored normalised; a zero normal keeps the default (0, 1, 0).
    NiHalfSpaceVolume(const NiPoint3 &_rkPoint, const NiPoint3 &_rkNormal);

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    i32x GetType() const override { return HALFSPACE_BV; }
    void UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld) override;
    NiCollisionVolume *CreateLike() const override { return new NiHalfSpaceVolume; }
    NiCollisionVolume *Clone() const override;
    void CopyFrom(const NiCollisionVolume &_rkOther) override;
    bool IsEqual(const NiCollisionVolume &_rkOther) const override;
    void AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const override;

    // The plane normalised; with a zero normal, the default normal through the given point.
    static NiPlane NormalizedPlane(const NiPlane &_rkPlane, const NiPoint3 &_rkPoint);
};

class NiUnionVolume : public NiCollisionVolume
{
public:
    NiTArray<NiCollisionVolume *> m_kChildren{2, 1};
    ui32x m_uiHitChild = 0;

    NiUnionVolume() = default;
    ~NiUnionVolume() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    i32x GetType() const override { return UNION_BV; }
    ui32x GetHitChild() const override { return m_uiHitChild; }
    void UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld) override;
    NiCollisionVolume *CreateLike() const override;
    NiCollisionVolume *Clone() const override;
    void CopyFrom(const NiCollisionVolume &_rkOther) override;
    bool IsEqual(const NiCollisionVolume &_rkOther) const override;
    void AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const override;

    // The union takes ownership.
    void AddChild(NiCollisionVolume *_pkChild) { m_kChildren.AddFirstEmpty(_pkChild); }
    // At that index, growing the array as needed.
    void StoreChild(ui32x _uiIndex, NiCollisionVolume *_pkChild);
    void DeleteChildren();
};

// Viewer lines of the collision-data modes: "%s = USE_OBB" ... and "%s = PROPAGATE_ON_SUCCESS" ...
char *NiGetViewerStringCollisionMode(const char *_pcLabel, i32x _iMode);
char *NiGetViewerStringPropagationMode(const char *_pcLabel, i32x _iMode);

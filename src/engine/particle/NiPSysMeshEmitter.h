// The mesh emitter: particles start on scene geometry (a vertex, a face or edge centre, or a
// random point of a face or edge; skinned geometry through its skin partitions) with a
// velocity along the surface normal, in a random direction or along a fixed axis.
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/particle/NiPSysEmitter.h"
#include <vector>

class NiPSysMeshEmitter : public NiPSysEmitter
{
    NiDeclareRTTI;

public:
    enum MeshEmissionType : ui32x
    {
        NI_EMIT_FROM_VERTICES = 0,
        NI_EMIT_FROM_FACE_CENTER = 1,
        NI_EMIT_FROM_EDGE_CENTER = 2,
        NI_EMIT_FROM_FACE_SURFACE = 3,
        NI_EMIT_FROM_EDGE_SURFACE = 4
    };
    enum InitialVelocityType : ui32x
    {
        NI_VELOCITY_USE_NORMALS = 0,
        NI_VELOCITY_USE_RANDOM = 1,
        NI_VELOCITY_USE_DIRECTION = 2
    };

    NiPSysMeshEmitter();
    ~NiPSysMeshEmitter() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysMeshEmitter; }

    // Null is ignored; the geometry's data keeps the vertex arrays the emitter reads.
    void AddGeometryEmitter(NiGeometry *_pkGeometry);
    ui32x GetGeometryEmitterSlotCount() const { return ui32x(m_kGeomEmitterArray.size()); }
    NiGeometry *GetGeometryEmitter(ui32x _uiIndex) const { return _uiIndex < m_kGeomEmitterArray.size() ? m_kGeomEmitterArray[_uiIndex] : nullptr; }
    // The partition the skinned samplers use for that slot (null until known).
    NiSkinPartition *GetSkinPartition(ui32x _uiIndex) const { return _uiIndex < m_kSkinPartitions.size() ? m_kSkinPartitions[_uiIndex] : nullptr; }
    ui32x GetEmissionType() const { return m_eEmissionType; }
    void SetEmissionType(ui32x _e) { m_eEmissionType = _e; }
    ui32x GetInitVelocityType() const { return m_eInitVelocityType; }
    void SetInitVelocityType(ui32x _e) { m_eInitVelocityType = _e; }
    const NiPoint3 &GetEmissionAxis() const { return m_kEmissionAxis; }
    void SetEmissionAxis(const NiPoint3 &_rk) { m_kEmissionAxis = _rk; }

protected:
    void ComputeInitialPositionAndVelocity(NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity) override;

    struct Sample
    {
        NiPoint3 m_kPosition;
        NiPoint3 m_kNormal;
        bool m_bNormal = false;
    };
    ui32x PickIndex(ui32x _uiCount) const;
    bool SampleVertex(const NiGeometryData *_pkData, Sample &_rkSample);
    bool SampleTriangles(const NiTriBasedGeomData *_pkData, bool _bEdge, Sample &_rkSample);
    bool SampleLineEdge(const NiGeometryData *_pkData, Sample &_rkSample);
    bool SampleSkinned(NiGeometry *_pkGeometry, NiSkinPartition *_pkPartition, Sample &_rkSample);
    // The skinned position and normal of partition vertex _uiVertex.
    bool SkinVertex(NiGeometry *_pkGeometry, const NiSkinPartition::Partition &_rkPartition, ui32x _uiVertex, NiPoint3 &_rkPosition,
                    NiPoint3 &_rkNormal) const;
    // Centre or random point and the averaged normal of a face (three points) or an edge (two).
    void Combine(const NiPoint3 *_pkPoints, const NiPoint3 *_pkNormals, ui32x _uiCount, bool _bSurface, Sample &_rkSample);
    NiSkinPartition *PreparePartition(ui32x _uiIndex, NiGeometry *_pkGeometry);

    std::vector<NiPointer<NiGeometry>> m_kGeomEmitterArray;
    std::vector<NiSkinPartitionPtr> m_kSkinPartitions;
    ui32x m_eInitVelocityType;
    ui32x m_eEmissionType;
    NiPoint3 m_kEmissionAxis;
    bool m_bComparing = false;
};

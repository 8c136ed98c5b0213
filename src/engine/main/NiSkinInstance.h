// Skinning: NiSkinData (the shareable bind pose: per bone the skin-to-bone transform, a
// bone-space bound and the vertex weights), NiSkinInstance (one geometry tied to the bone
// objects of a scene) and NiSkinPartition (the mesh split into pieces the renderer can blend
// in hardware). Bone pointers are plain: the scene graph keeps the skeleton alive.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiBound.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiTransform.h"
#include <vector>

class NiGeometryData;
class NiTriBasedGeomData;

class NiSkinPartition : public NiObject
{
    NiDeclareRTTI;

public:
    struct Partition
    {
        Partition() = default;
        virtual ~Partition();
        Partition(const Partition &) = delete;
        Partition &operator=(const Partition &) = delete;
        // Sum of the strip lengths, or 3 x triangles without strips.
        ui32x GetIndexCount() const;

        ui16x m_usVertices = 0;
        ui16x m_usTriangles = 0;
        ui16x m_usBones = 0;
        ui16x m_usStrips = 0;
        ui16x m_usBonesPerVertex = 0;
        ui16x *m_pusBones = nullptr;
        ui16x *m_pusVertexMap = nullptr;
        f32x *m_pfWeights = nullptr;
        ui8x *m_pucBonePalette = nullptr;
        ui16x *m_pusStripLengths = nullptr;
        ui16x *m_pusTriList = nullptr;
        // The renderer's buffer record; never streamed.
        void *m_pkBuffData = nullptr;
    };

    NiSkinPartition();
    ~NiSkinPartition() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    static NiObject *CreateObject() { return new NiSkinPartition; }

    ui32x GetPartitionCount() const { return m_uiPartitions; }
    Partition *GetPartitions() const { return m_pkPartitions; }
    // Takes the array over.
    void SetPartitions(ui32x _uiCount, Partition *_pkPartitions);
    // Splits the mesh so that each partition uses at most _uiMaxBones bones and each vertex
    // at most _uiBonesPerVertex; false (and no partitions) when a vertex would lose its last bone.
    bool MakePartitions(const NiTriBasedGeomData *_pkMesh, const class NiSkinData *_pkSkinData, ui32x _uiMaxBones,
                        ui32x _uiBonesPerVertex, bool _bNeedPalette);
    // Every index lies inside the mesh and the skin data (checked when a scene links).
    bool FitsMesh(ui16x _usMeshVertices, ui32x _uiSkinBones) const;

private:
    void FreePartitions();

    ui32x m_uiPartitions;
    Partition *m_pkPartitions;
};

typedef NiPointer<NiSkinPartition> NiSkinPartitionPtr;

class NiSkinData : public NiObject
{
    NiDeclareRTTI;

public:
    struct BoneVertData
    {
        ui16x m_usVert;
        f32x m_fWeight;
        bool operator==(const BoneVertData &_rk) const { return m_usVert == _rk.m_usVert && m_fWeight == _rk.m_fWeight; }
    };
    struct BoneData
    {
        NiTransform m_kSkinToBone;
        NiBound m_kBound;
        BoneVertData *m_pkBoneVertData = nullptr;
        ui16x m_usVerts = 0;
    };

    NiSkinData();
    // Takes the records over and computes every bone's bound from the mesh positions.
    NiSkinData(ui32x _uiBones, BoneData *_pkBoneData, const NiTransform &_rkRootParentToSkin, const NiPoint3 *_pkVerts);
    ~NiSkinData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    static NiObject *CreateObject() { return new NiSkinData; }

    void SortAndMergeBoneData();
    void FreeBoneVertData();

    ui32x GetBoneCount() const { return m_uiBones; }
    BoneData *GetBoneData() const { return m_pkBoneData; }
    const NiTransform &GetRootParentToSkin() const { return m_kRootParentToSkin; }
    void SetRootParentToSkin(const NiTransform &_rk) { m_kRootParentToSkin = _rk; }
    NiSkinPartition *GetSkinPartition() const { return m_spSkinPartition; }
    void SetSkinPartition(NiSkinPartition *_pk) { m_spSkinPartition = _pk; }
    // The largest vertex index a weight names, or -1 without weights.
    i32x GetLargestWeightedVertex() const;

private:
    NiSkinPartitionPtr m_spSkinPartition;
    NiTransform m_kRootParentToSkin;
    ui32x m_uiBones;
    BoneData *m_pkBoneData;
};

typedef NiPointer<NiSkinData> NiSkinDataPtr;

class NiSkinInstance : public NiObject
{
    NiDeclareRTTI;

public:
    NiSkinInstance();
    // The bones in the order of the skin data's records.
    NiSkinInstance(NiSkinData *_pkSkinData, NiAVObject *_pkRootParent, NiAVObject *const *_ppkBones);
    ~NiSkinInstance() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiSkinInstance; }

    // The union of the bones' bounds, carried into the mesh's model space.
    void UpdateModelBound(NiBound &_rkBound) const;
    // Software skinning of _usVertices vertices; binormals and tangents need three source
    // blocks. Outputs are written every _uiStride bytes.
    void Deform(const NiPoint3 *_pkSrcVerts, const NiPoint3 *_pkSrcNorms, ui16x _usVertices, NiPoint3 *_pkDstVerts, NiPoint3 *_pkDstNorms,
                NiPoint3 *_pkDstBinorms, NiPoint3 *_pkDstTangents, ui32x _uiStride) const;

    NiSkinData *GetSkinData() const { return m_spSkinData; }
    NiSkinPartition *GetSkinPartition() const { return m_spSkinPartition; }
    void SetSkinPartition(NiSkinPartition *_pk) { m_spSkinPartition = _pk; }
    NiAVObject *GetRootParent() const { return m_pkRootParent; }
    NiAVObject *const *GetBones() const { return m_ppkBones; }
    ui32x GetBoneCount() const { return m_uiBones; }

    // The renderer's bone matrices for hardware skinning: _uiRows x 4 floats per bone, kept
    // until the count or the row count changes.
    f32x *GetBoneMatrices() const { return m_kBoneMatrices.empty() ? nullptr : const_cast<f32x *>(m_kBoneMatrices.data()); }
    ui32x GetBoneMatrixCount() const { return m_uiBoneMatrices; }
    ui32x GetBoneMatrixRows() const { return m_uiBoneMatrixRows; }
    void SetBoneMatrixShape(ui32x _uiCount, ui32x _uiRows);
    void SetBoneMatrixLayout(bool _bTransposed, bool _bRootSeparate)
    {
        m_bBoneMatricesTransposed = _bTransposed;
        m_bRootSeparate = _bRootSeparate;
    }
    bool GetBoneMatricesTransposed() const { return m_bBoneMatricesTransposed; }
    bool GetRootSeparate() const { return m_bRootSeparate; }
    void FreeBoneMatrices();
    // The root's carry into the skin, kept apart when the bones are computed without it.
    f32x *GetRootBoneMatrix(bool _bAllocate);
    // The frame of the renderer's vertex-buffer manager the matrices were computed for.
    ui32x GetFrameID() const { return m_uiFrameID; }
    void SetFrameID(ui32x _uiFrame) { m_uiFrameID = _uiFrame; }

private:
    NiSkinDataPtr m_spSkinData;
    NiSkinPartitionPtr m_spSkinPartition;
    NiAVObject *m_pkRootParent;
    NiAVObject **m_ppkBones;
    ui32x m_uiBones;
    // The renderer's hardware-skinning state.
    i32x m_iBoneMatrixRegisters;
    ui32x m_auiRendererWords[4];
    std::vector<f32x> m_kBoneMatrices;
    ui32x m_uiBoneMatrices = 0;
    ui32x m_uiBoneMatrixRows = 4;
    std::vector<f32x> m_kRootBoneMatrix;
    ui32x m_uiFrameID = 0xFFFFFFFFu;
    bool m_bBoneMatricesTransposed = false;
    bool m_bRootSeparate = false;
};

typedef NiPointer<NiSkinInstance> NiSkinInstancePtr;

// Divides every vector by its length (table square root); zero vectors stay zero.
void NiNormalizeArray(NiPoint3 *_pkVectors, ui32x _uiCount, ui32x _uiStride);
// out[i] += weight x in[i].
void NiAddScaledVectors(NiPoint3 *_pkOut, f32x _fWeight, const NiPoint3 *_pkIn, ui32x _uiCount);

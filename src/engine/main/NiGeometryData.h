// Geometry data: the shared, reference-counted vertex arrays behind every drawable object
// (NiGeometryData), the triangle layer, indexed triangle lists with their shared-normal groups,
// triangle lists whose drawn part can shrink, and line sets. Arrays of old scene files may be
// carved from the stream's object-group block and are handed back to it instead of freed.
#pragma once
#include "engine/main/NiBound.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiPoint3.h"

class NiObjectBlockGroup;

class NiGeometryData : public NiObject
{
    NiDeclareRTTI;

public:
    // m_usDirtyFlags: the consistency (bits 12-15) and the renderer's change marks.
    enum Consistency : ui16x
    {
        MUTABLE = 0x0000,
        STATIC = 0x4000,
        VOLATILE = 0x8000,
        CONSISTENCY_MASK = 0xF000,
    };
    enum DirtyFlags : ui16x
    {
        VERTEX_MASK = 0x0001,
        NORMAL_MASK = 0x0002,
        COLOR_MASK = 0x0004,
        TEXTURE_MASK = 0x0008,
        DIRTY_MASK = 0x0FFF,
    };
    static constexpr ui16x TEXTURE_SET_MASK = 0x003F;
    static constexpr ui16x NBT_METHOD_MASK = 0xF000;

    NiGeometryData();
    // Takes the arrays over.
    NiGeometryData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                   ui16x _usNumTextureSets, ui16x _usNBTMethod);
    ~NiGeometryData() override;

    void LoadBinary(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    ui32x GetBlockAllocationSize() const override;
    NiObjectBlockGroup *GetGroup() const override { return m_pkGroup; }
    void SetGroup(NiObjectBlockGroup *_pkGroup) override;

    virtual void SetActiveVertexCount(ui16x) {}
    virtual ui16x GetActiveVertexCount() const { return m_usVertices; }
    // Nothing in the base; the triangle and line layers give their own.
    virtual void ComputeNormals() {}

    void CreateNormals(bool _bInitialize);
    void CreateTextures(bool _bInitialize, ui16x _usSets);
    void CreateColors(bool _bInitialize);
    // Frees (or hands back) every old array that differs from its replacement.
    void Replace(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                 ui16x _usNumTextureSets, ui16x _usNBTMethod);
    // Takes the texture coordinates over (set by set, the vertex count each) with their set
    // count; the old array is freed or handed back.
    void ReplaceTextures(NiPoint2 *_pkTexture, ui16x _usNumTextureSets);
    // -1, 0 or 1; mask 1 positions, 2 normals, 4 colours, 8 texture coordinates.
    i32x CompareVertices(ui16x _usA, ui16x _usB, ui32x _uiMask) const;
    // The vertices sorted by CompareVertices and the inverse order; the caller frees both.
    void SortVertices(ui32x _uiMask, ui16x *&_rpusOrder, ui16x *&_rpusPosition) const;

    ui16x GetVertexCount() const { return m_usVertices; }
    ui16x GetID() const { return m_usID; }
    const NiBound &GetBound() const { return m_kBound; }
    void SetBound(const NiBound &_rkBound) { m_kBound = _rkBound; }
    NiPoint3 *GetVertices() const { return m_pkVertex; }
    NiPoint3 *GetNormals() const { return m_pkNormal; }
    NiColorA *GetColors() const { return m_pkColor; }
    NiPoint2 *GetTextures() const { return m_pkTexture; }
    // Set n; null when n is not below the set count.
    NiPoint2 *GetTextureSet(ui16x _usSet) const;
    ui16x GetTextureSets() const { return ui16x(m_usDataFlags & TEXTURE_SET_MASK); }
    ui16x GetNormalBinormalTangentMethod() const { return ui16x(m_usDataFlags & NBT_METHOD_MASK); }
    // One vector per vertex, or three blocks (normals, binormals, tangents).
    ui32x GetNormalCount() const { return GetNormalBinormalTangentMethod() ? 3u * m_usVertices : m_usVertices; }
    ui16x GetDataFlags() const { return m_usDataFlags; }
    ui16x GetDirtyFlags() const { return m_usDirtyFlags; }
    void SetDirtyFlags(ui16x _usFlags) { m_usDirtyFlags = _usFlags; }
    void MarkAsChanged(ui16x _usMarks) { m_usDirtyFlags = ui16x(m_usDirtyFlags | (_usMarks & DIRTY_MASK)); }
    ui16x GetConsistency() const { return ui16x(m_usDirtyFlags & CONSISTENCY_MASK); }
    void SetConsistency(ui16x _usConsistency)
    {
        m_usDirtyFlags = ui16x((m_usDirtyFlags & ~CONSISTENCY_MASK) | (_usConsistency & CONSISTENCY_MASK));
    }
    ui8x GetKeepFlags() const { return m_ucKeepFlags; }
    void SetKeepFlags(ui8x _uc) { m_ucKeepFlags = _uc; }
    ui8x GetCompressFlags() const { return m_ucCompressFlags; }
    void SetCompressFlags(ui8x _uc) { m_ucCompressFlags = _uc; }
    void *GetRendererData() const { return m_pvRendererData; }
    void SetRendererData(void *_pv) { m_pvRendererData = _pv; }

protected:
    // From the object group's block when it has room, otherwise on the heap.
    enum CarvedArray : ui8x
    {
        CARVED_VERTEX = 1,
        CARVED_NORMAL = 2,
        CARVED_COLOR = 4,
        CARVED_TEXTURE = 8,
        CARVED_STRIP_LENGTHS = 16,
        CARVED_STRIP_LISTS = 32,
    };
    // _bConstruct false leaves the elements as the storage holds them: for a reader that
    // overwrites every byte at once (the arrays hold plain values only).
    template <class T>
    T *AllocateArray(ui32x _uiCount, ui8x _ucArray, bool _bConstruct = true);
    // Back to the group when carved from it, otherwise freed.
    template <class T>
    void ReleaseArray(T *&_rpArray, ui8x _ucArray);

    NiObjectBlockGroup *m_pkGroup;
    ui16x m_usVertices;
    ui16x m_usID;
    NiBound m_kBound;
    NiPoint3 *m_pkVertex;
    NiPoint3 *m_pkNormal;
    NiColorA *m_pkColor;
    NiPoint2 *m_pkTexture;
    ui16x m_usDataFlags;
    ui16x m_usDirtyFlags;
    ui8x m_ucKeepFlags;
    ui8x m_ucCompressFlags;
    void *m_pvRendererData;

private:
    void ReleaseGroupUse();

    // Which arrays came from the object group (the save path resizes the group's block, so
    // the pointers alone cannot tell).
    ui8x m_ucCarved;
};

typedef NiPointer<NiGeometryData> NiGeometryDataPtr;

class NiTriBasedGeomData : public NiGeometryData
{
    NiDeclareRTTI;

public:
    NiTriBasedGeomData() : m_usTriangles(0) {}
    NiTriBasedGeomData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                       ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles)
        : NiGeometryData(_usVertices, _pkVertex, _pkNormal, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod), m_usTriangles(_usTriangles)
    {
    }

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    virtual void SetActiveTriangleCount(ui16x) {}
    virtual ui16x GetActiveTriangleCount() const { return m_usTriangles; }
    virtual void GetTriangleIndices(ui16x _usTriangle, ui16x &_rus0, ui16x &_rus1, ui16x &_rus2) const = 0;
    // {triangle or strip count, strip lengths, index list, index count}.
    virtual void GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList, ui32x &_ruiTriListLength) const = 0;

    ui16x GetTriangleCount() const { return m_usTriangles; }

protected:
    ui16x m_usTriangles;
};

typedef NiPointer<NiTriBasedGeomData> NiTriBasedGeomDataPtr;

class NiTriShapeData : public NiTriBasedGeomData
{
    NiDeclareRTTI;

public:
    // The vertices whose normals are accumulated with one vertex's.
    struct SharedNormalArray
    {
        ui16x m_usNumSharedNormals = 0;
        ui16x *m_pusSharedNormalIndexArray = nullptr;
    };

    NiTriShapeData();
    // Takes the arrays and the index list over; the list holds 3 x triangles indices.
    NiTriShapeData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                   ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x *_pusTriList);
    ~NiTriShapeData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    ui32x GetBlockAllocationSize() const override;
    static NiObject *CreateObject() { return new NiTriShapeData; }

    void ComputeNormals() override;
    void GetTriangleIndices(ui16x _usTriangle, ui16x &_rus0, ui16x &_rus1, ui16x &_rus2) const override;
    void GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList, ui32x &_ruiTriListLength) const override;

    void Replace(ui16x _usTriangles, ui16x *_pusTriList);
    ui16x *GetTriList() const { return m_pusTriList; }
    ui32x GetTriListLength() const { return m_uiTriListLength; }
    // One entry per vertex; the groups' index lists come from the data's own pools.
    void SetSharedNormals(ui16x _usGroups, const ui16x *const *_ppusIndices, const ui16x *_pusCounts);
    ui16x GetSharedNormalGroupCount() const { return m_usSharedNormalsArraySize; }
    const SharedNormalArray *GetSharedNormals() const { return m_pkSharedNormals; }
    bool HasIndexPools() const { return m_pkPools != nullptr; }

protected:
    // A pool of uint16 indices from which the shared-normal lists are carved.
    struct IndexPool
    {
        ui16x *m_pusBuffer;
        ui32x m_uiNext;
        ui32x m_uiCapacity;
        ui32x m_uiFree;
        IndexPool *m_pkNext;
    };
    ui16x *CarveIndices(ui16x _usCount);
    void FreeSharedNormals();

    ui32x m_uiTriListLength;
    ui16x *m_pusTriList;
    SharedNormalArray *m_pkSharedNormals;
    ui16x m_usSharedNormalsArraySize;
    IndexPool *m_pkPools;
};

typedef NiPointer<NiTriShapeData> NiTriShapeDataPtr;

class NiTriShapeDynamicData : public NiTriShapeData
{
    NiDeclareRTTI;

public:
    NiTriShapeDynamicData() : m_usActiveVertices(0), m_usActiveTriangles(0) {}
    // The initial bound covers the active vertices only.
    NiTriShapeDynamicData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                          ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x *_pusTriList, ui16x _usActiveVertices,
                          ui16x _usActiveTriangles);

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiTriShapeDynamicData; }

    void SetActiveVertexCount(ui16x _us) override { m_usActiveVertices = _us; }
    ui16x GetActiveVertexCount() const override { return m_usActiveVertices; }
    void SetActiveTriangleCount(ui16x _us) override { m_usActiveTriangles = _us; }
    ui16x GetActiveTriangleCount() const override { return m_usActiveTriangles; }
    void GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList, ui32x &_ruiTriListLength) const override;

protected:
    ui16x m_usActiveVertices;
    ui16x m_usActiveTriangles;
};

typedef NiPointer<NiTriShapeDynamicData> NiTriShapeDynamicDataPtr;

class NiLinesData : public NiGeometryData
{
    NiDeclareRTTI;

public:
    NiLinesData() : m_pkFlags(nullptr) {}
    // Without flags the vertices pair up into separate segments 0-1, 2-3, ...
    NiLinesData(ui16x _usVertices, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usNumTextureSets,
                ui16x _usNBTMethod, ui8x *_pkFlags);
    ~NiLinesData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiLinesData; }

    // Non-zero at i: vertex i is joined to vertex i + 1.
    ui8x *GetFlags() const { return m_pkFlags; }

protected:
    ui8x *m_pkFlags;
};

typedef NiPointer<NiLinesData> NiLinesDataPtr;

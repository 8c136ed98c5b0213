// Screen geometry: convex polygons in screen pixels (or back-buffer fractions) kept as
// elements taken from one global pool, rebuilt by their owner into one triangle list that an
// NiScreenGeometry (a triangle list leaf) shows; NiScreenSpaceCamera.h draws such scenes.
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiTArray.h"

// One polygon: positions, optional colours and texture coordinates (set by set), owned.
class NiScreenElement
{
public:
    NiScreenElement() = default;
    virtual ~NiScreenElement();
    NiScreenElement(const NiScreenElement &) = delete;
    NiScreenElement &operator=(const NiScreenElement &) = delete;

    // Takes the arrays over: a changed vertex count frees every old array first, otherwise
    // each old array that differs from its replacement is freed.
    void SetArrays(ui16x _usVertices, NiPoint2 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usTextureSets);
    void FreeArrays();

    ui16x m_usVertices = 0;
    ui16x m_usTextureSets = 0;
    NiPoint2 *m_pkVertex = nullptr;
    NiColorA *m_pkColor = nullptr;
    NiPoint2 *m_pkTexture = nullptr;
};

// The global pool of elements: made at the scene library's start, freed at its shutdown.
// Locked, because the background loader takes elements for the screen geometry it reads.
class NiScreenElementPool
{
public:
    static void Create();
    static void Destroy();
    // An empty element; when none is free a block of the block size is made and the block
    // size doubles (8, 16, 32, ...). Makes the pool when it does not exist yet.
    static NiScreenElement *Take();
    // Its arrays are freed and it becomes free again.
    static void Release(NiScreenElement *_pkElement);

    static ui32x GetFreeCount();
    static ui32x GetBlockCount();
    static ui32x GetAllocatedCount();
    static ui32x GetNextBlockSize();
};

class NiScreenGeometryData : public NiTriShapeData
{
    NiDeclareRTTI;

public:
    NiScreenGeometryData();
    ~NiScreenGeometryData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiScreenGeometryData; }

    // Screen geometry has no normals.
    void ComputeNormals() override {}
    ui16x GetActiveVertexCount() const override { return m_usActiveVertices; }

    // The rectangle (x, y), (x, y + h), (x + w, y + h), (x + w, y); the colour and texture
    // arrays (4 and 4 x sets entries) are taken over. Returns the element's slot.
    ui32x Insert(f32x _fX, f32x _fY, f32x _fWidth, f32x _fHeight, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usTextureSets);
    // Any polygon; all arrays are taken over.
    ui32x Insert(ui16x _usVertices, NiPoint2 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usTextureSets);
    // Every element back to the pool; the element array is emptied.
    void RemoveAll();
    // The triangle list, positions, colours and texture coordinates from the elements. False,
    // and nothing changed, when they hold more vertices than one data object can (65535).
    bool RebuildFromElements();

    ui32x GetElementSlots() const { return m_kElements.GetSize(); }
    ui32x GetElementCount() const { return m_kElements.GetUsedCount(); }
    NiScreenElement *GetElement(ui32x _uiSlot) const { return m_kElements.GetAt(_uiSlot); }
    bool GetPixelAccurate() const { return m_bPixelAccurate != 0; }
    void SetPixelAccurate(bool _b) { m_bPixelAccurate = _b ? 1 : 0; }
    // New elements take the first empty slot when set, else they are appended.
    bool GetFillEmptySlots() const { return m_bFillEmptySlots != 0; }
    void SetFillEmptySlots(bool _b) { m_bFillEmptySlots = _b ? 1 : 0; }

protected:
    ui32x Store(NiScreenElement *_pkElement);

    ui8x m_bPixelAccurate;
    ui8x m_bFillEmptySlots;
    ui16x m_usActiveVertices;
    NiTArray<NiScreenElement *> m_kElements;
};

typedef NiPointer<NiScreenGeometryData> NiScreenGeometryDataPtr;

class NiScreenGeometry : public NiTriShape
{
    NiDeclareRTTI;

public:
    NiScreenGeometry() = default;
    explicit NiScreenGeometry(NiScreenGeometryData *_pkModelData) : NiTriShape(_pkModelData) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiScreenGeometry; }

    NiScreenGeometryData *GetScreenData() const { return NiDynamicCast<NiScreenGeometryData>(GetModelData()); }
};

typedef NiPointer<NiScreenGeometry> NiScreenGeometryPtr;

// Triangle strips (NiTriStripsData and the NiTriStrips leaf that draws them) and polylines
// (NiLines over NiLinesData). Strip triangles are found by walking the strips with a cursor
// that keeps a sequential pass over all triangles linear.
#pragma once
#include "engine/main/NiGeometry.h"

class NiTriStripsData : public NiTriBasedGeomData
{
    NiDeclareRTTI;

public:
    NiTriStripsData();
    // Takes the arrays over; the lists hold 2 x strips + triangles indices.
    NiTriStripsData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                    ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x _usStrips, ui16x *_pusStripLengths,
                    ui16x *_pusStripLists);
    ~NiTriStripsData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    ui32x GetBlockAllocationSize() const override;
    static NiObject *CreateObject() { return new NiTriStripsData; }

    void ComputeNormals() override;
    // (0, 0, 0) for a triangle the strips do not hold.
    void GetTriangleIndices(ui16x _usTriangle, ui16x &_rus0, ui16x &_rus1, ui16x &_rus2) const override;
    void GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList, ui32x &_ruiTriListLength) const override;

    // Frees (or hands back) each old array that differs from its replacement.
    void Replace(ui16x _usStrips, ui16x *_pusStripLengths, ui16x *_pusStripLists);
    ui16x GetStripCount() const { return m_usStrips; }
    const ui16x *GetStripLengths() const { return m_pusStripLengths; }
    const ui16x *GetStripLists() const { return m_pusStripLists; }
    ui32x GetStripListLength() const { return 2u * m_usStrips + m_usTriangles; }

protected:
    ui16x m_usStrips;
    ui16x *m_pusStripLengths;
    ui16x *m_pusStripLists;
};

typedef NiPointer<NiTriStripsData> NiTriStripsDataPtr;

class NiTriStrips : public NiTriBasedGeom
{
    NiDeclareRTTI;

public:
    NiTriStrips() = default;
    explicit NiTriStrips(NiTriStripsData *_pkModelData) : NiTriBasedGeom(_pkModelData) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetTriangle(ui16x _usTriangle, NiPoint3 *&_rpkP0, NiPoint3 *&_rpkP1, NiPoint3 *&_rpkP2) override;
    static NiObject *CreateObject() { return new NiTriStrips; }

protected:
    void RenderWith(NiRenderer *_pkRenderer) override;
};

typedef NiPointer<NiTriStrips> NiTriStripsPtr;

class NiLines : public NiGeometry
{
    NiDeclareRTTI;

public:
    NiLines() = default;
    explicit NiLines(NiLinesData *_pkModelData) : NiGeometry(_pkModelData) {}
    // Makes the line data from the arrays, which it takes over; without flags the vertices
    // pair up into separate segments.
    NiLines(ui16x _usVertices, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usNumTextureSets,
            ui16x _usNBTMethod, ui8x *_pkFlags);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void LinkObject(NiStream &_rkStream) override;
    // Lines are lit but take no texture effects.
    void PropagateEffects(NiDynamicEffectState *_pkState) override;
    static NiObject *CreateObject() { return new NiLines; }

protected:
    void RenderWith(NiRenderer *_pkRenderer) override;
};

typedef NiPointer<NiLines> NiLinesPtr;

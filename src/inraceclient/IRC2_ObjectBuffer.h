// One dynamic triangle shape that draws every copy of a small mesh (a wheel, a pair of glasses,
// a shadow) in one go: each frame the copies are appended with their transforms, then committed.
#pragma once
#include "platform/Types.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiTransform.h"

class IRC2_CObjectBuffer
{
public:
    // The texture's ".dds" twin is used when it exists. _bNoTangents drops binormals and
    // tangents; _bNoNormals drops normals too.
    IRC2_CObjectBuffer(i32x _iCopies, NiTriShape *_poSource, const char *_szTexturePath, i32x _bNoNormals, i32x _bNoTangents);
    ~IRC2_CObjectBuffer();
    IRC2_CObjectBuffer(const IRC2_CObjectBuffer &) = delete;
    IRC2_CObjectBuffer &operator=(const IRC2_CObjectBuffer &) = delete;

    void m_fn_vReset();
    void m_fn_vAppend(const NiTransform &_roTransform);
    void m_fn_vCommit(f32x _fTime);
    void m_fn_vRelease();

    NiTriShape *m_fn_poGetShape() const { return m_spShape; }
    NiTriShapeDynamicData *m_fn_poGetData() const { return m_spData; }
    i32x m_fn_iGetNumVertices() const { return m_iNumCurrentVertices; }
    i32x m_fn_iGetMaxVertices() const { return m_iMaxVertices; }
    i32x m_fn_iGetNumIndices() const { return m_iNumCurrentIndices; }
    i32x m_fn_iGetMaxIndices() const { return m_iMaxIndices; }
    i32x m_fn_iGetNumCopies() const { return m_iNumCopies; }
    // The texture file the buffer asked for (after the ".dds" choice).
    const char *m_fn_szGetTexturePath() const { return m_szTexturePath; }

    // Names the next buffer's shape ("objectbuffer" and this number).
    static i32x s_iCounter;

private:
    i32x m_bNoNormals;
    i32x m_bNoTangents;
    i32x m_iNumCurrentVertices = 0;
    i32x m_iMaxVertices = 0;
    NiPoint3 *m_poVertices = nullptr;
    NiPoint3 *m_poNormals = nullptr; // normals, then binormals and tangents when kept
    NiPoint2 *m_poUVs = nullptr;
    i32x m_iNumCurrentIndices = 0;
    i32x m_iMaxIndices = 0;
    ui16x *m_pusIndices = nullptr;
    i32x m_iNumWrittenCopies = 0;
    i32x m_iNumCopies = 0;
    i32x m_iMaxCopies = 0;
    NiTriShapePtr m_spSource;
    NiTriShapeDynamicDataPtr m_spData;
    NiTriShapePtr m_spShape;
    char m_szTexturePath[1024] = {};
};

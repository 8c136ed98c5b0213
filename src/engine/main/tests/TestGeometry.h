// Geometry fixtures: small meshes built in code, a renderer that notes the states each draw
// saw, a vertex controller that counts its pre-draw hooks, and a skinned mesh generator.
#pragma once
#include "TestScene.h"
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSkinInstance.h"
#include <string>
#include <vector>

// Notes, for every triangle list drawn, the states and plane mask handed over before it.
class StateRecordingRenderer : public RecordingRenderer
{
public:
    struct Draw
    {
        NiTriShape *m_pkShape;
        NiPropertyState *m_pkProperties;
        NiDynamicEffectState *m_pkEffects;
        ui32x m_uiPlanes;
    };
    void RenderShape(NiTriShape *_pkShape) override
    {
        m_kDraws.push_back({_pkShape, GetCurrentPropertyState(), GetCurrentEffectState(), GetCurrentPlaneMask()});
        RecordingRenderer::RenderShape(_pkShape);
    }
    std::vector<Draw> m_kDraws;
};

// Logs its pre-draw hook into the renderer's call log.
class TestPreDrawController : public TestSceneController
{
public:
    explicit TestPreDrawController(RecordingRenderer *_pkRenderer) : TestSceneController(VERTEX), m_pkRenderer(_pkRenderer) {}
    void BeforeDisplay() override { m_pkRenderer->m_kCalls.push_back({"BeforeDisplay", this}); }
    bool AcceptsTarget(NiObjectNET *) override { return true; }

private:
    RecordingRenderer *m_pkRenderer;
};

template <class T>
T *NewArray(std::initializer_list<T> _kValues)
{
    T *p = new T[_kValues.size()];
    std::copy(_kValues.begin(), _kValues.end(), p);
    return p;
}

// A quad of two triangles at the given offset, with normals, colours and one texture set.
inline NiTriShapeData *MakeQuadData(NiPoint3 _kOffset = NiPoint3::ZERO, bool _bColors = true)
{
    NiPoint3 *pkVertex = NewArray<NiPoint3>({_kOffset + NiPoint3(0, 0, 0), _kOffset + NiPoint3(1, 0, 0), _kOffset + NiPoint3(1, 1, 0),
                                             _kOffset + NiPoint3(0, 1, 0)});
    NiPoint3 *pkNormal = NewArray<NiPoint3>({NiPoint3::UNIT_Z, NiPoint3::UNIT_Z, NiPoint3::UNIT_Z, NiPoint3::UNIT_Z});
    NiColorA *pkColor = _bColors ? NewArray<NiColorA>({NiColorA(1, 0, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 0, 1, 1), NiColorA(1, 1, 1, 0.5f)})
                                 : nullptr;
    NiPoint2 *pkTexture = NewArray<NiPoint2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    return new NiTriShapeData(4, pkVertex, pkNormal, pkColor, pkTexture, 1, 0, 2, NewArray<ui16x>({0, 1, 2, 0, 2, 3}));
}

// A strip of _uiSegments quads along x whose vertices are weighted by bones placed along it;
// every vertex has at most two bones, weights summing to 1.
struct SkinnedMesh
{
    NiNodePtr m_spRoot;
    NiTriShapePtr m_spShape;
    std::vector<NiNode *> m_kBones;
};

inline SkinnedMesh MakeSkinnedMesh(ui32x _uiSegments, ui32x _uiBones)
{
    SkinnedMesh kMesh;
    kMesh.m_spRoot = new NiNode;
    ui16x usVertices = ui16x(2 * (_uiSegments + 1));
    NiPoint3 *pkVertex = new NiPoint3[usVertices];
    NiPoint3 *pkNormal = new NiPoint3[usVertices];
    for (ui32x ui = 0; ui <= _uiSegments; ui++)
    {
        pkVertex[2 * ui] = NiPoint3(f32x(ui), 0, 0);
        pkVertex[2 * ui + 1] = NiPoint3(f32x(ui), 1, 0);
        pkNormal[2 * ui] = pkNormal[2 * ui + 1] = NiPoint3::UNIT_Z;
    }
    ui16x *pusTriList = new ui16x[6 * _uiSegments];
    for (ui32x ui = 0; ui < _uiSegments; ui++)
    {
        ui16x usA = ui16x(2 * ui);
        ui16x *pus = pusTriList + 6 * ui;
        pus[0] = usA, pus[1] = ui16x(usA + 2), pus[2] = ui16x(usA + 1);
        pus[3] = ui16x(usA + 1), pus[4] = ui16x(usA + 2), pus[5] = ui16x(usA + 3);
    }
    NiTriShapeData *pkData = new NiTriShapeData(usVertices, pkVertex, pkNormal, nullptr, nullptr, 0, 0, ui16x(2 * _uiSegments), pusTriList);
    kMesh.m_spShape = new NiTriShape(pkData);
    kMesh.m_spShape->SetName("skin");
    kMesh.m_spRoot->AttachChild(kMesh.m_spShape);

    // Bone b sits at x = b * span; vertex weights blend the two nearest bones.
    f32x fSpan = _uiBones > 1 ? f32x(_uiSegments) / f32x(_uiBones - 1) : 1.0f;
    std::vector<std::vector<NiSkinData::BoneVertData>> kWeights(_uiBones);
    for (ui16x us = 0; us < usVertices; us++)
    {
        f32x fPos = pkVertex[us].x / fSpan;
        ui32x uiB = std::min(ui32x(fPos), _uiBones - 1);
        f32x fT = fPos - f32x(uiB);
        if (uiB + 1 < _uiBones && fT > 0.0f)
        {
            kWeights[uiB].push_back({us, 1.0f - fT});
            kWeights[uiB + 1].push_back({us, fT});
        }
        else
        {
            kWeights[uiB].push_back({us, 1.0f});
        }
    }
    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[_uiBones];
    std::vector<NiAVObject *> kBoneObjects;
    for (ui32x ui = 0; ui < _uiBones; ui++)
    {
        NiNode *pkBone = new NiNode;
        pkBone->SetName(("bone" + std::to_string(ui)).c_str());
        pkBone->SetTranslate(NiPoint3(f32x(ui) * fSpan, 0, 0));
        kMesh.m_spRoot->AttachChild(pkBone);
        kMesh.m_kBones.push_back(pkBone);
        kBoneObjects.push_back(pkBone);
        pkBones[ui].m_kSkinToBone.m_Translate = NiPoint3(-f32x(ui) * fSpan, 0, 0);
        pkBones[ui].m_usVerts = ui16x(kWeights[ui].size());
        pkBones[ui].m_pkBoneVertData = new NiSkinData::BoneVertData[kWeights[ui].size() + 1];
        std::copy(kWeights[ui].begin(), kWeights[ui].end(), pkBones[ui].m_pkBoneVertData);
    }
    NiSkinData *pkSkinData = new NiSkinData(_uiBones, pkBones, NiTransform(), pkVertex);
    kMesh.m_spShape->SetSkinInstance(new NiSkinInstance(pkSkinData, kMesh.m_spRoot, kBoneObjects.data()));
    kMesh.m_spRoot->Update(0.0f);
    return kMesh;
}

// The NiGeometryData part of a file version: positions only (no normals, colours or texture
// coordinates), the given bound and consistency word.
inline void GeometryDataPart(SceneBytes &_rk, const std::vector<NiPoint3> &_kVertices, ui16x _usDirty = 0)
{
    ui32x uiV = _rk.Version();
    auto fnPresence = [&](bool _b) {
        if (uiV >= NifVersion(4, 1, 0, 0))
            _rk.U8(_b ? 1 : 0);
        else
            _rk.U32(_b ? 0x1234 : 0);
    };
    if (uiV >= NifVersion(10, 1, 0, 114))
        _rk.U32(0);
    _rk.U16(ui16x(_kVertices.size()));
    if (uiV >= NifVersion(10, 0, 1, 16))
        _rk.U8(0).U8(0);
    fnPresence(!_kVertices.empty());
    for (const NiPoint3 &rk : _kVertices)
        _rk.Floats({rk.x, rk.y, rk.z});
    if (uiV >= NifVersion(10, 0, 0, 2))
        _rk.U16(0);
    fnPresence(false);
    _rk.Floats({0, 0, 0, 1});
    fnPresence(false);
    if (uiV < NifVersion(10, 0, 0, 2))
        _rk.U16(0);
    if (uiV < NifVersion(4, 1, 0, 0))
        _rk.U32(0);
    if (uiV >= NifVersion(5, 0, 0, 10))
        _rk.U16(_usDirty);
}

// A file of one object of the class, its fields written by the function, as the only root.
template <class F>
std::string OneObjectFile(ui32x _uiVersion, const char *_pcClass, F _fnFields)
{
    SceneBytes kBytes(_uiVersion);
    kBytes.Header(1).Tables({_pcClass}, {0}).Object(_pcClass);
    _fnFields(kBytes);
    kBytes.Roots({0});
    return kBytes.Bytes();
}

inline std::vector<NiPoint3> RowOfPoints(ui32x _uiCount)
{
    std::vector<NiPoint3> kPoints;
    for (ui32x ui = 0; ui < _uiCount; ui++)
        kPoints.push_back(NiPoint3(f32x(ui), f32x(ui % 2), 0.0f));
    return kPoints;
}

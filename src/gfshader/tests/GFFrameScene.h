// The framework's picture scene, built in code: a ground quad, two boxes and a bright block
// with the library's lit shader as template, a directional sun and an ambient light; the
// "GraphicConfig.xml" it is drawn with, and the reference point its tests answer.
#pragma once
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "gfshader/GFShadowRecord.h"
#include "platform/Plat_Path.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace GFFrame
{
// Looks in the current directory and up to seven of its parents, so tests can start from a build
// folder inside the source tree. If none has the folder, the path beside this header is returned
// without checking that it exists.
inline std::string PictureDir()
{
    std::filesystem::path kDir = std::filesystem::current_path();
    for (ui32x ui = 0; ui < 8; ui++)
    {
        const std::filesystem::path kCandidate = kDir / "src/gfshader/tests/pictures";
        if (std::filesystem::is_directory(kCandidate))
            return kCandidate.string();
        // At the root the parent is missing or the path itself, so going on would test the same
        // folder again.
        if (!kDir.has_parent_path() || kDir.parent_path() == kDir)
            break;
        kDir = kDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}

inline NiSourceTexture *Plain(ui8x _ucGrey)
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    // The fill also writes the grey into alpha; the loop below then sets bytes 3, 7, 11 and so on
    // to 0xFF. Plain(0x50) gives texels of 50 50 50 FF.
    std::memset(pkData->GetPixels(0), _ucGrey, pkData->GetSizeInBytes(0));
    ui8x *puc = pkData->GetPixels(0);
    for (ui32x ui = 3; ui < pkData->GetSizeInBytes(0); ui += 4)
        puc[ui] = 0xFF;
    return NiSourceTexture::Create(pkData);
}

// An axis-aligned box (or, with zero height, a ground quad facing up), both windings.
inline NiTriShape *Box(const char *_pcName, const NiPoint3 &_rkMin, const NiPoint3 &_rkMax)
{
    // In each corner a 0 picks the minimum and a 1 the maximum of that axis. The faces are in the
    // same order as the normals below, and the upward face must stay first because a flat box uses
    // only that one.
    static const i32x s_aaiFaces[6][4][3] = {
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    static const f32x s_aafNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    // The comparison is exact, so a ground quad needs the same z in both corners. It gets 4
    // vertices and 12 indices, a full box 24 and 72.
    const bool bFlat = _rkMin.z == _rkMax.z;
    const ui32x uiFaces = bFlat ? 1 : 6;
    const ui16x usVerts = ui16x(uiFaces * 4);
    NiPoint3 *pkVerts = new NiPoint3[usVerts];
    NiPoint3 *pkNormals = new NiPoint3[usVerts];
    NiPoint2 *pkUV = new NiPoint2[usVerts];
    ui16x *pusTris = new ui16x[uiFaces * 12];
    for (ui32x f = 0; f < uiFaces; f++)
    {
        for (ui32x v = 0; v < 4; v++)
        {
            const i32x *pi = s_aaiFaces[f][v];
            pkVerts[f * 4 + v] = NiPoint3(pi[0] ? _rkMax.x : _rkMin.x, pi[1] ? _rkMax.y : _rkMin.y, pi[2] ? _rkMax.z : _rkMin.z);
            pkNormals[f * 4 + v] = NiPoint3(s_aafNormals[f][0], s_aafNormals[f][1], s_aafNormals[f][2]);
            // Corners 0 to 3 get (0, 0), (1, 0), (1, 1) and (0, 1), so the texture covers each
            // face once.
            pkUV[f * 4 + v] = NiPoint2(v == 1 || v == 2 ? 1.0f : 0.0f, v >= 2 ? 1.0f : 0.0f);
        }
        const ui16x us = ui16x(f * 4);
        // Two triangles and their mirrored twins per face: 0 1 2, 0 2 3, then 0 2 1, 0 3 2, each
        // offset by the face's first vertex. The face therefore shows under either culling
        // direction.
        const ui16x aus[12] = {us, ui16x(us + 1), ui16x(us + 2), us, ui16x(us + 2), ui16x(us + 3),
                               us, ui16x(us + 2), ui16x(us + 1), us, ui16x(us + 3), ui16x(us + 2)};
        std::memcpy(pusTris + f * 12, aus, sizeof(aus));
    }
    NiTriShape *pk = new NiTriShape(new NiTriShapeData(usVerts, pkVerts, pkNormals, nullptr, pkUV, 1, 0, ui16x(uiFaces * 4), pusTris));
    pk->SetName(_pcName);
    return pk;
}

// A rotation whose first column (a light's or camera's direction) is the unit vector given,
// second column (up) as near +z as it can be.
inline NiMatrix3 Facing(NiPoint3 _kDir)
{
    _kDir.Unitize();
    // A nearly vertical direction is almost parallel to +z, and little would be left of it after
    // the projection below, so +x takes its place.
    NiPoint3 kUp = std::fabs(_kDir.z) > 0.99f ? NiPoint3(1, 0, 0) : NiPoint3(0, 0, 1);
    // Removes the part of up that lies along the direction, which is why the direction must have
    // unit length first. For (0.6, 0, 0.8) the dot product is 0.8, leaving (-0.48, 0, 0.36), which
    // becomes (-0.8, 0, 0.6).
    kUp = kUp - _kDir * (kUp * _kDir);
    kUp.Unitize();
    return NiMatrix3(_kDir, kUp, _kDir.Cross(kUp));
}

// Build has to run before SunRecord, which hands out the sun and camera made there. The plain
// shape pointers hold no references: the root keeps the shapes alive as its children.
struct Scene
{
    NiNodePtr m_spRoot;
    NiTriShape *m_pkGround = nullptr;
    NiTriShape *m_pkBoxes[2] = {nullptr, nullptr};
    NiTriShape *m_pkBright = nullptr;
    NiPointer<NiDirectionalLight> m_spSun;
    NiPointer<NiAmbientLight> m_spAmbient;
    NiCameraPtr m_spCamera;

    // The boxes and the bright block get the "HLSL_Dot3BumpMap" template when the library is
    // loaded (the fixed-function path draws them without).
    void Build(NiRenderer *_pkRenderer, bool _bShaders, ui32x _uiCasters = 0)
    {
        m_spRoot = new NiNode;
        m_spRoot->AttachProperty(new NiZBufferProperty);
        m_pkGround = Box("Ground", NiPoint3(-12, -12, 0), NiPoint3(12, 12, 0));
        m_pkBoxes[0] = Box("BoxA", NiPoint3(-4, -5, 0), NiPoint3(-1, -2, 3));
        m_pkBoxes[1] = Box("BoxB", NiPoint3(1, 2, 0), NiPoint3(3, 4, 2));
        m_pkBright = Box("Bright", NiPoint3(4, -4, 0), NiPoint3(5, -3, 1));
        Attach(m_pkGround, Plain(0x50), _bShaders);
        Attach(m_pkBoxes[0], Plain(0x70), _bShaders);
        Attach(m_pkBoxes[1], Plain(0x70), _bShaders);
        Attach(m_pkBright, Plain(0xFF), _bShaders);
        // Extra casters for the benchmark: a grid of small posts over the ground.
        for (ui32x ui = 0; ui < _uiCasters; ui++)
        {
            // Fifteen posts per row, 1.4 apart: post 16 is in column 1 of row 1, at (-8.6, -8.6).
            // Up to 240 posts stand on the ground quad, since row 15 starts at y = 11 and a row 16
            // would start at 12.4, past its edge at 12.
            const f32x fX = -10.0f + f32x(ui % 15) * 1.4f, fY = -10.0f + f32x(ui / 15) * 1.4f;
            Attach(Box("Post", NiPoint3(fX, fY, 0), NiPoint3(fX + 0.3f, fY + 0.3f, 0.8f)), Plain(0x70), _bShaders);
        }
        m_spSun = new NiDirectionalLight;
        m_spSun->SetRotate(Facing(NiPoint3(-0.3f, -0.8f, -1.0f)));
        m_spSun->SetAmbientColor(NiColor(0.25f, 0.25f, 0.25f));
        m_spSun->SetDiffuseColor(NiColor(0.9f, 0.85f, 0.8f));
        m_spSun->SetSpecularColor(NiColor(0, 0, 0));
        m_spAmbient = new NiAmbientLight;
        m_spAmbient->SetAmbientColor(NiColor(0.3f, 0.3f, 0.3f));
        // The lights are attached twice: as children they take part in the root's update, as
        // effects they light what hangs below it.
        m_spRoot->AttachChild(m_spSun);
        m_spRoot->AttachChild(m_spAmbient);
        m_spRoot->AttachEffect(m_spSun);
        m_spRoot->AttachEffect(m_spAmbient);
        // These three calls follow all attaching, so that transforms, properties and effects reach
        // every shape in the scene.
        m_spRoot->Update(0.0f);
        m_spRoot->RefreshProperties();
        m_spRoot->RefreshEffects();

        m_spCamera = new NiCamera;
        m_spCamera->SetViewVolume(NiFrustum(-0.55f, 0.55f, 0.41f, -0.41f, 1.0f, 100.0f));
        m_spCamera->SetTranslate(NiPoint3(-16.0f, 3.0f, 13.0f));
        // The direction is the camera's position negated, so it looks at the world origin. The
        // camera is not a child of the root, hence its own Update below.
        m_spCamera->SetRotate(Facing(NiPoint3(16.0f, -3.0f, -13.0f)));
        m_spCamera->SetRenderer(_pkRenderer);
        m_spCamera->Update(0.0f);
    }

    void Attach(NiTriShape *_pkShape, NiTexture *_pkTexture, bool _bShader)
    {
        NiTexturingProperty *pkTexturing = new NiTexturingProperty;
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(_pkTexture, 0));
        _pkShape->AttachProperty(pkTexturing);
        if (_bShader)
            NiShaderFactory::StaticApplyShader(_pkShape, "HLSL_Dot3BumpMap", 0);
        m_spRoot->AttachChild(_pkShape);
    }

    // The frame's one directional record: the sun seen from the view camera.
    GFShadowRecord SunRecord(ui32x _uiSize) const
    {
        GFShadowRecord k;
        k.m_uiDepthMapSize = _uiSize;
        k.m_uiTargetIndex = 0;
        // The conversion to a plain pointer is spelled out because going from one smart pointer
        // type to the other would take two user-defined conversions, which C++ does not chain
        // implicitly.
        k.m_spLight = m_spSun.operator NiDirectionalLight *();
        k.m_spViewCamera = m_spCamera;
        return k;
    }
};

// "GraphicConfig.xml" of the picture: lit, shadowed, glowing with the Kawase chain of "ps_2_0".
inline std::string ConfigText(bool _bShaderRenderer, bool _bGlow, const char *_pcExtra = "")
{
    std::string s = "<Config><ShaderRenderer>";
    s += _bShaderRenderer ? "1" : "0";
    s += "</ShaderRenderer><Shadows>1</Shadows><PostProcessing>1</PostProcessing><SceneGlow>";
    s += _bGlow ? "1" : "0";
    s += "</SceneGlow><GlowMethod>0</GlowMethod>";
    s += "<LightingModel><Diffuse>1</Diffuse><Ambient>1</Ambient></LightingModel>";
    s += "<ShaderModel><VSProfile>vs_2_0</VSProfile><PSProfile>ps_2_0</PSProfile></ShaderModel>";
    s += "<ShadowParam><FPDepthMap>1</FPDepthMap><DepthMapSize>512</DepthMapSize><FPEncodingMethod>0</FPEncodingMethod>"
         "<DirectionalShadowBias>0.003</DirectionalShadowBias></ShadowParam>";
    // The extra text lands inside the Config element after the standard settings, so it has to
    // consist of complete elements.
    s += _pcExtra;
    s += "</Config>";
    return s;
}

inline bool WriteText(const std::string &_rsPath, const std::string &_rsText)
{
    FILE *pf = Plat_fn_pfOpen(_rsPath.c_str(), "wb");
    if (!pf)
        return false;
    const bool b = std::fwrite(_rsText.data(), 1, _rsText.size(), pf) == _rsText.size();
    // fclose stands first so that it runs even after a short write; with the operands swapped the
    // file would stay open. An empty text succeeds, as 0 bytes are asked for and written.
    return std::fclose(pf) == 0 && b;
}

// Answers the reference point with a fixed point while alive.
class ReferencePoint
{
public:
    explicit ReferencePoint(const NiPoint3 &_rkPoint) : m_kPoint(_rkPoint)
    {
        // The slot stores this object's address, so the object has to stay where it was
        // constructed while connected.
        m_oSlot.Bind1(this, &ReferencePoint::Answer, "GetReferencePoint");
        GFSignal_GetReferencePoint()->Connect(&m_oSlot, true);
    }
    // Disconnecting here keeps the signal from calling into an object that is gone.
    ~ReferencePoint() { m_oSlot.DisconnectAll(); }
    i32x Answer(f32x *_pf)
    {
        // The count lets a test see whether, and how often, the point was asked for.
        m_uiCalls++;
        _pf[0] = m_kPoint.x;
        _pf[1] = m_kPoint.y;
        _pf[2] = m_kPoint.z;
        return 1;
    }
    NiPoint3 m_kPoint;
    ui32x m_uiCalls = 0;
    Slot<i32x, f32x *> m_oSlot;
};
} // namespace GFFrame

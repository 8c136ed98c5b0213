// A frame of the Direct3D 9 renderer at 1024 x 768 on the headless context: 300 lit, textured
// objects (270 precached boxes, 30 cylinders skinned to two animated bones), 1000 alpha-blended
// particles and two lines of screen text, drawn through the camera. Its peer draws the same
// buffers with the fewest Direct3D calls a hand-written loop needs (no shader passes, no state
// cache), so the ratio is what the engine's render paths cost. Each frame waits for the GL
// work to finish. Prints frames per second, the ratio and, from the device counters, draw
// calls, state changes and program switches per frame. Budget: 30 frames per second.
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/dx9renderer/tests/TestScenes.h"
#include "engine/main/NiFont.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/d3d9/D3D9_Test.h"
#include "BenchReporter.h"
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr ui32x WIDTH = 1024, HEIGHT = 768;
// 20 x 15 cells make 300 objects; every tenth index is skinned, which gives 30 cylinders and 270
// boxes.
constexpr ui32x COLUMNS = 20, ROWS = 15, SKIN_EVERY = 10, PARTICLES = 1000;

// A cube from -1 to 1 on each axis. Corners are not shared between faces, since each face needs
// its own normal and texture coordinates: 6 x 4 = 24 vertices and 6 x 6 = 36 indices. The arrays
// pass to NiTriShapeData and are not freed here.
NiTriShape *MakeBox(NiTexture *_pkTexture)
{
    NiPoint3 *pkVerts = new NiPoint3[24];
    NiPoint3 *pkNormals = new NiPoint3[24];
    NiPoint2 *pkUV = new NiPoint2[24];
    ui16x *pusTris = new ui16x[36];
    const NiPoint3 akAxis[3] = {NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, 1)};
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        const f32x fSign = uiFace < 3 ? 1.0f : -1.0f;
        // Faces 0 to 2 look along the positive axes and 3 to 5 along the negative ones. Taking kV
        // as kN x kU makes kU x kV equal kN for either sign, so all six faces wind the same way
        // seen from outside. Face 4 has kN = (0, -1, 0), kU = (0, 0, 1) and kV = (-1, 0, 0).
        const NiPoint3 kN = akAxis[uiFace % 3] * fSign, kU = akAxis[(uiFace + 1) % 3], kV = kN.Cross(kU);
        const f32x afU[4] = {-1, 1, 1, -1}, afV[4] = {-1, -1, 1, 1};
        for (ui32x ui = 0; ui < 4; ui++)
        {
            pkVerts[4 * uiFace + ui] = kN + kU * afU[ui] + kV * afV[ui];
            pkNormals[4 * uiFace + ui] = kN;
            pkUV[4 * uiFace + ui] = NiPoint2(0.5f + 0.5f * afU[ui], 0.5f + 0.5f * afV[ui]);
        }
        const ui16x us = ui16x(4 * uiFace);
        // Two triangles share the diagonal from corner 0 to corner 2; face 2 starts at vertex 8
        // and gives 8, 9, 10 and 8, 10, 11.
        const ui16x aus[6] = {us, ui16x(us + 1), ui16x(us + 2), us, ui16x(us + 2), ui16x(us + 3)};
        std::copy(aus, aus + 6, pusTris + 6 * uiFace);
    }
    NiTriShapeData *pkData = new NiTriShapeData(24, pkVerts, pkNormals, nullptr, pkUV, 1, 0, 12, pusTris);
    // The vertices are not changed after this, only the cell's transform places the box, so its
    // buffer can be filled once.
    pkData->SetConsistency(NiGeometryData::STATIC);
    NiTriShape *pkBox = new NiTriShape(pkData);
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    pkTexturing->SetBaseMap(new NiTexturingProperty::Map(_pkTexture, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_BILERP));
    pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    pkBox->AttachProperty(pkTexturing);
    NiMaterialProperty *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetAmbientColor(NiColor(1, 1, 1));
    pkMaterial->SetDiffuseColor(NiColor(1, 1, 1));
    pkBox->AttachProperty(pkMaterial);
    return pkBox;
}

// The raw pointers hold no reference; the boxes and particles live as long as the tree under
// m_spRoot. m_spRenderer is declared first and so released last, after the scene, textures, font
// and text.
struct BenchScene
{
    NiDX9RendererPtr m_spRenderer;
    NiNodePtr m_spRoot;
    NiPointer<NiCamera> m_spCamera;
    std::vector<NiNode *> m_kUpper;
    std::vector<NiTriShape *> m_kBoxes;
    std::vector<NiTriShape *> m_kSkinned;
    std::vector<NiPointer<NiSourceTexture>> m_kTextures;
    NiParticles *m_pkParticles = nullptr;
    NiFontPtr m_spFont;
    NiScreenFontStringPtr m_aspText[2];
    f32x m_fTime = 0.0f;
};
// Shared by both benchmarks: filled by fn_bPrepare before they run and deleted by main after the
// summary.
BenchScene *s_pkScene = nullptr;

struct Counters
{
    f64x m_dDraws = 0, m_dStates = 0, m_dSwitches = 0;
};
// Per-frame figures by benchmark name. Each run overwrites the entry, so main prints those of the
// last repetition.
std::map<std::string, Counters> s_kCounters;

// Builds the engine, device and scene once for both benchmarks. Returns false when no device can
// be created, and main then ends without running anything.
bool fn_bPrepare()
{
    NiInit();
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    NiDX9Renderer::CreateParams kParams;
    kParams.m_uiWidth = WIDTH;
    kParams.m_uiHeight = HEIGHT;
    s_pkScene = new BenchScene;
    BenchScene &rk = *s_pkScene;
    rk.m_spRenderer = NiDX9Renderer::Create(kParams);
    if (!rk.m_spRenderer)
    {
        std::printf("no Direct3D device: %s\n", NiDX9Renderer::GetLastErrorString());
        return false;
    }
    rk.m_spRoot = new NiNode;
    // Four slightly different textures handed out by index modulo 4. Neither list, boxes or
    // cylinders, has two neighbours with the same one, so a loop drawing in list order has to
    // change texture for every object.
    for (ui32x ui = 0; ui < 4; ui++)
        rk.m_kTextures.push_back(TestScene_fn_pkChecker(0xFF204080u + 0x30000u * ui, 0xFFD0C060u - 0x300u * ui));
    for (ui32x uiRow = 0; uiRow < ROWS; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < COLUMNS; uiCol++)
        {
            const ui32x uiIndex = uiRow * COLUMNS + uiCol;
            NiNode *pkCell = new NiNode;
            // Centres the grid on the origin: columns run from -10.45 to 10.45 and rows from -7.35
            // to 7.35.
            pkCell->SetTranslate(NiPoint3((f32x(uiCol) - 9.5f) * 1.1f, (f32x(uiRow) - 7.0f) * 1.05f, 0.0f));
            NiMatrix3 kTurn;
            // Seven poses from 0 to 1.8 radians about the cube's diagonal; 0.577 is about 1 /
            // sqrt(3), which makes the axis unit length.
            kTurn.MakeRotation(0.3f * f32x(uiIndex % 7), NiPoint3(0.577f, 0.577f, 0.577f));
            pkCell->SetRotate(kTurn);
            rk.m_spRoot->AttachChild(pkCell);
            // With 20 columns, the multiples of ten fall in columns 0 and 10 of each row, two
            // cylinders a row.
            if (uiIndex % SKIN_EVERY == 0)
            {
                pkCell->SetScale(0.45f);
                NiNode *pkUpper = nullptr;
                // The helper also hands back, through pkUpper, the bone that fn_vAnimate bends.
                rk.m_kSkinned.push_back(TestScene_fn_pkSkinnedCylinder(pkCell, pkUpper, true, rk.m_kTextures[uiIndex % 4]));
                rk.m_kUpper.push_back(pkUpper);
            }
            else
            {
                pkCell->SetScale(0.35f);
                NiTriShape *pkBox = MakeBox(rk.m_kTextures[uiIndex % 4]);
                pkCell->AttachChild(pkBox);
                rk.m_kBoxes.push_back(pkBox);
            }
        }
    }
    rk.m_pkParticles = TestScene_fn_pkParticleRing(PARTICLES, 9.0f, 0.0f, 0.25f);
    rk.m_spRoot->AttachChild(rk.m_pkParticles);
    TestScene_fn_vLights(rk.m_spRoot);
    // Must follow the last attachment: Update computes the world transforms, and the two refreshes
    // pass properties and lights down to the shapes. The peer reads both the transforms and the
    // property state directly.
    rk.m_spRoot->Update(0.0f);
    rk.m_spRoot->RefreshProperties();
    rk.m_spRoot->RefreshEffects();
    rk.m_spCamera = TestScene_fn_pkCamera(NiPoint3(0.0f, 0.0f, 28.0f), NiPoint3(0.0f, 0.0f, 0.0f));
    rk.m_spCamera->SetScene(rk.m_spRoot);
    rk.m_spCamera->SetRenderer(rk.m_spRenderer);
    rk.m_spFont = new NiFont(rk.m_spRenderer, 16, true, false, 0, "DejaVu Sans", 0, nullptr, nullptr);
    rk.m_aspText[0] = new NiScreenFontString(rk.m_spFont, NiFontString::COLORED, 64, "300 objects, 1000 particles", NiColorA(1, 1, 1, 1), 8, 8);
    rk.m_aspText[1] = new NiScreenFontString(rk.m_spFont, NiFontString::COLORED | NiFontString::CENTERED, 64, "Zvm2005 renderer",
                                             NiColorA(1, 1, 0.3f, 1), WIDTH / 2, HEIGHT - 30);
    // Each string is drawn once so that its screen texture is filled before the camera gets it;
    // the text does not change afterwards.
    for (NiScreenFontStringPtr &sp : rk.m_aspText)
    {
        sp->Draw(rk.m_spRenderer);
        rk.m_spCamera->AddScreenTexture(sp->GetScreenTexture());
    }
    // Queues the boxes, and PerformPrecache then creates their buffers. Cylinders, particles and
    // text are not queued, so their buffers come from the first engine frame.
    for (NiTriShape *pkBox : rk.m_kBoxes)
        rk.m_spRenderer->PrecacheGeometry(pkBox, 0, 0);
    rk.m_spRenderer->PerformPrecache();
    return true;
}

// Called by both kinds of frame, so the cost of updating the scene is in both times. The step is
// fixed at 1/60 s whatever the real frame time, which keeps the motion independent of the
// machine's speed.
void fn_vAnimate()
{
    BenchScene &rk = *s_pkScene;
    rk.m_fTime += 1.0f / 60.0f;
    for (size_t u = 0; u < rk.m_kUpper.size(); u++)
    {
        NiMatrix3 kBend;
        // Swings between -0.6 and 0.6 radians, with each cylinder shifted by its index: after the
        // first step cylinder 0 stands at 0.6 * sin(1/30), about 0.02.
        kBend.MakeZRotation(0.6f * std::sin(rk.m_fTime * 2.0f + f32x(u)));
        rk.m_kUpper[u]->SetRotate(kBend);
    }
    rk.m_spRoot->Update(rk.m_fTime);
}

void fn_vEngineFrame()
{
    BenchScene &rk = *s_pkScene;
    fn_vAnimate();
    rk.m_spRenderer->SetRenderTarget(nullptr);
    rk.m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    rk.m_spCamera->Click();
    rk.m_spRenderer->DisplayFrame();
    glFinish();
}

// Gives null for a missing texture and for one the renderer has not yet attached its data to;
// SetTexture then simply unbinds the stage. The cast relies on that data having been made by the
// Direct3D 9 renderer.
IDirect3DBaseTexture9 *fn_pkD3DTexture(NiTexture *_pkTexture)
{
    NiDX9TextureData *pkData = _pkTexture ? static_cast<NiDX9TextureData *>(_pkTexture->GetRendererData()) : nullptr;
    return pkData ? pkData->GetD3DTexture() : nullptr;
}

// Looks in the property state that RefreshProperties filled, not in the shape's own property list.
NiTexture *fn_pkBaseTexture(NiGeometry *_pkGeometry)
{
    NiTexturingProperty *pkTexturing = NiDynamicCast<NiTexturingProperty>(_pkGeometry->GetPropertyState()->GetProperty(NiProperty::TEXTURING));
    return pkTexturing ? pkTexturing->GetBaseTexture() : nullptr;
}

// Draws one buffer record through stream 0 alone, so all its vertex data must sit in chip 0. The
// stream is bound at offset 0 and the record's place in a shared buffer is given by the base
// vertex in the draw call.
void fn_vDrawRecord(IDirect3DDevice9 *_pkDevice, const NiGeometryBufferData *_pkRecord)
{
    NiDX9BufferChip *pkChip = _pkRecord->GetChip(0);
    _pkDevice->SetStreamSource(0, pkChip->m_pkVB, 0, _pkRecord->GetStride(0));
    _pkDevice->SetFVF(_pkRecord->GetFVF());
    _pkDevice->SetIndices(_pkRecord->GetIB());
    if (_pkRecord->GetIB())
        _pkDevice->DrawIndexedPrimitive(_pkRecord->GetType(), INT(_pkRecord->GetBaseVertexIndex()), 0, _pkRecord->GetVertCount(), 0,
                                       _pkRecord->GetTriCount());
    else
        _pkDevice->DrawPrimitive(_pkRecord->GetType(), _pkRecord->GetBaseVertexIndex(), _pkRecord->GetTriCount());
}

// The same buffers drawn by hand: one texture and one world matrix per object, states set once
// per group. The particles and text reuse what the engine's last frame wrote.
void fn_vPeerFrame()
{
    BenchScene &rk = *s_pkScene;
    fn_vAnimate();
    IDirect3DDevice9 *pkDevice = rk.m_spRenderer->GetD3DDevice();
    pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0);
    pkDevice->BeginScene();
    // View and projection are those the renderer last set, and the lights are not set here at all,
    // so an engine frame has to come first. The camera stays still, so these matrices remain valid
    // from frame to frame.
    pkDevice->SetTransform(D3DTS_VIEW, &rk.m_spRenderer->GetViewMatrix());
    pkDevice->SetTransform(D3DTS_PROJECTION, &rk.m_spRenderer->GetProjectionMatrix());
    // Set again on each frame because the particle and text part below leaves lighting off.
    pkDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
    pkDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pkDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Texture times lit vertex colour, the counterpart of APPLY_MODULATE on the shapes.
    pkDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pkDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pkDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    for (NiTriShape *pkBox : rk.m_kBoxes)
    {
        D3DMATRIX kWorld = NiD3DMatrixFromTransform(pkBox->GetWorldTransform());
        pkDevice->SetTransform(D3DTS_WORLD, &kWorld);
        pkDevice->SetTexture(0, fn_pkD3DTexture(fn_pkBaseTexture(pkBox)));
        // The record exists because fn_bPrepare precached the boxes.
        fn_vDrawRecord(pkDevice, static_cast<NiGeometryBufferData *>(pkBox->GetModelData()->GetRendererData()));
    }
    // One stored weight blends two matrices, the second taking the remainder: a weight of 0.7
    // leaves 0.3 for the other bone.
    pkDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    for (NiTriShape *pkShape : rk.m_kSkinned)
    {
        NiSkinInstance *pkSkin = pkShape->GetSkinInstance();
        // Only the first partition is drawn, so each cylinder's bones must all fit into it.
        NiSkinPartition::Partition &rkPart = pkSkin->GetSkinPartition()->GetPartitions()[0];
        // The bones as the renderer computes them, without its frame stamp.
        pkSkin->SetFrameID(0xFFFFFFFFu);
        rk.m_spRenderer->CalculateBoneMatrices(pkSkin, pkShape->GetWorldTransform(), false, 4, false);
        // Vertices refer to bones by their slot in the partition, and m_pusBones turns a slot into
        // the skin's own bone number. Each matrix takes 16 floats, so a slot naming bone 3 reads
        // from float 48.
        for (ui32x ui = 0; ui < rkPart.m_usBones; ui++)
            pkDevice->SetTransform(D3DTS_WORLDMATRIX(ui), reinterpret_cast<const D3DMATRIX *>(pkSkin->GetBoneMatrices() + 16 * rkPart.m_pusBones[ui]));
        pkDevice->SetTexture(0, fn_pkD3DTexture(fn_pkBaseTexture(pkShape)));
        fn_vDrawRecord(pkDevice, static_cast<NiGeometryBufferData *>(rkPart.m_pkBuffData));
    }
    // Blending by weights is turned off before the particles, whose vertices are placed by the
    // single world matrix set below.
    pkDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    pkDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pkDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pkDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pkDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The particles come after the opaque objects and do not write depth, so they cannot hide one
    // another by the order in which they are drawn.
    pkDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pkDevice->SetTexture(0, nullptr);
    pkDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DMATRIX kWorld = NiD3DMatrixFromTransform(rk.m_pkParticles->GetWorldTransform());
    pkDevice->SetTransform(D3DTS_WORLD, &kWorld);
    fn_vDrawRecord(pkDevice, static_cast<NiGeometryBufferData *>(rk.m_pkParticles->GetModelData()->GetRendererData()));
    pkDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pkDevice->SetTexture(0, fn_pkD3DTexture(rk.m_spFont->GetTexture()));
    for (NiScreenFontStringPtr &sp : rk.m_aspText)
        fn_vDrawRecord(pkDevice, static_cast<NiGeometryBufferData *>(sp->GetScreenTexture()->GetRendererData()));
    pkDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pkDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    pkDevice->EndScene();
    pkDevice->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
}

// The hooks add up calls since the last reset, so the caller must reset them after its warm-up
// frames and call this right after the timed loop. 600 draws over 2 iterations are reported as
// 300.
void fn_vCount(benchmark::State &_rkState, const char *_pcName)
{
    const D3D9_STestHooks &rkHooks = D3D9_fn_roHooks();
    auto fnCalls = [&](const char *_pc) {
        // A call that was never made has no entry and counts as zero.
        auto it = rkHooks.m_oCalls.find(_pc);
        return it == rkHooks.m_oCalls.end() ? 0.0 : f64x(it->second);
    };
    const f64x dFrames = f64x(_rkState.iterations());
    Counters &rk = s_kCounters[_pcName];
    rk.m_dDraws = (fnCalls("DrawIndexedPrimitive") + fnCalls("DrawPrimitive")) / dFrames;
    rk.m_dStates = (fnCalls("SetRenderState") + fnCalls("SetTextureStageState") + fnCalls("SetSamplerState") + fnCalls("SetTexture") +
                    fnCalls("SetTransform") + fnCalls("SetMaterial") + fnCalls("SetLight") + fnCalls("LightEnable")) /
                   dFrames;
    rk.m_dSwitches = f64x(rkHooks.m_uiProgramSwitches) / dFrames;
    _rkState.counters["draws"] = rk.m_dDraws;
    _rkState.counters["states"] = rk.m_dStates;
    _rkState.counters["programs"] = rk.m_dSwitches;
}

void BM_Renderer_Frame(benchmark::State &_rkState)
{
    // A frame outside the timing lets the renderer create what it makes on first use; the reset
    // after it keeps those calls out of the counts.
    fn_vEngineFrame();
    D3D9_fn_vResetHooks();
    for (auto _ : _rkState)
        fn_vEngineFrame();
    fn_vCount(_rkState, "BM_Renderer_Frame");
}

void BM_Device_Frame(benchmark::State &_rkState)
{
    // The engine frame provides the matrices, lights and buffers the peer borrows. The peer frame
    // after it brings the device into the state that one peer frame leaves for the next, so the
    // timed frames all start alike.
    fn_vEngineFrame();
    fn_vPeerFrame();
    D3D9_fn_vResetHooks();
    for (auto _ : _rkState)
        fn_vPeerFrame();
    fn_vCount(_rkState, "BM_Device_Frame");
}

constexpr i32x REPETITIONS = 3;
// Each repetition calls the function anew, warm-up and reset included, and measures for at least
// one second.
BENCHMARK(BM_Renderer_Frame)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS)->MinTime(1.0);
BENCHMARK(BM_Device_Frame)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS)->MinTime(1.0);

} // namespace

int main(int _iArgc, char **_apszArgv)
{
    benchmark::Initialize(&_iArgc, _apszArgv);
    // A machine without a usable device ends with success, so it does not count as a failed run.
    if (!fn_bPrepare())
        return 0;
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itEngine = oReporter.m_oTimes.find("BM_Renderer_Frame");
    auto itPeer = oReporter.m_oTimes.find("BM_Device_Frame");
    // Both times are needed for the ratio; when a filter leaves one benchmark out, the summary is
    // skipped.
    if (itEngine != oReporter.m_oTimes.end() && itPeer != oReporter.m_oTimes.end())
    {
        std::printf("\n%ux%u, %zu boxes, %zu skinned, %u particles, 2 text lines\n", WIDTH, HEIGHT, s_pkScene->m_kBoxes.size(),
                    s_pkScene->m_kSkinned.size(), PARTICLES);
        for (const char *pc : {"BM_Renderer_Frame", "BM_Device_Frame"})
        {
            const Counters &rk = s_kCounters[pc];
            // Times are in nanoseconds: 20 ms is 2e7, and 1e9 / 2e7 gives 50 frames per second.
            std::printf("%-18s %7.1f fps  %6.1f draws  %7.1f state changes  %5.1f program switches per frame\n", pc,
                        1e9 / oReporter.m_oTimes[pc], rk.m_dDraws, rk.m_dStates, rk.m_dSwitches);
        }
        // The budget is only reported; the exit code stays 0 when it is not met.
        std::printf("renderer / device %.2fx; budget: at least 30 fps (%s)\n", itEngine->second / itPeer->second,
                    1e9 / itEngine->second >= 30.0 ? "met" : "NOT met");
    }
    // The scene holds references to the renderer, its textures and its font, so it has to go
    // before Direct3D is released and the engine shut down.
    delete s_pkScene;
    s_pkScene = nullptr;
    NiDX9Renderer::ReleaseDirect3D();
    NiShutdown();
    benchmark::Shutdown();
    return 0;
}

// The debug display: line queue, director camera, texture grid and their signals.
#include "gameframework/GFDebug.h"
#include "basic/Assert.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiTexturingProperty.h"
#include "gameframework/GFApplication.h"
#include "platform/win/Win.h"
#include <algorithm>
#include <cmath>

GFDebugLineQueue::GFDebugLineQueue()
    : m_kPositions(MAX_VERTICES), m_kColours(MAX_VERTICES), m_kConnections(MAX_VERTICES, 0), m_usCount(0)
{
}

void GFDebugLineQueue::Put(const NiPoint3 &_rkPoint, const NiColorA &_rkColour, bool _bConnected)
{
    m_kPositions[m_usCount] = _rkPoint;
    m_kColours[m_usCount] = _rkColour;
    m_kConnections[m_usCount] = _bConnected ? 1 : 0;
    ++m_usCount;
}

bool GFDebugLineQueue::AddLine(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour)
{
    if (m_usCount >= MAX_VERTICES - 1)
        return false;
    Put(_rkFrom, _rkColour, true);
    Put(_rkTo, _rkColour, false);
    return true;
}

bool GFDebugLineQueue::AddTriangle(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkC,
                                   const NiColorA &_rkColour)
{
    if (m_usCount >= MAX_VERTICES - 4)
        return false;
    Put(_rkA, _rkColour, true);
    Put(_rkB, _rkColour, true);
    Put(_rkC, _rkColour, true);
    Put(_rkA, _rkColour, false);
    return true;
}

bool GFDebugLineQueue::AddArrow(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour)
{
    if (!AddLine(_rkFrom, _rkTo, _rkColour))
        return false;
    NiPoint3 kShaft = _rkTo - _rkFrom;
    f32x fLength = kShaft.Length();
    if (!(fLength > 0.0001f))
        return true;
    // The axis along which the shaft is smallest gives the most stable perpendicular.
    i32x iAxis = 0;
    for (i32x i = 1; i < 3; ++i)
        if (std::fabs(kShaft[i]) < std::fabs(kShaft[iAxis]))
            iAxis = i;
    NiPoint3 kAxis(0.0f, 0.0f, 0.0f);
    kAxis[iAxis] = 1.0f;
    NiPoint3 kSide1 = kShaft.UnitCross(kAxis);
    NiPoint3 kSide2 = kSide1.UnitCross(kShaft);
    NiPoint3 kBase = _rkTo - kShaft * 0.08f;
    f32x fHalfWidth = 0.08f * fLength;
    AddTriangle(_rkTo, kBase + kSide1 * fHalfWidth, kBase - kSide1 * fHalfWidth, _rkColour);
    AddTriangle(_rkTo, kBase + kSide2 * fHalfWidth, kBase - kSide2 * fHalfWidth, _rkColour);
    return true;
}

ui32x GFDebugLineQueue::GetCirclePointCount(f32x _fRadius)
{
    f32x fPoints = std::fabs(_fRadius) * 1.5f;
    // Checked in floating point first: converting a NaN or a huge value to an integer is undefined.
    if (!(fPoints < (f32x)MAX_VERTICES))
        return 0;
    ui32x uiPoints = (ui32x)fPoints;
    return uiPoints < MIN_CIRCLE_POINTS ? MIN_CIRCLE_POINTS : uiPoints;
}

bool GFDebugLineQueue::AddCircle(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour,
                                 CirclePlane _ePlane)
{
    ui32x uiPoints = GetCirclePointCount(_fRadius);
    if (uiPoints == 0 || m_usCount >= MAX_VERTICES - uiPoints)
        return false;
    for (ui32x i = 0; i < uiPoints; ++i)
    {
        f32x fAngle = 2.0f * (f32x)M_PI * (f32x)i / (f32x)uiPoints;
        f32x fCos = _fRadius * std::cos(fAngle), fSin = _fRadius * std::sin(fAngle);
        NiPoint3 kPoint = _rkCentre;
        switch (_ePlane)
        {
        case PLANE_XY: kPoint.x += fCos, kPoint.y += fSin; break;
        case PLANE_XZ: kPoint.x += fCos, kPoint.z += fSin; break;
        default: kPoint.y += fSin, kPoint.z += fCos; break;
        }
        Put(kPoint, _rkColour, i + 1 < uiPoints);
    }
    // One slot left unconnected after the circle.
    m_kConnections[m_usCount] = 0;
    ++m_usCount;
    return true;
}

void GFDebugLineQueue::AddSphere(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour)
{
    AddCircle(_rkCentre, _fRadius, _rkColour, PLANE_XY);
    AddCircle(_rkCentre, _fRadius, _rkColour, PLANE_XZ);
    AddCircle(_rkCentre, _fRadius, _rkColour, PLANE_YZ);
}

void GFDebugLineQueue::Clear()
{
    std::fill(m_kConnections.begin(), m_kConnections.end(), (ui8x)0);
    m_usCount = 0;
}

i32x GFDebug_fn_iTextureCell(i32x _iRow, i32x _iColumn)
{
    if (_iRow < 0 || _iRow >= GFDEBUG_C_iGridSide || _iColumn < 0 || _iColumn >= GFDEBUG_C_iGridSide)
        return -1;
    return _iRow * GFDEBUG_C_iGridSide + _iColumn;
}

// ---------------------------------------------------------------------------------------------
// Signals

#define GFDEBUG_SIGNAL(Type, Name)                                                                                               \
    Type *GFSignal_##Name()                                                                                                      \
    {                                                                                                                            \
        static Type s_oSignal;                                                                                                   \
        return &s_oSignal;                                                                                                       \
    }
GFDEBUG_SIGNAL(GFDrawLineSignal, DrawLine3D)
GFDEBUG_SIGNAL(GFDrawLineSignal, DrawArrow)
GFDEBUG_SIGNAL(GFDrawTriangleSignal, DrawTriangle)
GFDEBUG_SIGNAL(GFDrawCircleSignal, DrawCircleZ)
GFDEBUG_SIGNAL(GFDrawCircleSignal, DrawSphere)
GFDEBUG_SIGNAL(GFAddDebugTextureSignal, AddDebugTexture)
GFDEBUG_SIGNAL(GFDrawDebugTexturesSignal, DrawDebugTextures)
GFDEBUG_SIGNAL(GFDirectorCameraSignal, DirectorCamera)
GFDEBUG_SIGNAL(GFDirectorCameraInitSignal, DirectorCameraInit)
#undef GFDEBUG_SIGNAL

namespace
{
GFDebugLineDrawer s_pfnLineDrawer = nullptr;

bool s_fn_bKeyHeld(i32x _iKey)
{
    return RegFire1(KeyState, _iKey) != 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Director camera

GFDirectorCamera::~GFDirectorCamera()
{
    m_oSlotRelMouseMove.DisconnectAll();
}

void GFDirectorCamera::Attach()
{
    GFCamera::Attach();
    m_oSlotRelMouseMove.Bind2(this, &GFDirectorCamera::RelMouseMove, "RelMouseMove");
    RegSignal_RelMouseMove()->Connect(&m_oSlotRelMouseMove, true);
}

void GFDirectorCamera::Detach()
{
    RegSignal_RelMouseMove()->Disconnect(&m_oSlotRelMouseMove);
    GFCamera::Detach();
}

i32x GFDirectorCamera::Update(f32x)
{
    f32x fStep = GFApplication::s_fFixedStep;
    if (!m_spCamera)
        return GFCamera::Update(fStep);
    NiPoint3 kMove(0.0f, 0.0f, 0.0f);
    const struct
    {
        i32x m_iKey;
        NiPoint3 m_kDirection;
    } a_oKeys[] = {
        {VK_UP, m_spCamera->GetWorldDirection()},   {VK_DOWN, -m_spCamera->GetWorldDirection()},
        {VK_LEFT, -m_spCamera->GetWorldRightVector()}, {VK_RIGHT, m_spCamera->GetWorldRightVector()},
        {VK_PRIOR, NiPoint3(0.0f, 0.0f, 1.0f)},     {VK_NEXT, NiPoint3(0.0f, 0.0f, -1.0f)},
        {VK_NUMPAD8, NiPoint3(0.0f, 1.0f, 0.0f)},   {VK_NUMPAD2, NiPoint3(0.0f, -1.0f, 0.0f)},
        {VK_NUMPAD6, NiPoint3(1.0f, 0.0f, 0.0f)},   {VK_NUMPAD4, NiPoint3(-1.0f, 0.0f, 0.0f)},
    };
    for (const auto &ro : a_oKeys)
    {
        if (s_fn_bKeyHeld(ro.m_iKey))
            kMove = kMove + ro.m_kDirection;
    }
    f32x fSpeed = s_fn_bKeyHeld(VK_RCONTROL) ? SLOW_SPEED : SPEED;
    m_spCamera->SetTranslate(m_spCamera->GetTranslate() + kMove * (5.0f * fSpeed * fStep));
    return GFCamera::Update(fStep);
}

i32x GFDirectorCamera::RelMouseMove(f32x _fDX, f32x _fDY)
{
    if (!m_spCamera || !s_fn_bKeyHeld(VK_RSHIFT))
        return 0;
    m_spCamera->Update(0.0f, true);
    NiMatrix3 kTurn, kPitch;
    kTurn.MakeZRotation(MOUSE_ANGLE * _fDX);
    kPitch.MakeRotation(MOUSE_ANGLE * _fDY, m_spCamera->GetWorldRightVector());
    m_spCamera->SetRotate(kTurn * kPitch * m_spCamera->GetRotate());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Debug display

GFDebug::GFDebug() : m_bOn(false)
{
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetTranslate(NiPoint3(0.0f, -10.0f, 10.0f));
    spCamera->Update(0.0f, true);
    bool bRes = spCamera->AimAtWorldPoint(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f));
    if (!bRes && g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 &&
        fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, "GFDebug", "bRes", "Erreur LookAtWorldPoint"))
        fn_vAssertBreak();
    spCamera->SetViewVolume(NiFrustum(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 2000.0f, false));
    m_kDirector.SetCamera(spCamera);

    m_oSlotDrawLines.Bind1(this, &GFDebug::DrawLines, "NoName-Slot");
    m_kDirector.GetCameraSignal().Connect(&m_oSlotDrawLines, true);

    m_oSlotDrawLine3D.Bind3(this, &GFDebug::DrawLine3D, "DrawLine3D");
    m_oSlotDrawArrow.Bind3(this, &GFDebug::DrawArrow, "DrawArrow");
    m_oSlotDrawTriangle.Bind4(this, &GFDebug::DrawTriangle, "DrawTriangle");
    m_oSlotDrawCircleZ.Bind3(this, &GFDebug::DrawCircleZ, "DrawCircleZ");
    m_oSlotDrawSphere.Bind3(this, &GFDebug::DrawSphere, "DrawSphere");
    m_oSlotAddDebugTexture.Bind3(this, &GFDebug::AddDebugTexture, "AddDebugTexture");
    m_oSlotDrawDebugTextures.Bind1(this, &GFDebug::DrawDebugTextures, "DrawDebugTextures");
    m_oSlotPrePhysicTick.Bind1(this, &GFDebug::PrePhysicTick, "PrePhysicTick");

    m_oSlotDirectorCamera.Bind1(this, &GFDebug::DirectorCamera, "DirectorCamera");
    GFSignal_DirectorCamera()->Connect(&m_oSlotDirectorCamera, true);
    m_oSlotDirectorCameraInit.Bind1(this, &GFDebug::DirectorCameraInit, "DirectorCameraInit");
    GFSignal_DirectorCameraInit()->Connect(&m_oSlotDirectorCameraInit, true);
}

GFDebug::~GFDebug()
{
    DirectorCamera(0);
    m_oSlotDirectorCamera.DisconnectAll();
    m_oSlotDirectorCameraInit.DisconnectAll();
    m_oSlotDrawLines.DisconnectAll();
}

void GFDebug::SetLineDrawer(GFDebugLineDrawer _pfnDrawer)
{
    s_pfnLineDrawer = _pfnDrawer;
}

GFDebugLineDrawer GFDebug::GetLineDrawer()
{
    return s_pfnLineDrawer;
}

i32x GFDebug::DirectorCamera(i32x _iOn)
{
    if (_iOn)
    {
        m_kDirector.AttachToSignal(RegSignal_PostRenderTick(), true);
        GFSignal_DrawLine3D()->Connect(&m_oSlotDrawLine3D, true);
        GFSignal_DrawArrow()->Connect(&m_oSlotDrawArrow, true);
        GFSignal_DrawTriangle()->Connect(&m_oSlotDrawTriangle, true);
        GFSignal_DrawCircleZ()->Connect(&m_oSlotDrawCircleZ, true);
        GFSignal_DrawSphere()->Connect(&m_oSlotDrawSphere, true);
        GFSignal_AddDebugTexture()->Connect(&m_oSlotAddDebugTexture, true);
        GFSignal_DrawDebugTextures()->Connect(&m_oSlotDrawDebugTextures, true);
        RegSignal_PrePhysicTick()->Connect(&m_oSlotPrePhysicTick, true);
    }
    else
    {
        m_kDirector.DetachFromSignals();
        m_oSlotDrawLine3D.DisconnectAll();
        m_oSlotDrawArrow.DisconnectAll();
        m_oSlotDrawTriangle.DisconnectAll();
        m_oSlotDrawCircleZ.DisconnectAll();
        m_oSlotDrawSphere.DisconnectAll();
        m_oSlotAddDebugTexture.DisconnectAll();
        m_oSlotDrawDebugTextures.DisconnectAll();
        m_oSlotPrePhysicTick.DisconnectAll();
    }
    m_bOn = _iOn != 0;
    return 0;
}

i32x GFDebug::DirectorCameraInit(NiCamera *_pkCamera)
{
    NiCamera *pkDirector = m_kDirector.GetCamera();
    if (!_pkCamera || !pkDirector)
        return 0;
    pkDirector->SetTranslate(_pkCamera->GetWorldTranslate());
    pkDirector->SetRotate(_pkCamera->GetWorldRotate());
    pkDirector->SetViewPort(_pkCamera->GetPortRect());
    pkDirector->Update(0.0f, true);
    return 0;
}

i32x GFDebug::DrawLine3D(const NiPoint3 *_pkFrom, const NiPoint3 *_pkTo, const NiColorA *_pkColour)
{
    if (_pkFrom && _pkTo && _pkColour)
        m_kLines.AddLine(*_pkFrom, *_pkTo, *_pkColour);
    return 0;
}

i32x GFDebug::DrawArrow(const NiPoint3 *_pkFrom, const NiPoint3 *_pkTo, const NiColorA *_pkColour)
{
    if (_pkFrom && _pkTo && _pkColour)
        m_kLines.AddArrow(*_pkFrom, *_pkTo, *_pkColour);
    return 0;
}

i32x GFDebug::DrawTriangle(const NiPoint3 *_pkA, const NiPoint3 *_pkB, const NiPoint3 *_pkC, const NiColorA *_pkColour)
{
    if (_pkA && _pkB && _pkC && _pkColour)
        m_kLines.AddTriangle(*_pkA, *_pkB, *_pkC, *_pkColour);
    return 0;
}

i32x GFDebug::DrawCircleZ(const NiPoint3 *_pkCentre, f32x _fRadius, const NiColorA *_pkColour)
{
    if (_pkCentre && _pkColour)
        m_kLines.AddCircle(*_pkCentre, _fRadius, *_pkColour, GFDebugLineQueue::PLANE_XY);
    return 0;
}

i32x GFDebug::DrawSphere(const NiPoint3 *_pkCentre, f32x _fRadius, const NiColorA *_pkColour)
{
    if (_pkCentre && _pkColour)
        m_kLines.AddSphere(*_pkCentre, _fRadius, *_pkColour);
    return 0;
}

i32x GFDebug::PrePhysicTick(f32x)
{
    m_kLines.Clear();
    return 0;
}

i32x GFDebug::DrawLines(NiCamera *_pkCamera)
{
    if (s_pfnLineDrawer && _pkCamera && m_kLines.GetCount() >= 2)
        s_pfnLineDrawer(m_kLines, _pkCamera);
    return 0;
}

NiScreenGeometry *GFDebug::GetGridQuad(i32x _iCell) const
{
    if (_iCell < 0 || _iCell >= GFDEBUG_C_iGridSide * GFDEBUG_C_iGridSide)
        return nullptr;
    return m_a25_spGridQuads[_iCell];
}

void GFDebug::CreateTextureGrid()
{
    if (m_spScreenCamera)
        return;
    NiRenderer *pkRenderer = NiRenderer::GetRenderer();
    ui32x uiCellWidth = pkRenderer ? pkRenderer->GetBackBufferWidth() / GFDEBUG_C_iGridSide : 0;
    ui32x uiCellHeight = pkRenderer ? pkRenderer->GetBackBufferHeight() / GFDEBUG_C_iGridSide : 0;

    m_spScreenCamera = new NiScreenSpaceCamera;
    m_spScreenCamera->SetName("GFDebug::m_spRTScreenSpaceCamera");
    NiNode *pkRoot = m_spScreenCamera->GetSceneRoot();
    for (i32x iRow = 0; iRow < GFDEBUG_C_iGridSide; iRow++)
    {
        for (i32x iColumn = 0; iColumn < GFDEBUG_C_iGridSide; iColumn++)
        {
            // Corners in the element's order: top left, bottom left, bottom right, top right.
            auto *pkTexture = new NiPoint2[4]{NiPoint2(0.0f, 0.0f), NiPoint2(0.0f, 1.0f), NiPoint2(1.0f, 1.0f), NiPoint2(1.0f, 0.0f)};
            NiScreenGeometryData *pkData = new NiScreenGeometryData;
            pkData->SetPixelAccurate(true);
            pkData->Insert(f32x(ui32x(iColumn) * uiCellWidth), f32x(ui32x(iRow) * uiCellHeight), f32x(uiCellWidth),
                           f32x(uiCellHeight), nullptr, pkTexture, 1);
            pkData->RebuildFromElements();
            NiScreenGeometry *pkQuad = new NiScreenGeometry(pkData);
            pkQuad->SetName("ScreenAlignedQuad");
            pkQuad->AttachProperty(new NiTexturingProperty);
            if (!NiShaderFactory::StaticApplyShader(pkQuad, "HLSL_FullScreenQuad", 0))
                pkQuad->SetShader(new NiShader("HLSL_FullScreenQuad"));
            m_a25_spGridQuads[iRow * GFDEBUG_C_iGridSide + iColumn] = pkQuad;
            if (pkRoot)
                pkRoot->AttachChild(pkQuad);
        }
    }
    if (pkRoot)
    {
        pkRoot->Update(0.0f, true);
        pkRoot->RefreshProperties();
        pkRoot->RefreshEffects();
    }
}

i32x GFDebug::AddDebugTexture(i32x _iRow, i32x _iColumn, NiTexture *_pkTexture)
{
    CreateTextureGrid();
    i32x iCell = GFDebug_fn_iTextureCell(_iRow, _iColumn);
    NiScreenGeometry *pkQuad = GetGridQuad(iCell);
    if (!pkQuad)
        return 0;
    auto *pkTexturing = static_cast<NiTexturingProperty *>(pkQuad->GetProperty(NiProperty::TEXTURING));
    if (pkTexturing)
        pkTexturing->AssignBaseTexture(_pkTexture);
    return 0;
}

i32x GFDebug::DrawDebugTextures(NiCamera *)
{
    CreateTextureGrid();
    for (i32x iCell = 0; iCell < GFDEBUG_C_iGridSide * GFDEBUG_C_iGridSide; iCell++)
    {
        NiScreenGeometry *pkQuad = GetGridQuad(iCell);
        if (!pkQuad)
            continue;
        auto *pkTexturing = static_cast<NiTexturingProperty *>(pkQuad->GetProperty(NiProperty::TEXTURING));
        NiTexture *pkTexture = pkTexturing ? pkTexturing->GetBaseTexture() : nullptr;
        pkQuad->SetAppCulled(!pkTexture || !pkTexture->GetRendererData());
    }
    // The renderer of this frame; its back buffer places the root so pixel rows grow downwards.
    m_spScreenCamera->SetRenderer(NiRenderer::GetRenderer());
    m_spScreenCamera->SetFrustumToBackBuffer();
    m_spScreenCamera->Update(0.0f);
    if (NiNode *pkRoot = m_spScreenCamera->GetSceneRoot())
        pkRoot->Update(0.0f);
    m_spScreenCamera->Click();
    return 0;
}

// The screen-space camera: its scene root, the pixel frustum, its axes and its frame.
#include "engine/main/NiScreenSpaceCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"

// Draws a scene in back-buffer pixels, with depth testing and writing off, through a sorter the
// camera owns. The constructor builds a usable root and sorter, and SetFrustumToBackBuffer fits
// the view to the renderer's size. Each Click opens a frame, draws the sorted scene, then the
// screen polygons, then the screen textures, and closes the frame.
NiImplementRTTI(NiScreenSpaceCamera, NiCamera);

NiScreenSpaceCamera::NiScreenSpaceCamera()
{
    NiNode *pkRoot = new NiNode;
    NiZBufferProperty *pkZBuffer = new NiZBufferProperty;
    pkZBuffer->SetZBufferTest(false);
    pkZBuffer->SetZBufferWrite(false);
    pkZBuffer->SetTestFunction(NiAlphaProperty::TEST_LESSEQUAL);
    pkRoot->AttachProperty(pkZBuffer);
    pkRoot->SetTranslate(NiPoint3(0.0f, 0.0f, 1.0f));
    pkRoot->RefreshProperties();
    pkRoot->RefreshEffects();
    SetScene(pkRoot);
    m_kViewFrustum.m_bOrtho = true;
    // Gives the axes, planes and matrix valid values from the start; the class name picks this
    // version explicitly during construction.
    NiScreenSpaceCamera::ComputeWorldTransform();
    m_spSorter = new NiBackToFrontAccumulator;
}

void NiScreenSpaceCamera::SetFrustumToBackBuffer()
{
    NiRenderer *pkRenderer = GetRenderer();
    if (!pkRenderer)
        return;
    f32x fWidth = f32x(pkRenderer->GetBackBufferWidth());
    f32x fHeight = f32x(pkRenderer->GetBackBufferHeight());
    // One unit is one pixel: a 640 x 480 back buffer gives 0.5 to 640.5 across and -0.5 to 479.5
    // upwards, still 640 by 480 units. The root below then moves to y = -480.
    SetViewVolume(NiFrustum(0.5f, fWidth + 0.5f, fHeight - 0.5f, -0.5f, 1.0f, 10000.0f, true));
    if (NiNode *pkRoot = GetSceneRoot())
        pkRoot->SetTranslate(NiPoint3(0.0f, -fHeight, 1.0f));
    ComputeWorldPlanes();
}

void NiScreenSpaceCamera::DetachScreenObject(NiAVObject *_pkObject)
{
    if (NiNode *pkRoot = GetSceneRoot())
        pkRoot->DetachChild(_pkObject);
}

// With an identity rotation right is (1, 0, 0), up is (0, -1, 0) and the view direction is (0, 0,
// 1). The planes and the matrix are recomputed after the axes are set.
void NiScreenSpaceCamera::ComputeWorldTransform()
{
    NiAVObject::ComputeWorldTransform();
    NiPoint3 kUp;
    m_kWorld.m_Rotate.GetCol(0, m_kWorldRight);
    m_kWorld.m_Rotate.GetCol(1, kUp);
    m_kWorld.m_Rotate.GetCol(2, m_kWorldDir);
    m_kWorldUp = -kUp;
    ComputeWorldPlanes();
    ComputeWorldToCameraMatrix();
}

void NiScreenSpaceCamera::Click()
{
    NiRendererPtr spRenderer = GetRenderer();
    if (!spRenderer)
        return;
    spRenderer->SetCameraData(m_kWorld.m_Translate, m_kWorldDir, m_kWorldUp, m_kWorldRight, m_kViewFrustum, m_kPort);
    spRenderer->BeginFrame();
    // The smart pointer keeps the previous sorter alive while this camera's one takes its place.
    NiAccumulatorPtr spHeld = spRenderer->GetSorter();
    spRenderer->SetSorter(m_spSorter);
    if (m_spSorter)
        m_spSorter->BeginAccumulation(this);
    NiAVObject *pkScene = GetScene();
    // A bound of radius zero marks a scene with nothing to draw, so culling is skipped.
    if (pkScene && pkScene->GetWorldBound().GetRadius() != 0.0f)
    {
        spRenderer->SetCameraData(m_kWorld.m_Translate, m_kWorldDir, m_kWorldUp, m_kWorldRight, m_kViewFrustum, m_kPort);
        pkScene->Cull(this);
    }
    // Closed in every frame, so that an empty scene leaves no frame open in the sorter.
    if (m_spSorter)
        m_spSorter->EndAccumulation();
    spRenderer->SetSorter(spHeld);
    // Drawn after the sorter has closed and been swapped back, so polygons appear in index order
    // over the scene, and the textures below come after them.
    for (ui32x ui = 0; ui < GetScreenPolygonCount(); ui++)
    {
        if (NiScreenPolygon *pkPolygon = GetScreenPolygonAt(ui))
            pkPolygon->Draw(spRenderer);
    }
    for (ui32x ui = 0; ui < GetScreenTextureCount(); ui++)
    {
        if (NiScreenTexture *pkTexture = GetScreenTextureAt(ui))
            pkTexture->Draw(spRenderer);
    }
    spRenderer->EndFrame();
}

NiObject *NiScreenSpaceCamera::CreateClone(NiCloningProcess &_rkCloning)
{
    NiScreenSpaceCamera *pkClone = new NiScreenSpaceCamera;
    CopyMembers(pkClone, _rkCloning);
    NiAVObject *pkScene = GetScene();
    // Replaces the root that the clone's constructor made; a camera without a scene gives a clone
    // without one.
    pkClone->SetScene(pkScene ? static_cast<NiAVObject *>(pkScene->CreateClone(_rkCloning)) : nullptr);
    return pkClone;
}

void NiScreenSpaceCamera::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiCamera::ProcessClone(_rkCloning);
    if (NiAVObject *pkScene = GetScene())
        pkScene->ProcessClone(_rkCloning);
}

void NiScreenSpaceCamera::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    NiCamera::ReleaseRendererData(_pkRenderer);
    if (NiAVObject *pkScene = GetScene())
        pkScene->ReleaseRendererData(_pkRenderer);
}

// NiRenderer's base behaviour and NiAccumulator's frame protocol.
#include "engine/main/NiRenderer.h"

// Keeps one current renderer in a static pointer, which the constructor sets and the destructor
// clears. The static Remove functions go through that pointer to the virtual purge functions, so
// an object can release its renderer data without holding a renderer itself. The accumulator part
// guards a frame with its camera pointer: BeginAccumulation stores it, EndAccumulation clears it,
// and the two must alternate.
NiImplementRTTI(NiRenderer, NiObject);
NiImplementRTTI(NiAccumulator, NiObject);

NiRenderer *NiRenderer::ms_pkRenderer = nullptr;

NiRenderer::NiRenderer()
    : m_pkCurrentData(nullptr), m_pkCurrentSkin(nullptr), m_pkPrecacheLock(new NiCriticalSection),
      m_pkRendererDataLock(new NiCriticalSection), m_bBatchRendering(false)
{
    // The newest renderer wins: constructing a second one redirects GetRenderer and the Remove
    // functions to it.
    ms_pkRenderer = this;
}

NiRenderer::~NiRenderer()
{
    // The sorter reference is dropped while both locks still exist.
    m_spSorter = nullptr;
    delete m_pkPrecacheLock;
    delete m_pkRendererDataLock;
    // Another renderer may have become current since, and its pointer must survive this
    // destructor.
    if (ms_pkRenderer == this)
        ms_pkRenderer = nullptr;
}

void NiRenderer::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiRenderer::ms_RTTI.GetName()));
}

f32x NiRenderer::GetScaleFactor() const
{
    return 1.0f;
}

void NiRenderer::BeginFrame()
{
}

void NiRenderer::EndFrame()
{
}

void NiRenderer::CreatePaletteRendererData(NiPalette *)
{
}

NiRenderer *NiRenderer::GetRenderer()
{
    return ms_pkRenderer;
}

void NiRenderer::SetSorter(NiAccumulator *_pkSorter)
{
    m_spSorter = _pkSorter;
}

NiAccumulator *NiRenderer::GetSorter() const
{
    return m_spSorter;
}

bool NiRenderer::WindowToBufferPoint(i32x _iX, i32x _iY, f32x &_rfX, f32x &_rfY) const
{
    ui32x uiWidth = GetBackBufferWidth();
    ui32x uiHeight = GetBackBufferHeight();
    if (!uiWidth || !uiHeight)
        return false;
    // For a 640 by 480 buffer, the window point (320, 120) gives 0.5 and 1 - 0.25 = 0.75. Points
    // outside the window are not clamped.
    _rfX = f32x(_iX) / f32x(uiWidth);
    _rfY = 1.0f - f32x(_iY) / f32x(uiHeight);
    return true;
}

void NiRenderer::RemoveGeometryData(NiGeometryData *_pkData)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeGeometryData(_pkData);
}

void NiRenderer::RemoveMaterial(NiMaterialProperty *_pkMaterial)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeMaterial(_pkMaterial);
}

void NiRenderer::RemoveEffect(NiDynamicEffect *_pkEffect)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeEffect(_pkEffect);
}

void NiRenderer::RemoveScreenTextureRendererData(NiScreenTexture *_pkScreenTexture)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeScreenTextureRendererData(_pkScreenTexture);
}

void NiRenderer::RemoveSkinPartitionRendererData(NiSkinPartition *_pkPartition)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeSkinPartitionRendererData(_pkPartition);
}

void NiRenderer::RemoveSkinInstance(NiSkinInstance *_pkSkinInstance)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeSkinInstance(_pkSkinInstance);
}

void NiRenderer::RemoveScreenPolygonRendererData(NiScreenPolygon *_pkPolygon)
{
    if (ms_pkRenderer)
        ms_pkRenderer->PurgeScreenPolygonRendererData(_pkPolygon);
}

NiAccumulator::NiAccumulator() : m_pkCamera(nullptr)
{
}

bool NiAccumulator::BeginAccumulation(const NiCamera *_pkCamera)
{
    // A stored camera doubles as the mark of a frame in progress, so starting with a null camera
    // leaves the accumulator looking idle.
    if (m_pkCamera)
        return false;
    m_pkCamera = _pkCamera;
    return true;
}

void NiAccumulator::EndAccumulation()
{
    m_pkCamera = nullptr;
}

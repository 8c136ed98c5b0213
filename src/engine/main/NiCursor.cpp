// The renderer-drawn cursor: its screen-space scene, image, position and show counter.
#include "engine/main/NiCursor.h"

// Draws a mouse cursor as a textured quad in a private screen-space scene. Create stores the hot
// spot and rectangle, then SetImage loads the texture and builds the quad on its first success.
// Show attaches the quad to the camera's scene root or detaches it, SetPosition and Move change
// the coordinates and pass them on through UpdateScreenPosition, and Draw renders whatever the
// scene then holds.
NiImplementRootRTTI(NiCursor);

namespace
{
constexpr f32x CURSOR_SIZE = 32.0f;
constexpr f32x CURSOR_DEPTH = 0.5f;
} // namespace

NiCursor::NiCursor(NiRenderer *_pkRenderer)
    : m_spRenderer(_pkRenderer), m_uiFlags(0), m_uiHotSpotX(0), m_uiHotSpotY(0), m_uiImageWidth(0), m_uiImageHeight(0), m_iX(0), m_iY(0),
      m_iShowCount(0), m_kRect{0, 0, 0, 0}
{
    m_spCamera = new NiScreenSpaceCamera;
    m_spCamera->SetRenderer(_pkRenderer);
    m_spCamera->SetFrustumToBackBuffer();
    m_spCamera->Update(0.0f);
}

NiCursor::~NiCursor()
{
    m_spGeometry = nullptr;
    m_spTexturing = nullptr;
    m_spTexture = nullptr;
    m_spAlpha = nullptr;
    m_spCamera = nullptr;
    m_spRenderer = nullptr;
}

NiCursor *NiCursor::Create(NiRenderer *_pkRenderer, const Rect &_rkRect, ui32x _uiFlags, ui32x _uiHotSpotX, ui32x _uiHotSpotY,
                           const char *_pcImageFile)
{
    NiCursor *pkCursor = new NiCursor(_pkRenderer);
    pkCursor->SetFlags(_uiFlags);
    pkCursor->m_uiHotSpotX = _uiHotSpotX;
    pkCursor->m_uiHotSpotY = _uiHotSpotY;
    pkCursor->m_kRect = _rkRect;
    // The hot spot must be in place by now, because SetImage writes it into the vertices. On
    // failure no counted pointer holds the cursor yet, so it is deleted directly.
    if (!pkCursor->SetImage(_pcImageFile))
    {
        delete pkCursor;
        return nullptr;
    }
    return pkCursor;
}

bool NiCursor::SetImage(const char *_pcImageFile)
{
    NiTextureFormatPrefs kPrefs;
    kPrefs.m_ePixelLayout = NiTextureFormatPrefs::TRUE_COLOR_32;
    kPrefs.m_eMipMapped = NiTextureFormatPrefs::NO;
    kPrefs.m_eAlphaFmt = NiTextureFormatPrefs::BINARY;
    NiSourceTexture *pkTexture = NiSourceTexture::Create(_pcImageFile, kPrefs);
    // A failed load leaves the previous image, quad and sizes as they were.
    if (!pkTexture)
        return false;
    m_spTexture = pkTexture;
    if (!m_spTexturing)
        m_spTexturing = new NiTexturingProperty;
    m_spTexturing->AssignBaseTexture(m_spTexture);
    m_spTexturing->SetBaseClampMode(NiTexturingProperty::CLAMP_S_CLAMP_T);
    // Cleared flags: the image replaces the colour. Modulated, it took the lighting of the
    // cursor's scene, which has no lights, and the cursor came out black and opaque.
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);

    // Built once: later images reuse the quad through the shared texturing property, so the
    // vertices keep the hot spot of the first build.
    if (!m_spGeometry)
    {
        if (!m_spAlpha)
        {
            m_spAlpha = new NiAlphaProperty;
            m_spAlpha->SetAlphaBlending(true);
        }
        // Shifts the quad so that the hot spot lands on the position: with hot spot (4, 2) the
        // corners run from (-4, -2) to (28, 30), and at position (100, 50) the quad covers 96 to
        // 128 across and 48 to 80 down.
        f32x fX = -f32x(m_uiHotSpotX);
        f32x fY = -f32x(m_uiHotSpotY);
        NiPoint2 *pkVertex = new NiPoint2[4]{{fX, fY}, {fX, fY + CURSOR_SIZE}, {fX + CURSOR_SIZE, fY + CURSOR_SIZE}, {fX + CURSOR_SIZE, fY}};
        NiPoint2 *pkTexture = new NiPoint2[4]{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        NiScreenGeometryData *pkData = new NiScreenGeometryData;
        pkData->SetPixelAccurate(true);
        pkData->Insert(4, pkVertex, nullptr, pkTexture, 1);
        m_spGeometry = new NiScreenGeometry(pkData);
        m_spGeometry->AttachProperty(m_spTexturing);
        m_spGeometry->AttachProperty(m_spAlpha);
        pkData->RebuildFromElements();
        m_spGeometry->SetTranslate(NiPoint3(f32x(m_iX), f32x(m_iY), CURSOR_DEPTH));
    }
    // Sizes of the image, not of the quad, which stays 32 x 32.
    m_uiImageWidth = m_spTexture->GetWidth();
    m_uiImageHeight = m_spTexture->GetHeight();
    m_spGeometry->Update(0.0f, true);
    m_spGeometry->RefreshProperties();
    return true;
}

i32x NiCursor::Show(bool _bShow)
{
    m_iShowCount += _bShow ? 1 : -1;
    NiNode *pkRoot = m_spCamera->GetSceneRoot();
    if (m_spGeometry)
    {
        // Calls nest: two Show(true) calls take the counter from 0 to 2, so two Show(false) calls
        // are needed before the quad is detached.
        if (m_iShowCount < 1)
        {
            m_spCamera->DetachScreenObject(m_spGeometry);
        }
        else if (pkRoot && m_spGeometry->GetParent() != pkRoot)
        {
            pkRoot->AttachChild(m_spGeometry, true);
            m_spGeometry->RefreshProperties();
            m_spGeometry->RefreshEffects();
        }
    }
    if (pkRoot)
        pkRoot->Update(0.0f);
    return m_iShowCount;
}

bool NiCursor::SetPosition(f32x, i32x _iX, i32x _iY)
{
    bool bChanged = false;
    // Out-of-range values are ignored, not clamped, and each axis stands alone: in a 640 x 480
    // rectangle at the origin, (700, 100) can change only y.
    if (_iX != m_iX && _iX >= m_kRect.m_iLeft && _iX < m_kRect.m_iRight)
    {
        m_iX = _iX;
        bChanged = true;
    }
    if (_iY != m_iY && _iY >= m_kRect.m_iTop && _iY < m_kRect.m_iBottom)
    {
        m_iY = _iY;
        bChanged = true;
    }
    if (bChanged)
        UpdateScreenPosition();
    return bChanged;
}

bool NiCursor::Move(i32x _iDX, i32x _iDY)
{
    bool bChanged = false;
    // Summed in 64 bits so that a large step cannot overflow before the test. Only the edge in the
    // direction of travel is checked; an accepted sum lies between it and the old position, so the
    // cast back fits. With right edge 640, a step of 10 from 630 is refused and x stays 630.
    i64x iX = i64x(m_iX) + _iDX;
    if ((_iDX < 0 && iX >= m_kRect.m_iLeft) || (_iDX > 0 && iX < m_kRect.m_iRight))
    {
        m_iX = i32x(iX);
        bChanged = true;
    }
    i64x iY = i64x(m_iY) + _iDY;
    if ((_iDY < 0 && iY >= m_kRect.m_iTop) || (_iDY > 0 && iY < m_kRect.m_iBottom))
    {
        m_iY = i32x(iY);
        bChanged = true;
    }
    if (bChanged)
        UpdateScreenPosition();
    return bChanged;
}

bool NiCursor::UpdateScreenPosition()
{
    // Without a quad the new coordinates are still kept, and SetImage uses them when it builds
    // one.
    if (!m_spGeometry)
        return false;
    m_spGeometry->SetTranslate(NiPoint3(f32x(m_iX), f32x(m_iY), CURSOR_DEPTH));
    m_spGeometry->Update(0.0f);
    return true;
}

void NiCursor::Draw()
{
    m_spCamera->Click();
}

void NiCursor::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiFlags", m_uiFlags));
    _pkStrings->Add(NiGetViewerString("m_uiHotSpotX", m_uiHotSpotX));
    _pkStrings->Add(NiGetViewerString("m_uiHotSpotY", m_uiHotSpotY));
    if (m_spTexture)
        m_spTexture->GetViewerStrings(_pkStrings);
    if (m_spGeometry)
        m_spGeometry->GetViewerStrings(_pkStrings);
}

// The renderer's per-frame surface: frames, clears, camera and viewport, background and clear
// values, render targets and screen shots; and the operations that belong to the render paths.
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiRenderedCubeMap.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Turns a colour channel into a byte, cutting off the fraction: 0.5 becomes 127.5 and then 127,
// and 1.0 or more becomes 255.
ui32x fn_uiChannel(f32x _f)
{
    // Kept in 0..1 so that a channel above one cannot wrap into a small byte.
    f32x f = std::clamp(_f, 0.0f, 1.0f) * 255.0f;
    return ui32x(f) & 0xFF;
}
} // namespace

// ---- frames ----

void NiDX9Renderer::BeginFrame()
{
    // When the device is unavailable or BeginScene fails, m_bInFrame stays as it was, normally
    // false, and the matching EndFrame then does nothing. The check itself may rebuild a device
    // that is ready to be reset.
    if (!CheckDeviceState())
        return;
    if (m_spLightManager)
        m_spLightManager->DisableLights();
    if (SUCCEEDED(m_pkDevice->BeginScene()))
        m_bInFrame = true;
}

void NiDX9Renderer::EndFrame()
{
    if (!m_bInFrame)
        return;
    m_pkDevice->EndScene();
    // SetRenderTarget and SetRenderTargetAt refuse to work while this flag is set, so targets can
    // be changed again from here on.
    m_bInFrame = false;
}

bool NiDX9Renderer::DisplayFrame()
{
    if (!CheckDeviceState() || !m_pkCurrentTarget)
        return false;
    bool bResult = m_pkCurrentTarget->DisplayFrame();
    // The vertex buffer manager moves on to its next frame whether or not the target reported
    // success; the caller still gets the target's result.
    m_pkVBManager->AdvanceFrame();
    return bResult;
}

// Clears the current target, or a part of it, to the stored background, depth and stencil values.
// As a side effect the viewport is left covering the whole target, so SetCameraData has to be
// called afterwards if a smaller port is wanted.
void NiDX9Renderer::ClearBuffer(const NiRendererRect *_pkRect, ui32x _uiMode)
{
    if (!CheckDeviceState() || !m_pkCurrentTarget)
        return;
    ui32x uiWidth = m_pkCurrentTarget->GetWidth();
    ui32x uiHeight = m_pkCurrentTarget->GetHeight();
    // Direct3D clips a clear to the viewport, so a small port left by the last camera would
    // otherwise limit the cleared area.
    m_kViewport.X = 0;
    m_kViewport.Y = 0;
    m_kViewport.Width = uiWidth;
    m_kViewport.Height = uiHeight;
    m_pkDevice->SetViewport(&m_kViewport);

    DWORD dwFlags = 0;
    // Direct3D fails the whole Clear call if depth or stencil is requested without a matching
    // surface. Those flags are therefore dropped here, so that the colour part still goes through.
    bool bDepthSurface = m_pkCurrentTarget->GetDepthStencilSurface() != nullptr;
    if (_uiMode & CLEAR_BACKBUFFER)
        dwFlags |= D3DCLEAR_TARGET;
    if ((_uiMode & CLEAR_ZBUFFER) && bDepthSurface)
        dwFlags |= D3DCLEAR_ZBUFFER;
    if ((_uiMode & CLEAR_STENCIL) && bDepthSurface && (m_uiRendererFlags & FLAGS_STENCIL))
        dwFlags |= D3DCLEAR_STENCIL;
    if (!dwFlags)
        return;
    RECT kRect = {0, 0, LONG(uiWidth), LONG(uiHeight)};
    if (_pkRect)
    {
        // The rectangle is given in fractions of the target with top measured upwards, while
        // Direct3D counts rows downwards. On an 800 by 600 target, left 0.5, top 0.5, right 1 and
        // bottom 0 become the pixels 400, 300, 800 and 600.
        kRect.left = LONG(_pkRect->m_fLeft * f32x(uiWidth));
        kRect.top = LONG((1.0f - _pkRect->m_fTop) * f32x(uiHeight));
        kRect.right = LONG(_pkRect->m_fRight * f32x(uiWidth));
        kRect.bottom = LONG((1.0f - _pkRect->m_fBottom) * f32x(uiHeight));
    }
    m_pkDevice->Clear(1, &kRect, dwFlags, m_uiBackground, m_fDepthClear, m_uiStencilClear);
}

// ---- camera ----

void NiDX9Renderer::SetCameraData(const NiPoint3 &_rkWorldLoc, const NiPoint3 &_rkWorldDir, const NiPoint3 &_rkWorldUp, const NiPoint3 &_rkWorldRight,
                                  const NiFrustum &_rkFrustum, const NiRendererRect &_rkPort)
{
    // Without a usable device, nothing below is updated, so the stored matrices and camera vectors
    // keep the values of the previous camera.
    if (!CheckDeviceState())
        return;
    const NiPoint3 &R = _rkWorldRight;
    const NiPoint3 &U = _rkWorldUp;
    const NiPoint3 &D = _rkWorldDir;
    const NiPoint3 &L = _rkWorldLoc;
    // Direct3D multiplies row vectors from the left, so the camera axes fill the columns and the
    // translation sits in the last row. The products with L are dot products that move the camera
    // position to the origin.
    D3DMATRIX kView = {};
    kView.m[0][0] = R.x, kView.m[0][1] = U.x, kView.m[0][2] = D.x;
    kView.m[1][0] = R.y, kView.m[1][1] = U.y, kView.m[1][2] = D.y;
    kView.m[2][0] = R.z, kView.m[2][1] = U.z, kView.m[2][2] = D.z;
    kView.m[3][0] = -(L * R), kView.m[3][1] = -(L * U), kView.m[3][2] = -(L * D), kView.m[3][3] = 1.0f;
    m_kView = kView;
    m_pkDevice->SetTransform(D3DTS_VIEW, &m_kView);

    // The inverse is written directly, with the axes as rows and the position as last row, instead
    // of being computed. This holds only if right, up and direction are unit vectors at right
    // angles to each other.
    D3DMATRIX kInverse = {};
    kInverse.m[0][0] = R.x, kInverse.m[0][1] = R.y, kInverse.m[0][2] = R.z;
    kInverse.m[1][0] = U.x, kInverse.m[1][1] = U.y, kInverse.m[1][2] = U.z;
    kInverse.m[2][0] = D.x, kInverse.m[2][1] = D.y, kInverse.m[2][2] = D.z;
    kInverse.m[3][0] = L.x, kInverse.m[3][1] = L.y, kInverse.m[3][2] = L.z, kInverse.m[3][3] = 1.0f;
    m_kInverseView = kInverse;
    m_kCamRight = R;
    m_kCamUp = U;
    m_kCamDir = D;
    m_kCamLoc = L;

    const NiFrustum &F = _rkFrustum;
    m_fNearPlane = F.m_fNear;
    m_fDepthRange = F.m_fFar - F.m_fNear;
    // These three extents are divisors below, so a frustum must have a non-zero width, height and
    // depth.
    f32x fW = F.m_fRight - F.m_fLeft;
    f32x fH = F.m_fTop - F.m_fBottom;
    f32x fD = F.m_fFar - F.m_fNear;
    // The swap negates both the horizontal scale and the horizontal offset, which mirrors the
    // complete image, including that of an off-centre frustum.
    f32x fS = (m_spRenderState && m_spRenderState->GetLeftRightSwap()) ? -1.0f : 1.0f;
    D3DMATRIX kProj = {};
    kProj.m[0][0] = 2.0f * fS / fW;
    kProj.m[1][1] = 2.0f / fH;
    f32x fOffsetX = -fS * (F.m_fRight + F.m_fLeft) / fW;
    f32x fOffsetY = -(F.m_fTop + F.m_fBottom) / fH;
    if (F.m_bOrtho)
    {
        kProj.m[3][0] = fOffsetX;
        kProj.m[3][1] = fOffsetY;
        // Orthographic depth is linear: with near 1 and far 101 the terms are 0.01 and -0.01, so
        // depth 1 maps to 0 and depth 101 maps to 1. The offsets go in the last row because they
        // do not depend on depth.
        kProj.m[2][2] = 1.0f / fD;
        kProj.m[3][2] = -F.m_fNear / fD;
        kProj.m[3][3] = 1.0f;
    }
    else
    {
        // In perspective the offsets are multiplied by view depth, to survive the later division
        // by w, which the 1 in the third row sets to that depth. With near 1 and far 101 the depth
        // terms are 1.01 and -1.01: depth 1 gives 0, and depth 101 gives 101 / 101 = 1.
        kProj.m[2][0] = fOffsetX;
        kProj.m[2][1] = fOffsetY;
        kProj.m[2][2] = F.m_fFar / fD;
        kProj.m[3][2] = -F.m_fFar * F.m_fNear / fD;
        kProj.m[2][3] = 1.0f;
    }
    m_kProjection = kProj;
    m_pkDevice->SetTransform(D3DTS_PROJECTION, &m_kProjection);
    // Only the two depth terms follow the camera; the other entries of this matrix are left alone.
    m_kUnitToClip.m[2][2] = kProj.m[2][2];
    m_kUnitToClip.m[3][2] = kProj.m[3][2];

    f32x fTargetW = m_pkCurrentTarget ? f32x(m_pkCurrentTarget->GetWidth()) : 0.0f;
    f32x fTargetH = m_pkCurrentTarget ? f32x(m_pkCurrentTarget->GetHeight()) : 0.0f;
    // The port is in fractions with top measured upwards. On an 800 by 600 target, a port from
    // bottom 0.5 to top 1 gives Y 0 and height 300, the upper half. The values end up unsigned, so
    // the port should stay within 0 to 1. Without a target, the viewport has no area.
    m_kViewport.X = DWORD(_rkPort.m_fLeft * fTargetW);
    m_kViewport.Y = DWORD((1.0f - _rkPort.m_fTop) * fTargetH);
    m_kViewport.Width = DWORD(fTargetW * (_rkPort.m_fRight - _rkPort.m_fLeft));
    m_kViewport.Height = DWORD(fTargetH * (_rkPort.m_fTop - _rkPort.m_fBottom));
    m_kViewport.MinZ = 0.0f;
    m_kViewport.MaxZ = 1.0f;
    m_pkDevice->SetViewport(&m_kViewport);
    if (m_spRenderState)
        m_spRenderState->SetCameraNearAndFar(F.m_fNear, F.m_fFar);
}

// ---- background, clear values and cache settings ----

void NiDX9Renderer::SetBackgroundColor(const NiColorA &_rkColor)
{
    // Packed as alpha, red, green, blue from the top byte down, the layout that Direct3D's Clear
    // expects. Alpha 1, red 1, green 0.5 and blue 0 give 0xFFFF7F00.
    m_uiBackground = fn_uiChannel(_rkColor.a) << 24 | fn_uiChannel(_rkColor.r) << 16 | fn_uiChannel(_rkColor.g) << 8 | fn_uiChannel(_rkColor.b);
}

void NiDX9Renderer::SetBackgroundColor(const NiColor &_rkColor)
{
    // A colour without alpha is stored as fully opaque.
    m_uiBackground = 0xFF000000u | fn_uiChannel(_rkColor.r) << 16 | fn_uiChannel(_rkColor.g) << 8 | fn_uiChannel(_rkColor.b);
}

void NiDX9Renderer::GetBackgroundColor(NiColorA &_rkColor) const
{
    // Reads back the stored bytes, so the result can differ slightly from what was set: 0.5 was
    // stored as 127 and returns as about 0.498.
    _rkColor.a = f32x((m_uiBackground >> 24) & 0xFF) / 255.0f;
    _rkColor.r = f32x((m_uiBackground >> 16) & 0xFF) / 255.0f;
    _rkColor.g = f32x((m_uiBackground >> 8) & 0xFF) / 255.0f;
    _rkColor.b = f32x(m_uiBackground & 0xFF) / 255.0f;
}

bool NiDX9Renderer::GetLeftRightSwap() const { return m_spRenderState && m_spRenderState->GetLeftRightSwap(); }

bool NiDX9Renderer::SetLeftRightSwap(bool _bSwap)
{
    // SetCameraData reads this setting when it builds the projection; the matrix already in
    // m_kProjection is not rebuilt here.
    if (m_spRenderState)
        m_spRenderState->SetLeftRightSwap(_bSwap);
    return true;
}

bool NiDX9Renderer::SetUseWBuffer(bool _bOn)
{
    if (m_spRenderState)
        m_spRenderState->SetUseWBuffer(_bOn);
    // The request is passed on in any case. The result tells whether it can be met: switching off
    // always can, switching on only if the renderer was set up with FLAGS_WBUFFER.
    return !_bOn || (m_uiRendererFlags & FLAGS_WBUFFER) != 0;
}

f32x NiDX9Renderer::GetMaxFogValue() const { return m_spRenderState ? m_spRenderState->GetMaxFogValue() : 1.0f; }

void NiDX9Renderer::SetMaxFogValue(f32x _fValue)
{
    if (m_spRenderState)
        m_spRenderState->SetMaxFogValue(_fValue);
}

bool NiDX9Renderer::SetMipmapSkipLevel(ui32x _uiLevel)
{
    // Only stores the level; no existing texture data is rebuilt by this call.
    ms_uiMipmapSkipLevel = _uiLevel;
    return true;
}

// ---- render targets ----

ui32x NiDX9Renderer::GetCurrentRenderTargetWidth() const { return m_pkCurrentTarget ? m_pkCurrentTarget->GetWidth() : 0; }
ui32x NiDX9Renderer::GetCurrentRenderTargetHeight() const { return m_pkCurrentTarget ? m_pkCurrentTarget->GetHeight() : 0; }

ui8x NiDX9Renderer::GetCurrentRenderTargetBitDepth() const
{
    const NiDX9PixelFormat *pkFormat = m_pkCurrentTarget ? m_pkCurrentTarget->GetPixelFormat() : nullptr;
    return pkFormat ? ui8x(GetFormatPixelDepth(pkFormat->GetD3DFormat())) : 0;
}

ui32x NiDX9Renderer::GetBackBufferWidth() const { return m_pkDefaultTarget ? m_pkDefaultTarget->GetWidth() : 0; }
ui32x NiDX9Renderer::GetBackBufferHeight() const { return m_pkDefaultTarget ? m_pkDefaultTarget->GetHeight() : 0; }

const NiDX9PixelFormat *NiDX9Renderer::GetDefaultBackBufferFormat() const
{
    return m_pkDefaultTarget ? m_pkDefaultTarget->GetPixelFormat() : nullptr;
}

bool NiDX9Renderer::SetRenderTargetGroup(NiDX9RenderTargetData *_pkTarget)
{
    // Null stands for the back buffer. m_pkCurrentTarget changes only after the device accepted
    // the target, so on failure it still names the earlier one. Unlike SetRenderTarget, this does
    // not check for an open frame.
    NiDX9RenderTargetData *pkTarget = _pkTarget ? _pkTarget : m_pkDefaultTarget;
    if (!pkTarget || !m_pkDevice || !pkTarget->SetRenderTarget(m_pkDevice, 0))
        return false;
    m_pkCurrentTarget = pkTarget;
    return true;
}

bool NiDX9Renderer::UseRenderTargetGroup(ui32x _uiIndex, NiDX9RenderTargetData *_pkTarget)
{
    // Slot 0 must always have a target, so null is refused here, although SetRenderTargetGroup
    // would take it as the back buffer. In the other slots null unbinds, and m_pkCurrentTarget is
    // not affected by them.
    if (_uiIndex == 0)
        return _pkTarget && SetRenderTargetGroup(_pkTarget);
    if (!m_pkDevice)
        return false;
    if (!_pkTarget)
    {
        NiDX9RenderTargetData::ClearRenderTarget(m_pkDevice, _uiIndex);
        return true;
    }
    return _pkTarget->SetRenderTarget(m_pkDevice, _uiIndex);
}

// Finds the target to bind for a texture. Null means the back buffer. A texture without renderer
// data clears _rbHasData, which lets callers tell that failure apart from a valid fallback to the
// default target.
NiDX9RenderTargetData *NiDX9Renderer::GetTextureTarget(NiRenderedTexture *_pkTexture, bool &_rbHasData) const
{
    _rbHasData = true;
    if (!_pkTexture)
        return m_pkDefaultTarget;
    NiTexture::RendererData *pkData = _pkTexture->GetRendererData();
    if (!pkData)
    {
        _rbHasData = false;
        return nullptr;
    }
    const NiDX9RenderTargetOwner *pkOwner = dynamic_cast<const NiDX9RenderTargetOwner *>(pkData);
    NiDX9RenderTargetData *pkTarget = pkOwner ? pkOwner->GetRenderTarget() : nullptr;
    return pkTarget ? pkTarget : m_pkDefaultTarget;
}

bool NiDX9Renderer::SetRenderTarget(NiRenderedTexture *_pkTexture)
{
    if (m_bInFrame || !m_pkDevice)
        return false;
    // The higher slots are emptied before the new target is looked up, so they stay empty even if
    // this call then fails. Callers that use several targets must set slot 0 first and the others
    // after it.
    for (ui32x ui = 1; ui < NiDX9RenderTargetData::MAX_SLOTS; ui++)
        NiDX9RenderTargetData::ClearRenderTarget(m_pkDevice, ui);
    bool bHasData;
    NiDX9RenderTargetData *pkTarget = GetTextureTarget(_pkTexture, bHasData);
    if (!bHasData || !pkTarget || !pkTarget->SetRenderTarget(m_pkDevice, 0))
        return false;
    m_pkCurrentTarget = pkTarget;
    return true;
}

bool NiDX9Renderer::SetRenderTargetAt(ui32x _uiIndex, NiRenderedTexture *_pkTexture)
{
    if (m_bInFrame || !m_pkDevice)
        return false;
    if (_uiIndex == 0)
        return SetRenderTarget(_pkTexture);
    bool bHasData;
    NiDX9RenderTargetData *pkTarget = GetTextureTarget(_pkTexture, bHasData);
    return bHasData && pkTarget && pkTarget->SetRenderTarget(m_pkDevice, _uiIndex);
}

// ---- read-back and blts ----

NiPixelData *NiDX9Renderer::TakeScreenShot(const NiRendererRect *_pkRect)
{
    // Copies part of the default target into new pixel data, always from the back buffer even
    // while another target is current. The rectangle is in pixels with top above bottom, unlike
    // the fractions that ClearBuffer takes.
    if (!m_pkDefaultTarget || !m_pkDefaultTarget->GetColorSurface() || !m_pkDefaultTarget->GetPixelFormat())
        return nullptr;
    i64x iWidth = m_pkDefaultTarget->GetWidth();
    i64x iHeight = m_pkDefaultTarget->GetHeight();
    i64x iLeft = 0, iTop = 0, iRight = iWidth - 1, iBottom = iHeight - 1;
    if (_pkRect)
    {
        // Written as a negated conjunction so that NaN fails it too. The upper bounds also keep
        // the conversions to integers below in range.
        if (!(_pkRect->m_fLeft >= 0.0f && _pkRect->m_fTop >= 0.0f && _pkRect->m_fRight < 1e9f && _pkRect->m_fBottom < 1e9f))
            return nullptr;
        iLeft = i64x(_pkRect->m_fLeft);
        iRight = i64x(_pkRect->m_fRight);
        iTop = i64x(_pkRect->m_fTop);
        iBottom = i64x(_pkRect->m_fBottom);
    }
    if (iRight < iLeft || iBottom < iTop || iLeft >= iWidth || iTop >= iHeight)
        return nullptr;
    iRight = std::min(iRight, iWidth - 1);
    iBottom = std::min(iBottom, iHeight - 1);
    const NiPixelLayout &rkLayout = m_pkDefaultTarget->GetPixelFormat()->GetPixelFormat();
    ui32x uiBytes = rkLayout.GetBitsPerPixel() / 8;
    if (!uiBytes)
        return nullptr;
    // Right and bottom are inclusive up to here, while a RECT excludes them, hence the added one.
    // Left 10 and right 19 give a copy 10 pixels wide.
    RECT kRect = {LONG(iLeft), LONG(iTop), LONG(iRight + 1), LONG(iBottom + 1)};
    D3DLOCKED_RECT kLocked;
    IDirect3DSurface9 *pkSurface = m_pkDefaultTarget->GetColorSurface();
    if (FAILED(pkSurface->LockRect(&kLocked, &kRect, D3DLOCK_READONLY)) || !kLocked.pBits)
        return nullptr;
    ui32x uiW = ui32x(iRight - iLeft + 1);
    ui32x uiH = ui32x(iBottom - iTop + 1);
    NiPixelData *pkData = new NiPixelData(uiW, uiH, rkLayout, 1);
    ui8x *pucDest = pkData->GetPixels(0);
    const ui8x *pucSource = static_cast<const ui8x *>(kLocked.pBits);
    // Copied row by row because the surface's pitch may be larger than a row of pixels, while the
    // destination is tightly packed. The locked pointer already refers to the rectangle's top left
    // corner, so no offset is added for it.
    for (ui32x uiRow = 0; uiRow < uiH; uiRow++)
        std::memcpy(pucDest + uiRow * uiW * uiBytes, pucSource + i64x(uiRow) * kLocked.Pitch, uiW * uiBytes);
    pkSurface->UnlockRect();
    return pkData;
}

void NiDX9Renderer::CopyBltSource(NiBltSource *_pkSource, const NiRendererRect *_pkRect, ui32x _uiX, ui32x _uiY)
{
    if (!_pkSource || !m_pkCurrentTarget || !m_pkCurrentTarget->GetColorSurface())
        return;
    // The surface is created on first use. If that fails, the cast below yields null and nothing
    // is copied.
    if (!_pkSource->GetRendererData())
        CreateBltSourceRendererData(_pkSource);
    NiDX9BltSourceData *pkData = dynamic_cast<NiDX9BltSourceData *>(_pkSource->GetRendererData());
    if (!pkData || !pkData->GetSurface())
        return;
    i64x iLeft = 0, iTop = 0, iRight = pkData->GetWidth(), iBottom = pkData->GetHeight();
    if (_pkRect)
    {
        iLeft = std::max<i64x>(0, i64x(_pkRect->m_fLeft));
        iTop = std::max<i64x>(0, i64x(_pkRect->m_fTop));
        // Right and bottom are exclusive here, unlike in TakeScreenShot, so width is simply right
        // minus left.
        iRight = std::min<i64x>(iRight, i64x(_pkRect->m_fRight));
        iBottom = std::min<i64x>(iBottom, i64x(_pkRect->m_fBottom));
    }
    // Clipped against the target written to, which need not be the back buffer.
    i64x iTargetW = m_pkCurrentTarget->GetWidth();
    i64x iTargetH = m_pkCurrentTarget->GetHeight();
    // Cuts the overhang off the source. A 256 wide source placed at 700 on an 800 wide target
    // overhangs by 156 and keeps 100 columns. Placed at 900, right becomes -100 and the check
    // below rejects it.
    if (i64x(_uiX) + (iRight - iLeft) > iTargetW)
        iRight -= i64x(_uiX) + (iRight - iLeft) - iTargetW;
    if (i64x(_uiY) + (iBottom - iTop) > iTargetH)
        iBottom -= i64x(_uiY) + (iBottom - iTop) - iTargetH;
    if (iRight <= iLeft || iBottom <= iTop)
        return;
    RECT kSource = {LONG(iLeft), LONG(iTop), LONG(iRight), LONG(iBottom)};
    POINT kDest = {LONG(_uiX), LONG(_uiY)};
    // UpdateSurface copies without scaling or format conversion, which is why only the source
    // rectangle is trimmed and the destination needs just a point.
    m_pkDevice->UpdateSurface(pkData->GetSurface(), &kSource, m_pkCurrentTarget->GetColorSurface(), &kDest);
}

// ---- textures ----

bool NiDX9Renderer::PrecacheTexture(NiTexture *_pkTexture)
{
    return m_pkTextureManager && m_pkTextureManager->PrecacheTexture(_pkTexture);
}

bool NiDX9Renderer::PurgeAllTextures()
{
    // The list lock is held for the whole walk so that the texture list cannot change under it.
    // Only source textures lose their data; rendered textures keep theirs.
    NiCriticalSectionLock kLock(NiTexture::GetListLock());
    for (NiTexture *pkTexture = NiTexture::GetListHead(); pkTexture; pkTexture = pkTexture->GetListNext())
    {
        if (NiIsKindOf<NiSourceTexture>(pkTexture))
            pkTexture->SetRendererData(nullptr);
    }
    return true;
}

bool NiDX9Renderer::PurgeTexture(NiTexture *_pkTexture)
{
    if (_pkTexture)
        _pkTexture->SetRendererData(nullptr);
    return true;
}

bool NiDX9Renderer::CreateSourceTextureRendererData(NiSourceTexture *_pkTexture)
{
    if (!_pkTexture)
        return false;
    // Cube maps are handed on before the lock is taken, because the cube map function takes the
    // same lock itself.
    if (NiIsKindOf<NiSourceCubeMap>(_pkTexture))
        return CreateSourceCubeMapRendererData(static_cast<NiSourceCubeMap *>(_pkTexture));
    NiCriticalSectionLock kLock(GetRendererDataLock());
    return _pkTexture->GetRendererData() || NiDX9SourceTextureData::Create(_pkTexture, this);
}

bool NiDX9Renderer::CreateRenderedTextureRendererData(NiRenderedTexture *_pkTexture)
{
    if (!_pkTexture)
        return false;
    NiCriticalSectionLock kLock(GetRendererDataLock());
    // Checked under the lock, so two threads asking at once do not both create data. Existing data
    // counts as success.
    if (_pkTexture->GetRendererData())
        return true;
    NiDX9RenderedTextureData *pkData = NiDX9RenderedTextureData::Create(_pkTexture, this);
    if (!pkData)
        return false;
    // This list is what Recreate uses to release and rebuild rendered textures around a device
    // reset. Recreate calls this function while walking the map; the key is already listed then,
    // so only its value changes and the iterators stay valid.
    m_kRenderedTextureData[_pkTexture] = pkData;
    return true;
}

bool NiDX9Renderer::CreateRenderedCubeMapRendererData(NiRenderedCubeMap *_pkCube)
{
    if (!_pkCube)
        return false;
    NiCriticalSectionLock kLock(GetRendererDataLock());
    if (_pkCube->GetRendererData())
        return true;
    NiDX9RenderedCubeMapData *pkData = NiDX9RenderedCubeMapData::Create(_pkCube, this);
    if (!pkData)
        return false;
    // Cube maps are kept in a list of their own, which Recreate walks in the same way.
    m_kRenderedCubeMapData[_pkCube] = pkData;
    return true;
}
bool NiDX9Renderer::CreateSourceCubeMapRendererData(NiSourceCubeMap *_pkCube)
{
    if (!_pkCube)
        return false;
    NiCriticalSectionLock kLock(GetRendererDataLock());
    return _pkCube->GetRendererData() || NiDX9SourceCubeMapData::Create(_pkCube, this);
}
bool NiDX9Renderer::CreateBltSourceRendererData(NiBltSource *_pkSource)
{
    if (!_pkSource)
        return false;
    NiCriticalSectionLock kLock(GetRendererDataLock());
    return _pkSource->GetRendererData() || NiDX9BltSourceData::Create(_pkSource, this);
}

// ---- geometry: purges release the buffer records ----

void NiDX9Renderer::PurgeMaterial(NiMaterialProperty *_pkMaterial)
{
    if (m_spRenderState && _pkMaterial)
        m_spRenderState->PurgeMaterial(_pkMaterial);
}

void NiDX9Renderer::PurgeEffect(NiDynamicEffect *_pkEffect)
{
    // Only lights have something to release here; for other effects the cast gives null and the
    // call does nothing.
    NiLight *pkLight = NiDynamicCast<NiLight>(_pkEffect);
    if (m_spLightManager && pkLight)
        m_spLightManager->RemoveLight(pkLight);
}

void NiDX9Renderer::PurgeScreenTextureRendererData(NiScreenTexture *_pkScreenTexture)
{
    if (m_pkPacker && _pkScreenTexture)
        m_pkPacker->RemoveScreenTexture(_pkScreenTexture);
}


void NiDX9Renderer::PurgeScreenPolygonRendererData(NiScreenPolygon *_pkPolygon)
{
    if (m_pkPacker && _pkPolygon)
        m_pkPacker->RemoveScreenPolygon(_pkPolygon);
}

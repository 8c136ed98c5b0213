// Device resources: surfaces, 2D/cube/volume textures, vertex and index buffers, declarations and
// shaders. Managed and system-memory resources keep a system copy that locks hand out; GL gets
// what changed before it draws.
#include "platform/d3d9/D3D9_Internal.h"
#include <algorithm>
#include <cstring>

namespace {

// A byte comparison is enough because a GUID is 16 bytes without padding.
bool s_fn_bSameGuid(REFIID _a, const GUID &_b) { return std::memcmp(&_a, &_b, sizeof(GUID)) == 0; }

// Callers run this before they check anything, so refused locks are counted as well. The flags are
// tallied by their exact combination: a lock with two flags has its own entry and does not add to
// either single flag.
void s_fn_vCountLock(DWORD _dwFlags)
{
    D3D9_fn_vCount("Lock");
    ++D3D9_fn_roHooks().m_oLockFlags[_dwFlags];
}

// Locks of render targets and lockable back buffers read the pixels back and write them on unlock.
bool s_fn_bFormatHasAlpha(D3DFORMAT _eFormat)
{
    // Works by exclusion: a format not listed here counts as having alpha, even R16F. Callers
    // therefore test the red-only and red-green formats separately.
    return _eFormat != D3DFMT_X8R8G8B8 && _eFormat != D3DFMT_R5G6B5 && _eFormat != D3DFMT_X1R5G5B5 &&
           _eFormat != D3DFMT_X4R4G4B4 && _eFormat != D3DFMT_R8G8B8 && _eFormat != D3DFMT_X8B8G8R8;
}

} // namespace

// Translates a target format into the arguments of glTexImage2D. On false the output is left
// untouched, and both callers then fall back to RGBA8.
bool D3D9_fn_bGlTargetFormat(D3DFORMAT _eFormat, D3D9_SGlFormat &_roGl)
{
    switch (_eFormat) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: _roGl = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_R5G6B5: _roGl = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    // X1R5G5B5 shares a GL format that has an alpha bit; the swizzle and s_fn_vFixMissing make
    // that channel read as 1.
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: _roGl = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_A4R4G4B4: _roGl = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_R16F: _roGl = {GL_R16F, GL_RED, GL_FLOAT}; return true;
    case D3DFMT_G16R16F: _roGl = {GL_RG16F, GL_RG, GL_FLOAT}; return true;
    case D3DFMT_A16B16G16R16F: _roGl = {GL_RGBA16F, GL_RGBA, GL_FLOAT}; return true;
    case D3DFMT_R32F: _roGl = {GL_R32F, GL_RED, GL_FLOAT}; return true;
    case D3DFMT_G32R32F: _roGl = {GL_RG32F, GL_RG, GL_FLOAT}; return true;
    case D3DFMT_A32B32G32R32F: _roGl = {GL_RGBA32F, GL_RGBA, GL_FLOAT}; return true;
    default: return false;
    }
}

namespace {

// Channels a target format lacks read as Direct3D reads them.
void s_fn_vSwizzleMissing(GLenum _eTarget, D3DFORMAT _eFormat)
{
    // Affects only sampling of the texture bound to the target. Pixels fetched with glReadPixels
    // bypass the swizzle, which is why s_fn_vFixMissing repeats the same rules on the CPU. An R16F
    // texel r samples as (r, 1, 1, 1), a G16R16F texel as (r, g, 1, 1).
    GLint aSwizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    if (!s_fn_bFormatHasAlpha(_eFormat))
        aSwizzle[3] = GL_ONE;
    if (_eFormat == D3DFMT_R16F || _eFormat == D3DFMT_R32F)
        aSwizzle[1] = aSwizzle[2] = aSwizzle[3] = GL_ONE;
    if (_eFormat == D3DFMT_G16R16F || _eFormat == D3DFMT_G32R32F)
        aSwizzle[2] = aSwizzle[3] = GL_ONE;
    glTexParameteriv(_eTarget, GL_TEXTURE_SWIZZLE_RGBA, aSwizzle);
}

// Must agree with s_fn_vSwizzleMissing, or a locked target would show other values than a shader
// sampling it. An R32F pixel read as (0.25, 0, 0, 1) becomes (0.25, 1, 1, 1). The vector length
// has to be a multiple of four.
void s_fn_vFixMissing(D3DFORMAT _eFormat, std::vector<f32x> &_roRgba)
{
    bool bAlpha = s_fn_bFormatHasAlpha(_eFormat);
    bool bRed = _eFormat == D3DFMT_R16F || _eFormat == D3DFMT_R32F;
    bool bRg = _eFormat == D3DFMT_G16R16F || _eFormat == D3DFMT_G32R32F;
    for (size_t i = 0; i < _roRgba.size(); i += 4) {
        if (bRed)
            _roRgba[i + 1] = _roRgba[i + 2] = 1.0f;
        if (bRg)
            _roRgba[i + 2] = 1.0f;
        if (!bAlpha || bRed || bRg)
            _roRgba[i + 3] = 1.0f;
    }
}

// Sets the size and pitches of one level. Without _bAllocate the data vector is left alone, and
// m_fn_bReadRgba takes an empty vector to mean that there is no system copy. With it the memory is
// zeroed.
void s_fn_vInitSub(D3D9_SSub &_roSub, D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth,
                   bool _bAllocate)
{
    _roSub.m_uiWidth = _uiWidth;
    _roSub.m_uiHeight = _uiHeight;
    _roSub.m_uiDepth = _uiDepth;
    _roSub.m_uiPitch = D3D9_fn_uiRowPitch(_eFormat, _uiWidth);
    // The row count comes from the format, as a compressed format stores rows of blocks rather
    // than rows of pixels.
    _roSub.m_uiSlicePitch = _roSub.m_uiPitch * D3D9_fn_uiRowCount(_eFormat, _uiHeight);
    if (_bAllocate)
        _roSub.m_oData.assign((size_t)_roSub.m_uiSlicePitch * _uiDepth, 0);
}

// Checks a lock box against a level and gives the byte offset of its first pixel.
bool s_fn_bLockOffset(const D3D9_SSub &_roSub, D3DFORMAT _eFormat, const D3DBOX *_poBox, size_t &_ruiOffset)
{
    // Set before any check, so a null box, which means the whole level, and a refused box both
    // leave offset 0.
    _ruiOffset = 0;
    if (!_poBox)
        return true;
    const D3DBOX &b = *_poBox;
    // Right, bottom and back are exclusive, so equal edges make an empty box, which is refused.
    // They may equal the level's size but not exceed it.
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > _roSub.m_uiWidth ||
        b.Bottom > _roSub.m_uiHeight || b.Back > _roSub.m_uiDepth)
        return false;
    if (D3D9_fn_bIsCompressed(_eFormat)) {
        // Blocks are 4 by 4 pixels, yet a level's size need not be a multiple of four, so its own
        // edge is accepted too. In a level 10 wide, a right edge of 8 or 10 passes and 9 is
        // refused.
        auto fn_bAligned = [](ui32x v, ui32x uiEdge) { return v % 4 == 0 || v == uiEdge; };
        if (b.Left % 4 || b.Top % 4 || !fn_bAligned(b.Right, _roSub.m_uiWidth) ||
            !fn_bAligned(b.Bottom, _roSub.m_uiHeight))
            return false;
        // Offsets count blocks here. For DXT1 with 8-byte blocks, Left 8 and Top 4 give one row
        // pitch plus 16 bytes.
        _ruiOffset = (size_t)b.Front * _roSub.m_uiSlicePitch + (size_t)(b.Top / 4) * _roSub.m_uiPitch +
                     (size_t)(b.Left / 4) * D3D9_fn_oFormatInfo(_eFormat).m_uiBlockBytes;
        return true;
    }
    // For a 32-bit format, Left 3 and Top 2 give two row pitches plus 12 bytes.
    _ruiOffset = (size_t)b.Front * _roSub.m_uiSlicePitch + (size_t)b.Top * _roSub.m_uiPitch +
                 (size_t)b.Left * (D3D9_fn_oFormatInfo(_eFormat).m_uiBits / 8);
    return true;
}

// The result says whether there is a box at all; false stands for the whole level. A rectangle
// with negative edges must therefore still return true, otherwise it would lock everything instead
// of being refused.
bool s_fn_bRectToBox(const RECT *_poRect, D3DBOX &_roBox)
{
    if (!_poRect)
        return false;
    if (_poRect->left < 0 || _poRect->top < 0 || _poRect->right < 0 || _poRect->bottom < 0) {
        _roBox = {1, 1, 0, 0, 0, 1}; // an empty box: refused
        return true;
    }
    _roBox = {(UINT)_poRect->left, (UINT)_poRect->top, (UINT)_poRect->right, (UINT)_poRect->bottom, 0, 1};
    return true;
}

} // namespace

// ---- surfaces ----

D3D9_CSurface::D3D9_CSurface(D3D9_CDevice *_poDevice, EKind _eKind, D3DFORMAT _eFormat, D3DPOOL _ePool,
                             DWORD _dwUsage, ui32x _uiWidth, ui32x _uiHeight, D3DMULTISAMPLE_TYPE _eMulti,
                             DWORD _dwQuality, bool _bLockable)
    : m_poDevice(_poDevice), m_eKind(_eKind), m_eFormat(_eFormat), m_ePool(_ePool), m_dwUsage(_dwUsage),
      m_uiWidth(_uiWidth), m_uiHeight(_uiHeight), m_eMulti(_eMulti), m_dwQuality(_dwQuality), m_bLockable(_bLockable)
{
    // Surfaces owned by the device take no reference on it, since that would let the device keep
    // itself alive. The other kinds take one, and the destructor tests the same two kinds before
    // giving it back.
    if (_eKind == KIND_BACKBUFFER || _eKind == KIND_AUTODEPTH) {
        m_oLife.m_uiRef = 0; // owned by the device; the count is the application's references
    } else {
        m_poDevice->AddRef();
        m_poDevice->m_fn_vResourceCreated(m_ePool);
    }
    // Only offscreen surfaces keep a system copy for life. A lockable target gets one in LockRect
    // and drops it in UnlockRect.
    s_fn_vInitSub(m_oOwnSub, _eFormat, _uiWidth, _uiHeight, 1, _eKind == KIND_OFFSCREEN);
    m_fn_vCreateGl();
}

// Makes a view of one texture level. It has no GL object, no pixel memory and no reference of its
// own: pixels come from the store and references go to the container. m_fn_poSurface checks face
// and level first, so the level looked up here exists.
D3D9_CSurface::D3D9_CSurface(D3D9_CTexStore *_poStore, IUnknown *_poContainer, ui32x _uiFace, ui32x _uiLevel)
    : m_poDevice(_poStore->m_poDevice), m_eKind(KIND_LEVEL), m_eFormat(_poStore->m_eFormat), m_ePool(_poStore->m_ePool),
      m_dwUsage(_poStore->m_dwUsage), m_uiWidth(0), m_uiHeight(0), m_eMulti(D3DMULTISAMPLE_NONE), m_dwQuality(0),
      m_bLockable(false), m_poStore(_poStore), m_poContainer(_poContainer), m_uiFace(_uiFace), m_uiLevel(_uiLevel)
{
    D3D9_SSub *poSub = _poStore->m_fn_poSub(_uiFace, _uiLevel);
    m_uiWidth = poSub->m_uiWidth;
    m_uiHeight = poSub->m_uiHeight;
    m_bDepthLevel = (_poStore->m_dwUsage & D3DUSAGE_DEPTHSTENCIL) != 0;
}

D3D9_CSurface::~D3D9_CSurface()
{
    if (m_eKind == KIND_LEVEL)
        return;
    // The GL object is deleted while the device is still held, because the Release below may be
    // the last one and deleting needs the device's context.
    m_fn_vReleaseGl();
    if (m_eKind != KIND_BACKBUFFER && m_eKind != KIND_AUTODEPTH) {
        m_poDevice->m_fn_vResourceDestroyed(m_ePool);
        m_poDevice->Release();
    }
}

// Gives the surface its GL object: a renderbuffer for depth, a texture for colour. Offscreen
// surfaces live in system memory and level surfaces use the store's texture, so both return at
// once.
void D3D9_CSurface::m_fn_vCreateGl()
{
    if (m_eKind == KIND_LEVEL || m_eKind == KIND_OFFSCREEN)
        return;
    m_poDevice->m_fn_vMakeCurrent();
    if (m_eKind == KIND_DEPTH || m_eKind == KIND_AUTODEPTH) {
        glGenRenderbuffers(1, &m_uiRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_uiRenderbuffer);
        // Whatever depth format was asked for, the storage is 24-bit depth with 8-bit stencil;
        // GetDesc still reports the requested format.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)m_uiWidth, (GLsizei)m_uiHeight);
        D3D9_fn_vGlCreated();
        return;
    }
    glGenTextures(1, &m_uiTexture);
    glBindTexture(GL_TEXTURE_2D, m_uiTexture);
    D3D9_fn_vInitTargetTexture(m_eFormat, m_uiWidth, m_uiHeight);
    D3D9_fn_vGlCreated();
}

// Works on the texture currently bound to GL_TEXTURE_2D, so the caller must bind it first. Storage
// is allocated without initial contents.
void D3D9_fn_vInitTargetTexture(D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight)
{
    D3D9_SGlFormat oGl;
    if (!D3D9_fn_bGlTargetFormat(_eFormat, oGl))
        oGl = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)oGl.m_eInternal, (GLsizei)_uiWidth, (GLsizei)_uiHeight, 0, oGl.m_eFormat,
                 oGl.m_eType, nullptr);
    // Only level 0 exists. GL's defaults expect a mip chain, and a texture lacking one would count
    // as incomplete, hence the maximum level of 0 and the filters without mipmapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    s_fn_vSwizzleMissing(GL_TEXTURE_2D, _eFormat);
}

// Can be called repeatedly, as the names are zeroed after deletion. m_fn_vCreateGl makes a new
// object from the stored size and format, but the old pixels are not kept.
void D3D9_CSurface::m_fn_vReleaseGl()
{
    if (!m_uiTexture && !m_uiRenderbuffer)
        return;
    m_poDevice->m_fn_vMakeCurrent();
    if (m_uiTexture) {
        glDeleteTextures(1, &m_uiTexture);
        D3D9_fn_vGlDeleted();
    }
    if (m_uiRenderbuffer) {
        glDeleteRenderbuffers(1, &m_uiRenderbuffer);
        D3D9_fn_vGlDeleted();
    }
    m_uiTexture = m_uiRenderbuffer = 0;
    // The deleted object may have been attached as a current target, so the device is told that
    // its targets need setting up again.
    m_poDevice->m_bTargetsDirty = true;
}

// Answers only to IUnknown. The output is nulled before the test, so a failed query does not leave
// a stale pointer.
HRESULT D3D9_CSurface::QueryInterface(REFIID riid, void **ppvObj)
{
    if (!ppvObj)
        return E_INVALIDARG;
    *ppvObj = nullptr;
    if (s_fn_bSameGuid(riid, IID_IUnknown)) {
        *ppvObj = static_cast<IUnknown *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// A level surface has no count of its own. It forwards to the texture, so holding only the surface
// keeps the whole texture alive.
ui32x D3D9_CSurface::AddRef()
{
    if (m_poContainer)
        return m_poContainer->AddRef();
    return ++m_oLife.m_uiRef;
}

ui32x D3D9_CSurface::Release()
{
    if (m_poContainer)
        return m_poContainer->Release();
    // Keeps an extra Release from wrapping the unsigned count around to 4294967295.
    if (!m_oLife.m_uiRef)
        return 0;
    // The new count is kept in a local because the object may be deleted before the return.
    ui32x uiRef = --m_oLife.m_uiRef;
    // The application's references and the device's bindings are counted apart: a surface released
    // while still bound survives until m_fn_vUnbind. Back buffers and the automatic depth surface
    // are left for the device to delete.
    if (!uiRef && !m_oLife.m_uiBind && m_eKind != KIND_BACKBUFFER && m_eKind != KIND_AUTODEPTH)
        delete this;
    return uiRef;
}

// Counts a use by the device rather than by the application. For a level surface the store is
// counted, since the store is what has to stay alive.
void D3D9_CSurface::m_fn_vBind()
{
    if (m_poStore)
        ++m_poStore->m_oLife.m_uiBind;
    else
        ++m_oLife.m_uiBind;
}

namespace {
// Declared ahead because deleting a texture needs the texture class, which is only defined further
// down.
void s_fn_vUnbindStore(D3D9_CTexStore *_poStore);
}

// Undoes one m_fn_vBind. The count is not checked for zero, so calls must balance.
void D3D9_CSurface::m_fn_vUnbind()
{
    if (m_poStore) {
        // This may delete the texture together with its store and this very surface, so no member
        // may be touched afterwards.
        s_fn_vUnbindStore(m_poStore);
        return;
    }
    --m_oLife.m_uiBind;
    if (!m_oLife.m_uiRef && !m_oLife.m_uiBind && m_eKind != KIND_BACKBUFFER && m_eKind != KIND_AUTODEPTH)
        delete this;
}

HRESULT D3D9_CSurface::GetDevice(IDirect3DDevice9 **ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = m_poDevice;
    m_poDevice->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CSurface::GetContainer(REFIID riid, void **ppContainer)
{
    if (!ppContainer)
        return D3DERR_INVALIDCALL;
    *ppContainer = nullptr;
    // The texture's own QueryInterface decides which identifiers match and takes the reference for
    // the caller. A surface outside a texture reports the device as its container.
    if (m_poContainer)
        return m_poContainer->QueryInterface(riid, ppContainer);
    if (s_fn_bSameGuid(riid, IID_IDirect3DDevice9)) {
        *ppContainer = static_cast<IDirect3DDevice9 *>(m_poDevice);
        m_poDevice->AddRef();
        return D3D_OK;
    }
    return E_NOINTERFACE;
}

HRESULT D3D9_CSurface::GetDesc(D3DSURFACE_DESC *pDesc)
{
    D3D9_fn_vCount("GetDesc");
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = {m_eFormat, D3DRTYPE_SURFACE, m_dwUsage, m_ePool, m_eMulti, m_dwQuality, m_uiWidth, m_uiHeight};
    // For the two device-owned kinds the usage follows from the kind, whatever usage the
    // constructor was given.
    if (m_eKind == KIND_BACKBUFFER)
        pDesc->Usage = D3DUSAGE_RENDERTARGET;
    if (m_eKind == KIND_AUTODEPTH)
        pDesc->Usage = D3DUSAGE_DEPTHSTENCIL;
    return D3D_OK;
}

// Decides where the pixels live. For true they are in GL and have to be read back; for false
// m_fn_bReadRgba looks in the system copy.
bool D3D9_CSurface::m_fn_bIsColourTarget() const
{
    if (m_eKind == KIND_LEVEL)
        return (m_poStore->m_dwUsage & D3DUSAGE_RENDERTARGET) != 0;
    return m_eKind == KIND_RENDERTARGET || m_eKind == KIND_BACKBUFFER;
}

D3D9_SSub *D3D9_CSurface::m_fn_poSub()
{
    if (m_poStore)
        return m_poStore->m_fn_poSub(m_uiFace, m_uiLevel);
    return &m_oOwnSub;
}

// Makes the store upload again at its next m_fn_uiPrepare. A surface outside a texture keeps no
// second copy in GL to refresh, so nothing happens for it.
void D3D9_CSurface::m_fn_vMarkDirty()
{
    if (m_poStore)
        m_poStore->m_bDirty = true;
}

// Attaches to whichever framebuffer is bound at the moment, so the caller binds it first.
void D3D9_CSurface::m_fn_vAttach(GLenum _eAttachment)
{
    if (m_poStore) {
        // Preparing first makes sure that the texture exists and has storage before it is
        // attached.
        GLuint uiTexture = m_poStore->m_fn_uiPrepare();
        // GL numbers its cube faces consecutively from positive X, in the same order as Direct3D,
        // so the face index can simply be added.
        if (m_poStore->m_eType == D3DRTYPE_CUBETEXTURE)
            glFramebufferTexture2D(GL_FRAMEBUFFER, _eAttachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_uiFace, uiTexture,
                                   (GLint)m_uiLevel);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, _eAttachment, GL_TEXTURE_2D, uiTexture, (GLint)m_uiLevel);
    } else if (m_uiRenderbuffer) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, _eAttachment, GL_RENDERBUFFER, m_uiRenderbuffer);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, _eAttachment, GL_TEXTURE_2D, m_uiTexture, 0);
    }
}

// Gives the whole surface as four floats per pixel, from the system copy or from GL. Rows are not
// flipped either here or in m_fn_bWriteRgba, so the first GL row is the surface's first row in
// both directions.
bool D3D9_CSurface::m_fn_bReadRgba(std::vector<f32x> &_roRgba)
{
    if (!m_fn_bIsColourTarget()) {
        D3D9_SSub *poSub = m_fn_poSub();
        // No system memory, as with a depth surface, means there is nothing to read.
        if (poSub->m_oData.empty())
            return false;
        _roRgba.assign((size_t)m_uiWidth * m_uiHeight * 4, 0.0f);
        D3D9_fn_vDecode(m_eFormat, poSub->m_oData.data(), poSub->m_uiPitch, m_uiWidth, m_uiHeight, _roRgba.data());
        return true;
    }
    m_poDevice->m_fn_vMakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, m_poDevice->m_uiReadFramebuffer);
    m_fn_vAttach(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    _roRgba.assign((size_t)m_uiWidth * m_uiHeight * 4, 0.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)m_uiWidth, (GLsizei)m_uiHeight, GL_RGBA, GL_FLOAT, _roRgba.data());
    // Detached again so that the shared read framebuffer does not hold on to a texture that may be
    // deleted later.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Binding GL_FRAMEBUFFER replaced the draw target as well as the read target, so the device
    // has to bind its own targets again before drawing.
    m_poDevice->m_bTargetsDirty = true;
    // glReadPixels returns GL's own defaults for channels the format lacks; this replaces them
    // with the Direct3D values.
    s_fn_vFixMissing(m_eFormat, _roRgba);
    return true;
}

// Replaces the whole image of a colour target. The vector must hold exactly width times height
// times four floats, or nothing is written; GL converts them to the internal format.
bool D3D9_CSurface::m_fn_bWriteRgba(const std::vector<f32x> &_roRgba)
{
    if (!m_fn_bIsColourTarget() || _roRgba.size() != (size_t)m_uiWidth * m_uiHeight * 4)
        return false;
    m_poDevice->m_fn_vMakeCurrent();
    GLuint uiTexture = m_poStore ? m_poStore->m_fn_uiPrepare() : m_uiTexture;
    GLenum eTarget = m_poStore && m_poStore->m_eType == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLenum eImage = eTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_uiFace : GL_TEXTURE_2D;
    glBindTexture(eTarget, uiTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(eImage, (GLint)m_uiLevel, 0, 0, (GLsizei)m_uiWidth, (GLsizei)m_uiHeight, GL_RGBA, GL_FLOAT,
                    _roRgba.data());
    return true;
}

// Locks a texture level through its store, and any other surface through its own system copy. The
// call is counted before an injected failure can end it, and the arguments are checked after that.
HRESULT D3D9_CSurface::LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags)
{
    s_fn_vCountLock(Flags);
    HRESULT hResult;
    if (D3D9_fn_bInjected("Lock", hResult))
        return hResult;
    if (!pLockedRect)
        return D3DERR_INVALIDCALL;
    D3DBOX oBox;
    // Without a rectangle oBox stays uninitialised, so it may be used only when bBox is true.
    bool bBox = s_fn_bRectToBox(pRect, oBox);
    if (m_poStore) {
        ui32x uiPitch = 0, uiSlice = 0;
        void *pBits = nullptr;
        hResult = m_poStore->m_fn_hLock(m_uiFace, m_uiLevel, bBox ? &oBox : nullptr, Flags, &pBits, &uiPitch, &uiSlice);
        // The caller's structure is filled only on success.
        if (SUCCEEDED(hResult)) {
            pLockedRect->pBits = pBits;
            pLockedRect->Pitch = (INT)uiPitch;
        }
        return hResult;
    }
    // A surface outside a texture takes one lock at a time, and depth surfaces none. Discard and
    // no-overwrite are refused here for all of them.
    if (m_oOwnSub.m_bLocked || m_fn_bIsDepth() || (Flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)))
        return D3DERR_INVALIDCALL;
    if ((m_eKind == KIND_RENDERTARGET || m_eKind == KIND_BACKBUFFER) && !m_bLockable)
        return D3DERR_INVALIDCALL;
    size_t uiOffset = 0;
    if (!s_fn_bLockOffset(m_oOwnSub, m_eFormat, bBox ? &oBox : nullptr, uiOffset))
        return D3DERR_INVALIDCALL;
    if (m_eKind != KIND_OFFSCREEN) {
        // A lockable render target: its pixels come back from GL for the lock's span.
        s_fn_vInitSub(m_oOwnSub, m_eFormat, m_uiWidth, m_uiHeight, 1, true);
        // The whole surface is read even when a small rectangle is locked, because UnlockRect
        // writes the whole surface back and would otherwise overwrite the rest with zeros.
        std::vector<f32x> oRgba;
        if (!m_fn_bReadRgba(oRgba) ||
            !D3D9_fn_bEncode(m_eFormat, oRgba.data(), m_uiWidth, m_uiHeight, m_oOwnSub.m_oData.data(), m_oOwnSub.m_uiPitch))
            return D3DERR_INVALIDCALL;
    }
    // Set only after every step that can fail, so a refused lock leaves the surface unlocked and
    // free for another try.
    m_oOwnSub.m_bLocked = true;
    m_oOwnSub.m_dwLockFlags = Flags;
    pLockedRect->pBits = m_oOwnSub.m_oData.data() + uiOffset;
    pLockedRect->Pitch = (INT)m_oOwnSub.m_uiPitch;
    return D3D_OK;
}

HRESULT D3D9_CSurface::UnlockRect()
{
    D3D9_fn_vCount("Unlock");
    if (m_poStore)
        return m_poStore->m_fn_hUnlock(m_uiFace, m_uiLevel);
    if (!m_oOwnSub.m_bLocked)
        return D3DERR_INVALIDCALL;
    m_oOwnSub.m_bLocked = false;
    if (m_eKind != KIND_OFFSCREEN) {
        // A read-only lock skips the way back to GL, so anything the caller wrote into the memory
        // is dropped.
        if (!(m_oOwnSub.m_dwLockFlags & D3DLOCK_READONLY)) {
            std::vector<f32x> oRgba((size_t)m_uiWidth * m_uiHeight * 4);
            D3D9_fn_vDecode(m_eFormat, m_oOwnSub.m_oData.data(), m_oOwnSub.m_uiPitch, m_uiWidth, m_uiHeight, oRgba.data());
            m_fn_bWriteRgba(oRgba);
        }
        // Swapping with an empty vector gives the memory back, while clear() would keep the
        // capacity. The caller's pointer is invalid from here on.
        std::vector<ui8x>().swap(m_oOwnSub.m_oData);
    }
    return D3D_OK;
}

// ---- volumes ----

HRESULT D3D9_CVolume::QueryInterface(REFIID riid, void **ppvObj)
{
    // Volumes answer to no identifier, not even IUnknown.
    if (ppvObj)
        *ppvObj = nullptr;
    return E_NOINTERFACE;
}

HRESULT D3D9_CVolume::GetDevice(IDirect3DDevice9 **ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = m_poStore->m_poDevice;
    m_poStore->m_poDevice->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CVolume::GetDesc(D3DVOLUME_DESC *pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    // Volume objects are created only for levels that exist, so the lookup does not return null
    // here.
    D3D9_SSub *poSub = m_poStore->m_fn_poSub(0, m_uiLevel);
    *pDesc = {m_poStore->m_eFormat, D3DRTYPE_VOLUME, m_poStore->m_dwUsage, m_poStore->m_ePool, poSub->m_uiWidth,
              poSub->m_uiHeight, poSub->m_uiDepth};
    return D3D_OK;
}

// Volumes have a single face, so face 0 is passed and the box goes through unchanged. All
// remaining checks are those of the store's m_fn_hLock.
HRESULT D3D9_CVolume::LockBox(D3DLOCKED_BOX *pLockedVolume, const D3DBOX *pBox, DWORD Flags)
{
    s_fn_vCountLock(Flags);
    HRESULT hResult;
    if (D3D9_fn_bInjected("Lock", hResult))
        return hResult;
    if (!pLockedVolume)
        return D3DERR_INVALIDCALL;
    ui32x uiPitch = 0, uiSlice = 0;
    void *pBits = nullptr;
    hResult = m_poStore->m_fn_hLock(0, m_uiLevel, pBox, Flags, &pBits, &uiPitch, &uiSlice);
    if (SUCCEEDED(hResult))
        *pLockedVolume = {(INT)uiPitch, (INT)uiSlice, pBits};
    return hResult;
}

HRESULT D3D9_CVolume::UnlockBox()
{
    D3D9_fn_vCount("Unlock");
    return m_poStore->m_fn_hUnlock(0, m_uiLevel);
}

// ---- texture store ----

D3D9_CTexStore::D3D9_CTexStore(D3D9_CDevice *_poDevice, IUnknown *_poOwner, D3DRESOURCETYPE _eType, ui32x _uiWidth,
                               ui32x _uiHeight, ui32x _uiDepth, ui32x _uiLevels, DWORD _dwUsage, D3DFORMAT _eFormat,
                               D3DPOOL _ePool)
    : m_poDevice(_poDevice), m_poOwner(_poOwner), m_eType(_eType), m_uiWidth(_uiWidth), m_uiHeight(_uiHeight),
      m_uiDepth(_uiDepth), m_uiLevels(_uiLevels), m_dwUsage(_dwUsage), m_eFormat(_eFormat), m_ePool(_ePool)
{
    // Levels lie in one flat array, face by face: in a cube texture with three levels, face 2
    // level 1 has index 2 * 3 + 1 = 7. m_oSurfaces uses the same index.
    m_oSubs.resize((size_t)m_fn_uiFaces() * m_uiLevels);
    for (ui32x f = 0; f < m_fn_uiFaces(); ++f)
        for (ui32x l = 0; l < m_uiLevels; ++l) {
            // Each level halves the size, rounding down but not below 1: level 5 of a 64 by 16
            // texture is 2 by 1.
            ui32x w = std::max(1u, _uiWidth >> l), h = std::max(1u, _uiHeight >> l), d = std::max(1u, _uiDepth >> l);
            // Render targets get sizes but no system memory, as their pixels exist only in GL.
            s_fn_vInitSub(m_oSubs[f * m_uiLevels + l], _eFormat, w, h, d, !m_fn_bIsRenderTarget());
        }
    // Only empty slots are made here; the surface and volume objects are created when first asked
    // for.
    m_oSurfaces.resize(m_oSubs.size());
    m_oVolumes.resize(m_uiLevels);
    m_poDevice->AddRef();
    m_poDevice->m_fn_vResourceCreated(m_ePool);
    // Runs last because m_fn_uiPrepare takes the level sizes from m_oSubs.
    if (m_fn_bIsRenderTarget())
        m_fn_uiPrepare();
}

D3D9_CTexStore::~D3D9_CTexStore()
{
    // The GL texture goes first and the device reference last, because that Release may destroy
    // the device whose context is needed here.
    m_fn_vReleaseGl();
    m_poDevice->m_fn_vResourceDestroyed(m_ePool);
    m_poDevice->Release();
}

// Counts the levels down to size 1 along the longest edge: 256 by 64 takes eight halvings, so it
// has 9 levels.
ui32x D3D9_CTexStore::s_fn_uiFullLevels(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth)
{
    ui32x uiLevels = 1, uiSize = std::max(_uiWidth, std::max(_uiHeight, _uiDepth));
    while (uiSize > 1) {
        uiSize >>= 1;
        ++uiLevels;
    }
    return uiLevels;
}

// Null for a face or level out of range; locking, unlocking and surface creation use this as their
// range check.
D3D9_SSub *D3D9_CTexStore::m_fn_poSub(ui32x _uiFace, ui32x _uiLevel)
{
    if (_uiFace >= m_fn_uiFaces() || _uiLevel >= m_uiLevels)
        return nullptr;
    return &m_oSubs[_uiFace * m_uiLevels + _uiLevel];
}

// Locks one level and hands out a pointer into its system copy. Levels lock independently of each
// other, but each takes only one lock at a time. Render targets are refused, as they have no
// system copy.
HRESULT D3D9_CTexStore::m_fn_hLock(ui32x _uiFace, ui32x _uiLevel, const D3DBOX *_poBox, DWORD _dwFlags, void **_ppBits,
                                   ui32x *_puiPitch, ui32x *_puiSlice)
{
    D3D9_SSub *poSub = m_fn_poSub(_uiFace, _uiLevel);
    if (!poSub || poSub->m_bLocked || m_fn_bIsRenderTarget())
        return D3DERR_INVALIDCALL;
    bool bDynamic = (m_dwUsage & D3DUSAGE_DYNAMIC) != 0;
    // A texture in the default pool can be locked only if it was created dynamic.
    if (m_ePool == D3DPOOL_DEFAULT && !bDynamic)
        return D3DERR_INVALIDCALL;
    // No-overwrite is refused for textures of any kind, and discard is accepted only for dynamic
    // ones. A discard leaves the old contents in the system copy.
    if ((_dwFlags & D3DLOCK_NOOVERWRITE) || ((_dwFlags & D3DLOCK_DISCARD) && !bDynamic))
        return D3DERR_INVALIDCALL;
    size_t uiOffset = 0;
    if (!s_fn_bLockOffset(*poSub, m_eFormat, _poBox, uiOffset))
        return D3DERR_INVALIDCALL;
    poSub->m_bLocked = true;
    // Kept for m_fn_hUnlock, which gets no flags of its own but must know whether the lock was
    // read-only.
    poSub->m_dwLockFlags = _dwFlags;
    *_ppBits = poSub->m_oData.data() + uiOffset;
    *_puiPitch = poSub->m_uiPitch;
    *_puiSlice = poSub->m_uiSlicePitch;
    return D3D_OK;
}

HRESULT D3D9_CTexStore::m_fn_hUnlock(ui32x _uiFace, ui32x _uiLevel)
{
    D3D9_SSub *poSub = m_fn_poSub(_uiFace, _uiLevel);
    if (!poSub || !poSub->m_bLocked)
        return D3DERR_INVALIDCALL;
    poSub->m_bLocked = false;
    // After a writable lock the whole store counts as changed; there is no record per level. GL
    // sees the change at the next m_fn_uiPrepare.
    if (!(poSub->m_dwLockFlags & D3DLOCK_READONLY)) {
        m_bDirty = true;
        if (m_dwUsage & D3DUSAGE_AUTOGENMIPMAP)
            m_bMipsDirty = true;
    }
    return D3D_OK;
}

// Creates the surface once and returns the same pointer afterwards. The store owns it and no
// reference is added here; m_fn_hSurface does that for the application.
D3D9_CSurface *D3D9_CTexStore::m_fn_poSurface(ui32x _uiFace, ui32x _uiLevel)
{
    if (!m_fn_poSub(_uiFace, _uiLevel) || m_eType == D3DRTYPE_VOLUMETEXTURE)
        return nullptr;
    auto &roSlot = m_oSurfaces[_uiFace * m_uiLevels + _uiLevel];
    if (!roSlot)
        roSlot.reset(new D3D9_CSurface(this, m_poOwner, _uiFace, _uiLevel));
    return roSlot.get();
}

D3D9_CVolume *D3D9_CTexStore::m_fn_poVolume(ui32x _uiLevel)
{
    if (_uiLevel >= m_uiLevels || m_eType != D3DRTYPE_VOLUMETEXTURE)
        return nullptr;
    if (!m_oVolumes[_uiLevel])
        m_oVolumes[_uiLevel].reset(new D3D9_CVolume(this, m_poOwner, _uiLevel));
    return m_oVolumes[_uiLevel].get();
}

GLenum D3D9_CTexStore::m_fn_eGlTarget() const
{
    return m_eType == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP
           : m_eType == D3DRTYPE_VOLUMETEXTURE ? GL_TEXTURE_3D : GL_TEXTURE_2D;
}

// Brings the GL texture up to date and returns its name. The order is fixed: create, upload
// changed system memory, then build mipmaps from the uploaded level 0. Callers use it before
// attaching or writing, so a change in system memory reaches GL only here.
GLuint D3D9_CTexStore::m_fn_uiPrepare()
{
    GLenum eTarget = m_fn_eGlTarget();
    m_poDevice->m_fn_vMakeCurrent();
    if (!m_uiTexture) {
        glGenTextures(1, &m_uiTexture);
        D3D9_fn_vGlCreated();
        glBindTexture(eTarget, m_uiTexture);
        // Tells GL where the chain ends; without it a texture with fewer than the full number of
        // levels would be incomplete.
        glTexParameteri(eTarget, GL_TEXTURE_MAX_LEVEL, (GLint)m_uiLevels - 1);
        if (m_dwUsage & D3DUSAGE_DEPTHSTENCIL) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, (GLsizei)m_uiWidth, (GLsizei)m_uiHeight, 0,
                         GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
        } else if (m_dwUsage & D3DUSAGE_RENDERTARGET) {
            D3D9_SGlFormat oGl;
            if (!D3D9_fn_bGlTargetFormat(m_eFormat, oGl))
                oGl = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
            // Every face and level gets storage at once, without data, since a level can only be
            // attached or written in part once it exists.
            for (ui32x f = 0; f < m_fn_uiFaces(); ++f)
                for (ui32x l = 0; l < m_uiLevels; ++l) {
                    D3D9_SSub &roSub = m_oSubs[f * m_uiLevels + l];
                    GLenum eImage = eTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : eTarget;
                    glTexImage2D(eImage, (GLint)l, (GLint)oGl.m_eInternal, (GLsizei)roSub.m_uiWidth,
                                 (GLsizei)roSub.m_uiHeight, 0, oGl.m_eFormat, oGl.m_eType, nullptr);
                }
            s_fn_vSwizzleMissing(eTarget, m_eFormat);
        }
        // A new texture is empty, so ordinary textures need a full upload even if nothing changed
        // since the last one.
        m_bDirty = !m_fn_bIsRenderTarget();
    }
    if (m_bDirty && !m_fn_bIsRenderTarget()) {
        D3D9_SFormatInfo oInfo = D3D9_fn_oFormatInfo(m_eFormat);
        glBindTexture(eTarget, m_uiTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<f32x> oRgba;
        std::vector<ui8x> oBytes;
        // One changed level makes all faces and levels convert and upload again, so a small lock
        // on a big texture costs as much as a full one.
        for (ui32x f = 0; f < m_fn_uiFaces(); ++f)
            for (ui32x l = 0; l < m_uiLevels; ++l) {
                D3D9_SSub &roSub = m_oSubs[f * m_uiLevels + l];
                size_t uiTexels = (size_t)roSub.m_uiWidth * roSub.m_uiHeight * roSub.m_uiDepth;
                oRgba.resize(uiTexels * 4);
                // The decoder handles one flat image at a time, so a volume is converted slice by
                // slice.
                for (ui32x z = 0; z < roSub.m_uiDepth; ++z)
                    D3D9_fn_vDecode(m_eFormat, roSub.m_oData.data() + (size_t)z * roSub.m_uiSlicePitch, roSub.m_uiPitch,
                                    roSub.m_uiWidth, roSub.m_uiHeight,
                                    oRgba.data() + (size_t)z * roSub.m_uiWidth * roSub.m_uiHeight * 4);
                GLenum eInternal = oInfo.m_bFloat ? GL_RGBA32F : GL_RGBA8, eType = GL_FLOAT;
                const void *pPixels = oRgba.data();
                if (!oInfo.m_bFloat) {
                    oBytes.resize(uiTexels * 4);
                    for (size_t i = 0; i < oBytes.size(); ++i) {
                        // Clamping comes first because converting an out-of-range float to a byte
                        // is undefined. Adding 0.5 rounds to nearest: 0.5 becomes 128 and 1.2
                        // becomes 255.
                        f32x v = oRgba[i] < 0 ? 0 : (oRgba[i] > 1 ? 1 : oRgba[i]);
                        oBytes[i] = (ui8x)(v * 255.0f + 0.5f);
                    }
                    eType = GL_UNSIGNED_BYTE;
                    pPixels = oBytes.data();
                }
                if (eTarget == GL_TEXTURE_3D)
                    glTexImage3D(GL_TEXTURE_3D, (GLint)l, (GLint)eInternal, (GLsizei)roSub.m_uiWidth,
                                 (GLsizei)roSub.m_uiHeight, (GLsizei)roSub.m_uiDepth, 0, GL_RGBA, eType, pPixels);
                else
                    glTexImage2D(eTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D,
                                 (GLint)l, (GLint)eInternal, (GLsizei)roSub.m_uiWidth, (GLsizei)roSub.m_uiHeight, 0,
                                 GL_RGBA, eType, pPixels);
            }
        m_bDirty = false;
    }
    // Has to follow the upload, which also rewrites the smaller levels and would otherwise replace
    // the generated ones.
    if (m_bMipsDirty && m_uiLevels > 1) {
        glBindTexture(eTarget, m_uiTexture);
        glGenerateMipmap(eTarget);
        m_bMipsDirty = false;
    }
    return m_uiTexture;
}

void D3D9_CTexStore::m_fn_vReleaseGl()
{
    if (!m_uiTexture)
        return;
    m_poDevice->m_fn_vMakeCurrent();
    glDeleteTextures(1, &m_uiTexture);
    D3D9_fn_vGlDeleted();
    m_uiTexture = 0;
    // The system copy survives, so the next m_fn_uiPrepare can fill a new texture from it. The
    // contents of a render target are lost.
    m_bDirty = true;
    m_poDevice->m_bTargetsDirty = true;
}

// ---- textures ----

template <class TInterface> class D3D9_CTextureT final : public TInterface {
public:
    // One template serves all three texture interfaces. It carries the methods of each; those that
    // TInterface declares override it and the rest are plain members. The store receives this
    // object as its owner, to which level surfaces forward their references.
    D3D9_CTextureT(D3D9_CDevice *_poDevice, D3DRESOURCETYPE _eType, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth,
                   ui32x _uiLevels, DWORD _dwUsage, D3DFORMAT _eFormat, D3DPOOL _ePool)
        : m_oStore(_poDevice, this, _eType, _uiWidth, _uiHeight, _uiDepth, _uiLevels, _dwUsage, _eFormat, _ePool) {}

    HRESULT QueryInterface(REFIID riid, void **ppvObj)
    {
        if (!ppvObj)
            return E_INVALIDARG;
        *ppvObj = nullptr;
        // Besides the two common identifiers, a 2D or cube texture answers only to its own, judged
        // by the store's type. A volume texture answers to the common two alone.
        bool bMatch = s_fn_bSameGuid(riid, IID_IUnknown) || s_fn_bSameGuid(riid, IID_IDirect3DBaseTexture9) ||
                      (m_oStore.m_eType == D3DRTYPE_TEXTURE && s_fn_bSameGuid(riid, IID_IDirect3DTexture9)) ||
                      (m_oStore.m_eType == D3DRTYPE_CUBETEXTURE && s_fn_bSameGuid(riid, IID_IDirect3DCubeTexture9));
        if (!bMatch)
            return E_NOINTERFACE;
        *ppvObj = static_cast<TInterface *>(this);
        AddRef();
        return S_OK;
    }
    ui32x AddRef() { return ++m_oStore.m_oLife.m_uiRef; }
    ui32x Release()
    {
        if (!m_oStore.m_oLife.m_uiRef)
            return 0;
        ui32x uiRef = --m_oStore.m_oLife.m_uiRef;
        // A texture still bound to the device outlives its last reference; s_fn_vUnbindStore then
        // deletes it.
        if (!uiRef && !m_oStore.m_oLife.m_uiBind)
            delete this;
        return uiRef;
    }
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice)
    {
        if (!ppDevice)
            return D3DERR_INVALIDCALL;
        *ppDevice = m_oStore.m_poDevice;
        m_oStore.m_poDevice->AddRef();
        return D3D_OK;
    }
    // Priorities are not kept, so both calls report 0 whatever was set.
    DWORD SetPriority(DWORD) { return 0; }
    DWORD GetPriority() { return 0; }
    void PreLoad() {}
    D3DRESOURCETYPE GetType() { return m_oStore.m_eType; }
    DWORD SetLOD(DWORD LODNew)
    {
        DWORD dwOld = m_oStore.m_dwLod;
        // The level of detail can change only for managed textures and is held to the last level:
        // with 4 levels, a request for 9 stores 3. Other pools ignore the call and return the old
        // value.
        if (m_oStore.m_ePool == D3DPOOL_MANAGED)
            m_oStore.m_dwLod = std::min<DWORD>(LODNew, m_oStore.m_uiLevels - 1);
        return dwOld;
    }
    DWORD GetLOD() { return m_oStore.m_dwLod; }
    // With automatic mipmaps the application is told of one level, although the store may hold
    // more.
    DWORD GetLevelCount() { return (m_oStore.m_dwUsage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : m_oStore.m_uiLevels; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) { return D3D_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() { return D3DTEXF_LINEAR; }
    // Only sets a mark; the mipmaps are built by the next m_fn_uiPrepare.
    void GenerateMipSubLevels() { m_oStore.m_bMipsDirty = true; }

    HRESULT m_fn_hLevelDesc(UINT _uiLevel, D3DSURFACE_DESC *_poDesc)
    {
        // Face 0 can answer for a cube as well, because all faces have the same level sizes.
        D3D9_SSub *poSub = m_oStore.m_fn_poSub(0, _uiLevel);
        if (!poSub || !_poDesc)
            return D3DERR_INVALIDCALL;
        *_poDesc = {m_oStore.m_eFormat, D3DRTYPE_SURFACE, m_oStore.m_dwUsage, m_oStore.m_ePool, D3DMULTISAMPLE_NONE, 0,
                    poSub->m_uiWidth, poSub->m_uiHeight};
        return D3D_OK;
    }
    HRESULT m_fn_hSurface(ui32x _uiFace, UINT _uiLevel, IDirect3DSurface9 **_ppSurface)
    {
        if (!_ppSurface)
            return D3DERR_INVALIDCALL;
        *_ppSurface = m_oStore.m_fn_poSurface(_uiFace, _uiLevel);
        if (!*_ppSurface)
            return D3DERR_INVALIDCALL;
        // The surface shares the texture's count, so this is the reference that the caller gives
        // back by releasing the surface.
        AddRef();
        return D3D_OK;
    }
    // Shared by 2D and cube textures. It bypasses the surface object but uses the same lock state
    // in the store, so a level locked through its surface is refused here, and the reverse.
    HRESULT m_fn_hLockRect(ui32x _uiFace, UINT _uiLevel, D3DLOCKED_RECT *_poLocked, const RECT *_poRect, DWORD _dwFlags)
    {
        s_fn_vCountLock(_dwFlags);
        HRESULT hResult;
        if (D3D9_fn_bInjected("Lock", hResult))
            return hResult;
        if (!_poLocked)
            return D3DERR_INVALIDCALL;
        D3DBOX oBox;
        bool bBox = s_fn_bRectToBox(_poRect, oBox);
        ui32x uiPitch = 0, uiSlice = 0;
        void *pBits = nullptr;
        hResult = m_oStore.m_fn_hLock(_uiFace, _uiLevel, bBox ? &oBox : nullptr, _dwFlags, &pBits, &uiPitch, &uiSlice);
        if (SUCCEEDED(hResult)) {
            _poLocked->pBits = pBits;
            _poLocked->Pitch = (INT)uiPitch;
        }
        return hResult;
    }

    // 2D.
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) { return m_fn_hLevelDesc(Level, pDesc); }
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9 **ppSurfaceLevel) { return m_fn_hSurface(0, Level, ppSurfaceLevel); }
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags)
    {
        return m_fn_hLockRect(0, Level, pLockedRect, pRect, Flags);
    }
    HRESULT UnlockRect(UINT Level)
    {
        D3D9_fn_vCount("Unlock");
        return m_oStore.m_fn_hUnlock(0, Level);
    }
    // The rectangle is ignored: the whole texture is marked for upload.
    HRESULT AddDirtyRect(const RECT *) { m_oStore.m_bDirty = true; return D3D_OK; }
    // Cube.
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface9 **ppCubeMapSurface)
    {
        D3D9_fn_vCount("GetCubeMapSurface");
        HRESULT hResult;
        // An injected failure also nulls the output, as the ordinary failure path does.
        if (D3D9_fn_bInjected("GetCubeMapSurface", hResult)) {
            if (ppCubeMapSurface)
                *ppCubeMapSurface = nullptr;
            return hResult;
        }
        return m_fn_hSurface(FaceType, Level, ppCubeMapSurface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags)
    {
        return m_fn_hLockRect(FaceType, Level, pLockedRect, pRect, Flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level)
    {
        D3D9_fn_vCount("Unlock");
        return m_oStore.m_fn_hUnlock(FaceType, Level);
    }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT *) { m_oStore.m_bDirty = true; return D3D_OK; }
    // Volume.
    HRESULT GetLevelDesc(UINT Level, D3DVOLUME_DESC *pDesc)
    {
        D3D9_CVolume *poVolume = m_oStore.m_fn_poVolume(Level);
        return poVolume ? poVolume->GetDesc(pDesc) : D3DERR_INVALIDCALL;
    }
    HRESULT GetVolumeLevel(UINT Level, IDirect3DVolume9 **ppVolumeLevel)
    {
        if (!ppVolumeLevel)
            return D3DERR_INVALIDCALL;
        *ppVolumeLevel = m_oStore.m_fn_poVolume(Level);
        if (!*ppVolumeLevel)
            return D3DERR_INVALIDCALL;
        AddRef();
        return D3D_OK;
    }
    HRESULT LockBox(UINT Level, D3DLOCKED_BOX *pLockedVolume, const D3DBOX *pBox, DWORD Flags)
    {
        D3D9_CVolume *poVolume = m_oStore.m_fn_poVolume(Level);
        // Without a volume object there is no LockBox call to do the counting, so the lock is
        // counted here. In the other case it must not be, or it would count twice.
        if (!poVolume) {
            s_fn_vCountLock(Flags);
            return D3DERR_INVALIDCALL;
        }
        return poVolume->LockBox(pLockedVolume, pBox, Flags);
    }
    HRESULT UnlockBox(UINT Level)
    {
        D3D9_fn_vCount("Unlock");
        return m_oStore.m_fn_hUnlock(0, Level);
    }
    HRESULT AddDirtyBox(const D3DBOX *) { m_oStore.m_bDirty = true; return D3D_OK; }

    // The store is a member, so it lives and dies with the texture. That is why the last unbind
    // deletes the owner and not the store.
    D3D9_CTexStore m_oStore;
};

namespace {
// Drops one binding and deletes the texture when neither references nor bindings remain. After
// that the store is gone as well, so callers must not use it again.
void s_fn_vUnbindStore(D3D9_CTexStore *_poStore)
{
    --_poStore->m_oLife.m_uiBind;
    if (_poStore->m_oLife.m_uiRef || _poStore->m_oLife.m_uiBind)
        return;
    // The owner is known only as IUnknown, so the type selects the casts back to the concrete
    // class, whose destructor has to run.
    switch (_poStore->m_eType) {
    case D3DRTYPE_TEXTURE: delete static_cast<D3D9_CTexture *>(static_cast<IDirect3DTexture9 *>(_poStore->m_poOwner)); break;
    case D3DRTYPE_CUBETEXTURE:
        delete static_cast<D3D9_CCubeTexture *>(static_cast<IDirect3DCubeTexture9 *>(_poStore->m_poOwner));
        break;
    default:
        delete static_cast<D3D9_CVolumeTexture *>(static_cast<IDirect3DVolumeTexture9 *>(_poStore->m_poOwner));
        break;
    }
}
} // namespace

// Finds the store behind a texture interface. The casts are unchecked and rely on the reported
// type, so only textures created by this file may be passed. Null gives null, which lets the bind
// and unbind functions accept an empty stage.
D3D9_CTexStore *D3D9_fn_poStoreOf(IDirect3DBaseTexture9 *_poTexture)
{
    if (!_poTexture)
        return nullptr;
    switch (_poTexture->GetType()) {
    case D3DRTYPE_TEXTURE: return &static_cast<D3D9_CTexture *>(static_cast<IDirect3DTexture9 *>(_poTexture))->m_oStore;
    case D3DRTYPE_CUBETEXTURE:
        return &static_cast<D3D9_CCubeTexture *>(static_cast<IDirect3DCubeTexture9 *>(_poTexture))->m_oStore;
    case D3DRTYPE_VOLUMETEXTURE:
        return &static_cast<D3D9_CVolumeTexture *>(static_cast<IDirect3DVolumeTexture9 *>(_poTexture))->m_oStore;
    default: return nullptr;
    }
}

void D3D9_fn_vBindTexture(IDirect3DBaseTexture9 *_poTexture)
{
    if (D3D9_CTexStore *poStore = D3D9_fn_poStoreOf(_poTexture))
        ++poStore->m_oLife.m_uiBind;
}

// May delete the texture if the application has already released it, so the pointer should not be
// used afterwards.
void D3D9_fn_vUnbindTexture(IDirect3DBaseTexture9 *_poTexture)
{
    if (D3D9_CTexStore *poStore = D3D9_fn_poStoreOf(_poTexture))
        s_fn_vUnbindStore(poStore);
}

IDirect3DTexture9 *D3D9_fn_poNewTexture(D3D9_CDevice *_poDevice, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiLevels,
                                        DWORD _dwUsage, D3DFORMAT _eFormat, D3DPOOL _ePool)
{
    // A depth of 1 lets 2D textures share the store's size and pitch code with volumes.
    return new D3D9_CTexture(_poDevice, D3DRTYPE_TEXTURE, _uiWidth, _uiHeight, 1, _uiLevels, _dwUsage, _eFormat, _ePool);
}

IDirect3DCubeTexture9 *D3D9_fn_poNewCubeTexture(D3D9_CDevice *_poDevice, ui32x _uiEdge, ui32x _uiLevels, DWORD _dwUsage,
                                                D3DFORMAT _eFormat, D3DPOOL _ePool)
{
    return new D3D9_CCubeTexture(_poDevice, D3DRTYPE_CUBETEXTURE, _uiEdge, _uiEdge, 1, _uiLevels, _dwUsage, _eFormat,
                                 _ePool);
}

IDirect3DVolumeTexture9 *D3D9_fn_poNewVolumeTexture(D3D9_CDevice *_poDevice, ui32x _uiWidth, ui32x _uiHeight,
                                                    ui32x _uiDepth, ui32x _uiLevels, DWORD _dwUsage, D3DFORMAT _eFormat,
                                                    D3DPOOL _ePool)
{
    return new D3D9_CVolumeTexture(_poDevice, D3DRTYPE_VOLUMETEXTURE, _uiWidth, _uiHeight, _uiDepth, _uiLevels, _dwUsage,
                                   _eFormat, _ePool);
}

// ---- buffers ----

template <class I, class D>
D3D9_CBufferT<I, D>::D3D9_CBufferT(D3D9_CDevice *_poDevice, UINT _uiLength, DWORD _dwUsage, DWORD _dwFvfOrFormat,
                                   D3DPOOL _ePool)
    : m_poDevice(_poDevice), m_uiLength(_uiLength), m_dwUsage(_dwUsage), m_dwFvfOrFormat(_dwFvfOrFormat),
      m_ePool(_ePool), m_oData(_uiLength, 0)
{
    m_poDevice->AddRef();
    m_poDevice->m_fn_vResourceCreated(m_ePool);
    // The whole buffer starts as changed, so the first m_fn_uiPrepare uploads all of it.
    m_uiDirtyBegin = 0;
    m_uiDirtyEnd = _uiLength;
}

template <class I, class D> D3D9_CBufferT<I, D>::~D3D9_CBufferT()
{
    m_fn_vReleaseGl();
    m_poDevice->m_fn_vResourceDestroyed(m_ePool);
    m_poDevice->Release();
}

template <class I, class D> HRESULT D3D9_CBufferT<I, D>::QueryInterface(REFIID riid, void **ppvObj)
{
    if (ppvObj)
        *ppvObj = nullptr;
    return E_NOINTERFACE;
}

template <class I, class D> ui32x D3D9_CBufferT<I, D>::AddRef() { return ++m_oLife.m_uiRef; }

template <class I, class D> ui32x D3D9_CBufferT<I, D>::Release()
{
    if (!m_oLife.m_uiRef)
        return 0;
    ui32x uiRef = --m_oLife.m_uiRef;
    if (!uiRef && !m_oLife.m_uiBind)
        delete this;
    return uiRef;
}

// Must balance an earlier binding. If the application has released the buffer already, the last
// unbind deletes it.
template <class I, class D> void D3D9_CBufferT<I, D>::m_fn_vUnbind()
{
    --m_oLife.m_uiBind;
    if (!m_oLife.m_uiRef && !m_oLife.m_uiBind)
        delete this;
}

template <class I, class D> HRESULT D3D9_CBufferT<I, D>::GetDevice(IDirect3DDevice9 **ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = m_poDevice;
    m_poDevice->AddRef();
    return D3D_OK;
}

template <class I, class D> D3DRESOURCETYPE D3D9_CBufferT<I, D>::GetType()
{
    return std::is_same_v<I, IDirect3DVertexBuffer9> ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER;
}

// Hands out a pointer into the system copy and records the range that GL must receive. The range
// is noted when locking, so Unlock only has to lower the lock count. Several locks may be open
// together.
template <class I, class D> HRESULT D3D9_CBufferT<I, D>::Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags)
{
    s_fn_vCountLock(Flags);
    HRESULT hResult;
    if (D3D9_fn_bInjected("Lock", hResult))
        return hResult;
    if (!ppbData)
        return D3DERR_INVALIDCALL;
    *ppbData = nullptr;
    bool bDynamic = (m_dwUsage & D3DUSAGE_DYNAMIC) != 0;
    // Discarding or promising not to overwrite only means something for dynamic buffers.
    if ((Flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !bDynamic)
        return D3DERR_INVALIDCALL;
    if ((Flags & D3DLOCK_DISCARD) && (Flags & D3DLOCK_NOOVERWRITE))
        return D3DERR_INVALIDCALL;
    // The sum is taken in 64 bits, since offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and
    // pass. Size 0 means up to the end, so an offset right at the end is refused unless the buffer
    // itself is empty.
    if ((ui64x)OffsetToLock + SizeToLock > m_uiLength || (SizeToLock == 0 && OffsetToLock > m_uiLength) ||
        (SizeToLock == 0 && OffsetToLock == m_uiLength && m_uiLength != 0))
        return D3DERR_INVALIDCALL;
    if (Flags & D3DLOCK_DISCARD) {
        // A discarded buffer is fresh memory: earlier draws keep what they read, and whoever
        // relies on the old contents sees this pattern instead.
        if (m_uiLocks)
            return D3DERR_INVALIDCALL;
        std::fill(m_oData.begin(), m_oData.end(), (ui8x)0xCD);
        // The fill changed every byte, so everything has to go to GL, even if only a part was
        // locked.
        m_uiDirtyBegin = 0;
        m_uiDirtyEnd = m_uiLength;
    }
    // In a buffer of 100 bytes, offset 40 with size 0 locks the remaining 60.
    UINT uiSize = SizeToLock ? SizeToLock : m_uiLength - OffsetToLock;
    if (!(Flags & D3DLOCK_READONLY) && uiSize) {
        // A begin at or past the end marks an empty range, which is replaced rather than merged;
        // merging with 0 would drag the start of the buffer into each upload.
        if (m_uiDirtyBegin >= m_uiDirtyEnd) {
            m_uiDirtyBegin = OffsetToLock;
            m_uiDirtyEnd = OffsetToLock + uiSize;
        } else {
            // One range covers all changes: 0 to 16 and 64 to 80 become 0 to 80. The gap is
            // uploaded too, with its current bytes from the system copy.
            m_uiDirtyBegin = std::min(m_uiDirtyBegin, OffsetToLock);
            m_uiDirtyEnd = std::max(m_uiDirtyEnd, OffsetToLock + uiSize);
        }
    }
    ++m_uiLocks;
    *ppbData = m_oData.data() + OffsetToLock;
    return D3D_OK;
}

template <class I, class D> HRESULT D3D9_CBufferT<I, D>::Unlock()
{
    D3D9_fn_vCount("Unlock");
    // An Unlock without an open lock fails instead of wrapping the count.
    if (!m_uiLocks)
        return D3DERR_INVALIDCALL;
    --m_uiLocks;
    return D3D_OK;
}

template <class I, class D> HRESULT D3D9_CBufferT<I, D>::GetDesc(D *pDesc)
{
    D3D9_fn_vCount("GetDesc");
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    // The two descriptions have different fields, so the branch must be chosen at compile time.
    // The shared member holds the vertex format for one kind and the index format for the other.
    if constexpr (std::is_same_v<D, D3DVERTEXBUFFER_DESC>)
        *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_dwUsage, m_ePool, m_uiLength, m_dwFvfOrFormat};
    else
        *pDesc = {(D3DFORMAT)m_dwFvfOrFormat, D3DRTYPE_INDEXBUFFER, m_dwUsage, m_ePool, m_uiLength};
    return D3D_OK;
}

// Creates the GL buffer if needed, uploads the changed range and returns the name.
template <class I, class D> GLuint D3D9_CBufferT<I, D>::m_fn_uiPrepare()
{
    m_poDevice->m_fn_vMakeCurrent();
    if (!m_uiBuffer) {
        glGenBuffers(1, &m_uiBuffer);
        D3D9_fn_vGlCreated();
        // The copy target is used so that the array and element buffer bindings of the current
        // vertex setup stay as they are.
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_uiBuffer);
        glBufferData(GL_COPY_WRITE_BUFFER, std::max<GLsizeiptr>(m_uiLength, 1), nullptr,
                     (m_dwUsage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        // New GL storage has undefined contents, so everything is uploaded, also when the buffer
        // is made again after m_fn_vReleaseGl.
        m_uiDirtyBegin = 0;
        m_uiDirtyEnd = m_uiLength;
    }
    if (m_uiDirtyBegin < m_uiDirtyEnd) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_uiBuffer);
        glBufferSubData(GL_COPY_WRITE_BUFFER, m_uiDirtyBegin, m_uiDirtyEnd - m_uiDirtyBegin,
                        m_oData.data() + m_uiDirtyBegin);
        m_uiDirtyBegin = m_uiDirtyEnd = 0;
    }
    return m_uiBuffer;
}

// Drops only the GL side. The system copy stays, and the next m_fn_uiPrepare builds the buffer
// from it.
template <class I, class D> void D3D9_CBufferT<I, D>::m_fn_vReleaseGl()
{
    if (!m_uiBuffer)
        return;
    m_poDevice->m_fn_vMakeCurrent();
    glDeleteBuffers(1, &m_uiBuffer);
    D3D9_fn_vGlDeleted();
    m_uiBuffer = 0;
}

// The template bodies are in this file alone, so both variants must be instantiated here for other
// files to link against them.
template class D3D9_CBufferT<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class D3D9_CBufferT<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// ---- declarations and shaders ----

D3D9_CDeclaration::D3D9_CDeclaration(D3D9_CDevice *_poDevice, std::vector<D3DVERTEXELEMENT9> _oElements)
    : m_poDevice(_poDevice), m_oElements(std::move(_oElements))
{
    m_poDevice->AddRef();
}

D3D9_CDeclaration::~D3D9_CDeclaration() { m_poDevice->Release(); }

HRESULT D3D9_CDeclaration::QueryInterface(REFIID riid, void **ppvObj)
{
    if (ppvObj)
        *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ui32x D3D9_CDeclaration::Release()
{
    if (!m_oLife.m_uiRef)
        return 0;
    ui32x uiRef = --m_oLife.m_uiRef;
    // As with the other resources, a declaration released while bound lives on until m_fn_vUnbind.
    if (!uiRef && !m_oLife.m_uiBind)
        delete this;
    return uiRef;
}

void D3D9_CDeclaration::m_fn_vUnbind()
{
    --m_oLife.m_uiBind;
    if (!m_oLife.m_uiRef && !m_oLife.m_uiBind)
        delete this;
}

HRESULT D3D9_CDeclaration::GetDevice(IDirect3DDevice9 **ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = m_poDevice;
    m_poDevice->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CDeclaration::GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements)
{
    if (!pNumElements)
        return D3DERR_INVALIDCALL;
    // The elements are stored without the end marker, but the application counts it: three
    // elements are reported as 4.
    UINT uiCount = (UINT)m_oElements.size() + 1;
    if (pElement) {
        // An array that is too small is refused before anything is written. Passing no array asks
        // only for the count.
        if (*pNumElements < uiCount)
            return D3DERR_INVALIDCALL;
        std::copy(m_oElements.begin(), m_oElements.end(), pElement);
        pElement[uiCount - 1] = D3DDECL_END();
    }
    *pNumElements = uiCount;
    return D3D_OK;
}

template <class I> D3D9_CShaderT<I>::D3D9_CShaderT(D3D9_CDevice *_poDevice, std::vector<DWORD> _oTokens)
    : m_poDevice(_poDevice), m_oTokens(std::move(_oTokens))
{
    m_poDevice->AddRef();
}

template <class I> D3D9_CShaderT<I>::~D3D9_CShaderT() { m_poDevice->Release(); }

template <class I> HRESULT D3D9_CShaderT<I>::QueryInterface(REFIID riid, void **ppvObj)
{
    if (ppvObj)
        *ppvObj = nullptr;
    return E_NOINTERFACE;
}

template <class I> ui32x D3D9_CShaderT<I>::Release()
{
    if (!m_oLife.m_uiRef)
        return 0;
    ui32x uiRef = --m_oLife.m_uiRef;
    if (!uiRef && !m_oLife.m_uiBind)
        delete this;
    return uiRef;
}

template <class I> void D3D9_CShaderT<I>::m_fn_vUnbind()
{
    --m_oLife.m_uiBind;
    if (!m_oLife.m_uiRef && !m_oLife.m_uiBind)
        delete this;
}

template <class I> HRESULT D3D9_CShaderT<I>::GetDevice(IDirect3DDevice9 **ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = m_poDevice;
    m_poDevice->AddRef();
    return D3D_OK;
}

// Called once without a buffer to learn the size and again to copy; five tokens report 20 bytes. A
// buffer that is too small gives D3DERR_MOREDATA and leaves the size as the caller set it.
template <class I> HRESULT D3D9_CShaderT<I>::GetFunction(void *pData, UINT *pSizeOfData)
{
    if (!pSizeOfData)
        return D3DERR_INVALIDCALL;
    UINT uiBytes = (UINT)(m_oTokens.size() * sizeof(DWORD));
    if (pData) {
        if (*pSizeOfData < uiBytes)
            return D3DERR_MOREDATA;
        std::memcpy(pData, m_oTokens.data(), uiBytes);
    }
    *pSizeOfData = uiBytes;
    return D3D_OK;
}

template class D3D9_CShaderT<IDirect3DVertexShader9>;
template class D3D9_CShaderT<IDirect3DPixelShader9>;

namespace {
// A plain pointer that is not owned here, null until one is set. Whoever sets it must keep the
// object alive until it is replaced.
D3D9_IShaderLinker *s_poLinker = nullptr;
}

void D3D9_fn_vSetShaderLinker(D3D9_IShaderLinker *_poLinker) { s_poLinker = _poLinker; }
D3D9_IShaderLinker *D3D9_fn_poShaderLinker() { return s_poLinker; }

// Finds out at run time whether the shader is a vertex or a pixel shader; any other object gives
// null. The result points into the shader, so it is valid only while the shader lives.
const std::vector<DWORD> *D3D9_fn_poShaderTokens(IUnknown *_poShader)
{
    if (!_poShader)
        return nullptr;
    if (auto poVertex = dynamic_cast<D3D9_CVertexShader *>(_poShader))
        return &poVertex->m_oTokens;
    if (auto poPixel = dynamic_cast<D3D9_CPixelShader *>(_poShader))
        return &poPixel->m_oTokens;
    return nullptr;
}

// IDirect3DDevice9: creation and reset, presentation, cooperative level, render targets, states
// and resource creation, checked as Direct3D 9's debug runtime checks them.
#include "platform/d3d9/D3D9_Internal.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Implements the Direct3D 9 device on top of an OpenGL context. Calls are validated against the
// capabilities, the profile and the objects' pools; after that they either store state in the
// device for later drawing or run GL work at once. m_fn_vMakeCurrent comes before the GL work
// here, because it also carries out a front-buffer copy that Present may have put off. Framebuffer
// attachments are cached: code that changes a target or borrows a framebuffer sets
// m_bTargetsDirty, and m_fn_bBindTargets attaches everything again when it sees the flag. Creation
// and Reset share one path, from checked parameters through the implicit surfaces to the default
// states, and those states need the surfaces to exist.
IDirect3DTexture9 *D3D9_fn_poNewTexture(D3D9_CDevice *, ui32x, ui32x, ui32x, DWORD, D3DFORMAT, D3DPOOL);
IDirect3DCubeTexture9 *D3D9_fn_poNewCubeTexture(D3D9_CDevice *, ui32x, ui32x, DWORD, D3DFORMAT, D3DPOOL);
IDirect3DVolumeTexture9 *D3D9_fn_poNewVolumeTexture(D3D9_CDevice *, ui32x, ui32x, ui32x, ui32x, DWORD, D3DFORMAT, D3DPOOL);
void D3D9_fn_vBindTexture(IDirect3DBaseTexture9 *_poTexture);
void D3D9_fn_vUnbindTexture(IDirect3DBaseTexture9 *_poTexture);

namespace {

// Direct3D passes float render states as the DWORD with the same bits, so the bits are copied and
// the value is not converted: 1.0f becomes 0x3F800000, not 1.
DWORD s_fn_dwFloat(f32x _f)
{
    DWORD dw;
    std::memcpy(&dw, &_f, 4);
    return dw;
}

// Starts from an all-zero matrix and sets the diagonal, so the off-diagonal elements need no
// separate writes.
D3DMATRIX s_fn_oIdentity()
{
    D3DMATRIX o = {};
    o.m[0][0] = o.m[1][1] = o.m[2][2] = o.m[3][3] = 1.0f;
    return o;
}

// Clearing the lowest set bit leaves nothing only for a power of two: 64 & 63 is 0, while 96 & 95
// is 64. Zero is refused first, since it would pass the bit test.
bool s_fn_bIsPow2(ui32x v) { return v && !(v & (v - 1)); }

// Puts a new object, or null, into a binding slot and keeps the bind counts balanced. The device's
// slots for targets, streams, shaders, indices and the declaration go through here; textures
// follow the same order in SetTexture.
template <class T> void s_fn_vRebind(T *&_rpoSlot, T *_poNew)
{
    // The new object is bound before the old one is let go. When both are the same object its
    // count goes up and then down, and so does not touch zero in between.
    if (_poNew)
        _poNew->m_fn_vBind();
    // The slot already holds its new value when the old object is unbound, so if that unbind
    // destroys the object the device no longer points at it.
    T *poOld = _rpoSlot;
    _rpoSlot = _poNew;
    if (poOld)
        poOld->m_fn_vUnbind();
}

} // namespace

// Prepares what needs no GL context: the capabilities, the creation parameters and the shader
// constant files. The context, the implicit surfaces and the default states follow in
// m_fn_hInitialize, which can fail and then leaves m_poContext null or the device partly built for
// the destructor to handle.
D3D9_CDevice::D3D9_CDevice(D3D9_CDirect3D *_poDirect3D, UINT _uiAdapter, D3DDEVTYPE _eType, HWND _hFocus,
                           DWORD _dwBehavior, const D3D9_SProfile &_roProfile)
    : m_poDirect3D(_poDirect3D), m_oProfile(_roProfile)
{
    // The device holds a reference on its Direct3D object for its whole life; the destructor gives
    // it back as its last step.
    m_poDirect3D->AddRef();
    m_oCaps = _roProfile.m_oCaps;
    m_oCaps.DeviceType = _eType;
    m_oCreation = {_uiAdapter, _eType, _hFocus, _dwBehavior};
    m_bSoftwareVp = (_dwBehavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    std::memset(&m_oParams, 0, sizeof(m_oParams));
    // Constant register files sized from the capabilities, as the device would offer them.
    ui32x uiVsFloat = m_oCaps.MaxVertexShaderConst;
    // When the capabilities report no vertex constants and hardware processing was not requested,
    // vertices are processed in software, where Direct3D offers 8192 float registers. That makes a
    // file of 8192 * 4 = 32768 floats.
    if (!uiVsFloat && !(_dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING))
        uiVsFloat = 8192;
    ui32x uiPsMajor = D3DSHADER_VERSION_MAJOR(m_oCaps.PixelShaderVersion);
    // Float registers by pixel shader major version: a 2.x profile gets 32 registers, so 128
    // floats, and a profile without pixel shaders gets an empty file, which makes a call that sets
    // one or more float constants fail its range check.
    ui32x uiPsFloat = uiPsMajor >= 3 ? 224 : uiPsMajor == 2 ? 32 : uiPsMajor == 1 ? 8 : 0;
    // These sizes are the only limit the constant setters and getters check against. Float and
    // integer registers take four values each, boolean registers one.
    m_aVsFloat.assign((size_t)uiVsFloat * 4, 0.0f);
    m_aPsFloat.assign((size_t)uiPsFloat * 4, 0.0f);
    m_aVsInt.assign(16 * 4, 0);
    m_aPsInt.assign(16 * 4, 0);
    m_aVsBool.assign(16, 0);
    m_aPsBool.assign(16, 0);
}

// Tears down in dependency order: GL objects while the context is current, then the context, then
// the reference on the Direct3D object. With no context, as after refused parameters, there is no
// GL object to delete and only the reference is released.
D3D9_CDevice::~D3D9_CDevice()
{
    if (m_poContext) {
        // Cleared before m_fn_vMakeCurrent, which would otherwise spend a full-frame copy on a
        // front texture that is deleted a few lines further down.
        m_bFrontPending = false; // nobody can read the frame any more
        m_fn_vMakeCurrent();
        // The linker is told while the context is still current and the device's programs still
        // exist, so it can drop what it keeps for this device.
        if (D3D9_IShaderLinker *poLinker = D3D9_fn_poShaderLinker())
            poLinker->m_fn_vDeviceGone(this);
        for (auto &roEntry : m_oPrograms)
            glDeleteProgram(roEntry.second->m_uiProgram);
        m_oPrograms.clear();
        // Unbinds the remaining resources and deletes the implicit surfaces, which must happen
        // before the context that holds their GL objects goes away.
        m_fn_vDestroyImplicit();
        GLuint aFramebuffers[] = {m_uiFramebuffer, m_uiReadFramebuffer};
        glDeleteFramebuffers(2, aFramebuffers);
        glDeleteVertexArrays(1, &m_uiVertexArray);
        GLuint aBuffers[] = {m_uiUpBuffer, m_uiUpIndexBuffer};
        glDeleteBuffers(2, aBuffers);
        glDeleteSamplers(16, m_aSamplers);
        if (m_uiFrontTexture)
            glDeleteTextures(1, &m_uiFrontTexture);
        // Balances the counts reported at creation: 2 framebuffers, 1 vertex array, 2 buffers and
        // 16 samplers from m_fn_hInitialize, plus the front texture if Present made one. A new GL
        // object in m_fn_hInitialize must be added to both sums.
        D3D9_fn_vGlDeleted(2 + 1 + 2 + 16 + (m_uiFrontTexture ? 1 : 0));
        D3D9_fn_vDestroyContext(m_poContext);
    }
    m_poDirect3D->Release();
}

// Makes the device's context current and settles a deferred Present. GL code in the device enters
// through here, so nothing can draw over a presented back buffer before its contents reach the
// front texture; Clear avoids that copy by swapping textures before it gets here.
void D3D9_CDevice::m_fn_vMakeCurrent()
{
    D3D9_fn_vMakeCurrent(m_poContext);
    if (m_bFrontPending) {
        // The flag goes down before the copy, so the copy is made once for one Present.
        m_bFrontPending = false;
        m_fn_vCopyToFront();
        // The copy leaves the device's own framebuffers bound, so the default one is restored for
        // the caller.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

// Counts a live resource for its pool. The four pool values are 0 to 3, so the mask keeps the
// index inside the hook's counters. The default-pool count is kept per device because Reset
// refuses to run until it is back at zero.
void D3D9_CDevice::m_fn_vResourceCreated(D3DPOOL _ePool)
{
    ++D3D9_fn_roHooks().m_aLive[_ePool & 3];
    if (_ePool == D3DPOOL_DEFAULT)
        ++m_uiDefaultPoolLive;
}

// Mirror of m_fn_vResourceCreated. It must be given the same pool as at creation, or the
// default-pool count stays wrong and blocks Reset.
void D3D9_CDevice::m_fn_vResourceDestroyed(D3DPOOL _ePool)
{
    --D3D9_fn_roHooks().m_aLive[_ePool & 3];
    if (_ePool == D3DPOOL_DEFAULT)
        --m_uiDefaultPoolLive;
}

namespace {

// Fills in what Direct3D fills in and refuses what it refuses; Direct3D writes back what it changed.
HRESULT s_fn_hCheckParams(D3D9_CDirect3D *_poDirect3D, const D3DCAPS9 &_roCaps, D3DDEVTYPE _eType,
                          D3DPRESENT_PARAMETERS &_roParams)
{
    const D3D9_SProfile &roProfile = _poDirect3D->m_oProfile;
    // The count is corrected even though the call fails. The caller's structure receives 3, so an
    // application can try again with the value it finds there.
    if (_roParams.BackBufferCount > 3) {
        _roParams.BackBufferCount = 3;
        return D3DERR_INVALIDCALL;
    }
    if (_roParams.BackBufferCount == 0)
        _roParams.BackBufferCount = 1;
    // The accepted range is DISCARD (1) to COPY (3), so a zero-filled structure whose swap effect
    // was not set is refused here.
    if (_roParams.SwapEffect < D3DSWAPEFFECT_DISCARD || _roParams.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    // A windowed device may leave the format and size open. The gaps are filled before the checks
    // further down, so those see the final values: an unknown format becomes the desktop's, and a
    // missing size becomes 640 x 480.
    if (_roParams.Windowed) {
        if (_roParams.BackBufferFormat == D3DFMT_UNKNOWN)
            _roParams.BackBufferFormat = roProfile.m_oDesktop.Format;
        if (!_roParams.BackBufferWidth)
            _roParams.BackBufferWidth = 640;
        if (!_roParams.BackBufferHeight)
            _roParams.BackBufferHeight = 480;
        // A window shares the desktop's refresh rate, so asking for a particular one is an error.
        if (_roParams.FullScreen_RefreshRateInHz)
            return D3DERR_INVALIDCALL;
        if (FAILED(_poDirect3D->CheckDeviceType(0, _eType, roProfile.m_oDesktop.Format, _roParams.BackBufferFormat, TRUE)))
            return D3DERR_INVALIDCALL;
    } else {
        // Display modes have no alpha channel, so a back buffer format with alpha is looked up by
        // its X counterpart: A8R8G8B8 at 1024 x 768 needs an X8R8G8B8 mode of that size.
        D3DFORMAT eDisplay = _roParams.BackBufferFormat == D3DFMT_A8R8G8B8   ? D3DFMT_X8R8G8B8
                             : _roParams.BackBufferFormat == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5
                                                                             : _roParams.BackBufferFormat;
        bool bMode = false;
        // Full screen requires a listed mode with the exact size and format. A refresh rate of 0
        // accepts any rate, while another value must match the mode's own.
        for (const D3DDISPLAYMODE &roMode : roProfile.m_oModes)
            if (roMode.Format == eDisplay && roMode.Width == _roParams.BackBufferWidth &&
                roMode.Height == _roParams.BackBufferHeight &&
                (!_roParams.FullScreen_RefreshRateInHz || roMode.RefreshRate == _roParams.FullScreen_RefreshRateInHz))
                bMode = true;
        if (!bMode || FAILED(_poDirect3D->CheckDeviceType(0, _eType, eDisplay, _roParams.BackBufferFormat, FALSE)))
            return D3DERR_INVALIDCALL;
        // Zero is the default interval and needs no support. Other values must share a bit with
        // the intervals in the capabilities.
        UINT uiInterval = _roParams.PresentationInterval;
        if (uiInterval && !(_roCaps.PresentationIntervals & uiInterval))
            return D3DERR_INVALIDCALL;
    }
    // Windowed devices are limited to the default, one-refresh and immediate intervals, whatever
    // the capabilities list for full screen.
    if (_roParams.Windowed && _roParams.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
        _roParams.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        _roParams.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;
    if (_roParams.MultiSampleType != D3DMULTISAMPLE_NONE) {
        // Multisampling is recorded, not rendered: only its parameters are checked.
        if (_roParams.SwapEffect != D3DSWAPEFFECT_DISCARD || (_roParams.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
            return D3DERR_INVALIDCALL;
        // The call reports how many quality levels exist, and valid levels are below that number:
        // with 2 levels, 0 and 1 pass and 2 is refused. Starting from 0 means that a count left
        // unset refuses every level.
        DWORD dwQualities = 0;
        if (FAILED(_poDirect3D->CheckDeviceMultiSampleType(0, _eType, _roParams.BackBufferFormat, _roParams.Windowed,
                                                           _roParams.MultiSampleType, &dwQualities)) ||
            _roParams.MultiSampleQuality >= dwQualities)
            return D3DERR_INVALIDCALL;
    } else if (_roParams.MultiSampleQuality) {
        // A quality level has no meaning without multisampling, so a leftover value there is an
        // error and is not ignored.
        return D3DERR_INVALIDCALL;
    }
    if (_roParams.EnableAutoDepthStencil) {
        // The depth format has to fit the display as well as the back buffer. The display is the
        // desktop for a window and the back buffer's own format for full screen.
        D3DFORMAT eDisplay = _roParams.Windowed ? roProfile.m_oDesktop.Format : _roParams.BackBufferFormat;
        if (eDisplay == D3DFMT_A8R8G8B8)
            eDisplay = D3DFMT_X8R8G8B8;
        if (!_poDirect3D->m_fn_bFormatHas(_roParams.AutoDepthStencilFormat, D3D9_USE_DEPTH) ||
            FAILED(_poDirect3D->CheckDepthStencilMatch(0, _eType, eDisplay, _roParams.BackBufferFormat,
                                                       _roParams.AutoDepthStencilFormat)))
            return D3DERR_INVALIDCALL;
    }
    // Comes last because missing windowed sizes have been filled in by now. 8192 itself is still
    // accepted on either side.
    if (!_roParams.BackBufferWidth || !_roParams.BackBufferHeight || _roParams.BackBufferWidth > 8192 ||
        _roParams.BackBufferHeight > 8192)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

} // namespace

// Second half of construction, in a fixed order: check the parameters, create the context, create
// the GL objects, create the implicit surfaces, set the default states. The parameters are taken
// by reference, so the caller sees the corrections also when the call fails.
HRESULT D3D9_CDevice::m_fn_hInitialize(D3DPRESENT_PARAMETERS &_roParams)
{
    HRESULT hResult = s_fn_hCheckParams(m_poDirect3D, m_oCaps, m_oCreation.DeviceType, _roParams);
    if (FAILED(hResult))
        return hResult;
    m_oParams = _roParams;
    // The GL calls follow with no m_fn_vMakeCurrent in between, so creating the context has to
    // leave it current. The device window is preferred, and the focus window serves when none was
    // given.
    m_poContext = D3D9_fn_poCreateContext(m_oParams.BackBufferWidth, m_oParams.BackBufferHeight,
                                          m_oParams.hDeviceWindow ? m_oParams.hDeviceWindow : m_oCreation.hFocusWindow);
    if (!m_poContext)
        return D3DERR_NOTAVAILABLE;
    glGenFramebuffers(1, &m_uiFramebuffer);
    glGenFramebuffers(1, &m_uiReadFramebuffer);
    glGenVertexArrays(1, &m_uiVertexArray);
    glGenBuffers(1, &m_uiUpBuffer);
    glGenBuffers(1, &m_uiUpIndexBuffer);
    glGenSamplers(16, m_aSamplers);
    // The same sum is taken off again in the destructor.
    D3D9_fn_vGlCreated(2 + 1 + 2 + 16);
    // Direct3D takes flat-shaded colours from a triangle's first vertex, while GL uses the last
    // one by default.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Lets the vertex shader set the point size; without this GL would use the fixed size from
    // glPointSize.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Sprite coordinates start at the top row, which is GL's lowest row here.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    hResult = m_fn_hCreateImplicit();
    if (FAILED(hResult))
        return hResult;
    // Runs after m_fn_hCreateImplicit because it binds the back buffer and the depth surface that
    // were just made.
    m_fn_vResetStates();
    return D3D_OK;
}

// Creates the surfaces that belong to the device itself, using m_oParams, which must therefore be
// up to date. One back buffer surface stands for the whole chain, whatever BackBufferCount says.
// The device owns these surfaces and deletes them in m_fn_vDestroyImplicit.
HRESULT D3D9_CDevice::m_fn_hCreateImplicit()
{
    m_poBackBuffer = new D3D9_CSurface(this, D3D9_CSurface::KIND_BACKBUFFER, m_oParams.BackBufferFormat,
                                       D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, m_oParams.BackBufferWidth,
                                       m_oParams.BackBufferHeight, m_oParams.MultiSampleType,
                                       m_oParams.MultiSampleQuality,
                                       (m_oParams.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    if (m_oParams.EnableAutoDepthStencil)
        m_poAutoDepth = new D3D9_CSurface(this, D3D9_CSurface::KIND_AUTODEPTH, m_oParams.AutoDepthStencilFormat,
                                          D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, m_oParams.BackBufferWidth,
                                          m_oParams.BackBufferHeight, m_oParams.MultiSampleType,
                                          m_oParams.MultiSampleQuality, false);
    return D3D_OK;
}

// Empties the device's binding slots and then deletes the implicit surfaces. Both the destructor
// and Reset use it, and after a Reset new surfaces have to be made before m_fn_vResetStates can
// bind them.
void D3D9_CDevice::m_fn_vDestroyImplicit()
{
    // A deferred frame still lives in the back buffer's texture. It has to be copied out before
    // that surface is deleted, or the last presented image would be lost.
    if (m_bFrontPending)
        m_fn_vMakeCurrent();
    for (ui32x i = 0; i < 16; ++i) {
        // Texture slots hold base interface pointers, so they go through the helper functions and
        // not through s_fn_vRebind.
        if (m_aTextures[i])
            D3D9_fn_vUnbindTexture(m_aTextures[i]);
        m_aTextures[i] = nullptr;
        s_fn_vRebind(m_aStreams[i].m_poBuffer, (D3D9_CVertexBuffer *)nullptr);
    }
    // Targets and depth are unbound before the deletes below, since these slots normally point at
    // the implicit surfaces and would otherwise be left dangling.
    for (D3D9_CSurface *&rpoTarget : m_aTargets)
        s_fn_vRebind(rpoTarget, (D3D9_CSurface *)nullptr);
    s_fn_vRebind(m_poDepth, (D3D9_CSurface *)nullptr);
    s_fn_vRebind(m_poIndices, (D3D9_CIndexBuffer *)nullptr);
    s_fn_vRebind(m_poDeclaration, (D3D9_CDeclaration *)nullptr);
    s_fn_vRebind(m_poVertexShader, (D3D9_CVertexShader *)nullptr);
    s_fn_vRebind(m_poPixelShader, (D3D9_CPixelShader *)nullptr);
    delete m_poBackBuffer;
    delete m_poAutoDepth;
    m_poBackBuffer = m_poAutoDepth = nullptr;
    m_bTargetsDirty = true;
}

// Every state at the values a new or reset Direct3D 9 device has.
void D3D9_CDevice::m_fn_vResetStates()
{
    // Everything starts at zero, so the assignments below list only states whose default is not
    // zero, besides a few zeros written out for clarity.
    std::fill(std::begin(m_aRenderStates), std::end(m_aRenderStates), 0u);
    DWORD *r = m_aRenderStates;
    // Depth testing starts enabled only when the device made its own depth surface.
    r[D3DRS_ZENABLE] = m_oParams.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = TRUE;
    r[D3DRS_LASTPIXEL] = TRUE;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_FOGEND] = s_fn_dwFloat(1.0f);
    r[D3DRS_FOGDENSITY] = s_fn_dwFloat(1.0f);
    r[D3DRS_STENCILFAIL] = r[D3DRS_STENCILZFAIL] = r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    r[D3DRS_CLIPPING] = TRUE;
    r[D3DRS_LIGHTING] = TRUE;
    r[D3DRS_COLORVERTEX] = TRUE;
    r[D3DRS_LOCALVIEWER] = TRUE;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_POINTSIZE] = s_fn_dwFloat(1.0f);
    r[D3DRS_POINTSIZE_MIN] = s_fn_dwFloat(1.0f);
    r[D3DRS_POINTSCALE_A] = s_fn_dwFloat(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    r[D3DRS_DEBUGMONITORTOKEN] = 0;
    // Float states such as this one hold bit patterns: 64.0f is stored as 0x42800000, so a reader
    // has to turn the bits back into a float.
    r[D3DRS_POINTSIZE_MAX] = s_fn_dwFloat(64.0f);
    r[D3DRS_COLORWRITEENABLE] = r[D3DRS_COLORWRITEENABLE1] = r[D3DRS_COLORWRITEENABLE2] = r[D3DRS_COLORWRITEENABLE3] = 15;
    r[D3DRS_BLENDOP] = r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    r[D3DRS_POSITIONDEGREE] = 3;
    r[D3DRS_NORMALDEGREE] = 1;
    r[D3DRS_MINTESSELLATIONLEVEL] = r[D3DRS_MAXTESSELLATIONLEVEL] = s_fn_dwFloat(1.0f);
    r[D3DRS_ADAPTIVETESS_Z] = s_fn_dwFloat(1.0f);
    r[D3DRS_CCW_STENCILFAIL] = r[D3DRS_CCW_STENCILZFAIL] = r[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    // Stage 0 starts by multiplying the texture with the current colour, and stages 1 to 7 start
    // disabled. The 33 entries cover state numbers 0 to 32, so a type can index the row directly.
    for (ui32x s = 0; s < 8; ++s) {
        DWORD *t = m_aStageStates[s];
        std::fill(t, t + 33, 0u);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Stage s reads texture coordinate set s until the application changes it.
        t[D3DTSS_TEXCOORDINDEX] = s;
    }
    for (ui32x s = 0; s < 16; ++s) {
        DWORD *p = m_aSamplerStates[s];
        // Sampler state numbers run up to 13, so 14 entries allow direct indexing; entry 0 is not
        // a state.
        std::fill(p, p + 14, 0u);
        p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MAXANISOTROPY] = 1;
        p[D3DSAMP_DMAPOFFSET] = 256;
    }
    for (D3DMATRIX &roMatrix : m_aWorld)
        roMatrix = s_fn_oIdentity();
    m_oView = m_oProjection = s_fn_oIdentity();
    for (D3DMATRIX &roMatrix : m_aTextureMatrix)
        roMatrix = s_fn_oIdentity();
    // The viewport and the scissor rectangle cover the whole back buffer, matching the target
    // bound at the end of this method.
    m_oViewport = {0, 0, m_oParams.BackBufferWidth, m_oParams.BackBufferHeight, 0.0f, 1.0f};
    m_oScissor = {0, 0, (LONG)m_oParams.BackBufferWidth, (LONG)m_oParams.BackBufferHeight};
    std::memset(&m_oMaterial, 0, sizeof(m_oMaterial));
    // The light list and its enable flags are emptied together, because other methods test the
    // size of one and then index both.
    m_oLights.clear();
    m_oLightEnabled.clear();
    m_dwFvf = 0;
    // Only a pure software device starts in software mode. A mixed device starts in hardware mode
    // and can change over with SetSoftwareVertexProcessing.
    m_bSoftwareVp = (m_oCreation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    std::fill(m_aVsFloat.begin(), m_aVsFloat.end(), 0.0f);
    std::fill(m_aPsFloat.begin(), m_aPsFloat.end(), 0.0f);
    std::fill(m_aVsInt.begin(), m_aVsInt.end(), 0);
    std::fill(m_aPsInt.begin(), m_aPsInt.end(), 0);
    std::fill(m_aVsBool.begin(), m_aVsBool.end(), 0);
    std::fill(m_aPsBool.begin(), m_aPsBool.end(), 0);
    // Binds the implicit surfaces. m_poAutoDepth is null when no automatic depth surface was
    // requested, which leaves the depth slot empty. Targets 1 to 3 are not touched: in Reset,
    // m_fn_vDestroyImplicit has emptied them already.
    s_fn_vRebind(m_aTargets[0], m_poBackBuffer);
    s_fn_vRebind(m_poDepth, m_poAutoDepth);
    m_bTargetsDirty = true;
}

// ---- IUnknown ----

HRESULT D3D9_CDevice::QueryInterface(REFIID riid, void **ppvObj)
{
    if (!ppvObj)
        return E_INVALIDARG;
    *ppvObj = nullptr;
    // The output was set to null first, so a caller asking for an unknown interface gets a null
    // pointer along with E_NOINTERFACE. A match adds a reference that the caller has to release.
    if (!std::memcmp(&riid, &IID_IDirect3DDevice9, sizeof(GUID)) || !std::memcmp(&riid, &IID_IUnknown, sizeof(GUID))) {
        *ppvObj = static_cast<IDirect3DDevice9 *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ui32x D3D9_CDevice::AddRef() { return ++m_oLife.m_uiRef; }

ui32x D3D9_CDevice::Release()
{
    // A count that is already zero stays there, because decrementing it would wrap round to a huge
    // value.
    if (!m_oLife.m_uiRef)
        return 0;
    // The new count is kept in a local variable because the object, and m_oLife with it, is gone
    // after the delete.
    ui32x uiRef = --m_oLife.m_uiRef;
    if (uiRef == 0)
        delete this;
    return uiRef;
}

// ---- loss, reset, frames ----

HRESULT D3D9_CDevice::TestCooperativeLevel()
{
    D3D9_fn_vCount("TestCooperativeLevel");
    auto &roScript = D3D9_fn_roHooks().m_oCooperativeScript;
    if (!roScript.empty()) {
        m_hState = roScript.front();
        roScript.pop_front();
    }
    return m_hState;
}

// A fixed answer of 256 * 1048576 = 268435456 bytes, which does not fall as textures are created.
UINT D3D9_CDevice::GetAvailableTextureMem() { return 256u << 20; }
HRESULT D3D9_CDevice::EvictManagedResources() { return D3D_OK; }

// Hands out the parent object with a reference added, so the caller has to release it.
HRESULT D3D9_CDevice::GetDirect3D(IDirect3D9 **ppD3D9)
{
    if (!ppD3D9)
        return D3DERR_INVALIDCALL;
    *ppD3D9 = m_poDirect3D;
    m_poDirect3D->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetDeviceCaps(D3DCAPS9 *pCaps)
{
    D3D9_fn_vCount("GetDeviceCaps");
    HRESULT hResult;
    if (D3D9_fn_bInjected("GetDeviceCaps", hResult))
        return hResult;
    if (!pCaps)
        return D3DERR_INVALIDCALL;
    *pCaps = m_oCaps;
    return D3D_OK;
}

// Only swap chain 0 exists. A window reports the desktop mode; full screen builds the mode from
// the present parameters, with 60 Hz when no rate was chosen and with the alpha format replaced by
// its X counterpart.
HRESULT D3D9_CDevice::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode)
{
    if (!pMode || iSwapChain)
        return D3DERR_INVALIDCALL;
    if (m_oParams.Windowed)
        *pMode = m_oProfile.m_oDesktop;
    else
        *pMode = {m_oParams.BackBufferWidth, m_oParams.BackBufferHeight,
                  m_oParams.FullScreen_RefreshRateInHz ? m_oParams.FullScreen_RefreshRateInHz : 60,
                  m_oParams.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : m_oParams.BackBufferFormat};
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters)
{
    if (!pParameters)
        return D3DERR_INVALIDCALL;
    *pParameters = m_oCreation;
    return D3D_OK;
}

// Rebuilds the device for new parameters. The checks leave the old surfaces and bindings
// untouched, so teardown starts only once the new parameters are accepted. Resources outside the
// default pool survive, but their bindings, the states and the constants return to their defaults.
HRESULT D3D9_CDevice::Reset(D3DPRESENT_PARAMETERS *pPresentationParameters)
{
    D3D9_fn_vCount("Reset");
    HRESULT hResult;
    if (D3D9_fn_bInjected("Reset", hResult)) {
        // A forced failure also moves the device into the state a failed reset leaves behind, so
        // the next TestCooperativeLevel asks for another Reset unless the script says otherwise.
        m_hState = D3DERR_DEVICENOTRESET;
        return hResult;
    }
    if (!pPresentationParameters || m_bInScene)
        return D3DERR_INVALIDCALL;
    // A lost device cannot be reset yet. The application has to wait until TestCooperativeLevel
    // reports DEVICENOTRESET.
    if (m_hState == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    // Everything in the default pool, and every reference to the implicit surfaces, must be gone.
    if (m_uiDefaultPoolLive || (m_poBackBuffer && m_poBackBuffer->m_oLife.m_uiRef) ||
        (m_poAutoDepth && m_poAutoDepth->m_oLife.m_uiRef)) {
        m_hState = D3DERR_DEVICENOTRESET;
        return D3DERR_INVALIDCALL;
    }
    // The checks work on a copy that is written back before the result is looked at, so
    // corrections such as a clamped back buffer count reach the caller on failure too.
    D3DPRESENT_PARAMETERS oParams = *pPresentationParameters;
    hResult = s_fn_hCheckParams(m_poDirect3D, m_oCaps, m_oCreation.DeviceType, oParams);
    *pPresentationParameters = oParams;
    if (FAILED(hResult)) {
        m_hState = D3DERR_DEVICENOTRESET;
        return hResult;
    }
    // The order matters. A pending frame is copied while the old back buffer exists, the old
    // surfaces go, and only then does m_oParams change, because the creation and state steps after
    // it read their sizes and formats from there.
    m_fn_vMakeCurrent();
    m_fn_vDestroyImplicit();
    m_oParams = oParams;
    m_fn_hCreateImplicit();
    m_fn_vResetStates();
    m_hState = D3D_OK;
    return D3D_OK;
}

// Ends a frame. With a window the back buffer is copied to the front texture and shown at once;
// without one the copy is put off until the context is next needed. The source, destination and
// dirty regions and the window override have no influence on the result.
HRESULT D3D9_CDevice::Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
                              const RGNDATA *pDirtyRegion)
{
    D3D9_fn_vCount("Present");
    HRESULT hResult;
    if (D3D9_fn_bInjected("Present", hResult))
        return hResult;
    // Any state other than D3D_OK reads as lost here. The finer difference between lost and ready
    // for reset comes from TestCooperativeLevel.
    if (m_hState != D3D_OK)
        return D3DERR_DEVICELOST;
    if (m_bInScene)
        return D3DERR_INVALIDCALL;
    // If the previous Present is still pending, this copies its frame before the new one takes its
    // place.
    m_fn_vMakeCurrent();
    ui32x w = m_poBackBuffer->m_uiWidth, h = m_poBackBuffer->m_uiHeight;
    // The front texture is made on the first Present and given new storage when the back buffer's
    // size or format has changed, for instance after a Reset. The GL name is generated once and
    // kept, so the object count rises only once.
    if (!m_uiFrontTexture || m_uiFrontWidth != w || m_uiFrontHeight != h || m_eFrontFormat != m_poBackBuffer->m_eFormat) {
        if (!m_uiFrontTexture) {
            glGenTextures(1, &m_uiFrontTexture);
            D3D9_fn_vGlCreated();
        }
        glBindTexture(GL_TEXTURE_2D, m_uiFrontTexture);
        // A back buffer held as 8-bit RGBA gets a front texture made like it, so the two can be
        // exchanged; any other keeps the 8-bit RGBA copy.
        D3D9_SGlFormat oGl;
        m_bFrontSwappable = D3D9_fn_bGlTargetFormat(m_poBackBuffer->m_eFormat, oGl) && oGl.m_eInternal == GL_RGBA8;
        if (m_bFrontSwappable) {
            D3D9_fn_vInitTargetTexture(m_poBackBuffer->m_eFormat, w, h);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // The texture has a single level. Without this limit GL would expect a full mip chain
            // and treat the texture as incomplete when it is sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        m_uiFrontWidth = w;
        m_uiFrontHeight = h;
        m_eFrontFormat = m_poBackBuffer->m_eFormat;
    }
    if (!D3D9_fn_bHasWindow(m_poContext)) {
        // Nothing has to be shown, so the copy waits. The next m_fn_vMakeCurrent performs it,
        // unless a full Clear comes first and swaps the two textures, which saves the copy
        // altogether.
        m_bFrontPending = true;
        m_bTargetsDirty = true;
        glFlush(); // the rasterisers start on the frame now
        return D3D_OK;
    }
    m_fn_vCopyToFront();
    // m_fn_vCopyToFront has left the back buffer attached to the read framebuffer, which is where
    // the frame is taken from, so the two calls have to stay in this order.
    D3D9_fn_vShowFrame(m_poContext, m_uiReadFramebuffer, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return D3D_OK;
}

// The back buffer into the front texture; leaves the back buffer on the read framebuffer.
void D3D9_CDevice::m_fn_vCopyToFront()
{
    ui32x w = m_poBackBuffer->m_uiWidth, h = m_poBackBuffer->m_uiHeight;
    // The draw side borrows m_uiFramebuffer, the one used for rendering, so its attachments are
    // replaced here and the dirty flag at the end makes the next m_fn_bBindTargets restore them.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_uiReadFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_poBackBuffer->m_uiTexture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_uiFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_uiFrontTexture, 0);
    // Further targets and the depth surface may still be attached from rendering. They are removed
    // so that the framebuffer holds nothing but the front texture, whose size may differ from
    // theirs.
    for (GLenum eAttachment : {GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3})
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, eAttachment, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // The scissor test clips blits as well. Left enabled by Clear, it would limit the copy to the
    // last cleared rectangle.
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, (GLint)w, (GLint)h, 0, 0, (GLint)w, (GLint)h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_bTargetsDirty = true;
}

// Reads the front texture back as ARGB pixels, and returns false if nothing has been presented
// yet. The texture outlives a Reset, so the width and height come from the values stored by
// Present and not from the current back buffer.
bool D3D9_CDevice::m_fn_bReadLastPresented(D3D9_SImage &_roImage)
{
    if (!m_uiFrontTexture)
        return false;
    // Also completes a deferred Present, so the texture holds the latest frame before it is read.
    m_fn_vMakeCurrent();
    std::vector<ui8x> oBytes((size_t)m_uiFrontWidth * m_uiFrontHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, m_uiReadFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_uiFrontTexture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)m_uiFrontWidth, (GLsizei)m_uiFrontHeight, GL_RGBA, GL_UNSIGNED_BYTE, oBytes.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_bTargetsDirty = true;
    _roImage.m_uiWidth = m_uiFrontWidth;
    _roImage.m_uiHeight = m_uiFrontHeight;
    _roImage.m_oPixels.resize((size_t)m_uiFrontWidth * m_uiFrontHeight);
    // Formats without alpha may hold arbitrary values in that channel, so they are reported as
    // opaque.
    bool bAlpha = m_oParams.BackBufferFormat == D3DFMT_A8R8G8B8 || m_oParams.BackBufferFormat == D3DFMT_A1R5G5B5;
    // GL delivers bytes in R, G, B, A order and Direct3D packs them as ARGB: the bytes 10, 20, 30,
    // 255 become 0xFF0A141E. Rows are not flipped, since Direct3D's top row is GL's row 0 here.
    for (size_t i = 0; i < _roImage.m_oPixels.size(); ++i)
        _roImage.m_oPixels[i] = D3DCOLOR_ARGB(bAlpha ? oBytes[4 * i + 3] : 255, oBytes[4 * i], oBytes[4 * i + 1],
                                              oBytes[4 * i + 2]);
    return true;
}

// Every index below BackBufferCount returns the same surface: with a count of 3, the indices 0, 1
// and 2 give one pointer, with a reference added for each call. That reference has to be released
// before Reset.
HRESULT D3D9_CDevice::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                    IDirect3DSurface9 **ppBackBuffer)
{
    D3D9_fn_vCount("GetBackBuffer");
    if (!ppBackBuffer || iSwapChain || iBackBuffer >= m_oParams.BackBufferCount)
        return D3DERR_INVALIDCALL;
    *ppBackBuffer = m_poBackBuffer;
    m_poBackBuffer->AddRef();
    return D3D_OK;
}

// Scenes do not nest. The flag set here makes Present, Reset and StretchRect fail until EndScene
// clears it.
HRESULT D3D9_CDevice::BeginScene()
{
    D3D9_fn_vCount("BeginScene");
    HRESULT hResult;
    if (D3D9_fn_bInjected("BeginScene", hResult))
        return hResult;
    if (m_bInScene)
        return D3DERR_INVALIDCALL;
    m_bInScene = true;
    return D3D_OK;
}

HRESULT D3D9_CDevice::EndScene()
{
    D3D9_fn_vCount("EndScene");
    if (!m_bInScene)
        return D3DERR_INVALIDCALL;
    m_bInScene = false;
    return D3D_OK;
}

// ---- resource creation ----

namespace {

// Pool rules shared by the texture and buffer creators: render targets and depth surfaces live
// only in the default pool, and dynamic resources cannot be managed. The cast turns negative pool
// values into large ones, so a single comparison covers both ends.
bool s_fn_bPoolUsageOk(D3DPOOL _ePool, DWORD _dwUsage)
{
    if ((ui32x)_ePool > D3DPOOL_SCRATCH)
        return false;
    if ((_dwUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && _ePool != D3DPOOL_DEFAULT)
        return false;
    if ((_dwUsage & D3DUSAGE_DYNAMIC) && _ePool == D3DPOOL_MANAGED)
        return false;
    return true;
}

} // namespace

// Validates in stages and creates the texture only when all of them pass. The output is set to
// null before the checks that can fail, so the caller never keeps an old pointer after a refusal.
// The other creation methods follow the same pattern.
HRESULT D3D9_CDevice::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                    IDirect3DTexture9 **ppTexture, void *pSharedHandle)
{
    D3D9_fn_vCount("CreateTexture");
    if (!ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    HRESULT hResult;
    // A forced result ends the call ahead of the argument checks, so it wins even over invalid
    // arguments.
    if (D3D9_fn_bInjected("CreateTexture", hResult))
        return hResult;
    if (!Width || !Height || Width > m_oCaps.MaxTextureWidth || Height > m_oCaps.MaxTextureHeight ||
        !s_fn_bPoolUsageOk(Pool, Usage) || pSharedHandle)
        return D3DERR_INVALIDCALL;
    // The intended use decides which format list applies. Depth is tested first, so a request with
    // both flags is checked as a depth texture.
    ui32x uiUse = (Usage & D3DUSAGE_DEPTHSTENCIL) ? D3D9_USE_DEPTH_TEXTURE
                  : (Usage & D3DUSAGE_RENDERTARGET) ? D3D9_USE_RT_TEXTURE : D3D9_USE_TEXTURE;
    // The device does not use scratch textures directly, so a format it lacks is allowed there.
    // The next check still requires a format with a known pixel size.
    if (!m_poDirect3D->m_fn_bFormatHas(Format, uiUse) && Pool != D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (D3D9_fn_oFormatInfo(Format).m_uiBits == 0)
        return D3DERR_INVALIDCALL;
    // Sizes that are not powers of two are refused only when the device has the power-of-two limit
    // without the conditional exception. With that limit, 256 x 64 passes and 300 x 64 does not.
    if ((m_oCaps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(m_oCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) &&
        (!s_fn_bIsPow2(Width) || !s_fn_bIsPow2(Height)))
        return D3DERR_INVALIDCALL;
    if ((m_oCaps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && Width != Height)
        return D3DERR_INVALIDCALL;
    // Compressed formats store blocks of 4 x 4 pixels, so the top level has to be a whole number
    // of blocks.
    if (D3D9_fn_bIsCompressed(Format) && (Width % 4 || Height % 4))
        return D3DERR_INVALIDCALL;
    ui32x uiFull = D3D9_CTexStore::s_fn_uiFullLevels(Width, Height, 1);
    // A 256 x 64 texture has at most 9 levels, down to 1 x 1. With automatic mipmaps the
    // application may ask for 0 or 1 levels, since the lower ones are not its own to fill.
    if (Levels > uiFull || ((Usage & D3DUSAGE_AUTOGENMIPMAP) && Levels > 1))
        return D3DERR_INVALIDCALL;
    // A level count of 0 asks for the full chain. Depth textures are cut to one level whatever was
    // requested.
    ui32x uiLevels = Levels ? Levels : uiFull;
    if (Usage & D3DUSAGE_DEPTHSTENCIL)
        uiLevels = 1;
    *ppTexture = D3D9_fn_poNewTexture(this, Width, Height, uiLevels, Usage, Format, Pool);
    return D3D_OK;
}

HRESULT D3D9_CDevice::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9 **ppVolumeTexture,
                                          void *pSharedHandle)
{
    D3D9_fn_vCount("CreateVolumeTexture");
    if (!ppVolumeTexture)
        return D3DERR_INVALIDCALL;
    *ppVolumeTexture = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateVolumeTexture", hResult))
        return hResult;
    // All three sides are held to the same volume limit, and volumes cannot be render targets or
    // depth surfaces, even in the default pool.
    if (!Width || !Height || !Depth || Width > m_oCaps.MaxVolumeExtent || Height > m_oCaps.MaxVolumeExtent ||
        Depth > m_oCaps.MaxVolumeExtent || !(m_oCaps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) ||
        (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || !s_fn_bPoolUsageOk(Pool, Usage) || pSharedHandle)
        return D3DERR_INVALIDCALL;
    if ((!m_poDirect3D->m_fn_bFormatHas(Format, D3D9_USE_VOLUME) && Pool != D3DPOOL_SCRATCH) ||
        D3D9_fn_oFormatInfo(Format).m_uiBits == 0)
        return D3DERR_INVALIDCALL;
    // Blocks are flat, 4 x 4 pixels within one slice, so the depth needs no multiple of 4.
    if (D3D9_fn_bIsCompressed(Format) && (Width % 4 || Height % 4))
        return D3DERR_INVALIDCALL;
    ui32x uiFull = D3D9_CTexStore::s_fn_uiFullLevels(Width, Height, Depth);
    if (Levels > uiFull)
        return D3DERR_INVALIDCALL;
    *ppVolumeTexture = D3D9_fn_poNewVolumeTexture(this, Width, Height, Depth, Levels ? Levels : uiFull, Usage, Format, Pool);
    return D3D_OK;
}

// Cube faces are square, so one edge length stands for both width and height in the size, block
// and level checks. Depth cubes are not offered.
HRESULT D3D9_CDevice::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DCubeTexture9 **ppCubeTexture, void *pSharedHandle)
{
    D3D9_fn_vCount("CreateCubeTexture");
    if (!ppCubeTexture)
        return D3DERR_INVALIDCALL;
    *ppCubeTexture = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateCubeTexture", hResult))
        return hResult;
    if (!EdgeLength || EdgeLength > m_oCaps.MaxTextureWidth || !(m_oCaps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ||
        (Usage & D3DUSAGE_DEPTHSTENCIL) || !s_fn_bPoolUsageOk(Pool, Usage) || pSharedHandle)
        return D3DERR_INVALIDCALL;
    ui32x uiUse = (Usage & D3DUSAGE_RENDERTARGET) ? D3D9_USE_RT_CUBE : D3D9_USE_CUBE;
    if ((!m_poDirect3D->m_fn_bFormatHas(Format, uiUse) && Pool != D3DPOOL_SCRATCH) ||
        D3D9_fn_oFormatInfo(Format).m_uiBits == 0)
        return D3DERR_INVALIDCALL;
    if (D3D9_fn_bIsCompressed(Format) && EdgeLength % 4)
        return D3DERR_INVALIDCALL;
    ui32x uiFull = D3D9_CTexStore::s_fn_uiFullLevels(EdgeLength, EdgeLength, 1);
    if (Levels > uiFull)
        return D3DERR_INVALIDCALL;
    ui32x uiLevels = Levels ? Levels : uiFull;
    // Without mipmapped cube maps a cube texture has one level.
    if (!(m_oCaps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP)) {
        // An explicit request for several levels fails, while 0, which normally means a full
        // chain, is quietly reduced to one level.
        if (Levels > 1)
            return D3DERR_INVALIDCALL;
        uiLevels = 1;
    }
    *ppCubeTexture = D3D9_fn_poNewCubeTexture(this, EdgeLength, uiLevels, Usage, Format, Pool);
    return D3D_OK;
}

HRESULT D3D9_CDevice::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                         IDirect3DVertexBuffer9 **ppVertexBuffer, void *pSharedHandle)
{
    D3D9_fn_vCount("CreateVertexBuffer");
    if (!ppVertexBuffer)
        return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateVertexBuffer", hResult))
        return hResult;
    // The limit is 256 MB, and a buffer of exactly that size is still accepted.
    if (!Length || Length > (256u << 20) || (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        !s_fn_bPoolUsageOk(Pool, Usage) || pSharedHandle)
        return D3DERR_INVALIDCALL;
    // A buffer with a vertex format must hold at least one vertex. Position and diffuse colour
    // take 12 + 4 = 16 bytes, so a length of 12 is refused. The element list is needed only for
    // this check; an FVF of 0 skips it.
    if (FVF) {
        std::vector<D3DVERTEXELEMENT9> oElements;
        ui32x uiStride = 0;
        if (!D3D9_fn_bFvfToElements(FVF, oElements, &uiStride) || Length < uiStride)
            return D3DERR_INVALIDCALL;
    }
    *ppVertexBuffer = new D3D9_CVertexBuffer(this, Length, Usage, FVF, Pool);
    return D3D_OK;
}

HRESULT D3D9_CDevice::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DIndexBuffer9 **ppIndexBuffer, void *pSharedHandle)
{
    D3D9_fn_vCount("CreateIndexBuffer");
    if (!ppIndexBuffer)
        return D3DERR_INVALIDCALL;
    *ppIndexBuffer = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateIndexBuffer", hResult))
        return hResult;
    // Indices are 16 or 32 bits wide, and no other format is accepted. Size, usage and pool follow
    // the same rules as for vertex buffers.
    if (!Length || Length > (256u << 20) || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) ||
        (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || !s_fn_bPoolUsageOk(Pool, Usage) || pSharedHandle)
        return D3DERR_INVALIDCALL;
    *ppIndexBuffer = new D3D9_CIndexBuffer(this, Length, Usage, Format, Pool);
    return D3D_OK;
}

HRESULT D3D9_CDevice::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                         DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9 **ppSurface,
                                         void *pSharedHandle)
{
    D3D9_fn_vCount("CreateRenderTarget");
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateRenderTarget", hResult))
        return hResult;
    if (!Width || !Height || Width > 8192 || Height > 8192 || !m_poDirect3D->m_fn_bFormatHas(Format, D3D9_USE_RT_SURFACE) ||
        pSharedHandle)
        return D3DERR_INVALIDCALL;
    // Multisampled targets cannot be locked, and the sample type must be available for the format.
    // The support check is made as for a windowed device.
    if (MultiSample != D3DMULTISAMPLE_NONE &&
        (Lockable || FAILED(m_poDirect3D->CheckDeviceMultiSampleType(0, m_oCreation.DeviceType, Format, TRUE, MultiSample, nullptr))))
        return D3DERR_INVALIDCALL;
    *ppSurface = new D3D9_CSurface(this, D3D9_CSurface::KIND_RENDERTARGET, Format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                   Width, Height, MultiSample, MultisampleQuality, Lockable != FALSE);
    return D3D_OK;
}

HRESULT D3D9_CDevice::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                BOOL Discard, IDirect3DSurface9 **ppSurface, void *pSharedHandle)
{
    D3D9_fn_vCount("CreateDepthStencilSurface");
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateDepthStencilSurface", hResult))
        return hResult;
    // Depth surfaces go straight to the default pool, so no pool has to be checked. They are also
    // created as not lockable.
    if (!Width || !Height || Width > 8192 || Height > 8192 || !m_poDirect3D->m_fn_bFormatHas(Format, D3D9_USE_DEPTH) ||
        pSharedHandle)
        return D3DERR_INVALIDCALL;
    *ppSurface = new D3D9_CSurface(this, D3D9_CSurface::KIND_DEPTH, Format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                                   Width, Height, MultiSample, MultisampleQuality, false);
    return D3D_OK;
}

HRESULT D3D9_CDevice::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                  IDirect3DSurface9 **ppSurface, void *pSharedHandle)
{
    D3D9_fn_vCount("CreateOffscreenPlainSurface");
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateOffscreenPlainSurface", hResult))
        return hResult;
    // Plain surfaces may live in the default, system-memory or scratch pool but not in the managed
    // one. Unlike textures, scratch surfaces get no exception from the format check.
    if (!Width || !Height || Width > 8192 || Height > 8192 || Pool == D3DPOOL_MANAGED || (ui32x)Pool > D3DPOOL_SCRATCH ||
        !m_poDirect3D->m_fn_bFormatHas(Format, D3D9_USE_OFFSCREEN) || pSharedHandle)
        return D3DERR_INVALIDCALL;
    if (D3D9_fn_bIsCompressed(Format) && (Width % 4 || Height % 4))
        return D3DERR_INVALIDCALL;
    *ppSurface = new D3D9_CSurface(this, D3D9_CSurface::KIND_OFFSCREEN, Format, Pool, 0, Width, Height,
                                   D3DMULTISAMPLE_NONE, 0, true);
    return D3D_OK;
}

namespace {

// The interface pointer is cast without a check, so the surface must have come from this
// implementation. Null stays null, and callers test for it afterwards.
D3D9_CSurface *s_fn_poSurface(IDirect3DSurface9 *_po) { return static_cast<D3D9_CSurface *>(_po); }

// Accepts a non-empty rectangle that lies inside the surface. Right and bottom are exclusive, so
// right may equal the width. The signs are tested before the casts, which would turn a negative
// edge into a large value.
bool s_fn_bRectIn(const RECT &_ro, ui32x _uiWidth, ui32x _uiHeight)
{
    return _ro.left >= 0 && _ro.top >= 0 && _ro.left < _ro.right && _ro.top < _ro.bottom &&
           (ui32x)_ro.right <= _uiWidth && (ui32x)_ro.bottom <= _uiHeight;
}

} // namespace

// Copies a rectangle from system memory to the default pool without scaling or format conversion.
// Textures and plain surfaces get a raw copy of their stored bytes, while render targets, whose
// pixels live in GL, go through a float read, patch and write.
HRESULT D3D9_CDevice::UpdateSurface(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
                                    IDirect3DSurface9 *pDestinationSurface, const POINT *pDestPoint)
{
    D3D9_fn_vCount("UpdateSurface");
    D3D9_CSurface *poSource = s_fn_poSurface(pSourceSurface), *poDest = s_fn_poSurface(pDestinationSurface);
    if (!poSource || !poDest || poSource->m_ePool != D3DPOOL_SYSTEMMEM || poDest->m_ePool != D3DPOOL_DEFAULT ||
        poSource->m_eFormat != poDest->m_eFormat || poDest->m_fn_bIsDepth())
        return D3DERR_INVALIDCALL;
    RECT oSource = pSourceRect ? *pSourceRect : RECT{0, 0, (LONG)poSource->m_uiWidth, (LONG)poSource->m_uiHeight};
    if (!s_fn_bRectIn(oSource, poSource->m_uiWidth, poSource->m_uiHeight))
        return D3DERR_INVALIDCALL;
    POINT oAt = pDestPoint ? *pDestPoint : POINT{0, 0};
    ui32x w = (ui32x)(oSource.right - oSource.left), h = (ui32x)(oSource.bottom - oSource.top);
    // The destination has the source's size and starts at pDestPoint. Since it must fit
    // completely, an overhanging copy is refused and not clipped.
    RECT oDest = {oAt.x, oAt.y, oAt.x + (LONG)w, oAt.y + (LONG)h};
    if (!s_fn_bRectIn(oDest, poDest->m_uiWidth, poDest->m_uiHeight))
        return D3DERR_INVALIDCALL;
    if (!poDest->m_fn_bIsColourTarget()) {
        // Same format into system copies: bytes, block rows for compressed formats.
        bool bBlocks = D3D9_fn_bIsCompressed(poDest->m_eFormat);
        // Compressed copies have to start on a block border. The source's right or bottom edge may
        // be off a multiple of 4 only where it is the surface's own edge: with a width of 10,
        // right = 10 passes and right = 6 does not.
        if (bBlocks && (oSource.left % 4 || oSource.top % 4 || oAt.x % 4 || oAt.y % 4 ||
                        ((ui32x)oSource.right != poSource->m_uiWidth && oSource.right % 4) ||
                        ((ui32x)oSource.bottom != poSource->m_uiHeight && oSource.bottom % 4)))
            return D3DERR_INVALIDCALL;
        D3D9_SSub *poFrom = poSource->m_fn_poSub(), *poTo = poDest->m_fn_poSub();
        ui32x uiRows = D3D9_fn_uiRowCount(poDest->m_eFormat, h), uiRowBytes = D3D9_fn_uiRowPitch(poDest->m_eFormat, w);
        // Pixel positions become storage units, which are blocks for compressed formats. With
        // 8-byte blocks, left = 8 and top = 4 give column 2 in block row 1, so the copy starts 16
        // bytes into that row.
        ui32x uiFromX = (ui32x)oSource.left / (bBlocks ? 4 : 1), uiToX = (ui32x)oAt.x / (bBlocks ? 4 : 1);
        ui32x uiUnit = bBlocks ? D3D9_fn_oFormatInfo(poDest->m_eFormat).m_uiBlockBytes
                               : D3D9_fn_oFormatInfo(poDest->m_eFormat).m_uiBits / 8;
        // Copied row by row because the pitches of the two surfaces may differ from each other and
        // from the length of the copied row.
        for (ui32x y = 0; y < uiRows; ++y) {
            ui32x uiFromY = (ui32x)oSource.top / (bBlocks ? 4 : 1) + y, uiToY = (ui32x)oAt.y / (bBlocks ? 4 : 1) + y;
            std::memcpy(poTo->m_oData.data() + (size_t)uiToY * poTo->m_uiPitch + (size_t)uiToX * uiUnit,
                        poFrom->m_oData.data() + (size_t)uiFromY * poFrom->m_uiPitch + (size_t)uiFromX * uiUnit,
                        uiRowBytes);
        }
        // The bytes changed only in system memory; the mark tells the surface that its GL copy is
        // out of date.
        poDest->m_fn_vMarkDirty();
        return D3D_OK;
    }
    // The whole destination is read so that the pixels outside the rectangle survive when the
    // complete image is written back.
    std::vector<f32x> oSrc, oDst;
    if (!poSource->m_fn_bReadRgba(oSrc) || !poDest->m_fn_bReadRgba(oDst))
        return D3DERR_INVALIDCALL;
    // A pixel is four floats, 16 bytes, so pixel (x, y) starts at float 4 * (y * width + x). Both
    // images are tightly packed, each using its own width.
    for (ui32x y = 0; y < h; ++y)
        std::memcpy(&oDst[4 * ((size_t)(oDest.top + y) * poDest->m_uiWidth + (ui32x)oDest.left)],
                    &oSrc[4 * ((size_t)(oSource.top + y) * poSource->m_uiWidth + (ui32x)oSource.left)], 16 * w);
    return poDest->m_fn_bWriteRgba(oDst) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Copies whole textures from system memory to the default pool. Type, format and size must agree,
// which lets the stored bytes be taken over as they are.
HRESULT D3D9_CDevice::UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture, IDirect3DBaseTexture9 *pDestinationTexture)
{
    D3D9_fn_vCount("UpdateTexture");
    D3D9_CTexStore *poSource = D3D9_fn_poStoreOf(pSourceTexture), *poDest = D3D9_fn_poStoreOf(pDestinationTexture);
    if (!poSource || !poDest || poSource->m_ePool != D3DPOOL_SYSTEMMEM || poDest->m_ePool != D3DPOOL_DEFAULT ||
        poSource->m_eType != poDest->m_eType || poSource->m_eFormat != poDest->m_eFormat ||
        poSource->m_uiWidth != poDest->m_uiWidth || poSource->m_uiHeight != poDest->m_uiHeight ||
        poSource->m_uiDepth != poDest->m_uiDepth || poSource->m_uiLevels < poDest->m_uiLevels ||
        poDest->m_fn_bIsRenderTarget())
        return D3DERR_INVALIDCALL;
    // Levels are paired by index from the top. A source with 9 levels can feed a destination with
    // 1, and its lower levels are ignored; a source with fewer levels than the destination has
    // been refused already.
    for (ui32x f = 0; f < poDest->m_fn_uiFaces(); ++f)
        for (ui32x l = 0; l < poDest->m_uiLevels; ++l)
            poDest->m_fn_poSub(f, l)->m_oData = poSource->m_fn_poSub(f, l)->m_oData;
    poDest->m_bDirty = true;
    return D3D_OK;
}

// Reads a render target back into a system-memory surface of the same size and format. Invalid
// arguments are reported before a lost device is, so a lost device still shows up wrong calls.
HRESULT D3D9_CDevice::GetRenderTargetData(IDirect3DSurface9 *pRenderTarget, IDirect3DSurface9 *pDestSurface)
{
    D3D9_fn_vCount("GetRenderTargetData");
    D3D9_CSurface *poSource = s_fn_poSurface(pRenderTarget), *poDest = s_fn_poSurface(pDestSurface);
    if (!poSource || !poDest || !poSource->m_fn_bIsColourTarget() || poDest->m_ePool != D3DPOOL_SYSTEMMEM ||
        poSource->m_eFormat != poDest->m_eFormat || poSource->m_uiWidth != poDest->m_uiWidth ||
        poSource->m_uiHeight != poDest->m_uiHeight || poSource->m_eMulti != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    if (m_hState != D3D_OK)
        return D3DERR_DEVICELOST;
    std::vector<f32x> oRgba;
    D3D9_SSub *poSub = poDest->m_fn_poSub();
    // The read gives float RGBA, and the encoder packs it into the destination's format using that
    // surface's pitch. Either step can fail, and the call then reports an invalid call.
    if (!poSource->m_fn_bReadRgba(oRgba) ||
        !D3D9_fn_bEncode(poDest->m_eFormat, oRgba.data(), poDest->m_uiWidth, poDest->m_uiHeight, poSub->m_oData.data(),
                         poSub->m_uiPitch))
        return D3DERR_INVALIDCALL;
    poDest->m_fn_vMarkDirty();
    return D3D_OK;
}

// The front buffer is the screen: the display mode's size, with a windowed device's last frame
// at its window's client corner and black around it.
HRESULT D3D9_CDevice::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9 *pDestSurface)
{
    D3D9_fn_vCount("GetFrontBufferData");
    D3D9_CSurface *poDest = s_fn_poSurface(pDestSurface);
    D3DDISPLAYMODE oMode = {};
    D3D9_SImage oImage;
    // The readback comes last in this chain, so the GL work is skipped when any cheaper check
    // fails.
    if (iSwapChain || !poDest || poDest->m_eFormat != D3DFMT_A8R8G8B8 || poDest->m_ePool != D3DPOOL_SYSTEMMEM ||
        FAILED(GetDisplayMode(0, &oMode)) || poDest->m_uiWidth != oMode.Width || poDest->m_uiHeight != oMode.Height ||
        !m_fn_bReadLastPresented(oImage))
        return D3DERR_INVALIDCALL;
    // A full-screen device covers the display from its corner, so the offset stays at 0, 0. For a
    // window it is the position of the client area.
    i32x iLeft = 0, iTop = 0;
    if (m_oParams.Windowed)
        D3D9_fn_bClientOrigin(m_oParams.hDeviceWindow ? m_oParams.hDeviceWindow : m_oCreation.hFocusWindow, iLeft, iTop);
    D3D9_SSub *poSub = poDest->m_fn_poSub();
    for (ui32x y = 0; y < oMode.Height; ++y) {
        ui32x *puiRow = (ui32x *)(poSub->m_oData.data() + (size_t)y * poSub->m_uiPitch);
        // Signed 64-bit positions keep pixels left of or above the window negative, where unsigned
        // ones would wrap. With the client corner at (100, 50), screen pixel (100, 50) shows frame
        // pixel (0, 0), while (99, 50) gives -1 and turns black.
        i64x llSourceY = (i64x)y - iTop;
        for (ui32x x = 0; x < oMode.Width; ++x) {
            i64x llSourceX = (i64x)x - iLeft;
            bool bInside = llSourceX >= 0 && llSourceY >= 0 && llSourceX < (i64x)oImage.m_uiWidth &&
                           llSourceY < (i64x)oImage.m_uiHeight;
            puiRow[x] = bInside ? oImage.m_fn_uiAt((ui32x)llSourceX, (ui32x)llSourceY) : 0xFF000000u;
        }
    }
    poDest->m_fn_vMarkDirty();
    return D3D_OK;
}

// Scales one colour target onto another with a GL blit, which also handles differing sizes. Source
// and destination must be different surfaces, and the call is refused inside a scene.
HRESULT D3D9_CDevice::StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
                                  IDirect3DSurface9 *pDestSurface, const RECT *pDestRect, D3DTEXTUREFILTERTYPE Filter)
{
    D3D9_fn_vCount("StretchRect");
    HRESULT hInjected;
    if (D3D9_fn_bInjected("StretchRect", hInjected))
        return hInjected;
    D3D9_CSurface *poSource = s_fn_poSurface(pSourceSurface), *poDest = s_fn_poSurface(pDestSurface);
    if (!poSource || !poDest || poSource == poDest || !poSource->m_fn_bIsColourTarget() ||
        !poDest->m_fn_bIsColourTarget() || m_bInScene)
        return D3DERR_INVALIDCALL;
    RECT oSource = pSourceRect ? *pSourceRect : RECT{0, 0, (LONG)poSource->m_uiWidth, (LONG)poSource->m_uiHeight};
    RECT oDest = pDestRect ? *pDestRect : RECT{0, 0, (LONG)poDest->m_uiWidth, (LONG)poDest->m_uiHeight};
    if (!s_fn_bRectIn(oSource, poSource->m_uiWidth, poSource->m_uiHeight) ||
        !s_fn_bRectIn(oDest, poDest->m_uiWidth, poDest->m_uiHeight))
        return D3DERR_INVALIDCALL;
    m_fn_vMakeCurrent();
    GLuint aFramebuffers[2];
    // Two temporary framebuffers carry the blit. Each is first bound as the current framebuffer
    // because m_fn_vAttach takes only the attachment point, and afterwards they are bound to the
    // read and draw sides.
    glGenFramebuffers(2, aFramebuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, aFramebuffers[0]);
    poSource->m_fn_vAttach(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, aFramebuffers[1]);
    poDest->m_fn_vAttach(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, aFramebuffers[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, aFramebuffers[1]);
    // Blits obey the scissor test, so a rectangle left from an earlier Clear would cut the result.
    glDisable(GL_SCISSOR_TEST);
    // Only an explicit linear filter smooths; any other value, including none, picks the nearest
    // pixel.
    glBlitFramebuffer(oSource.left, oSource.top, oSource.right, oSource.bottom, oDest.left, oDest.top, oDest.right,
                      oDest.bottom, GL_COLOR_BUFFER_BIT, Filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, aFramebuffers);
    m_bTargetsDirty = true;
    return D3D_OK;
}

// Fills a rectangle by reading the whole surface as floats, replacing the chosen pixels and
// writing everything back, so pixels outside the rectangle go through a conversion as well. Depth
// surfaces and other pools are refused.
HRESULT D3D9_CDevice::ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color)
{
    D3D9_fn_vCount("ColorFill");
    D3D9_CSurface *poSurface = s_fn_poSurface(pSurface);
    if (!poSurface || poSurface->m_ePool != D3DPOOL_DEFAULT || poSurface->m_fn_bIsDepth())
        return D3DERR_INVALIDCALL;
    RECT oRect = pRect ? *pRect : RECT{0, 0, (LONG)poSurface->m_uiWidth, (LONG)poSurface->m_uiHeight};
    if (!s_fn_bRectIn(oRect, poSurface->m_uiWidth, poSurface->m_uiHeight))
        return D3DERR_INVALIDCALL;
    std::vector<f32x> oRgba;
    if (!poSurface->m_fn_bReadRgba(oRgba))
        return D3DERR_INVALIDCALL;
    // Splits the packed ARGB colour into floats in RGBA order: 0x80FF0000 becomes 1, 0, 0 and an
    // alpha of 128 / 255, about 0.502.
    f32x aColour[4] = {((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                       (color >> 24) / 255.0f};
    for (LONG y = oRect.top; y < oRect.bottom; ++y)
        for (LONG x = oRect.left; x < oRect.right; ++x)
            std::memcpy(&oRgba[4 * ((size_t)y * poSurface->m_uiWidth + (size_t)x)], aColour, 16);
    // Render targets take the pixels back through m_fn_bWriteRgba. Other surfaces are encoded into
    // their system copy and marked, so the GL side is refreshed later.
    if (poSurface->m_fn_bIsColourTarget())
        return poSurface->m_fn_bWriteRgba(oRgba) ? D3D_OK : D3DERR_INVALIDCALL;
    D3D9_SSub *poSub = poSurface->m_fn_poSub();
    D3D9_fn_bEncode(poSurface->m_eFormat, oRgba.data(), poSurface->m_uiWidth, poSurface->m_uiHeight,
                    poSub->m_oData.data(), poSub->m_uiPitch);
    poSurface->m_fn_vMarkDirty();
    return D3D_OK;
}

// ---- targets ----

HRESULT D3D9_CDevice::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 *pRenderTarget)
{
    D3D9_fn_vCount("SetRenderTarget");
    D3D9_CSurface *poSurface = s_fn_poSurface(pRenderTarget);
    // Target 0 must always have a surface, which SetViewport and Clear build on; the others can be
    // emptied with null. At least one target is allowed even if the capabilities report none.
    if (RenderTargetIndex >= std::max<DWORD>(1, m_oCaps.NumSimultaneousRTs) || (RenderTargetIndex == 0 && !poSurface))
        return D3DERR_INVALIDCALL;
    // The surface must be a colour target made by this same device, since GL names from another
    // device's context mean nothing here.
    if (poSurface && (!poSurface->m_fn_bIsColourTarget() || poSurface->m_poDevice != this))
        return D3DERR_INVALIDCALL;
    s_fn_vRebind(m_aTargets[RenderTargetIndex], poSurface);
    m_bTargetsDirty = true;
    if (RenderTargetIndex == 0) {
        // Setting target 0 makes the viewport and the scissor rectangle cover the new target.
        m_oViewport = {0, 0, poSurface->m_uiWidth, poSurface->m_uiHeight, 0.0f, 1.0f};
        m_oScissor = {0, 0, (LONG)poSurface->m_uiWidth, (LONG)poSurface->m_uiHeight};
    }
    return D3D_OK;
}

// An empty slot gives D3DERR_NOTFOUND together with a null output. Otherwise a reference is added
// for the caller.
HRESULT D3D9_CDevice::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 **ppRenderTarget)
{
    D3D9_fn_vCount("GetRenderTarget");
    if (!ppRenderTarget || RenderTargetIndex >= 4)
        return D3DERR_INVALIDCALL;
    *ppRenderTarget = m_aTargets[RenderTargetIndex];
    if (!*ppRenderTarget)
        return D3DERR_NOTFOUND;
    (*ppRenderTarget)->AddRef();
    return D3D_OK;
}

// Null is allowed and removes the depth surface, after which Clear refuses the depth and stencil
// flags. The viewport is left alone, unlike with SetRenderTarget.
HRESULT D3D9_CDevice::SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil)
{
    D3D9_fn_vCount("SetDepthStencilSurface");
    D3D9_CSurface *poSurface = s_fn_poSurface(pNewZStencil);
    if (poSurface && (!poSurface->m_fn_bIsDepth() || poSurface->m_poDevice != this))
        return D3DERR_INVALIDCALL;
    s_fn_vRebind(m_poDepth, poSurface);
    m_bTargetsDirty = true;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface)
{
    D3D9_fn_vCount("GetDepthStencilSurface");
    if (!ppZStencilSurface)
        return D3DERR_INVALIDCALL;
    *ppZStencilSurface = m_poDepth;
    if (!m_poDepth)
        return D3DERR_NOTFOUND;
    m_poDepth->AddRef();
    return D3D_OK;
}

// Binds the drawing framebuffer and brings its attachments up to date if they have changed.
// Returns false when GL calls the combination incomplete, in which case nothing should be drawn.
bool D3D9_CDevice::m_fn_bBindTargets()
{
    // Has to come first: a deferred copy changes the bound framebuffer and its attachments and
    // sets the dirty flag that is tested below.
    m_fn_vMakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, m_uiFramebuffer);
    if (m_bTargetsDirty) {
        GLenum aDraw[4];
        // Empty slots are detached and given GL_NONE, which keeps shader output i on target i:
        // with targets 0 and 2 set, the list is attachment 0, none, attachment 2, none.
        for (ui32x i = 0; i < 4; ++i) {
            GLenum eAttachment = GL_COLOR_ATTACHMENT0 + i;
            if (m_aTargets[i]) {
                m_aTargets[i]->m_fn_vAttach(eAttachment);
                aDraw[i] = eAttachment;
            } else {
                glFramebufferTexture2D(GL_FRAMEBUFFER, eAttachment, GL_TEXTURE_2D, 0, 0);
                aDraw[i] = GL_NONE;
            }
        }
        if (m_poDepth)
            m_poDepth->m_fn_vAttach(GL_DEPTH_STENCIL_ATTACHMENT);
        else
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDrawBuffers(4, aDraw);
        m_bTargetsDirty = false;
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Tells Clear whether every pixel of target 0 will be overwritten. The viewport has to cover the
// target, and then either no rectangles are given or a single one covers it. Two halves of 320 x
// 480 on a 640 x 480 target give false, which costs only the copy that the swap would have saved.
bool D3D9_CDevice::m_fn_bClearCoversTarget(DWORD _dwCount, const RECT *_pRects) const
{
    const LONG lWidth = (LONG)m_aTargets[0]->m_uiWidth, lHeight = (LONG)m_aTargets[0]->m_uiHeight;
    if (m_oViewport.X != 0 || m_oViewport.Y != 0 || (LONG)m_oViewport.Width < lWidth || (LONG)m_oViewport.Height < lHeight)
        return false;
    if (!_dwCount)
        return true;
    for (DWORD i = 0; i < _dwCount; ++i)
        if (_pRects[i].left <= 0 && _pRects[i].top <= 0 && _pRects[i].right >= lWidth && _pRects[i].bottom >= lHeight)
            return true;
    return false;
}

// Clears the chosen buffers inside the viewport, optionally limited to rectangles. Arguments are
// checked even on a lost device, where the call then succeeds without doing anything.
HRESULT D3D9_CDevice::Clear(DWORD Count, const RECT *pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil)
{
    D3D9_fn_vCount("Clear");
    if ((Count && !pRects) || !(Flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        (Flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_poDepth)
        return D3DERR_INVALIDCALL;
    // Only formats with stencil bits may be cleared this way. The check before it has ensured that
    // m_poDepth is not null.
    if ((Flags & D3DCLEAR_STENCIL) && m_poDepth->m_eFormat != D3DFMT_D24S8 && m_poDepth->m_eFormat != D3DFMT_D24X4S4 &&
        m_poDepth->m_eFormat != D3DFMT_D15S1 && m_poDepth->m_eFormat != D3DFMT_D24FS8)
        return D3DERR_INVALIDCALL;
    if (Z < 0.0f || Z > 1.0f)
        return D3DERR_INVALIDCALL;
    if (m_hState != D3D_OK)
        return D3D_OK;
    // Has to happen before m_fn_bBindTargets, because that makes the context current and would
    // carry out the very copy this swap avoids.
    if (m_bFrontPending && m_bFrontSwappable && (Flags & D3DCLEAR_TARGET) && m_aTargets[0] == m_poBackBuffer &&
        m_fn_bClearCoversTarget(Count, pRects)) {
        // Every pixel of the back buffer is about to be replaced: the presented frame becomes
        // the front texture as it is, and the old front texture is cleared as the back buffer.
        std::swap(m_poBackBuffer->m_uiTexture, m_uiFrontTexture);
        m_bFrontPending = false;
        // The back buffer now names a different texture, so the framebuffer's old attachment would
        // point at the presented frame.
        m_bTargetsDirty = true;
    }
    if (!m_fn_bBindTargets())
        return D3DERR_INVALIDCALL;
    // glClear obeys the write masks, whereas a Direct3D clear ignores the render states for them.
    // The masks are opened here, and later drawing has to set its own.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(((Color >> 16) & 255) / 255.0f, ((Color >> 8) & 255) / 255.0f, (Color & 255) / 255.0f,
                 (Color >> 24) / 255.0f);
    glClearDepth(Z);
    glClearStencil((GLint)(Stencil & 0xFF));
    GLbitfield uiMask = ((Flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) |
                        ((Flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                        ((Flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
    // glClear ignores the viewport, so the scissor rectangle stands in for it.
    glEnable(GL_SCISSOR_TEST);
    RECT oViewport = {(LONG)m_oViewport.X, (LONG)m_oViewport.Y, (LONG)(m_oViewport.X + m_oViewport.Width),
                      (LONG)(m_oViewport.Y + m_oViewport.Height)};
    // Without rectangles the loop still runs once and clears the whole viewport. Otherwise each
    // rectangle is cut to the viewport: {600, 400, 700, 500} in 640 x 480 becomes an area of 40 x
    // 80 at (600, 400).
    for (DWORD i = 0; i < std::max<DWORD>(Count, 1); ++i) {
        RECT oRect = oViewport;
        if (Count) {
            oRect.left = std::max(oRect.left, pRects[i].left);
            oRect.top = std::max(oRect.top, pRects[i].top);
            oRect.right = std::min(oRect.right, pRects[i].right);
            oRect.bottom = std::min(oRect.bottom, pRects[i].bottom);
        }
        // A rectangle that lies outside the viewport ends up empty or reversed, and glScissor does
        // not accept negative sizes.
        if (oRect.left >= oRect.right || oRect.top >= oRect.bottom)
            continue;
        glScissor(oRect.left, oRect.top, oRect.right - oRect.left, oRect.bottom - oRect.top);
        glClear(uiMask);
    }
    // A clear changes the top level of targets that generate their own mipmaps, so their lower
    // levels are marked as out of date.
    for (D3D9_CSurface *poTarget : m_aTargets)
        if (poTarget && poTarget->m_poStore && (poTarget->m_poStore->m_dwUsage & D3DUSAGE_AUTOGENMIPMAP))
            poTarget->m_poStore->m_bMipsDirty = true;
    return D3D_OK;
}

// ---- transforms, viewport, material, lights ----

namespace {
// Maps a transform state number to the matrix stored in the device. Numbers 256 to 511 are the
// world matrices, so 257 selects m_aWorld[1]. On false the output pointer is not set and must not
// be used.
bool s_fn_bTransformSlot(D3D9_CDevice *_po, D3DTRANSFORMSTATETYPE _eState, D3DMATRIX *&_rpoMatrix)
{
    ui32x e = _eState;
    if (e == D3DTS_VIEW)
        _rpoMatrix = &_po->m_oView;
    else if (e == D3DTS_PROJECTION)
        _rpoMatrix = &_po->m_oProjection;
    else if (e >= D3DTS_TEXTURE0 && e <= D3DTS_TEXTURE7)
        _rpoMatrix = &_po->m_aTextureMatrix[e - D3DTS_TEXTURE0];
    else if (e >= 256 && e < 512)
        _rpoMatrix = &_po->m_aWorld[e - 256];
    else
        return false;
    return true;
}
} // namespace

HRESULT D3D9_CDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix)
{
    D3D9_fn_vCount("SetTransform");
    D3DMATRIX *poSlot;
    if (!pMatrix || !s_fn_bTransformSlot(this, State, poSlot))
        return D3DERR_INVALIDCALL;
    *poSlot = *pMatrix;
    return D3D_OK;
}

// A pure device does not allow its transforms to be read back. The render, stage and sampler state
// getters apply the same rule.
HRESULT D3D9_CDevice::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix)
{
    D3DMATRIX *poSlot;
    if (!pMatrix || !s_fn_bTransformSlot(this, State, poSlot) || (m_oCreation.BehaviorFlags & D3DCREATE_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    *pMatrix = *poSlot;
    return D3D_OK;
}

HRESULT D3D9_CDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix)
{
    D3D9_fn_vCount("MultiplyTransform");
    D3DMATRIX *poSlot;
    if (!pMatrix || !s_fn_bTransformSlot(this, State, poSlot))
        return D3DERR_INVALIDCALL;
    // The product goes into a separate matrix because the slot is still being read while the
    // result builds up. The given matrix stands on the left, so with Direct3D's row vectors it
    // acts before the transform already set.
    D3DMATRIX oResult = {};
    for (i32x i = 0; i < 4; ++i)
        for (i32x j = 0; j < 4; ++j)
            for (i32x k = 0; k < 4; ++k)
                oResult.m[i][j] += pMatrix->m[i][k] * poSlot->m[k][j];
    *poSlot = oResult;
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetViewport(const D3DVIEWPORT9 *pViewport)
{
    D3D9_fn_vCount("SetViewport");
    if (!pViewport || !m_aTargets[0])
        return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9 &v = *pViewport;
    // The sums are made in 64 bits: X = 0xFFFFFFFF with Width = 2 would wrap to 1 in 32 bits and
    // pass. The depth limits are tested as a negated range, so a NaN is refused too.
    if ((ui64x)v.X + v.Width > m_aTargets[0]->m_uiWidth || (ui64x)v.Y + v.Height > m_aTargets[0]->m_uiHeight ||
        !v.Width || !v.Height || !(v.MinZ >= 0.0f && v.MinZ <= 1.0f) || !(v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    m_oViewport = v;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetViewport(D3DVIEWPORT9 *pViewport)
{
    if (!pViewport)
        return D3DERR_INVALIDCALL;
    *pViewport = m_oViewport;
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetMaterial(const D3DMATERIAL9 *pMaterial)
{
    D3D9_fn_vCount("SetMaterial");
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    m_oMaterial = *pMaterial;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetMaterial(D3DMATERIAL9 *pMaterial)
{
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    *pMaterial = m_oMaterial;
    return D3D_OK;
}

namespace {
// Default for lights that were never set: white, directional and shining along positive z.
D3DLIGHT9 s_fn_oDefaultLight()
{
    D3DLIGHT9 o = {};
    o.Type = D3DLIGHT_DIRECTIONAL;
    o.Diffuse = {1, 1, 1, 0};
    o.Direction = {0, 0, 1};
    return o;
}
} // namespace

HRESULT D3D9_CDevice::SetLight(DWORD Index, const D3DLIGHT9 *pLight)
{
    D3D9_fn_vCount("SetLight");
    // The index limit of 65535 bounds how far the light list can grow. Range is not checked for
    // directional lights, which have none, and a spot light needs 0 <= Theta <= Phi.
    if (!pLight || Index > 0xFFFF || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL ||
        (pLight->Type != D3DLIGHT_DIRECTIONAL && pLight->Range < 0.0f) ||
        (pLight->Type == D3DLIGHT_SPOT && (pLight->Theta < 0.0f || pLight->Phi < pLight->Theta)))
        return D3DERR_INVALIDCALL;
    // Gaps are filled with disabled default lights: setting light 5 on an empty list creates
    // lights 0 to 5. The enable flags grow alongside, since other methods check one size and use
    // both lists.
    if (Index >= m_oLights.size()) {
        m_oLights.resize(Index + 1, s_fn_oDefaultLight());
        m_oLightEnabled.resize(Index + 1, false);
    }
    m_oLights[Index] = *pLight;
    return D3D_OK;
}

// Succeeds for indices that exist only as gap filling as well, and then returns the default light.
// Indices past the end of the list are invalid.
HRESULT D3D9_CDevice::GetLight(DWORD Index, D3DLIGHT9 *pLight)
{
    if (!pLight || Index >= m_oLights.size())
        return D3DERR_INVALIDCALL;
    *pLight = m_oLights[Index];
    return D3D_OK;
}

HRESULT D3D9_CDevice::LightEnable(DWORD Index, BOOL Enable)
{
    D3D9_fn_vCount("LightEnable");
    if (Index > 0xFFFF)
        return D3DERR_INVALIDCALL;
    // Enabling a light that was never set is allowed and creates it with the default values.
    if (Index >= m_oLights.size()) {
        m_oLights.resize(Index + 1, s_fn_oDefaultLight());
        m_oLightEnabled.resize(Index + 1, false);
    }
    // More lights than the device has may be enabled; drawing uses the first eight.
    m_oLightEnabled[Index] = Enable != FALSE;
    return D3D_OK;
}

// An enabled light is reported as 128, not as 1, so callers should test for nonzero and not
// compare with TRUE.
HRESULT D3D9_CDevice::GetLightEnable(DWORD Index, BOOL *pEnable)
{
    if (!pEnable || Index >= m_oLights.size())
        return D3DERR_INVALIDCALL;
    *pEnable = m_oLightEnabled[Index] ? 128 : 0;
    return D3D_OK;
}

// ---- states ----

HRESULT D3D9_CDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    D3D9_fn_vCount("SetRenderState");
    if ((ui32x)State > 255)
        return D3DERR_INVALIDCALL;
    ++D3D9_fn_roHooks().m_aRenderStateSets[State];
    if (D3D9_fn_roHooks().m_bLog)
        D3D9_fn_vLog("SetRenderState " + std::to_string(State) + " " + std::to_string(Value));
    m_aRenderStates[State] = Value;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetRenderState(D3DRENDERSTATETYPE State, DWORD *pValue)
{
    if (!pValue || (ui32x)State > 255 || (m_oCreation.BehaviorFlags & D3DCREATE_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    *pValue = m_aRenderStates[State];
    return D3D_OK;
}

namespace {
// Samplers 0..15 and the displacement-map sampler map onto the 16 slots the device keeps.
bool s_fn_bSampler(DWORD _dwSampler, ui32x &_ruiSlot)
{
    if (_dwSampler < 16) {
        _ruiSlot = _dwSampler;
        return true;
    }
    return false;
}
} // namespace

// An empty slot is a success with a null output, unlike GetRenderTarget, which reports it as not
// found.
HRESULT D3D9_CDevice::GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture)
{
    ui32x uiSlot;
    if (!ppTexture || !s_fn_bSampler(Stage, uiSlot))
        return D3DERR_INVALIDCALL;
    *ppTexture = m_aTextures[uiSlot];
    if (*ppTexture)
        (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture)
{
    D3D9_fn_vCount("SetTexture");
    ui32x uiSlot;
    if (!s_fn_bSampler(Stage, uiSlot))
        return D3DERR_INVALIDCALL;
    D3D9_CTexStore *poStore = D3D9_fn_poStoreOf(pTexture);
    // The texture must be one of this device's, and it must not be in the system-memory or scratch
    // pool, from which Direct3D cannot draw. Null passes and clears the slot.
    if (pTexture && (!poStore || poStore->m_poDevice != this || poStore->m_ePool == D3DPOOL_SYSTEMMEM ||
                     poStore->m_ePool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    // Bound before the old one is unbound, so setting the texture that is already in the slot
    // cannot release it for a moment.
    if (pTexture)
        D3D9_fn_vBindTexture(pTexture);
    if (m_aTextures[uiSlot])
        D3D9_fn_vUnbindTexture(m_aTextures[uiSlot]);
    m_aTextures[uiSlot] = pTexture;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD *pValue)
{
    if (!pValue || Stage >= 8 || (ui32x)Type > 32 || (m_oCreation.BehaviorFlags & D3DCREATE_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    *pValue = m_aStageStates[Stage][Type];
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    D3D9_fn_vCount("SetTextureStageState");
    // Stage state numbers start at 1 and end at 32, within the 33 entries of a row.
    if (Stage >= 8 || (ui32x)Type > 32 || !Type)
        return D3DERR_INVALIDCALL;
    m_aStageStates[Stage][Type] = Value;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD *pValue)
{
    ui32x uiSlot;
    if (!pValue || !s_fn_bSampler(Sampler, uiSlot) || (ui32x)Type > 13 || !Type ||
        (m_oCreation.BehaviorFlags & D3DCREATE_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    *pValue = m_aSamplerStates[uiSlot][Type];
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
    // Calls are counted before validation, so refused ones and those for samplers without effect
    // show up in the count too.
    D3D9_fn_vCount("SetSamplerState");
    ui32x uiSlot;
    // The displacement-map and vertex-texture samplers are accepted and have no effect here.
    if (Sampler == D3DDMAPSAMPLER || (Sampler >= D3DDMAPSAMPLER + 1 && Sampler <= D3DDMAPSAMPLER + 4))
        return (ui32x)Type >= 1 && (ui32x)Type <= 13 ? D3D_OK : D3DERR_INVALIDCALL;
    if (!s_fn_bSampler(Sampler, uiSlot) || (ui32x)Type > 13 || !Type)
        return D3DERR_INVALIDCALL;
    m_aSamplerStates[uiSlot][Type] = Value;
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetScissorRect(const RECT *pRect)
{
    D3D9_fn_vCount("SetScissorRect");
    // An empty rectangle is allowed and a reversed one is not. The target's size is not checked,
    // so the stored rectangle may reach beyond it.
    if (!pRect || pRect->left > pRect->right || pRect->top > pRect->bottom)
        return D3DERR_INVALIDCALL;
    m_oScissor = *pRect;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetScissorRect(RECT *pRect)
{
    if (!pRect)
        return D3DERR_INVALIDCALL;
    *pRect = m_oScissor;
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetSoftwareVertexProcessing(BOOL bSoftware)
{
    D3D9_fn_vCount("SetSoftwareVertexProcessing");
    // Only a device created with mixed vertex processing can switch at run time; the others keep
    // the mode they were created with.
    if (!(m_oCreation.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING))
        return D3DERR_INVALIDCALL;
    m_bSoftwareVp = bSoftware != FALSE;
    return D3D_OK;
}

BOOL D3D9_CDevice::GetSoftwareVertexProcessing() { return m_bSoftwareVp; }

// ---- declarations, shaders, streams ----

HRESULT D3D9_CDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
                                              IDirect3DVertexDeclaration9 **ppDecl)
{
    D3D9_fn_vCount("CreateVertexDeclaration");
    if (!pVertexElements || !ppDecl)
        return D3DERR_INVALIDCALL;
    *ppDecl = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateVertexDeclaration", hResult))
        return hResult;
    std::vector<D3DVERTEXELEMENT9> oElements;
    // Walks the elements up to the end marker, whose stream number is 0xFF. The marker is
    // recognised before the checks and is not stored with the elements.
    for (ui32x i = 0;; ++i) {
        const D3DVERTEXELEMENT9 &e = pVertexElements[i];
        if (e.Stream == 0xFF)
            break;
        // An application that forgets the end marker is stopped by the length limit. Stream, type,
        // usage and index are bounded, and offsets have to be multiples of 4.
        if (i >= MAXD3DDECLLENGTH || e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Usage > D3DDECLUSAGE_SAMPLE ||
            e.UsageIndex >= 16 || e.Offset % 4)
            return D3DERR_INVALIDCALL;
        // A usage and index pair, such as texture coordinate 0, may occur once in the whole
        // declaration, even across different streams.
        for (const D3DVERTEXELEMENT9 &o : oElements)
            if (o.Usage == e.Usage && o.UsageIndex == e.UsageIndex)
                return D3DERR_INVALIDCALL;
        oElements.push_back(e);
    }
    auto poDecl = new D3D9_CDeclaration(this, std::move(oElements));
    *ppDecl = poDecl;
    return D3D_OK;
}

// A declaration and an FVF code exclude each other, and the one set last wins. Setting a
// declaration clears the FVF, while setting null leaves it as it was.
HRESULT D3D9_CDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl)
{
    D3D9_fn_vCount("SetVertexDeclaration");
    s_fn_vRebind(m_poDeclaration, static_cast<D3D9_CDeclaration *>(pDecl));
    if (pDecl)
        m_dwFvf = 0;
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl)
{
    if (!ppDecl)
        return D3DERR_INVALIDCALL;
    *ppDecl = m_poDeclaration;
    if (m_poDeclaration)
        m_poDeclaration->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetFVF(DWORD FVF)
{
    D3D9_fn_vCount("SetFVF");
    std::vector<D3DVERTEXELEMENT9> oElements;
    // The conversion serves only to check the code here, so its elements are dropped. Nothing
    // changes when it fails.
    if (FVF && !D3D9_fn_bFvfToElements(FVF, oElements, nullptr))
        return D3DERR_INVALIDCALL;
    m_dwFvf = FVF;
    // Counterpart of SetVertexDeclaration: a real code takes the declaration's place, while 0
    // clears only the code and leaves the declaration bound.
    if (FVF)
        s_fn_vRebind(m_poDeclaration, (D3D9_CDeclaration *)nullptr);
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetFVF(DWORD *pFVF)
{
    if (!pFVF)
        return D3DERR_INVALIDCALL;
    *pFVF = m_dwFvf;
    return D3D_OK;
}

namespace {
// A token stream: a version token of the right kind first, the end token last, at most 64K tokens.
bool s_fn_bTokens(const DWORD *_pFunction, bool _bVertex, std::vector<DWORD> &_roTokens)
{
    // The upper half of the version token tells the kind: vertex shader 3.0 starts with 0xFFFE0300
    // and pixel shader 2.0 with 0xFFFF0200, so a shader of the wrong kind is refused at once.
    if (!_pFunction || (_pFunction[0] & 0xFFFF0000) != (_bVertex ? 0xFFFE0000u : 0xFFFF0000u))
        return false;
    // The caller gives no length, so the end token alone stops the copy, and it is copied along.
    // The limit ends the search when no such token turns up.
    for (size_t i = 0; i < 65536; ++i) {
        _roTokens.push_back(_pFunction[i]);
        if (_pFunction[i] == 0x0000FFFF)
            return true;
    }
    return false;
}
} // namespace

HRESULT D3D9_CDevice::CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **ppShader)
{
    D3D9_fn_vCount("CreateVertexShader");
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateVertexShader", hResult))
        return hResult;
    std::vector<DWORD> oTokens;
    D3D9_IShaderLinker *poLinker = D3D9_fn_poShaderLinker();
    // The token check comes first, which guarantees that oTokens[0] exists for the version tests.
    // The low half of that token holds major and minor version, so 0x0300 is refused on a device
    // offering 0x0200. Without a linker no shader can be created.
    if (!s_fn_bTokens(pFunction, true, oTokens) || !poLinker ||
        D3DSHADER_VERSION_MAJOR(oTokens[0]) > D3DSHADER_VERSION_MAJOR(m_oCaps.VertexShaderVersion) ||
        (oTokens[0] & 0xFFFF) > (m_oCaps.VertexShaderVersion & 0xFFFF) ||
        !poLinker->m_fn_bAccept(oTokens.data(), oTokens.size(), true))
        return D3DERR_INVALIDCALL;
    *ppShader = new D3D9_CVertexShader(this, std::move(oTokens));
    return D3D_OK;
}

// Null is accepted and unbinds the shader, which returns vertex processing to the fixed-function
// path.
HRESULT D3D9_CDevice::SetVertexShader(IDirect3DVertexShader9 *pShader)
{
    D3D9_fn_vCount("SetVertexShader");
    s_fn_vRebind(m_poVertexShader, static_cast<D3D9_CVertexShader *>(pShader));
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetVertexShader(IDirect3DVertexShader9 **ppShader)
{
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = m_poVertexShader;
    if (m_poVertexShader)
        m_poVertexShader->AddRef();
    return D3D_OK;
}

// Works like CreateVertexShader, with the pixel shader token and capability. A single comparison
// of the low half covers both major and minor version.
HRESULT D3D9_CDevice::CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **ppShader)
{
    D3D9_fn_vCount("CreatePixelShader");
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreatePixelShader", hResult))
        return hResult;
    std::vector<DWORD> oTokens;
    D3D9_IShaderLinker *poLinker = D3D9_fn_poShaderLinker();
    if (!s_fn_bTokens(pFunction, false, oTokens) || !poLinker ||
        (oTokens[0] & 0xFFFF) > (m_oCaps.PixelShaderVersion & 0xFFFF) ||
        !poLinker->m_fn_bAccept(oTokens.data(), oTokens.size(), false))
        return D3DERR_INVALIDCALL;
    *ppShader = new D3D9_CPixelShader(this, std::move(oTokens));
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetPixelShader(IDirect3DPixelShader9 *pShader)
{
    D3D9_fn_vCount("SetPixelShader");
    s_fn_vRebind(m_poPixelShader, static_cast<D3D9_CPixelShader *>(pShader));
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetPixelShader(IDirect3DPixelShader9 **ppShader)
{
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = m_poPixelShader;
    if (m_poPixelShader)
        m_poPixelShader->AddRef();
    return D3D_OK;
}

namespace {
// Shared body of the constant setters. _uiWidth is the number of values per register, so start 4
// and count 2 at width 4 write elements 16 to 23. The call is counted and logged before the check,
// so refused ones are recorded as well.
template <class T>
HRESULT s_fn_hSetConstants(const char *_szName, std::vector<T> &_roFile, ui32x _uiWidth, UINT _uiStart, const T *_pData,
                           UINT _uiCount)
{
    D3D9_fn_vCount(_szName);
    if (D3D9_fn_roHooks().m_bLog)
        D3D9_fn_vLog(std::string(_szName) + " " + std::to_string(_uiStart) + " " + std::to_string(_uiCount));
    // The sum is made in 64 bits so that a large start cannot wrap into range. A request that runs
    // past the end is refused as a whole and writes nothing.
    if (!_pData || ((ui64x)_uiStart + _uiCount) * _uiWidth > _roFile.size())
        return D3DERR_INVALIDCALL;
    std::copy(_pData, _pData + (size_t)_uiCount * _uiWidth, _roFile.begin() + (size_t)_uiStart * _uiWidth);
    return D3D_OK;
}
// Shared body of the constant getters, with the same range rule but without counting or logging.
template <class T>
HRESULT s_fn_hGetConstants(const std::vector<T> &_roFile, ui32x _uiWidth, UINT _uiStart, T *_pData, UINT _uiCount)
{
    if (!_pData || ((ui64x)_uiStart + _uiCount) * _uiWidth > _roFile.size())
        return D3DERR_INVALIDCALL;
    // The check above has shown that start plus count fits the file, so the 32-bit sum here cannot
    // wrap.
    std::copy(_roFile.begin() + (size_t)_uiStart * _uiWidth, _roFile.begin() + (size_t)(_uiStart + _uiCount) * _uiWidth,
              _pData);
    return D3D_OK;
}
} // namespace

// The wrappers choose the file and the register width: 4 for float and integer registers, 1 for
// boolean ones. The constructor made 16 integer and 16 boolean registers for each kind of shader.
HRESULT D3D9_CDevice::SetVertexShaderConstantF(UINT a, const float *p, UINT n) { return s_fn_hSetConstants("SetVertexShaderConstantF", m_aVsFloat, 4, a, p, n); }
HRESULT D3D9_CDevice::GetVertexShaderConstantF(UINT a, float *p, UINT n) { return s_fn_hGetConstants(m_aVsFloat, 4, a, p, n); }
HRESULT D3D9_CDevice::SetVertexShaderConstantI(UINT a, const int *p, UINT n) { return s_fn_hSetConstants("SetVertexShaderConstantI", m_aVsInt, 4, a, p, n); }
HRESULT D3D9_CDevice::GetVertexShaderConstantI(UINT a, int *p, UINT n) { return s_fn_hGetConstants(m_aVsInt, 4, a, p, n); }
HRESULT D3D9_CDevice::SetVertexShaderConstantB(UINT a, const BOOL *p, UINT n) { return s_fn_hSetConstants("SetVertexShaderConstantB", m_aVsBool, 1, a, p, n); }
HRESULT D3D9_CDevice::GetVertexShaderConstantB(UINT a, BOOL *p, UINT n) { return s_fn_hGetConstants(m_aVsBool, 1, a, p, n); }
HRESULT D3D9_CDevice::SetPixelShaderConstantF(UINT a, const float *p, UINT n) { return s_fn_hSetConstants("SetPixelShaderConstantF", m_aPsFloat, 4, a, p, n); }
HRESULT D3D9_CDevice::GetPixelShaderConstantF(UINT a, float *p, UINT n) { return s_fn_hGetConstants(m_aPsFloat, 4, a, p, n); }
HRESULT D3D9_CDevice::SetPixelShaderConstantI(UINT a, const int *p, UINT n) { return s_fn_hSetConstants("SetPixelShaderConstantI", m_aPsInt, 4, a, p, n); }
HRESULT D3D9_CDevice::GetPixelShaderConstantI(UINT a, int *p, UINT n) { return s_fn_hGetConstants(m_aPsInt, 4, a, p, n); }
HRESULT D3D9_CDevice::SetPixelShaderConstantB(UINT a, const BOOL *p, UINT n) { return s_fn_hSetConstants("SetPixelShaderConstantB", m_aPsBool, 1, a, p, n); }
HRESULT D3D9_CDevice::GetPixelShaderConstantB(UINT a, BOOL *p, UINT n) { return s_fn_hGetConstants(m_aPsBool, 1, a, p, n); }

HRESULT D3D9_CDevice::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes,
                                      UINT Stride)
{
    D3D9_fn_vCount("SetStreamSource");
    auto poBuffer = static_cast<D3D9_CVertexBuffer *>(pStreamData);
    // At least one stream is allowed even if the capabilities report none, and at most 16, the
    // number of slots. Strides up to 255 pass whatever the capabilities say.
    if (StreamNumber >= std::min<DWORD>(16, std::max<DWORD>(1, m_oCaps.MaxStreams)) || OffsetInBytes % 4 ||
        Stride > std::max<DWORD>(255, m_oCaps.MaxStreamStride) || (poBuffer && poBuffer->m_poDevice != this))
        return D3DERR_INVALIDCALL;
    // Null empties the slot, but the offset and stride given with it are still stored.
    s_fn_vRebind(m_aStreams[StreamNumber].m_poBuffer, poBuffer);
    m_aStreams[StreamNumber].m_uiOffset = OffsetInBytes;
    m_aStreams[StreamNumber].m_uiStride = Stride;
    return D3D_OK;
}

// All three outputs are required. The index is checked against the 16 slots and not against the
// capabilities, so a slot that SetStreamSource refuses can still be read and appears empty.
HRESULT D3D9_CDevice::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 **ppStreamData, UINT *pOffsetInBytes,
                                      UINT *pStride)
{
    if (StreamNumber >= 16 || !ppStreamData || !pOffsetInBytes || !pStride)
        return D3DERR_INVALIDCALL;
    *ppStreamData = m_aStreams[StreamNumber].m_poBuffer;
    if (*ppStreamData)
        (*ppStreamData)->AddRef();
    *pOffsetInBytes = m_aStreams[StreamNumber].m_uiOffset;
    *pStride = m_aStreams[StreamNumber].m_uiStride;
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetIndices(IDirect3DIndexBuffer9 *pIndexData)
{
    D3D9_fn_vCount("SetIndices");
    auto poBuffer = static_cast<D3D9_CIndexBuffer *>(pIndexData);
    // A buffer from another device is refused before the current binding is touched; null unbinds.
    if (poBuffer && poBuffer->m_poDevice != this)
        return D3DERR_INVALIDCALL;
    s_fn_vRebind(m_poIndices, poBuffer);
    return D3D_OK;
}

HRESULT D3D9_CDevice::GetIndices(IDirect3DIndexBuffer9 **ppIndexData)
{
    if (!ppIndexData)
        return D3DERR_INVALIDCALL;
    *ppIndexData = m_poIndices;
    if (m_poIndices)
        m_poIndices->AddRef();
    return D3D_OK;
}

HRESULT D3D9_CDevice::SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9 *pCursorBitmap)
{
    D3D9_fn_vCount("SetCursorProperties");
    HRESULT hResult;
    if (D3D9_fn_bInjected("SetCursorProperties", hResult))
        return hResult;
    D3DSURFACE_DESC oDesc;
    // The hot spot has to lie inside the bitmap, which must be A8R8G8B8. The null test comes first
    // because the description is read through the pointer.
    if (!pCursorBitmap || FAILED(pCursorBitmap->GetDesc(&oDesc)) || oDesc.Format != D3DFMT_A8R8G8B8 || XHotSpot >= oDesc.Width ||
        YHotSpot >= oDesc.Height)
        return D3DERR_INVALIDCALL;
    D3D9_SImage oImage;
    if (!D3D9_fn_bReadSurface(pCursorBitmap, oImage))
        return D3DERR_INVALIDCALL;
    // Reached only when all checks and the read have succeeded, so the counter counts accepted
    // cursors. The pixels are copied, so the application may change or release its bitmap
    // afterwards.
    m_oCursor.m_uiPropertiesSet++;
    m_oCursor.m_uiHotSpotX = XHotSpot;
    m_oCursor.m_uiHotSpotY = YHotSpot;
    m_oCursor.m_uiWidth = oImage.m_uiWidth;
    m_oCursor.m_uiHeight = oImage.m_uiHeight;
    m_oCursor.m_oPixels = oImage.m_oPixels;
    return D3D_OK;
}

// Returns the previous visibility, not the new one, so a caller can restore it later.
BOOL D3D9_CDevice::ShowCursor(BOOL bShow)
{
    D3D9_fn_vCount("ShowCursor");
    BOOL bWas = m_oCursor.m_bShown ? TRUE : FALSE;
    m_oCursor.m_bShown = bShow != FALSE;
    return bWas;
}

// Returns a copy of the cursor state, so later calls on the device do not change what the caller
// holds. A null device gives a default-constructed state.
D3D9_SCursorState D3D9_fn_oCursorState(IDirect3DDevice9 *_poDevice)
{
    return _poDevice ? static_cast<D3D9_CDevice *>(_poDevice)->m_oCursor : D3D9_SCursorState();
}

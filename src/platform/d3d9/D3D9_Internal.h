// Inside the Direct3D 9 stand-in: the objects behind the interfaces and what they share.
// Everything here runs on the thread that owns the device's GL context.
#pragma once
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3D9_Test.h"
#include <epoxy/gl.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Objects behind the Direct3D 9 interfaces: each keeps its data in system memory and a GL object
// that follows it. Locks change the system copy, and the prepare methods of textures and buffers
// upload the changes when the GL object is wanted. The device holds the whole pipeline state in
// plain arrays and pointers, and its draw calls turn that state into GL state, a program and
// uniforms. Objects count references and device bindings separately, and surfaces or volumes
// inside a texture lean on that texture for their lifetime. Work that touches GL starts by making
// the device's context current, which also settles a waiting present.
class D3D9_CDevice;
class D3D9_CTexStore;

// Counts a call (and logs it when the log is on); true when an injected failure answers it.
void D3D9_fn_vCount(const char *_szMethod);
// The result code travels through the reference and the bool says whether there is one, so a
// caller can return the code at once instead of doing its own work.
bool D3D9_fn_bInjected(const char *_szMethod, HRESULT &_rhResult);
void D3D9_fn_vLog(const std::string &_roLine);
// Takes a count because one GL call can create or delete several objects; creations and deletions
// have to be reported alike for the tally to balance.
void D3D9_fn_vGlCreated(i32x _iCount = 1);
void D3D9_fn_vGlDeleted(i32x _iCount = 1);

// Public references (AddRef/Release) and the device's own bindings keep an object alive; the
// public count is the one AddRef and Release report, as Direct3D 9 keeps bindings out of it.
struct D3D9_SLife {
    // Starts at 1: the creator receives the object already holding its own reference, so handing
    // it out needs no extra AddRef.
    ui32x m_uiRef = 1;
    // Starts at 0 and is raised by the bind methods. A public count of 0 with a binding left means
    // the object is still in use by the device.
    ui32x m_uiBind = 0;
};

// One level of one face (or one volume level): system memory the locks hand out.
struct D3D9_SSub {
    // Depth defaults to 1, so sizes computed as slices times depth also hold for flat images.
    ui32x m_uiWidth = 0, m_uiHeight = 0, m_uiDepth = 1;
    // Both are byte counts. For compressed formats a row means a row of 4x4 blocks: 8 pixels at 8
    // bytes per block are 2 blocks, thus 16 bytes.
    ui32x m_uiPitch = 0, m_uiSlicePitch = 0;
    // Locks hand out pointers into this vector, so it must not be resized while m_bLocked is set;
    // a reallocation would leave the caller writing to freed memory.
    std::vector<ui8x> m_oData;
    bool m_bLocked = false;
    // Kept from the lock because the unlock calls take no flags, yet what an unlock has to do can
    // depend on them.
    DWORD m_dwLockFlags = 0;
};

// One class plays two roles: a standalone surface with its own memory and GL object, or a view of
// one texture level whose data lives in a D3D9_CTexStore. Code using the members must know which
// role it has, since the other role's fields keep their defaults.
class D3D9_CSurface final : public IDirect3DSurface9 {
public:
    enum EKind { KIND_LEVEL, KIND_RENDERTARGET, KIND_DEPTH, KIND_OFFSCREEN, KIND_BACKBUFFER, KIND_AUTODEPTH };
    // Builds a standalone surface from explicit properties; no store or container is involved.
    D3D9_CSurface(D3D9_CDevice *_poDevice, EKind _eKind, D3DFORMAT _eFormat, D3DPOOL _ePool, DWORD _dwUsage,
                  ui32x _uiWidth, ui32x _uiHeight, D3DMULTISAMPLE_TYPE _eMulti, DWORD _dwQuality, bool _bLockable);
    // Builds a level surface. Only the position is passed, because size, format, pool and usage
    // can be read from the store.
    D3D9_CSurface(D3D9_CTexStore *_poStore, IUnknown *_poContainer, ui32x _uiFace, ui32x _uiLevel);
    ~D3D9_CSurface() override;

    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    ui32x AddRef() override;
    ui32x Release() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    // Priorities are dropped: the setter reports 0 as the previous value and the getter reports 0
    // whatever was set.
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    // Does nothing, so a preload does not bring an upload forward.
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void **ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC *pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    // Each bind needs exactly one unbind. A missing unbind keeps the object alive for good, and an
    // extra one would wrap the unsigned count.
    void m_fn_vBind();
    void m_fn_vUnbind();
    // GL side: a colour texture (level of a 2D texture or a cube face) or a renderbuffer.
    bool m_fn_bIsColourTarget() const;
    // The kind alone is not enough: a level of a depth texture has KIND_LEVEL like any other
    // level, so m_bDepthLevel marks it.
    bool m_fn_bIsDepth() const { return m_eKind == KIND_DEPTH || m_eKind == KIND_AUTODEPTH || m_bDepthLevel; }
    void m_fn_vAttach(GLenum _eAttachment);
    // Delivers four floats per pixel in the order red, green, blue, alpha, tightly packed, so
    // pixel i starts at 4 * i. Check the result before using the vector.
    bool m_fn_bReadRgba(std::vector<f32x> &_roRgba); // render targets: pixels, row 0 the top
    bool m_fn_bWriteRgba(const std::vector<f32x> &_roRgba);
    // The memory behind the surface: a level surface has it in the store, a standalone one in
    // m_oOwnSub.
    D3D9_SSub *m_fn_poSub();
    void m_fn_vMarkDirty();
    void m_fn_vReleaseGl();
    void m_fn_vCreateGl();

    D3D9_CDevice *m_poDevice;
    EKind m_eKind;
    D3DFORMAT m_eFormat;
    D3DPOOL m_ePool;
    DWORD m_dwUsage;
    ui32x m_uiWidth, m_uiHeight;
    D3DMULTISAMPLE_TYPE m_eMulti;
    DWORD m_dwQuality;
    bool m_bLockable;
    bool m_bDepthLevel = false;
    D3D9_SLife m_oLife;
    // Level surfaces forward references to their container.
    D3D9_CTexStore *m_poStore = nullptr;
    // Kept beside the store because the store is no COM object: AddRef and Release need the
    // interface of the texture around it.
    IUnknown *m_poContainer = nullptr;
    // Together they select one entry of the store's m_oSubs; both stay 0 for a standalone surface.
    ui32x m_uiFace = 0, m_uiLevel = 0;
    // Standalone surfaces.
    D3D9_SSub m_oOwnSub;
    // Zero stands for no object, a name GL never gives out.
    GLuint m_uiTexture = 0, m_uiRenderbuffer = 0;
    // Holds pixels as floats between lock and unlock, because a render target's current content
    // lives in GL and not in system memory.
    std::vector<f32x> m_oLockScratch; // render-target locks: read back, written on unlock
};

// A view of one level of a volume texture. It has no count of its own, so it cannot outlive the
// texture that contains it.
class D3D9_CVolume final : public IDirect3DVolume9 {
public:
    // Stores the pointers without taking a reference; a reference to the container here would be a
    // cycle that never ends.
    D3D9_CVolume(D3D9_CTexStore *_poStore, IUnknown *_poContainer, ui32x _uiLevel)
        : m_poStore(_poStore), m_poContainer(_poContainer), m_uiLevel(_uiLevel) {}
    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    ui32x AddRef() override { return m_poContainer->AddRef(); }
    // Returns the container's count. If this was the last reference, the texture and this volume
    // with it may be gone on return, so nothing may touch the object afterwards.
    ui32x Release() override { return m_poContainer->Release(); }
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT GetDesc(D3DVOLUME_DESC *pDesc) override;
    HRESULT LockBox(D3DLOCKED_BOX *pLockedVolume, const D3DBOX *pBox, DWORD Flags) override;
    HRESULT UnlockBox() override;
    D3D9_CTexStore *m_poStore;
    IUnknown *m_poContainer;
    ui32x m_uiLevel;
};

// What 2D, cube and volume textures share: levels, system copies and the GL texture.
class D3D9_CTexStore {
public:
    // The owner is the interface object around the store; it is passed in so that surfaces and
    // volumes can forward their references to it.
    D3D9_CTexStore(D3D9_CDevice *_poDevice, IUnknown *_poOwner, D3DRESOURCETYPE _eType, ui32x _uiWidth,
                   ui32x _uiHeight, ui32x _uiDepth, ui32x _uiLevels, DWORD _dwUsage, D3DFORMAT _eFormat,
                   D3DPOOL _ePool);
    ~D3D9_CTexStore();
    // Static, so that a level count can be worked out from the size alone before a store exists.
    static ui32x s_fn_uiFullLevels(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth);
    // Cube textures have six faces, everything else has one, which lets the 2D and volume cases
    // use the same indexing with face 0.
    ui32x m_fn_uiFaces() const { return m_eType == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
    D3D9_SSub *m_fn_poSub(ui32x _uiFace, ui32x _uiLevel);
    // Takes a box so that one routine can serve rectangles as well as volumes; a rectangle is a
    // box one slice deep. The slice pitch matters only when there is more than one slice.
    HRESULT m_fn_hLock(ui32x _uiFace, ui32x _uiLevel, const D3DBOX *_poBox, DWORD _dwFlags, void **_ppBits,
                       ui32x *_puiPitch, ui32x *_puiSlice);
    HRESULT m_fn_hUnlock(ui32x _uiFace, ui32x _uiLevel);
    // The store keeps ownership through m_oSurfaces, so callers must never delete the result; they
    // may hold it only as long as the texture lives.
    D3D9_CSurface *m_fn_poSurface(ui32x _uiFace, ui32x _uiLevel);
    D3D9_CVolume *m_fn_poVolume(ui32x _uiLevel);
    GLenum m_fn_eGlTarget() const;
    // Call it before sampling and use the name it returns: m_uiTexture may still be 0 or out of
    // date until then.
    GLuint m_fn_uiPrepare(); // uploads what changed; the GL texture to sample
    void m_fn_vReleaseGl();
    // True for depth textures as well as colour ones, because either usage bit is enough. Where
    // only colour is meant, this test does not suffice.
    bool m_fn_bIsRenderTarget() const { return (m_dwUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0; }

    D3D9_CDevice *m_poDevice;
    IUnknown *m_poOwner;
    D3DRESOURCETYPE m_eType;
    ui32x m_uiWidth, m_uiHeight, m_uiDepth, m_uiLevels;
    DWORD m_dwUsage;
    D3DFORMAT m_eFormat;
    D3DPOOL m_ePool;
    D3D9_SLife m_oLife;
    // Faces lie one after another, each with its full chain. With 4 levels, face 2 level 1 is
    // entry 2 * 4 + 1 = 9, and a cube has 24 entries.
    std::vector<D3D9_SSub> m_oSubs; // face * levels + level
    // Held by pointer, so a surface keeps its address even if the vector moves its elements.
    std::vector<std::unique_ptr<D3D9_CSurface>> m_oSurfaces;
    std::vector<std::unique_ptr<D3D9_CVolume>> m_oVolumes;
    GLuint m_uiTexture = 0;
    // Starts true because a new store has no GL texture yet; nothing in system memory has been
    // uploaded.
    bool m_bDirty = true;
    bool m_bMipsDirty = false;
    DWORD m_dwLod = 0;
};

// Only declared here, so users of this header can pass these textures by pointer but cannot reach
// their members; D3D9_fn_poStoreOf leads to the shared part instead.
template <class TInterface> class D3D9_CTextureT;
typedef D3D9_CTextureT<IDirect3DTexture9> D3D9_CTexture;
typedef D3D9_CTextureT<IDirect3DCubeTexture9> D3D9_CCubeTexture;
typedef D3D9_CTextureT<IDirect3DVolumeTexture9> D3D9_CVolumeTexture;
// The store behind any base texture the device made.
D3D9_CTexStore *D3D9_fn_poStoreOf(IDirect3DBaseTexture9 *_poTexture);

// Vertex and index buffers differ only in interface, description and the meaning of one number, so
// both come from this template. System memory is the master copy and the GL buffer is refreshed
// from it on demand.
template <class TInterface, class TDesc> class D3D9_CBufferT final : public TInterface {
public:
    // The fourth argument is the FVF code for a vertex buffer and the D3DFORMAT for an index
    // buffer; the interface type decides how to read it.
    D3D9_CBufferT(D3D9_CDevice *_poDevice, UINT _uiLength, DWORD _dwUsage, DWORD _dwFvfOrFormat, D3DPOOL _ePool);
    ~D3D9_CBufferT() override;
    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    ui32x AddRef() override;
    ui32x Release() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override;
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(TDesc *pDesc) override;
    // Raises only the binding count, so the value AddRef and Release report does not change.
    void m_fn_vBind() { ++m_oLife.m_uiBind; }
    void m_fn_vUnbind();
    // Draw code has to take the buffer name from here and not from m_uiBuffer, or it could draw
    // with stale data.
    GLuint m_fn_uiPrepare(); // the GL buffer with every change uploaded
    void m_fn_vReleaseGl();

    D3D9_CDevice *m_poDevice;
    UINT m_uiLength;
    DWORD m_dwUsage;
    DWORD m_dwFvfOrFormat;
    D3DPOOL m_ePool;
    D3D9_SLife m_oLife;
    std::vector<ui8x> m_oData;
    // A count and not a flag as for surfaces, because Direct3D 9 lets a buffer be locked again
    // before the first unlock.
    ui32x m_uiLocks = 0;
    // Begin equal to end means nothing waits for upload, the state of a new buffer. There is one
    // range only, so changes at bytes 16 to 32 and 64 to 80 need a range of 16 to 80.
    ui32x m_uiDirtyBegin = 0, m_uiDirtyEnd = 0;
    GLuint m_uiBuffer = 0;
};
typedef D3D9_CBufferT<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> D3D9_CVertexBuffer;
typedef D3D9_CBufferT<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> D3D9_CIndexBuffer;

// An immutable list of vertex elements with the usual two counts; it has no GL object, since the
// elements are only read when a draw sets up its attributes.
class D3D9_CDeclaration final : public IDirect3DVertexDeclaration9 {
public:
    D3D9_CDeclaration(D3D9_CDevice *_poDevice, std::vector<D3DVERTEXELEMENT9> _oElements);
    ~D3D9_CDeclaration() override;
    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    // Reports the new public count; bindings held by the device are left out of the number.
    ui32x AddRef() override { return ++m_oLife.m_uiRef; }
    ui32x Release() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements) override;
    void m_fn_vBind() { ++m_oLife.m_uiBind; }
    void m_fn_vUnbind();
    D3D9_CDevice *m_poDevice;
    // Without the marker the vector's size is the number of real elements and loops need no end
    // test, whereas arrays at the Direct3D interface end with D3DDECL_END.
    std::vector<D3DVERTEXELEMENT9> m_oElements; // without the end marker
    D3D9_SLife m_oLife;
};

// Keeps a shader as its token stream. Vertex and pixel shaders share the code and differ only in
// the interface.
template <class TInterface> class D3D9_CShaderT final : public TInterface {
public:
    D3D9_CShaderT(D3D9_CDevice *_poDevice, std::vector<DWORD> _oTokens);
    ~D3D9_CShaderT() override;
    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    ui32x AddRef() override { return ++m_oLife.m_uiRef; }
    ui32x Release() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT GetFunction(void *pData, UINT *pSizeOfData) override;
    void m_fn_vBind() { ++m_oLife.m_uiBind; }
    void m_fn_vUnbind();
    D3D9_CDevice *m_poDevice;
    // A private copy, as the application may free its array after creation. One token is 4 bytes,
    // which matters where the interface counts bytes.
    std::vector<DWORD> m_oTokens;
    D3D9_SLife m_oLife;
};
typedef D3D9_CShaderT<IDirect3DVertexShader9> D3D9_CVertexShader;
typedef D3D9_CShaderT<IDirect3DPixelShader9> D3D9_CPixelShader;

// Where a vertex element lands: fixed attribute locations shared with generated programs.
enum {
    // Texture coordinate set n takes location 7 + n, so eight sets fill 7 to 14 and the tangent
    // follows at 15. The 16 locations are the number GL guarantees; changing one means changing
    // the generated programs too.
    D3D9_ATTR_POSITION = 0, D3D9_ATTR_BLENDWEIGHT = 1, D3D9_ATTR_BLENDINDICES = 2, D3D9_ATTR_NORMAL = 3,
    D3D9_ATTR_PSIZE = 4, D3D9_ATTR_COLOR0 = 5, D3D9_ATTR_COLOR1 = 6, D3D9_ATTR_TEXCOORD0 = 7,
    D3D9_ATTR_TANGENT = 15, D3D9_ATTR_COUNT = 16
};
// Elements of an FVF code (stream 0) in declaration form; empty for an invalid code.
bool D3D9_fn_bFvfToElements(DWORD _dwFvf, std::vector<D3DVERTEXELEMENT9> &_roElements, ui32x *_puiStride);
ui32x D3D9_fn_uiDeclTypeSize(ui32x _uiType);
i32x D3D9_fn_iAttributeOf(const D3DVERTEXELEMENT9 &_roElement);

class D3D9_CDirect3D;
struct D3D9_SGlContext;

// The state key of a fixed-function program: only what changes the generated code.
struct D3D9_SFixedKey {
    // Has no initialiser, so each byte must be written before the key is compared or hashed. A
    // stray byte would make equal states look different and build the same program again.
    ui8x m_aBytes[96];
    bool operator==(const D3D9_SFixedKey &_ro) const;
};
struct D3D9_SFixedKeyHash {
    // Must depend on nothing that operator== ignores, otherwise equal keys could land in different
    // buckets and the lookup would miss.
    size_t operator()(const D3D9_SFixedKey &_ro) const;
};
struct D3D9_SProgram {
    GLuint m_uiProgram = 0;
    // Remembers locations by name, so GL need not be asked on each draw. The entries belong to
    // this program and mean nothing for another.
    std::unordered_map<std::string, GLint> m_oUniforms;
    // GL gives -1 for a uniform the linker removed and ignores writes to it, so unused uniforms
    // need no special handling.
    GLint m_fn_iUniform(const char *_szName);
};
// Generated sources for a key (the generator lives in D3D9_FixedFunction.cpp).
void D3D9_fn_vGenerateFixedFunction(const D3D9_SFixedKey &_roKey, std::string &_roVertex, std::string &_roFragment);

class D3D9_CDevice final : public IDirect3DDevice9 {
public:
    // Takes only what cannot fail; work that needs an error code belongs to m_fn_hInitialize.
    D3D9_CDevice(D3D9_CDirect3D *_poDirect3D, UINT _uiAdapter, D3DDEVTYPE _eType, HWND _hFocus, DWORD _dwBehavior,
                 const D3D9_SProfile &_roProfile);
    ~D3D9_CDevice() override;
    // Must succeed before the device is used, since a constructor has no HRESULT to return. The
    // parameters come by reference and not const, so values can be filled in for the caller.
    HRESULT m_fn_hInitialize(D3DPRESENT_PARAMETERS &_roParams);

    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    ui32x AddRef() override;
    ui32x Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9 **ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9 *pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override;
    // Direct3D 9 demands that default-pool resources be released first, which is what
    // m_uiDefaultPoolLive allows to be checked.
    HRESULT Reset(D3DPRESENT_PARAMETERS *pPresentationParameters) override;
    HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride, const RGNDATA *pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9 **ppBackBuffer) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9 **ppTexture, void *pSharedHandle) override;
    HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9 **ppVolumeTexture, void *pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9 **ppCubeTexture, void *pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9 **ppVertexBuffer, void *pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9 **ppIndexBuffer, void *pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9 **ppSurface, void *pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9 **ppSurface, void *pSharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect, IDirect3DSurface9 *pDestinationSurface, const POINT *pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture, IDirect3DBaseTexture9 *pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9 *pRenderTarget, IDirect3DSurface9 *pDestSurface) override;
    HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9 *pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect, IDirect3DSurface9 *pDestSurface, const RECT *pDestRect, D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9 **ppSurface, void *pSharedHandle) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 *pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 **ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const RECT *pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9 *pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9 *pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9 *pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9 *pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9 *pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL *pEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD *pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD *pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD *pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT SetScissorRect(const RECT *pRect) override;
    HRESULT GetScissorRect(RECT *pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
    BOOL GetSoftwareVertexProcessing() override;
    // The four draw calls differ in where vertices and indices come from; m_fn_hDraw has
    // parameters for all of these cases.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void *pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices, UINT PrimitiveCount, const void *pIndexData, D3DFORMAT IndexDataFormat, const void *pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements, IDirect3DVertexDeclaration9 **ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD *pFVF) override;
    HRESULT CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9 *pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9 **ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float *pConstantData, UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float *pConstantData, UINT Vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const int *pConstantData, UINT Vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT StartRegister, int *pConstantData, UINT Vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL *pConstantData, UINT BoolCount) override;
    HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL *pConstantData, UINT BoolCount) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes, UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 **ppStreamData, UINT *pOffsetInBytes, UINT *pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9 *pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9 **ppIndexData) override;
    HRESULT CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9 *pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9 **ppShader) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float *pConstantData, UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float *pConstantData, UINT Vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const int *pConstantData, UINT Vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT StartRegister, int *pConstantData, UINT Vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL *pConstantData, UINT BoolCount) override;
    HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL *pConstantData, UINT BoolCount) override;
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9 *pCursorBitmap) override;
    BOOL ShowCursor(BOOL bShow) override;
    D3D9_SCursorState m_oCursor;

    // Call it before any GL work on the device. Skipping it would use whichever context is
    // current, and could let new drawing alter the back buffer before the presented frame has been
    // taken from it.
    void m_fn_vMakeCurrent(); // also settles a pending present
    void m_fn_vCopyToFront();
    // Tells whether a clear leaves no old pixel visible. Only then may the textures be exchanged,
    // because the back buffer gets the old front content, which the clear has to overwrite
    // entirely.
    bool m_fn_bClearCoversTarget(DWORD _dwCount, const RECT *_pRects) const;
    void m_fn_vResetStates();
    // Makes the surfaces the device owns by itself, the back buffer and the automatic depth
    // buffer; m_fn_vDestroyImplicit is the counterpart.
    HRESULT m_fn_hCreateImplicit();
    void m_fn_vDestroyImplicit();
    // Client memory arrives through the pointer arguments, with explicit byte and vertex counts
    // because a bare pointer carries no size.
    HRESULT m_fn_hDraw(D3DPRIMITIVETYPE _eType, ui32x _uiPrimitives, i32x _iBaseVertex, ui32x _uiFirstVertex,
                       ui32x _uiVertexCount, const void *_pIndices, ui32x _uiIndexBytes, ui32x _uiIndexCount,
                       const void *_pUpVertices, ui32x _uiUpStride);
    // Check the result before drawing: without usable targets there is nothing to render into.
    bool m_fn_bBindTargets();
    D3D9_SProgram *m_fn_poFixedProgram(const D3D9_SFixedKey &_roKey);
    // Puts into the key only state that changes the generated text. Values such as matrices and
    // colours go through m_fn_vSetUniforms, so changing them does not cost a new program.
    void m_fn_vBuildKey(const std::vector<D3DVERTEXELEMENT9> &_roElements, D3D9_SFixedKey &_roKey);
    void m_fn_vSetUniforms(D3D9_SProgram &_roProgram, const D3D9_SFixedKey &_roKey);
    void m_fn_vApplyGlState();
    bool m_fn_bReadLastPresented(D3D9_SImage &_roImage);
    // Must be matched by m_fn_vResourceDestroyed with the same pool, or the live count drifts.
    void m_fn_vResourceCreated(D3DPOOL _ePool);
    void m_fn_vResourceDestroyed(D3DPOOL _ePool);

    D3D9_CDirect3D *m_poDirect3D;
    D3D9_SProfile m_oProfile;
    D3DCAPS9 m_oCaps;
    D3DDEVICE_CREATION_PARAMETERS m_oCreation;
    D3DPRESENT_PARAMETERS m_oParams;
    D3D9_SLife m_oLife;
    D3D9_SGlContext *m_poContext = nullptr;
    HRESULT m_hState = D3D_OK;      // D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET
    bool m_bInScene = false;
    bool m_bSoftwareVp = false;
    // Unsigned, so one destruction too many would wrap to a huge number instead of going below
    // zero.
    ui32x m_uiDefaultPoolLive = 0;

    D3D9_CSurface *m_poBackBuffer = nullptr;
    D3D9_CSurface *m_poAutoDepth = nullptr;
    // Drawing and reading have separate framebuffers, so a read-back need not disturb the
    // attachments set for drawing.
    GLuint m_uiFramebuffer = 0, m_uiReadFramebuffer = 0, m_uiVertexArray = 0, m_uiUpBuffer = 0, m_uiUpIndexBuffer = 0;
    GLuint m_uiFrontTexture = 0;  // the last presented frame
    ui32x m_uiFrontWidth = 0, m_uiFrontHeight = 0;
    D3DFORMAT m_eFrontFormat = D3DFMT_UNKNOWN; // the back buffer's format the front texture was made for
    // Headless, a presented frame is copied to the front texture only when something next
    // touches the device's GL objects: the copy waits for the frame's rasterisation, which can
    // then run while the program prepares the next frame. A clear of the whole back buffer takes
    // the frame by exchanging the two textures instead (made alike for that).
    bool m_bFrontPending = false, m_bFrontSwappable = false;
    GLuint m_aSamplers[16] = {};
    // Starts true so that the first draw attaches the targets; changing a target or the depth
    // surface has to set it again.
    bool m_bTargetsDirty = true;
    D3DPRIMITIVETYPE m_eDrawType = D3DPT_TRIANGLELIST;

    // Indexed directly by the state number. Float states are stored as the bits of the float, as
    // Direct3D 9 passes them, so they need reinterpreting and not converting.
    DWORD m_aRenderStates[256];
    // The second index is the D3DTSS value itself; the highest, D3DTSS_CONSTANT, is 32, hence 33
    // slots.
    DWORD m_aStageStates[8][33];
    // Indexed by the D3DSAMP value, which runs from 1 to 13; slot 0 is there only to avoid an
    // offset.
    DWORD m_aSamplerStates[16][14];
    // World matrix i has transform state 256 + i, so state 259 belongs to entry 3. The arrays in
    // this block have no initialisers and must be filled before use.
    D3DMATRIX m_aWorld[256];
    D3DMATRIX m_oView, m_oProjection, m_aTextureMatrix[8];
    D3DVIEWPORT9 m_oViewport;
    RECT m_oScissor;
    D3DMATERIAL9 m_oMaterial;
    std::vector<D3DLIGHT9> m_oLights;
    // Runs parallel to m_oLights: the same index means the same light, so the two must grow
    // together.
    std::vector<bool> m_oLightEnabled;
    // Held through the base interface, as a stage accepts 2D, cube and volume textures alike;
    // D3D9_fn_poStoreOf gets from there to the data.
    IDirect3DBaseTexture9 *m_aTextures[16] = {};
    D3D9_CSurface *m_aTargets[4] = {};
    D3D9_CSurface *m_poDepth = nullptr;
    // Offset and stride are in bytes and belong to the binding, so one buffer can feed several
    // streams with different layouts.
    struct SStream { D3D9_CVertexBuffer *m_poBuffer = nullptr; ui32x m_uiOffset = 0, m_uiStride = 0; } m_aStreams[16];
    D3D9_CIndexBuffer *m_poIndices = nullptr;
    D3D9_CDeclaration *m_poDeclaration = nullptr;
    // An alternative to m_poDeclaration for describing vertices; 0 means that no FVF code is set.
    DWORD m_dwFvf = 0;
    D3D9_CVertexShader *m_poVertexShader = nullptr;
    D3D9_CPixelShader *m_poPixelShader = nullptr;
    std::vector<f32x> m_aVsFloat, m_aPsFloat;
    std::vector<i32x> m_aVsInt, m_aPsInt;
    std::vector<BOOL> m_aVsBool, m_aPsBool;
    // Grows by one program per distinct key. Programs are held by pointer, so one returned by
    // m_fn_poFixedProgram stays put while the map grows.
    std::unordered_map<D3D9_SFixedKey, std::unique_ptr<D3D9_SProgram>, D3D9_SFixedKeyHash> m_oPrograms;
};

// The entry object: answers capability questions from its profile and creates devices, so tests
// can imitate different adapters by choosing another profile.
class D3D9_CDirect3D final : public IDirect3D9 {
public:
    explicit D3D9_CDirect3D(const D3D9_SProfile &_roProfile) : m_oProfile(_roProfile) {}
    HRESULT QueryInterface(REFIID riid, void **ppvObj) override;
    // A plain count without a binding count, since nothing binds this object to a pipeline.
    ui32x AddRef() override { return ++m_uiRef; }
    ui32x Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9 *pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE *pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat, BOOL bWindowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType, DWORD *pQualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat, D3DFORMAT TargetFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9 *pCaps) override;
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags, D3DPRESENT_PARAMETERS *pPresentationParameters, IDirect3DDevice9 **ppReturnedDeviceInterface) override;

    // Whether the format may be used this way (D3D9_USE_* bits).
    bool m_fn_bFormatHas(D3DFORMAT _eFormat, ui32x _uiUse) const;
    bool m_fn_bDeviceTypeOk(UINT _uiAdapter, D3DDEVTYPE _eType) const;
    // A copy, so later changes to the caller's profile do not reach this object.
    D3D9_SProfile m_oProfile;
    ui32x m_uiRef = 1;
};

// GL contexts: EGL surfaceless by default, an SDL2 window when asked.
// With a window asked for, a device window that has an SDL window (see D3D9_fn_vSetWindowSource)
// is drawn into; otherwise the context opens its own.
D3D9_SGlContext *D3D9_fn_poCreateContext(ui32x _uiWidth, ui32x _uiHeight, HWND _hWindow = nullptr);
// The window layer's answer for a window's client corner on the screen; (0, 0) without one.
bool D3D9_fn_bClientOrigin(HWND _hWindow, i32x &_riX, i32x &_riY);
void D3D9_fn_vDestroyContext(D3D9_SGlContext *_poContext);
void D3D9_fn_vMakeCurrent(D3D9_SGlContext *_poContext);
// Shows the given framebuffer in the window (nothing for headless contexts).
void D3D9_fn_vShowFrame(D3D9_SGlContext *_poContext, GLuint _uiFramebuffer, ui32x _uiWidth, ui32x _uiHeight);
bool D3D9_fn_bHasWindow(const D3D9_SGlContext *_poContext);
// The GL texture of a colour render-target surface, bound to GL_TEXTURE_2D and given its storage.
void D3D9_fn_vInitTargetTexture(D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight);

// GL formats of render targets and textures.
struct D3D9_SGlFormat { GLenum m_eInternal, m_eFormat, m_eType; };
// Check the result before using the three values; a false return means the format has no GL
// counterpart as a target.
bool D3D9_fn_bGlTargetFormat(D3DFORMAT _eFormat, D3D9_SGlFormat &_roGl);

// MSH scenes drawn through the Multi-API device: an animation buffer that loads the file
// and builds, per animation, LOD, module and element, the display lists that draw them;
// instances that place an animation with a matrix, a time and a LOD; and the scene that
// owns a block, an animation buffer and one instance per MSH animation instance.
#pragma once
#include "Draw_3DGeom/3DCamera.h"
#include "Draw_3DGeom/3DMaterialKit.h"

class Msh_Scene;
class Msh_Profile;
class Msh_CModule;
class Msh_CAnimation;
class Msh_CAnimationLod;
class Draw3D_CAnimBuffer;
class Draw3D_CAnim;
class Draw3D_CLod;
class Draw3D_CModule;
class Draw3D_CElement;

enum Draw3D_ECompression
{
    e_3DCompressionNo = 0,
    e_3DCompressionPerElement = 1,
    e_3DCompressionInGlobalVB = 2
};

// The animation buffer's options, in the order the scene passes them on.
struct Draw3D_SAnimBufferOptions
{
    i32x m_iRequestKind = 1;
    i32x m_iTextureKind = 0;
    // Smaller values skip the finest levels: the default 3 starts reading at LOD 0, while a bias
    // of 1 starts at LOD 2.
    i32x m_iLODBias = 3; // first LOD read = 3 - bias
    i32x m_bUseMaterialKit = 1;
    i32x m_bBuildAnimations = 1;
    i32x m_bExecute = 1;
    Draw3D_CProgress *m_poProgress = nullptr;
    i32x m_bMultiStage = 1;
    i32x m_bTextureFlag = 0;
    ui32x m_uiStageFlags = 0;
    i32x m_iDirectoryMode = 0;
    i32x m_bSortTransparent = 0;
    i32x m_bBuildSharedBuffer = 0;
    i32x m_bPerElement = 0;
    i32x m_bReleaseGeometry = 0;
    i32x m_iKitLoadMode = DLC_Tex_Load_InTexture;
    i32x m_bHeightTint = 0;
    f32x m_fTintHeight = 0.0f;
    i32x m_bDimLight = 0;
};

// The shared buffer that compressed elements are decompressed into, one at a time.
class Draw3D_CCompressionVB : public DLC_CIndexedTriangleList
{
public:
    // Sits beside the index data inherited from the base, so one object holds a whole decompressed
    // element. Its contents last only until the next element is decompressed into it.
    DLC_SVertexList m_oVertexList;
};

// One element of one mesh of a module, with its own geometry and display lists. Copying is deleted
// because a copied callback would still point at the original element.
class Draw3D_CElement
{
public:
    // Wedges arrive as raw bytes whose layout is given by _uiWedgeFormat. Faces are 16-bit
    // indices, so one element can address at most 65536 wedges, 0 to 65535.
    Draw3D_CElement(Draw3D_CModule *_poModule, i32x _iMesh, const ui8x *_pWedges, i32x _iNumWedges, const ui16x *_pFaces,
                    i32x _iNumFaces, i32x _bNormals, ui32x _uiWedgeFormat, i32x _iElement, DLC_SMaterialStates *_poMaterial,
                    i32x _iVertexMode, i32x _iIndexMode, ui32x _uiReservedVertices, ui32x _uiReservedIndices,
                    Draw3D_CProgress *_poProgress, i32x _bSort);
    ~Draw3D_CElement();
    Draw3D_CElement(const Draw3D_CElement &) = delete;
    Draw3D_CElement &operator=(const Draw3D_CElement &) = delete;

    // Adapts the device's single virtual callback to a chosen member function, so one element can
    // register several different steps. Both pointers start null and must be set before the
    // callback can run.
    struct Callback : DLC_CCallback
    {
        Draw3D_CElement *m_poElement = nullptr;
        void (Draw3D_CElement::*m_pfnStep)() = nullptr;
        // The inner parentheses are required: a function call binds tighter than ->*.
        void m_fn_vCall() override { (m_poElement->*m_pfnStep)(); }
    };

    void m_fn_vPrepare();
    void m_fn_vRelease();
    void m_fn_vSharedBufferHook();
    void m_fn_vPerElementHook();
    void m_fn_vPerElementRelease();
    // No counts are passed, so the new arrays must fit the stored m_iNumWedges and m_iNumFaces.
    void m_fn_vRefreshGeometry(const ui8x *_pWedges, const ui16x *_pFaces);

    // Link upwards: element to module, LOD, animation and then animation buffer. The module also
    // keeps a direct pointer to the buffer.
    Draw3D_CModule *m_poModule;
    DLC_SVertexList m_oVertexList;
    DLC_CIndexedTriangleList m_oList;
    i32x m_iNumFaces, m_iNumWedges, m_iElement, m_iMesh;
    i32x m_iVertexMode, m_iIndexMode;
    ui32x m_uiWedgeFormat;
    Callback m_oPrepareCallback, m_oReleaseCallback, m_oBufferHook;
    i32x m_bHookDone = 0;
    i32x m_bDynamic = 0;
    DLC_SDisplayCommand m_a2_oPrepareList[2];
    DLC_SDisplayCommand m_a2_oReleaseList[2];
    DLC_SDisplayCommand m_a2_oDrawList[2];
};

class Draw3D_CModule : public DLC_CCallback
{
public:
    Draw3D_CModule(Draw3D_CLod *_poLod, Msh_CModule *_poModule, f32x _fFrameRate);
    ~Draw3D_CModule() override;
    // The draw callback: elements of the current mesh, or the imposter quad far away.
    void m_fn_vCall() override;
    // Frame matrix and mesh for the time.
    void m_fn_vSelectFrame(f32x _fTime);
    Draw3D_CElement *m_fn_poGetElement(i32x _iMesh, i32x _iElement);

    Draw3D_CLod *m_poLod;
    Draw3D_CAnimBuffer *m_poAnimBuffer;
    Msh_CModule *m_poModule;
    f32x m_fFrameRate;
    i32x m_iNumElements, m_iNumFrames, m_iNumMesh;
    // With 4 elements per mesh, element 1 of mesh 2 is at index 2 * 4 + 1 = 9.
    Draw3D_CElement **m_dpoElements; // mesh-major
    // Set by frame selection and read by the draw callback, so selection must come first. It lives
    // in the module, which instances of the same animation and LOD share; each instance therefore
    // has to select its frame again just before it draws, or it would show the mesh another one
    // chose.
    i32x m_iCurrentMesh;
    ui32x m_uibfAnimate;
    i32x m_iVertexMode, m_iIndexMode;
    Draw3D_CCameraMan m_oCameraMan;
    CMatrix m_oIdentity;
    // Imposter.
    i32x m_bImposter;
    i32x m_bImpostersEnabled;
    DLC_SMaterialStates m_oImposterMaterial;
    DLC_STextureDesc m_oImposterTexture;
    const char *m_szImposterFile;
    DLC_SVertexList m_oImposterVertexList;
    DLC_CIndexedTriangleList m_oImposterQuad;
    // Four corners of 6 floats each make the 24; the 6 indices below form two triangles that share
    // two corners.
    f32x m_a24_fImposterVertices[24];
    ui16x m_a6_uiImposterIndices[6];
    CVector m_oImposterEye, m_oImposterAxis;
    i32x m_bImposterRefresh;
    DLC_SLightSelection m_oLightSelection;
    DLC_SDisplayCommand m_a8_oFrameList[8];
    DLC_SDisplayCommand m_oPrepareList;
    DLC_SDisplayCommand m_oReleaseList;
};

class Draw3D_CLod
{
public:
    Draw3D_CLod(Draw3D_CAnim *_poAnim, Msh_CAnimationLod *_poLod);
    ~Draw3D_CLod();
    Draw3D_CLod(const Draw3D_CLod &) = delete;
    Draw3D_CLod &operator=(const Draw3D_CLod &) = delete;

    Draw3D_CAnim *m_poAnim;
    i32x m_iNumModule;
    Draw3D_CModule **m_dpoModules;
    f32x m_a6_fBox[6];
    f32x m_a3_fCentre[3];
    f32x m_fRadius;
    f32x m_a4_fBoundingSphere[4];
    CMatrix m_oIdentity;
    DLC_SDisplayCommand m_a2_oFirstList[2];
    // The animation's prepare lists lead here, and its release lists lead to the third list, so
    // both must stay at a fixed address while the animation exists.
    DLC_SDisplayCommand m_oSecondList;
    DLC_SDisplayCommand m_oThirdList;
};

class Draw3D_CAnim
{
public:
    Draw3D_CAnim(Draw3D_CAnimBuffer *_poAnimBuffer, Msh_CAnimation *_poAnimation);
    ~Draw3D_CAnim();
    Draw3D_CAnim(const Draw3D_CAnim &) = delete;
    Draw3D_CAnim &operator=(const Draw3D_CAnim &) = delete;

    // Clamped to the LODs; null without LODs.
    Draw3D_CLod *m_fn_poGetLOD(i32x _iLOD);
    i32x m_fn_iGetNumLOD() const { return m_ucNumLOD; }
    f32x m_fn_fGetDuration() const { return m_fDuration; }

    Draw3D_CAnimBuffer *m_poAnimBuffer;
    // Eight bits, so at most 255 LODs; a count of 256 would wrap to 0, the case in which
    // m_fn_poGetLOD returns null.
    ui8x m_ucNumLOD;
    Draw3D_CLod **m_dpoLODs;
    f32x m_fDuration;
    f32x m_fSecondValue;
    const char *m_szCullingDesc;
    DLC_SDisplayCommand *m_poPrepareLists; // {106 -> LOD i's second list}
    DLC_SDisplayCommand *m_poReleaseLists; // {106 -> LOD i's third list}
};

class Draw3D_CAnimBuffer
{
public:
    Draw3D_CAnimBuffer(Mem_CBlock *_poBlock, DLC_CMultiAPIDevice *_poDevice, const char *_szMSHFileName,
                       const Draw3D_SAnimBufferOptions &_roOptions);
    ~Draw3D_CAnimBuffer();
    Draw3D_CAnimBuffer(const Draw3D_CAnimBuffer &) = delete;
    Draw3D_CAnimBuffer &operator=(const Draw3D_CAnimBuffer &) = delete;

    void m_fn_vDestroy();
    Draw3D_CAnim *m_fn_poGetAnim(i32x _iAnim);
    i32x m_fn_iGetNumAnim() const { return m_iNumAnims; }
    // Null when the file gave no animations, so test the result before linking it into another
    // list. The release getter follows the same rule.
    DLC_SDisplayCommand *m_fn_poGetPrepareList() { return m_iNumAnims ? m_poPrepareLists : nullptr; }
    DLC_SDisplayCommand *m_fn_poGetReleaseList() { return m_iNumAnims ? m_poReleaseLists : nullptr; }

    // Held as a plain pointer to a block supplied from outside, which must outlive whatever the
    // buffer keeps in it.
    Mem_CBlock *m_poBlock;
    DLC_CMultiAPIDevice *m_poDevice;
    Draw3D_CMaterialKit *m_poMaterialKit;
    Draw3D_CLightScene *m_poLightScene;
    Msh_Scene *m_poScene;
    Msh_Profile *m_poProfile;
    i32x m_iNumAnims;
    Draw3D_CAnim **m_dpoAnims;
    Draw3D_CCompressionVB *m_poCompressionVB;
    i32x m_bExecute, m_bBuildSharedBuffer, m_bPerElement, m_bSortTransparent;
    Draw3D_CProgress *m_poProgress;
    DLC_SMaterialStates m_oDefaultMaterial; // for elements whose material the kit lacks
    DLC_SDisplayCommand *m_poPrepareLists;
    DLC_SDisplayCommand *m_poReleaseLists;
    // A constructor cannot return a value, so the outcome of loading is kept here for the creator
    // to check.
    i32x m_iLoadResult;
};

class Draw3D_CInstance : public DLC_CCallback
{
public:
    explicit Draw3D_CInstance(Draw3D_CAnimBuffer *_poAnimBuffer);
    // Frame selection, each time the instance's list runs.
    void m_fn_vCall() override;
    // Takes the time together with the animation because durations differ: a time that suits the
    // old animation may lie beyond the end of the new one.
    void m_fn_vSetAnim(i32x _iAnim, f32x _fTime);
    void m_fn_vSetTime(f32x _fTime);
    void m_fn_vSetLOD(i32x _iLOD);
    // Points into the instance itself, so the instance must stay alive and in place while any
    // other list links to it.
    DLC_SDisplayCommand *m_fn_poGetList() { return m_a3_oList; }

    DLC_SDisplayCommand m_a3_oList[3];
    CMatrix m_oMatrix;
    i32x m_iAnim;
    i32x m_iLOD;
    Draw3D_CAnimBuffer *m_poAnimBuffer;
    f32x m_fTime;
    // Can be null, since an animation without LODs has none to give.
    Draw3D_CLod *m_poLOD;
    // Kept per instance because the LOD, with its own centre and radius, is shared. These values
    // depend on the matrix and the LOD, so a change to either makes them stale.
    f32x m_a3_fWorldCentre[3];
    f32x m_fWorldRadius;
};

class Draw3D_CScene
{
public:
    Draw3D_CScene(const char *_szMSHFullName, DLC_CMultiAPIDevice *_poDevice, i32x _iBlockSize,
                  const Draw3D_SAnimBufferOptions &_roOptions);
    ~Draw3D_CScene();
    Draw3D_CScene(const Draw3D_CScene &) = delete;
    Draw3D_CScene &operator=(const Draw3D_CScene &) = delete;

    void m_fn_vDestroy();
    // Valid indices run from 0 to m_iNumInstance - 1.
    Draw3D_CInstance *m_fn_poGetInstance(i32x _iInstance);
    i32x m_fn_iGetNumInstance() const { return m_iNumInstance; }

    Mem_CBlock *m_poBlock;
    DLC_CMultiAPIDevice *m_poDevice;
    Draw3D_CAnimBuffer *m_poAnimBuffer;
    // Independent of the number of animations: 2 animations placed 5 times give 5 instances that
    // share 2 sets of geometry.
    i32x m_iNumInstance;
    Draw3D_CInstance **m_dpoInstances;
};

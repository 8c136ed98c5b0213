// The framework binary shader (a library shader's states around generated programs), the fog
// of a scene and the Perlin noise tables.
#include "gfshader/GFBinaryShader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "gfshader/GFD3DHelper.h"
#include "platform/Plat_Random.h"
#include <cmath>

// Wraps compiled programs in a drawable shader, sets a scene's fog and computes 2D gradient noise.
// For a shader, the model leads to a library template: TakeTemplate copies its requirements and
// borrows its render states, then BuildPass makes one pass from the template's stages and the
// programs. The constant maps live in the program object, so shaders built on one program share
// them, and SetupShaderPrograms puts them back into the pass at each set-up. Fog goes to the
// scene's property and to two global constants. Init must run before Noise2D, which reads the
// static tables it fills.
i32x GFBinaryShader::ms_iLiveCount = 0;
// Only goes up, in both constructors, while the live count also drops in the destructor. Both are
// plain integers without a lock, so they stay exact only if shaders are made and destroyed on one
// thread.
i32x GFBinaryShader::ms_iTotalCount = 0;

namespace
{
// Null when the current renderer is not a DX9 one; SetFog allows for that.
NiDX9Renderer *CurrentRenderer()
{
    return NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
}

// Pass 0 of the library's "HLSL_ConstantMap", whose maps name every constant the programs use.
NiD3DPass *ConstantMapPass(const char *&_rpcName)
{
    // With no bank, or a shader of another type, the result is null and BuildPass leaves out the
    // constant table step. The name is filled in either way.
    GFShaderBank *pkBank = GFShaderBank::HasInstance() ? GFShaderBank::GetInstance() : nullptr;
    auto *pkShader = pkBank ? dynamic_cast<NiD3DShader *>(pkBank->GetConstantMapShader()) : nullptr;
    _rpcName = pkShader && pkShader->GetName() ? pkShader->GetName() : "HLSL_ConstantMap";
    return pkShader ? pkShader->GetPass(0) : nullptr;
}
} // namespace

// Leaves the shader without template, programs or pass; only the counters change.
GFBinaryShader::GFBinaryShader()
{
    ms_iLiveCount++;
    ms_iTotalCount++;
}

GFBinaryShader::GFBinaryShader(NiShader *_pkModel, GFShaderProgram *_pkPrograms)
{
    const char *pcName = nullptr;
    ui32x uiImplementation = 0;
    // A generated model is replaced by its own template, so building from a generated shader leads
    // back to the library shader instead of stacking one generated shader on another.
    auto *pkGenerated = dynamic_cast<GFBinaryShader *>(_pkModel);
    if (pkGenerated && pkGenerated->m_spTemplate)
    {
        pcName = pkGenerated->m_spTemplate->GetName();
        uiImplementation = pkGenerated->m_spTemplate->GetImplementation();
    }
    else if (_pkModel)
    {
        pcName = _pkModel->GetName();
        uiImplementation = _pkModel->GetImplementation();
    }
    NiShaderFactory *pkFactory = NiShaderFactory::GetInstance();
    // A shader found under that name but not a NiBinaryShader counts as missing, and the
    // constructor goes on without a template.
    auto *pkTemplate = pkFactory && pcName ? dynamic_cast<NiBinaryShader *>(pkFactory->RetrieveShader(pcName, uiImplementation, false)) : nullptr;
    if (pkTemplate)
    {
        // Done before TakeTemplate and BuildPass, which read the template's render states and its
        // first pass.
        if (!pkTemplate->IsInitialized())
            pkTemplate->Initialize(CurrentRenderer());
        m_spTemplate = pkTemplate;
        TakeTemplate(pkTemplate);
    }
    else
    {
        Log::m_fn_poPrintLine("GFBinaryShader : pas de shader modele %s dans la bibliotheque, etats par defaut", pcName ? pcName : "(aucun)");
    }
    // Has to be set before BuildPass, which takes the programs from this member and not from a
    // parameter.
    m_spPrograms = _pkPrograms;
    BuildPass(pkTemplate);
    SetName(_pkPrograms ? _pkPrograms->m_sName.c_str() : nullptr);
    ms_iLiveCount++;
    ms_iTotalCount++;
}

GFBinaryShader::~GFBinaryShader()
{
    m_spPrograms = nullptr;
    ms_iLiveCount--;
    // The render-state group belongs to the template. The pointer is cleared before the base
    // destructor runs, so that it finds no group to release, and before the template is let go,
    // since that may destroy the group.
    if (m_bBorrowedStates)
        m_pkRenderStates = nullptr;
    m_spTemplate = nullptr;
}

void GFBinaryShader::TakeTemplate(NiBinaryShader *_pkTemplate)
{
    SetImplementation(_pkTemplate->GetImplementation());
    SetShaderDecl(_pkTemplate->GetShaderDecl());
    SetApplyProperties(_pkTemplate->GetApplyProperties());
    SetApplyLights(_pkTemplate->GetApplyLights());
    SetBonesPerPartition(_pkTemplate->GetBonesPerPartition());
    SetBoneMatrixRegisters(_pkTemplate->GetBoneMatrixRegisters());
    SetBoneCalcMethod(_pkTemplate->GetBoneCalcMethod());
    SetTenthRequirementWord(_pkTemplate->GetTenthRequirementWord());
    SetUserDefinedDataSet(_pkTemplate->GetUserDefinedDataSet());
    SetImplementationUserDefinedDataSet(_pkTemplate->GetImplementationUserDefinedDataSet());
    // The pointer is shared, not cloned: a change to the group through this shader also shows in
    // the template. m_spTemplate keeps the template alive meanwhile.
    m_pkRenderStates = _pkTemplate->GetRenderStateGroup();
    m_bBorrowedStates = m_pkRenderStates != nullptr;
}

void GFBinaryShader::BuildPass(NiBinaryShader *_pkTemplate)
{
    // A new pass comes with one reference: the shader's own replaces it.
    NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
    InsertPass(0, pkPass);
    pkPass->DecRefCount();
    SetCurrentPass(pkPass);
    // Stages keep their index, and a null one is passed over. The template's own stage objects are
    // handed on rather than clones. Without a template the new pass gets no stages here.
    if (NiD3DPass *pkSource = _pkTemplate ? _pkTemplate->GetPass(0) : nullptr)
    {
        for (ui32x ui = 0; ui < pkSource->GetStageArraySize(); ui++)
            if (NiD3DTextureStage *pkStage = pkSource->GetStage(ui))
                pkPass->SetStage(ui, pkStage);
    }
    if (!m_spPrograms)
        return;
    // Created once per program object and then reused: a second shader on the same programs finds
    // the maps already there.
    if (!m_spPrograms->m_spVertexConstantMap)
        m_spPrograms->m_spVertexConstantMap = new NiD3DSCM_Vertex;
    if (!m_spPrograms->m_spPixelConstantMap)
        m_spPrograms->m_spPixelConstantMap = new NiD3DSCM_Pixel;
    pkPass->SetPixelConstantMap(m_spPrograms->m_spPixelConstantMap);
    pkPass->SetVertexConstantMap(m_spPrograms->m_spVertexConstantMap);

    const char *pcMapShader = nullptr;
    NiD3DPass *pkMapPass = ConstantMapPass(pcMapShader);
    // A program that did not compile stays out: that half draws fixed-function.
    if (NiD3DVertexShader *pkCompiled = m_spPrograms->m_spVertexShader)
    {
        // Each shader gets its own NiD3DVertexShader around the code and device handle of the
        // compiled one, so the name and declaration are set on the wrapper and the program's
        // object stays as it was.
        NiD3DVertexShader *pkVS = new NiD3DVertexShader;
        pkVS->SetName(m_spPrograms->m_sName.c_str());
        pkVS->SetCode(pkCompiled->GetCodeSize(), pkCompiled->GetCode());
        if (IDirect3DVertexShader9 *pkHandle = pkCompiled->GetShaderHandle())
        {
            // Two objects now hold the same device handle, so the second takes a COM reference of
            // its own; otherwise releasing one would leave the other with a dead handle.
            pkHandle->AddRef();
            pkVS->SetShaderHandle(pkHandle);
        }
        pkVS->SetVertexDeclaration(pkCompiled->GetVertexDeclaration());
        if (pkMapPass)
            GFD3D::TransposeConstantTable(GFD3D::GetConstantTable(static_cast<const DWORD *>(pkCompiled->GetCode())),
                                          m_spPrograms->m_spVertexConstantMap, pkMapPass->GetVertexConstantMap(), pcMapShader);
        pkPass->SetVertexShader(pkVS);
    }
    // Same steps as for the vertex half, without a vertex declaration. The halves are independent:
    // either can be present without the other.
    if (NiD3DPixelShader *pkCompiled = m_spPrograms->m_spPixelShader)
    {
        NiD3DPixelShader *pkPS = new NiD3DPixelShader;
        pkPS->SetName(m_spPrograms->m_sName.c_str());
        pkPS->SetCode(pkCompiled->GetCodeSize(), pkCompiled->GetCode());
        if (IDirect3DPixelShader9 *pkHandle = pkCompiled->GetShaderHandle())
        {
            pkHandle->AddRef();
            pkPS->SetShaderHandle(pkHandle);
        }
        if (pkMapPass)
            GFD3D::TransposePixelConstantTable(GFD3D::GetConstantTable(static_cast<const DWORD *>(pkCompiled->GetCode())),
                                               m_spPrograms->m_spPixelConstantMap, pkMapPass->GetPixelConstantMap(), pcMapShader);
        pkPass->SetPixelShader(pkPS);
    }
}

bool GFBinaryShader::IsInitialized()
{
    // Outside Initialize the answer is true whatever m_bInitialized holds. During Initialize it is
    // the real flag, so base code that asks while it is working does not take the job as already
    // done.
    return m_bInitializing ? m_bInitialized : true;
}

bool GFBinaryShader::Initialize(NiDX9Renderer *_pkRenderer)
{
    m_bInitializing = true;
    const bool bResult = NiBinaryShader::Initialize(_pkRenderer);
    m_bInitializing = false;
    return bResult;
}

ui32x GFBinaryShader::SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                          NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                          const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound)
{
    // Set again on each call because the pass holds its own map pointers: a map replaced in the
    // program object after BuildPass takes effect at the next set-up.
    if (m_pkCurrentPass && m_spPrograms)
    {
        m_pkCurrentPass->SetPixelConstantMap(m_spPrograms->m_spPixelConstantMap);
        m_pkCurrentPass->SetVertexConstantMap(m_spPrograms->m_spVertexConstantMap);
    }
    return NiD3DShader::SetupShaderPrograms(_pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound);
}

NiBinaryShader *GFBinaryShader::CreateForLibrary()
{
    return new GFBinaryShader;
}

// ---------------------------------------------------------------------------------------

bool GFFog::SetFog(NiNode *pkScene, f32x _fR, f32x _fG, f32x _fB, f32x _fDepth, NiCamera *_pkCamera)
{
    ZV_ASSERT(pkScene, "Pas de noeud sur lequel parametrer un Fog!");
    // A negative depth counts as 0, which puts fog start and end both on the far plane.
    const f32x fDepth = _fDepth < 0.0f ? 0.0f : _fDepth;
    if (pkScene)
    {
        auto *pkFog = NiDynamicCast<NiFogProperty>(pkScene->GetProperty(NiProperty::FOG));
        if (!pkFog)
        {
            pkFog = new NiFogProperty;
            // Only a property created here is switched on; one already on the node keeps its own
            // enabled state and just gets the new colour and depth.
            pkFog->SetFog(true);
            pkScene->AttachProperty(pkFog);
            pkScene->RefreshProperties();
        }
        pkFog->SetFogColor(NiColor(_fR, _fG, _fB));
        pkFog->SetDepth(fDepth);
    }
    const f32x fNear = _pkCamera ? _pkCamera->GetViewVolume().m_fNear : 1.0f;
    const f32x fFar = _pkCamera ? _pkCamera->GetViewVolume().m_fFar : 1000.0f;
    NiDX9Renderer *pkRenderer = CurrentRenderer();
    ZV_ASSERT(pkRenderer, "il n'y a pas de Renderer!");
    // The constants are set even without a scene node. With no camera (near 1, far 1000) and depth
    // 0.5, fE is 499.5 and the start 500.5; a maximum fog value of 1 gives an end of 1499.5.
    const f32x fE = (fFar - fNear) * fDepth;
    const f32x fStart = fFar - fE;
    const f32x fEnd = fFar + fE * (pkRenderer ? pkRenderer->GetMaxFogValue() : 1.0f);
    NiD3DShaderConstantMap::SetGlobalShaderConstant("fFog_Start", 4, &fStart);
    NiD3DShaderConstantMap::SetGlobalShaderConstant("fFog_End", 4, &fEnd);
    return true;
}

// ---------------------------------------------------------------------------------------

i32x GFPerlinNoise::p[B + B + 2];
f32x GFPerlinNoise::g1[B + B + 2];
f32x GFPerlinNoise::g2[B + B + 2][2];
f32x GFPerlinNoise::g3[B + B + 2][3];

namespace
{
f32x NoiseDraw()
{
    // The low nine bits give 0 to 511, so the result runs from -1.0 to 255/256 in steps of 1/256.
    return f32x((Plat_fn_iRand() & 511) - 256) / 256.0f;
}

// A zero vector (every draw 0) stays zero instead of dividing by nothing.
template <ui32x N> void Normalise(f32x (&_af)[N])
{
    f32x fSum = 0.0f;
    for (f32x f : _af)
        fSum += f * f;
    const f32x fLength = std::sqrt(fSum);
    if (fLength > 0.0f)
        for (f32x &rf : _af)
            rf /= fLength;
}

f32x SCurve(f32x _f)
{
    // Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring cells join without a
    // crease; 0.25 gives 0.15625.
    return _f * _f * (3.0f - 2.0f * _f);
}

f32x Lerp(f32x _fT, f32x _fA, f32x _fB)
{
    return _fA + _fT * (_fB - _fA);
}

// Lattice cell and offsets of one coordinate; values too large for the lattice wrap as 0.
void Setup(f32x _fValue, i32x &_riB0, i32x &_riB1, f32x &_rfR0, f32x &_rfR1)
{
    // Adding 4096 keeps coordinates down to -4096 non-negative, where truncation equals rounding
    // down. For -0.25, fT is 4095.75: the cell is 255, its neighbour wraps to 0, and the offsets
    // are 0.75 and -0.25.
    f32x fT = _fValue + f32x(GFPerlinNoise::N);
    // Written as a negated test so that NaN, which fails every comparison, is caught too. The
    // bound also keeps the cast to i32x in range.
    if (!(std::fabs(fT) < 1.0e9f))
        fT = 0.0f;
    const i32x iWhole = i32x(fT);
    _riB0 = iWhole & (GFPerlinNoise::B - 1);
    _riB1 = (_riB0 + 1) & (GFPerlinNoise::B - 1);
    _rfR0 = fT - f32x(iWhole);
    _rfR1 = _rfR0 - 1.0f;
}
} // namespace

GFPerlinNoise &GFPerlinNoise::Init()
{
    i32x i;
    for (i = 0; i < i32x(B); i++)
    {
        p[i] = i;
        g1[i] = NoiseDraw();
        for (f32x &rf : g2[i])
            rf = NoiseDraw();
        Normalise(g2[i]);
        for (f32x &rf : g3[i])
            rf = NoiseDraw();
        Normalise(g3[i]);
    }
    // i enters as 256, so the swaps run from entry 255 down to 1. Swapping keeps p a permutation
    // of 0 to 255.
    while (--i)
    {
        const i32x j = Plat_fn_iRand() & i32x(B - 1);
        const i32x k = p[i];
        p[i] = p[j];
        p[j] = k;
    }
    // Repeats the tables past B so that sums of two indices need no mask. The order must be
    // ascending: the last two steps read entries 256 and 257, which the first two steps wrote.
    for (i = 0; i < i32x(B) + 2; i++)
    {
        p[B + i] = p[i];
        g1[B + i] = g1[i];
        for (ui32x ui = 0; ui < 2; ui++)
            g2[B + i][ui] = g2[i][ui];
        for (ui32x ui = 0; ui < 3; ui++)
            g3[B + i][ui] = g3[i][ui];
    }
    return *this;
}

f32x GFPerlinNoise::Noise2D(f32x _fX, f32x _fY) const
{
    i32x bx0, bx1, by0, by1;
    f32x rx0, rx1, ry0, ry1;
    Setup(_fX, bx0, bx1, rx0, rx1);
    Setup(_fY, by0, by1, ry0, ry1);
    // Hashes the cell's four corners. A p entry plus a y index is at most 255 + 255 = 510, inside
    // the 514 entries.
    const i32x i = p[bx0], j = p[bx1];
    const i32x b00 = p[i + by0], b10 = p[j + by0], b01 = p[i + by1], b11 = p[j + by1];
    const f32x sx = SCurve(rx0), sy = SCurve(ry0);
    // Each corner contributes the dot product of its gradient and the offset from that corner. The
    // results are blended along x for each y edge, then along y; at whole coordinates the result
    // is 0.
    const f32x a = Lerp(sx, rx0 * g2[b00][0] + ry0 * g2[b00][1], rx1 * g2[b10][0] + ry0 * g2[b10][1]);
    const f32x b = Lerp(sx, rx0 * g2[b01][0] + ry1 * g2[b01][1], rx1 * g2[b11][0] + ry1 * g2[b11][1]);
    return Lerp(sy, a, b);
}

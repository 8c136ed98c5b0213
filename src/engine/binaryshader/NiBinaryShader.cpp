// The binary shader: passes inserted by index, user data, program loading at initialisation and
// the transformations of shaders whose programs do the skinning.
#include "engine/binaryshader/NiBinaryShader.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"

NiImplementRTTI(NiBinaryShader, NiD3DShader);

NiBinaryShader::NiBinaryShader()
{
    // Reserves capacity only; the size stays 0, which InsertPass relies on to tell new slots from
    // existing ones.
    m_kPasses.reserve(2);
}

NiBinaryShader::~NiBinaryShader()
{
    m_kPassUserData.clear();
    m_spImplementationUserData = nullptr;
    m_spUserData = nullptr;
}

void NiBinaryShader::SetPassUserDefinedDataSet(ui32x _uiPass, NSBUserDefinedDataSet *_pkSet)
{
    // Grows the list on demand, leaving null for the passes in between. InsertPass later resizes
    // the same list to the pass count, so data set for an index at or beyond that count is lost on
    // the next insertion; insert the passes first.
    if (_uiPass >= m_kPassUserData.size())
        m_kPassUserData.resize(size_t(_uiPass) + 1);
    m_kPassUserData[_uiPass] = _pkSet;
}

bool NiBinaryShader::InsertPass(ui32x _uiIndex, NiD3DPass *_pkPass)
{
    // Counts filled slots, not the highest index: replacing a pass leaves the count alone.
    // Inserting at index 2 into an empty shader gives a count of 1 but three slots, the first two
    // null, which is why loops over the passes test for null.
    if (_uiIndex >= m_kPasses.size() || !m_kPasses[_uiIndex])
        m_uiPassCount++;
    if (_uiIndex >= m_kPasses.size())
        m_kPasses.resize(size_t(_uiIndex) + 1, nullptr);
    // The list holds raw pointers, so references are counted by hand. The new pass is referenced
    // before the old one is released; otherwise putting the same pass back into its slot could
    // destroy it.
    if (_pkPass)
        _pkPass->IncRefCount();
    if (m_kPasses[_uiIndex])
        m_kPasses[_uiIndex]->DecRefCount();
    m_kPasses[_uiIndex] = _pkPass;
    m_kPassUserData.resize(m_uiPassCount);
    return true;
}

// Drops the drive and directory and adds the default extension only if the stored name has none:
// "skin" with ".vsh" becomes "skin.vsh".
std::string NiBinaryShader::GetProgramFileName(const char *_pcStored, const char *_pcDefaultExtension)
{
    std::string kDrive, kDirectory, kFile, kExtension;
    NiD3DShaderFactory::SplitPath(_pcStored, kDrive, kDirectory, kFile, kExtension);
    return kExtension.empty() ? kFile + _pcDefaultExtension : kFile + kExtension;
}

// Unlike the file name, this keeps the stored text whole. The entry point is appended so that two
// programs from one file get different names: "skin.vsh" with "main" gives "skin.vsh##main".
std::string NiBinaryShader::GetProgramName(const char *_pcStored, const char *_pcEntryPoint)
{
    std::string kName = _pcStored ? _pcStored : "";
    if (_pcEntryPoint && *_pcEntryPoint)
        kName += std::string("##") + _pcEntryPoint;
    return kName;
}

bool NiBinaryShader::LoadVertexShaderProgram(NiD3DPass *_pkPass)
{
    const char *pcStored = _pkPass->GetVertexProgramFileName();
    // A pass without a file name uses no vertex program, which counts as success.
    if (!*pcStored)
        return true;
    std::string kFile = GetProgramFileName(pcStored, ".vsh");
    std::string kName = GetProgramName(pcStored, _pkPass->GetVertexProgramEntryPoint());
    IDirect3DVertexDeclaration9 *pkDecl = nullptr;
    ui32x uiStreams = 0;
    if (m_spDecl)
    {
        // The processing mode is set on the declaration before the Direct3D declaration is fetched
        // from it, so that the fetch sees this pass's mode. Without a shader declaration the
        // program is created with a null one.
        m_spDecl->SetSoftwareVertexProcessing(_pkPass->GetSoftwareVertexProcessing());
        m_spDecl->GetD3DDeclaration(pkDecl, uiStreams);
    }
    const char *pcEntry = _pkPass->GetVertexProgramEntryPoint();
    const char *pcTarget = _pkPass->GetVertexProgramTarget();
    // Empty entry point and target strings are passed as null, so the factory sees them as not
    // given.
    NiD3DVertexShader *pkProgram = NiD3DProgramFactory::CreateVertexShader(kFile.c_str(), kName.c_str(), *pcEntry ? pcEntry : nullptr,
                                                                          *pcTarget ? pcTarget : nullptr, pkDecl, 0,
                                                                          _pkPass->GetSoftwareVertexProcessing());
    if (!pkProgram)
        return false;
    _pkPass->SetVertexShader(pkProgram);
    return true;
}

// Follows the same steps as the vertex program, but needs neither a declaration nor a processing
// mode.
bool NiBinaryShader::LoadPixelShaderProgram(NiD3DPass *_pkPass)
{
    const char *pcStored = _pkPass->GetPixelProgramFileName();
    if (!*pcStored)
        return true;
    std::string kFile = GetProgramFileName(pcStored, ".psh");
    std::string kName = GetProgramName(pcStored, _pkPass->GetPixelProgramEntryPoint());
    const char *pcEntry = _pkPass->GetPixelProgramEntryPoint();
    const char *pcTarget = _pkPass->GetPixelProgramTarget();
    NiD3DPixelShader *pkProgram =
        NiD3DProgramFactory::CreatePixelShader(kFile.c_str(), kName.c_str(), *pcEntry ? pcEntry : nullptr, *pcTarget ? pcTarget : nullptr);
    if (!pkProgram)
        return false;
    _pkPass->SetPixelShader(pkProgram);
    return true;
}

bool NiBinaryShader::Initialize(NiDX9Renderer *_pkRenderer)
{
    // A repeated call returns at once, so programs are not loaded twice.
    if (IsInitialized())
        return true;
    if (!NiD3DShader::Initialize(_pkRenderer))
        return false;
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (!pkPass)
            continue;
        // The results are not checked: a program that cannot be made leaves its pass without one,
        // and the shader still counts as initialised.
        LoadVertexShaderProgram(pkPass);
        LoadPixelShaderProgram(pkPass);
    }
    SetInitialized(true);
    return true;
}

bool NiBinaryShader::SetupGeometry(NiGeometry *_pkGeometry)
{
    if (!NiD3DShader::SetupGeometry(_pkGeometry))
        return false;
    // Time constants read the geometry's update time, which the controller keeps current.
    auto fn_bNeedsTime = [](const NiD3DShaderConstantMap *_pkMap) {
        // A null map ends the loop at once and needs no time, so callers can pass maps that are
        // not set.
        for (ui32x ui = 0; _pkMap && ui < _pkMap->GetEntryCount(); ui++)
        {
            const NiD3DShaderConstantMapEntry *pk = _pkMap->GetEntryAt(ui);
            if (!pk || !pk->IsDefined())
                continue;
            ui32x uiMapping = pk->GetShaderMapping();
            // Vertex and pixel maps number their mappings differently, so the time constants are
            // 82 to 86 in one and 3 to 7 in the other. A new time mapping has to be added to the
            // matching range.
            if (_pkMap->IsVertexMap() ? (uiMapping >= 82 && uiMapping <= 86) : (uiMapping >= 3 && uiMapping <= 7))
                return true;
        }
        return false;
    };
    // The shader's own maps are checked first, then those of each pass; one time constant anywhere
    // is enough.
    bool bTime = fn_bNeedsTime(m_spVertexMap) || fn_bNeedsTime(m_spPixelMap);
    for (NiD3DPass *pkPass : m_kPasses)
        bTime = bTime || (pkPass && (fn_bNeedsTime(pkPass->GetVertexConstantMap()) || fn_bNeedsTime(pkPass->GetPixelConstantMap())));
    // Looked up first, so that setting up the same geometry again, or with another shader, does
    // not add a second controller.
    if (bTime && !_pkGeometry->GetController(NiGetRTTI(NiD3DTimeSyncController)))
    {
        NiD3DTimeSyncController *pkController = new NiD3DTimeSyncController;
        pkController->SetTarget(_pkGeometry);
    }
    return true;
}

ui32x NiBinaryShader::SetupTransformations(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                           NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                           const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound)
{
    // Either condition is enough: a partition in a shader set for more than 4 bones per partition,
    // or a current pass with a vertex program. The second holds for unskinned geometry too, which
    // then only gets a bone count of 0 and its world transform.
    const bool bProgramSkinning = (m_uiBonesPerPartition > 4 && _pkPartition) || (m_pkCurrentPass && m_pkCurrentPass->GetVertexShader());
    if (!bProgramSkinning)
        return NiD3DShader::SetupTransformations(_pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound);
    // The program skins: the fixed-function pipeline gets no bone matrices, only the blend
    // count and the world transform the constant maps read. The skin's matrices are computed
    // once a frame in the layout the program's registers take: transposed, as many rows as the
    // implementation's bone registers, the root's carry kept apart for world-space bones.
    NiSkinInstance *pkSkin = _pkGeometry ? _pkGeometry->GetSkinInstance() : nullptr;
    // Done on the first pass only; later passes of the same draw use the matrices computed then.
    if (_pkPartition && pkSkin && m_uiCurrentPass == 0 && m_pkD3DRenderer)
        m_pkD3DRenderer->CalculateBoneMatrices(pkSkin, _rkWorld, true, m_uiBoneMatrixRegisters, m_uiBoneCalcMethod == 1);
    // Set to 0 when there is no partition, so that the blend count of an earlier skinned draw does
    // not carry over.
    if (m_pkD3DRenderState)
        m_pkD3DRenderState->SetBoneCount(_pkPartition ? _pkPartition->m_usBonesPerVertex : 0);
    if (m_pkD3DRenderer)
        m_pkD3DRenderer->SetModelTransform(_rkWorld, false);
    return 0;
}

NiGeometryBufferData *NiBinaryShader::PrepareGeometryForRendering(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                                                  NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState)
{
    // Fixed-function blending takes at most four bones per vertex.
    if (_pkPartition && _pkPartition->m_usBonesPerVertex > 4 && (!m_spDecl || !m_pkCurrentPass || !m_pkCurrentPass->GetVertexShader()))
        return nullptr;
    return NiD3DShader::PrepareGeometryForRendering(_pkGeometry, _pkPartition, _pkBuffData, _pkState);
}

// The pass-based shader: attribute caches, the pipeline steps and the pass walk.
#include "engine/dx9renderer/NiD3DShader.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSCMExtraData.h"
#include "engine/main/NiTexturingProperty.h"

// Drives a geometry through an ordered list of passes. PreProcessPipeline applies the states
// shared by the passes, FirstPass and NextPass move m_pkCurrentPass and m_uiCurrentPass along
// m_kPasses, and the setup steps in between act on that pass. Work that holds for the whole draw,
// such as the vertex declaration or an unskinned model transform, is done at index 0 only, so
// FirstPass has to come before the setup steps. PostProcessPipeline then puts the saved render
// states back. SetupGeometry works apart from this walk and leaves a cache of attribute constants
// on the geometry.
NiImplementRTTI(NiD3DShader, NiD3DShaderInterface);

namespace
{
// A null map counts as zero because the loop condition tests the pointer first, so callers can
// hand in optional maps unchecked.
ui32x fn_uiAttributeCount(const NiD3DShaderConstantMap *_pkMap)
{
    ui32x uiCount = 0;
    for (ui32x ui = 0; _pkMap && ui < _pkMap->GetEntryCount(); ui++)
    {
        const NiD3DShaderConstantMapEntry *pkEntry = _pkMap->GetEntryAt(ui);
        uiCount += pkEntry && pkEntry->IsAttribute();
    }
    return uiCount;
}

// Appends at _ruiUsed, which the caller carries from map to map so that several maps fill one
// array. The entry test has to match the one in fn_uiAttributeCount, which sized the array; if
// this one accepted more, the capacity check would silently drop the surplus.
void fn_vRecord(const NiD3DShaderConstantMap *_pkMap, NiGeometry *_pkGeometry, bool _bShaderMap, NiSCMExtraData::Entry *_pkEntries,
                ui32x _uiCapacity, ui32x &_ruiUsed)
{
    for (ui32x ui = 0; _pkMap && ui < _pkMap->GetEntryCount(); ui++)
    {
        const NiD3DShaderConstantMapEntry *pkEntry = _pkMap->GetEntryAt(ui);
        if (!pkEntry || !pkEntry->IsAttribute() || _ruiUsed >= _uiCapacity)
            continue;
        // The marker tells a register of the shader-wide map from the same register number in a
        // pass's own map, since both kinds share one array.
        ui32x uiKey = ui32x(pkEntry->GetShaderRegister()) | (_bShaderMap ? NiD3DShaderConstantMap::SHADER_MAP_MARKER : 0);
        // An entry without a key still takes a slot, with null data, which keeps the used count
        // equal to the counted size.
        _pkEntries[_ruiUsed++] = {uiKey, pkEntry->GetKey() ? _pkGeometry->GetExtraData(pkEntry->GetKey()) : nullptr};
    }
}
} // namespace

NiD3DShader::NiD3DShader(const char *_pcName, ui32x _uiImplementation) : NiD3DShaderInterface(_pcName, _uiImplementation) {}

NiD3DShader::~NiD3DShader()
{
    if (NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance(); pkFactory && GetName())
    {
        // The name may by now belong to another shader, so the registration is removed only if the
        // lookup gives this very object.
        if (pkFactory->FindShader(GetName(), GetImplementation()) == this)
            pkFactory->RemoveShaderByName(GetName(), GetImplementation());
        // A default implementation is also looked up under index ui32x(-1), and that registration
        // needs its own removal.
        if (IsDefaultImplementation() && pkFactory->FindShader(GetName(), ui32x(-1)) == this)
            pkFactory->RemoveShaderByName(GetName(), ui32x(-1));
    }
    if (m_pkD3DRenderer)
        m_pkD3DRenderer->ReleaseD3DShader(this);
    NiD3DRenderStateGroup::ReleaseGroup(m_pkRenderStates);
    m_pkRenderStates = nullptr;
    // A virtual call from a destructor runs this class's version, so a derived class that
    // overrides ResetPasses must clean up its own data in its own destructor.
    ResetPasses();
    m_spDecl = nullptr;
    m_spPixelMap = nullptr;
    m_spVertexMap = nullptr;
}

void NiD3DShader::SetRenderStateGroup(NiD3DRenderStateGroup *_pkGroup)
{
    // Without this test, setting the group already held would release it and then store the
    // released pointer.
    if (m_pkRenderStates == _pkGroup)
        return;
    NiD3DRenderStateGroup::ReleaseGroup(m_pkRenderStates);
    m_pkRenderStates = _pkGroup;
}

// Each slot in the list owns one reference, so a pass appended twice is counted twice and
// ResetPasses gives both back. A null pass is ignored.
void NiD3DShader::AppendPass(NiD3DPass *_pkPass)
{
    if (!_pkPass)
        return;
    _pkPass->IncRefCount();
    m_kPasses.push_back(_pkPass);
    m_uiPassCount = ui32x(m_kPasses.size());
}

void NiD3DShader::SetCurrentPass(NiD3DPass *_pkPass)
{
    // The new pass gains its reference before the old one loses its own. When both are the same
    // object, the count therefore can't reach zero in between.
    if (_pkPass)
        _pkPass->IncRefCount();
    if (m_pkCurrentPass)
        m_pkCurrentPass->DecRefCount();
    m_pkCurrentPass = _pkPass;
}

void NiD3DShader::ResetPasses()
{
    // The current pass holds a reference besides the one of its list slot, so it is given back
    // separately.
    SetCurrentPass(nullptr);
    for (NiD3DPass *pkPass : m_kPasses)
        pkPass->DecRefCount();
    m_kPasses.clear();
    m_uiCurrentPass = 0;
    m_uiPassCount = 0;
}

bool NiD3DShader::Initialize(NiDX9Renderer *_pkRenderer)
{
    if (!_pkRenderer)
        return false;
    NiD3DShaderInterface::Initialize(_pkRenderer);
    return true;
}

// Counts first, then records, because the cache gets its size when it is created. The shader-wide
// maps count once per pass: with 2 vertex attributes in the shader's map, 3 passes and 1 attribute
// in each pass's map, the vertex array gets 2 * 3 + 3 = 9 entries.
bool NiD3DShader::SetupGeometry(NiGeometry *_pkGeometry)
{
    if (!_pkGeometry)
        return false;
    // The old cache goes first, even if no attributes are found below, so a geometry never keeps
    // entries from earlier maps or passes.
    _pkGeometry->RemoveExtraData("__NDL_SCMData");
    ui32x uiVertex = fn_uiAttributeCount(m_spVertexMap) * m_uiPassCount;
    ui32x uiPixel = fn_uiAttributeCount(m_spPixelMap) * m_uiPassCount;
    for (NiD3DPass *pkPass : m_kPasses)
    {
        uiVertex += fn_uiAttributeCount(pkPass->GetVertexConstantMap());
        uiPixel += fn_uiAttributeCount(pkPass->GetPixelConstantMap());
    }
    if (!uiVertex && !uiPixel)
        return true;
    NiSCMExtraData *pkCache = new NiSCMExtraData("__NDL_SCMData", uiVertex, uiPixel);
    ui32x uiVertexUsed = 0, uiPixelUsed = 0;
    for (NiD3DPass *pkPass : m_kPasses)
    {
        fn_vRecord(m_spVertexMap, _pkGeometry, true, pkCache->m_pkVertexEntries, uiVertex, uiVertexUsed);
        fn_vRecord(pkPass->GetVertexConstantMap(), _pkGeometry, false, pkCache->m_pkVertexEntries, uiVertex, uiVertexUsed);
        fn_vRecord(m_spPixelMap, _pkGeometry, true, pkCache->m_pkPixelEntries, uiPixel, uiPixelUsed);
        fn_vRecord(pkPass->GetPixelConstantMap(), _pkGeometry, false, pkCache->m_pkPixelEntries, uiPixel, uiPixelUsed);
    }
    _pkGeometry->AddExtraData(pkCache);
    return true;
}

// Returns ui32x(-1) without touching any state when the shader isn't initialized, and 0 otherwise.
ui32x NiD3DShader::PreProcessPipeline(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *_pkState,
                                      const NiDynamicEffectState *_pkEffects, const NiTransform &, const NiBound &)
{
    if (!IsInitialized())
        return ui32x(-1);
    if (m_bApplyProperties && m_pkD3DRenderState && _pkState)
        m_pkD3DRenderState->UpdateRenderState(_pkState);
    if (m_bApplyLights && m_pkD3DRenderer && m_pkD3DRenderer->GetLightManager())
    {
        const NiTexturingProperty *pkTexturing =
            _pkState ? static_cast<const NiTexturingProperty *>(_pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
        const NiVertexColorProperty *pkVertexColor =
            _pkState ? static_cast<const NiVertexColorProperty *>(_pkState->GetProperty(NiProperty::VERTEX_COLOR)) : nullptr;
        m_pkD3DRenderer->GetLightManager()->SetState(_pkEffects, pkTexturing, pkVertexColor);
    }
    // The group comes after the property states so that its values win where both set the same
    // render state.
    if (m_pkRenderStates)
        m_pkRenderStates->SetRenderStates(m_pkD3DRenderState);
    return 0;
}

ui32x NiD3DShader::SetupRenderingPass(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *_pkState,
                                      const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    if (m_pkCurrentPass)
        m_pkCurrentPass->SetupRenderingPass(_pkState);
    return 0;
}

ui32x NiD3DShader::SetupTransformations(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *,
                                        const NiPropertyState *, const NiDynamicEffectState *, const NiTransform &_rkWorld, const NiBound &)
{
    if (!m_pkD3DRenderState)
        return 0;
    if (_pkPartition)
    {
        NiSkinInstance *pkSkin = _pkGeometry ? _pkGeometry->GetSkinInstance() : nullptr;
        // Bone matrices are calculated in the first pass and reused by later ones. The bone count
        // and the partition's transforms are set again in every pass.
        if (m_uiCurrentPass == 0 && m_pkD3DRenderer)
            m_pkD3DRenderer->CalculateBoneMatrices(pkSkin, _rkWorld, false, 4, false);
        m_pkD3DRenderState->SetBoneCount(_pkPartition->m_usBonesPerVertex);
        if (m_pkD3DRenderer)
            m_pkD3DRenderer->SetSkinnedModelTransforms(pkSkin, _pkPartition, _rkWorld);
    }
    else if (m_uiCurrentPass == 0)
    {
        // Clears a bone count that an earlier skinned draw may have left. Later passes skip this
        // branch because the world transform doesn't change between them.
        m_pkD3DRenderState->SetBoneCount(0);
        if (m_pkD3DRenderer)
            m_pkD3DRenderer->SetModelTransform(_rkWorld, true);
    }
    return 0;
}

// Null means that the buffers could not be prepared; a failed pack returns before any stream is
// bound.
NiGeometryBufferData *NiD3DShader::PrepareGeometryForRendering(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                                               NiGeometryBufferData *_pkBuffData, const NiPropertyState *)
{
    if (!_pkBuffData || !m_pkD3DDevice)
        return nullptr;
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    // Data is packed in the first pass. Later passes repack only when a partition is drawn from
    // volatile data; unpartitioned data keeps the result of pass 0.
    if (m_pkD3DRenderer && pkData &&
        (m_uiCurrentPass == 0 || (_pkPartition && pkData->GetConsistency() == NiGeometryData::VOLATILE)))
    {
        if (_pkPartition)
        {
            // Packing is tried only if the buffer is the partition's own. Any other buffer is
            // bound below as it stands.
            if (_pkPartition->m_pkBuffData == _pkBuffData &&
                !m_pkD3DRenderer->PackSkinPartitionBuffer(_pkBuffData, pkData, _pkGeometry->GetSkinInstance(),
                                                          const_cast<NiSkinPartition::Partition *>(_pkPartition), m_spDecl, false))
                return nullptr;
        }
        else if (pkData->GetRendererData() == _pkBuffData &&
                 !m_pkD3DRenderer->PackGeometryBuffer(_pkBuffData, pkData, _pkGeometry->GetSkinInstance(), m_spDecl, false))
            return nullptr;
    }
    // A stream without a chip is bound to null, which detaches whatever buffer an earlier draw
    // left there. Streams at or above the count are not touched.
    for (ui32x ui = 0; ui < _pkBuffData->GetStreamCount(); ui++)
    {
        NiDX9BufferChip *pkChip = _pkBuffData->GetChip(ui);
        m_pkD3DDevice->SetStreamSource(ui, pkChip ? pkChip->m_pkVB : nullptr, 0, _pkBuffData->GetStride(ui));
    }
    m_pkD3DDevice->SetIndices(_pkBuffData->GetIB());
    return _pkBuffData;
}

ui32x NiD3DShader::SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                       NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                       const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound)
{
    if (_pkGeometry)
    {
        // The cast gives null both for a geometry without a cache and for other extra data stored
        // under that name.
        if (auto *pkCache = dynamic_cast<NiSCMExtraData *>(_pkGeometry->GetExtraData("__NDL_SCMData")))
            pkCache->m_uiVertexCursor = pkCache->m_uiPixelCursor = 0;
    }
    if (!m_pkCurrentPass)
        return 0;
    ui32x uiResult =
        m_pkCurrentPass->SetupShaderPrograms(_pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound, m_uiCurrentPass);
    // The shader-wide maps run after the pass's own program setup, so they have the last word on a
    // register that both write. Each needs a program of its kind in the pass.
    if (m_spPixelMap && m_pkCurrentPass->GetPixelShader())
        m_spPixelMap->SetShaderConstants(m_pkCurrentPass->GetPixelShader(), _pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects,
                                         _rkWorld, _rkBound, m_uiCurrentPass, true);
    if (m_spVertexMap && m_pkCurrentPass->GetVertexShader())
        m_spVertexMap->SetShaderConstants(m_pkCurrentPass->GetVertexShader(), _pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects,
                                          _rkWorld, _rkBound, m_uiCurrentPass, true);
    // One declaration serves all passes, so it is set in the first only.
    if (m_uiCurrentPass == 0 && m_spDecl && m_pkD3DRenderState)
    {
        IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
        ui32x uiStreams = 0;
        if (m_spDecl->GetD3DDeclaration(pkDeclaration, uiStreams) && pkDeclaration)
            m_pkD3DRenderState->SetDeclaration(pkDeclaration);
    }
    return uiResult;
}

// Counterpart of PreProcessPipeline. The group must not be replaced between the two calls, or the
// states saved by the first one would not be restored.
ui32x NiD3DShader::PostProcessPipeline(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *,
                                       const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    if (m_pkRenderStates)
        m_pkRenderStates->RestoreRenderStates(m_pkD3DRenderState);
    return 0;
}

// Returns the number of passes; 0 means an empty list and leaves no current pass.
ui32x NiD3DShader::FirstPass()
{
    m_uiCurrentPass = 0;
    SetCurrentPass(m_kPasses.empty() ? nullptr : m_kPasses[0]);
    return m_uiPassCount;
}

// Finishes the current pass before moving on and returns how many passes remain, the new one
// included. With 3 passes FirstPass gives 3 and the NextPass calls give 2, 1 and 0. After that 0
// the index is 3 while m_pkCurrentPass still refers to the last pass.
ui32x NiD3DShader::NextPass()
{
    if (m_pkCurrentPass)
        m_pkCurrentPass->PostProcessRenderingPass();
    m_uiCurrentPass++;
    if (m_uiCurrentPass >= m_uiPassCount)
        return 0;
    SetCurrentPass(m_kPasses[m_uiCurrentPass]);
    return m_uiPassCount - m_uiCurrentPass;
}

// Frees the programs' renderer data but keeps the passes and their programs, so
// RecreateRendererData can walk the same list. A program used by two passes gets the call twice.
void NiD3DShader::DestroyRendererData()
{
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (pkPass->GetPixelShader())
            pkPass->GetPixelShader()->DestroyRendererData();
        if (pkPass->GetVertexShader())
            pkPass->GetVertexShader()->DestroyRendererData();
    }
    m_bInitialized = false;
}

void NiD3DShader::RecreateRendererData()
{
    // Without a renderer nothing is rebuilt and m_bInitialized keeps its value.
    if (!m_pkD3DRenderer)
        return;
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (pkPass->GetPixelShader())
            pkPass->GetPixelShader()->RecreateRendererData();
        if (pkPass->GetVertexShader())
            pkPass->GetVertexShader()->RecreateRendererData();
    }
    m_bInitialized = true;
}

// An empty pass list gives true, so a caller that needs an actual program must check the pass
// count too.
bool NiD3DShader::AllPassesHavePixelShaders() const
{
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (!pkPass->GetPixelShader())
            return false;
    }
    return true;
}

// Stops at the first pass with a pixel program; an empty list gives false.
bool NiD3DShader::AnyPassHasPixelShader() const
{
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (pkPass->GetPixelShader())
            return true;
    }
    return false;
}

// Like the pixel version, true for an empty list.
bool NiD3DShader::AllPassesHaveVertexShaders() const
{
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (!pkPass->GetVertexShader())
            return false;
    }
    return true;
}

// False for an empty list, so with no passes the "all" test holds while this one fails.
bool NiD3DShader::AnyPassHasVertexShader() const
{
    for (NiD3DPass *pkPass : m_kPasses)
    {
        if (pkPass->GetVertexShader())
            return true;
    }
    return false;
}

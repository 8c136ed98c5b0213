// Binary shader files: reading every record kind, the shader description, the implementation
// choice and the building of NiBinaryShader objects.
#include "engine/binaryshader/NSBShader.h"
#include "engine/binaryshader/NiBinaryShader.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiMemStream.h"
#include "engine/system/NiFile.h"
#include <algorithm>
#include <cstring>
#include <strings.h>

// Turns a binary shader file into a tree of implementations, passes, texture stages and packing
// definitions, writes that tree back at a chosen version, and builds a NiBinaryShader from it.
// Loading runs top down through one NSBReader, whose version number decides which fields a record
// has, and widens the shader's version ranges as implementations arrive. GetD3DShader then
// measures the hardware, picks an implementation, asks this callback for an object and fills it
// pass by pass. The choice raises software vertex processing flags in the implementation that the
// build reads, so it has to come first.
NSBShader::CreateNiBinaryShaderCallback NSBShader::ms_pfnCreate = &NSBShader::DefaultCreateNiBinaryShader;

namespace
{
// Appends to the list instead of replacing it, and on failure leaves the descriptions read so far
// in it. The version number is not handed on, so an attribute record is read the same way whatever
// the file version.
bool fn_bReadAttributes(NSBReader &_rkReader, std::vector<NiShaderAttributeDescPtr> &_rkList)
{
    ui32x uiCount = 0;
    // The second argument is the least number of bytes one record takes, so a count that the rest
    // of the stream cannot hold fails here, before the loop starts.
    if (!_rkReader.Count(uiCount, 16))
        return false;
    bool bResult = true;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        NiShaderAttributeDescPtr spAttribute = new NiShaderAttributeDesc;
        // Every description is read; one that fails fails the list.
        if (!spAttribute->LoadBinary(_rkReader.GetStream()))
        {
            bResult = false;
            // A short read cannot be followed by further records.
            break;
        }
        _rkList.push_back(spAttribute);
    }
    return bResult;
}

bool fn_bWriteAttributes(NiBinaryStream &_rkStream, const std::vector<NiShaderAttributeDescPtr> &_rkList)
{
    if (!NSBWrite::U32(_rkStream, ui32x(_rkList.size())))
        return false;
    for (const NiShaderAttributeDescPtr &sp : _rkList)
    {
        if (!sp->SaveBinary(_rkStream))
            return false;
    }
    return true;
}

// A file below 0x00010006 has no presence word. Nothing is read then, the result is null, and that
// counts as success.
bool fn_bReadUserData(NSBReader &_rkReader, NSBUserDefinedDataSetPtr &_rspSet)
{
    _rspSet = nullptr;
    if (_rkReader.GetVersion() < 0x00010006)
        return true;
    bool bHas = false;
    if (!_rkReader.Bool32(bHas))
        return false;
    if (!bHas)
        return true;
    // Loaded through a local pointer, so a set that fails halfway is released and the caller's
    // pointer stays null.
    NSBUserDefinedDataSetPtr spSet = new NSBUserDefinedDataSet;
    if (!spSet->LoadBinary(_rkReader))
        return false;
    _rspSet = spSet;
    return true;
}

// Has to skip exactly what fn_bReadUserData skips. Below 0x00010006 even the presence word is left
// out, and a set that is there is dropped from the output without an error.
bool fn_bWriteUserData(NiBinaryStream &_rkStream, ui32x _uiVersion, const NSBUserDefinedDataSet *_pkSet)
{
    if (_uiVersion < 0x00010006)
        return true;
    return NSBWrite::U32(_rkStream, _pkSet ? 1 : 0) && (!_pkSet || _pkSet->SaveBinary(_rkStream));
}

// The map optional form at the writer's version: the platform lists only from 0x00010004 on
// and the variable names only after 0x00010001. The renderer's own writer always writes the
// newest form; older forms are written here for tools and tests.
bool fn_bWriteMap(NiBinaryStream &_rkStream, ui32x _uiVersion, const NSBConstantMap *_pkMap)
{
    if (!NSBWrite::U32(_rkStream, _pkMap ? 1 : 0))
        return false;
    if (!_pkMap)
        return true;
    // From 0x00010004 on the map writes itself. An older version such as 0x00010003 goes on to the
    // loop below, which writes the main list and leaves the entries of the platform lists out of
    // the file.
    if (_uiVersion >= 0x00010004 && _uiVersion != 0x00010001)
        return _pkMap->SaveBinary(_rkStream);
    if (!NSBWrite::U32(_rkStream, _pkMap->GetProgramType()))
        return false;
    ui32x uiLists = _uiVersion >= 0x00010004 ? ui32x(NSBConstantMap::LIST_COUNT) : 1u;
    for (ui32x uiList = 0; uiList < uiLists; uiList++)
    {
        if (!NSBWrite::U32(_rkStream, _pkMap->GetEntryCount(uiList)))
            return false;
        for (ui32x ui = 0; ui < _pkMap->GetEntryCount(uiList); ui++)
        {
            const NSBConstantMapEntry *pk = _pkMap->GetEntryAt(uiList, ui);
            // A null key or variable name is written as an empty string, so the number of fields
            // stays fixed. At 0x00010001 the variable name is missing altogether and the data size
            // follows the register count directly.
            if (!NSBWrite::String(_rkStream, pk->GetKey() ? pk->GetKey() : "") || !NSBWrite::U32(_rkStream, pk->GetFlags()) ||
                !NSBWrite::U32(_rkStream, pk->GetExtra()) || !NSBWrite::U32(_rkStream, pk->GetShaderRegister()) ||
                !NSBWrite::U32(_rkStream, pk->GetRegisterCount()) ||
                (_uiVersion != 0x00010001 && !NSBWrite::String(_rkStream, pk->GetVariableName() ? pk->GetVariableName() : "")) ||
                !NSBWrite::U32(_rkStream, pk->GetDataSize()) || !NSBWrite::U32(_rkStream, pk->GetDataStride()) ||
                !NSBWrite::Blob(_rkStream, pk->GetData(), pk->GetDataSize()))
                return false;
        }
    }
    return true;
}

// Copies sixteen floats as they lie in memory, without transposing, so they have to be in the row
// order of D3DMATRIX already.
D3DMATRIX fn_kMatrix(const f32x *_pf)
{
    D3DMATRIX k;
    std::memcpy(&k, _pf, 64);
    return k;
}
} // namespace

// ---- packing definitions ----

bool NSBPackingDef::LoadBinary(NSBReader &_rkReader)
{
    ui32x uiCount = 0;
    // 28 bytes are the seven 32-bit words of one entry. Entries are appended, so load into a fresh
    // object; after a failure it can hold the first part of the list.
    if (!_rkReader.String(m_kName) || !_rkReader.Bool32(m_bFlag) || !_rkReader.Count(uiCount, 28))
        return false;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        Entry k;
        if (!_rkReader.U32(k.m_uiStream) || !_rkReader.U32(k.m_uiRegister) || !_rkReader.U32(k.m_uiParameter) || !_rkReader.U32(k.m_uiType) ||
            !_rkReader.U32(k.m_uiTesselator) || !_rkReader.U32(k.m_uiUsage) || !_rkReader.U32(k.m_uiUsageIndex))
            return false;
        m_kEntries.push_back(k);
    }
    return true;
}

// Takes no version because a definition has one layout in all of them. The seven words of an entry
// have to keep the order in which LoadBinary reads them.
bool NSBPackingDef::SaveBinary(NiBinaryStream &_rkStream) const
{
    if (!NSBWrite::String(_rkStream, m_kName) || !NSBWrite::U32(_rkStream, m_bFlag) || !NSBWrite::U32(_rkStream, ui32x(m_kEntries.size())))
        return false;
    for (const Entry &k : m_kEntries)
    {
        const ui32x aui[7] = {k.m_uiStream, k.m_uiRegister, k.m_uiParameter, k.m_uiType, k.m_uiTesselator, k.m_uiUsage, k.m_uiUsageIndex};
        for (ui32x ui : aui)
        {
            if (!NSBWrite::U32(_rkStream, ui))
                return false;
        }
    }
    return true;
}

// Goes over the entries twice, because Create needs the sizes before an entry can be set. The
// first pass counts the distinct streams and finds the largest number of entries on one stream;
// the second numbers and stores the entries. Entries on streams 0, 0 and 1 give Create 2 entries
// per stream and 2 streams. The result is null for a stream number out of range or when Create
// fails.
NiD3DShaderDeclaration *NSBPackingDef::GetShaderDeclaration(NiDX9Renderer *_pkRenderer) const
{
    ui32x auiPerStream[MAX_STREAMS] = {};
    ui32x uiStreams = 0, uiMaxPerStream = 0;
    for (const Entry &k : m_kEntries)
    {
        // Stream numbers beyond what a declaration can count are refused.
        if (k.m_uiStream >= MAX_STREAMS)
            return nullptr;
        // Finding 0 before the increment marks the first entry of a stream, so a stream is counted
        // once however many entries it has.
        if (auiPerStream[k.m_uiStream]++ == 0)
            uiStreams++;
        uiMaxPerStream = std::max(uiMaxPerStream, auiPerStream[k.m_uiStream]);
    }
    NiD3DShaderDeclaration *pkDecl = NiD3DShaderDeclaration::Create(_pkRenderer, uiMaxPerStream, uiStreams);
    if (!pkDecl)
        return nullptr;
    ui32x uiEntry = 0, uiPrevious = 0xFFFFFFFF;
    for (const Entry &k : m_kEntries)
    {
        // The index restarts at 0 when the stream differs from that of the entry before, so the
        // entries of one stream have to stand together: streams 0, 0, 1 get indices 0, 1, 0. The
        // starting value 0xFFFFFFFF equals no stream that passed the range test, which gives the
        // first entry index 0.
        uiEntry = k.m_uiStream == uiPrevious ? uiEntry + 1 : 0;
        uiPrevious = k.m_uiStream;
        ui32x uiType = NSBStateGroup::TranslatePackingType(k.m_uiType);
        // In this branch the entry's usage index and tesselator value are not handed on. Mind the
        // argument order when changing either call: the stream comes last in one and first in the
        // other.
        if (k.m_uiUsage == USAGE_FROM_PARAMETER)
            pkDecl->SetEntryByParameter(uiEntry, k.m_uiRegister, k.m_uiParameter, uiType, k.m_uiStream);
        else
            pkDecl->SetEntry(k.m_uiStream, uiEntry, k.m_uiRegister, k.m_uiParameter, uiType, k.m_uiUsage, k.m_uiUsageIndex, k.m_uiTesselator);
    }
    return pkDecl;
}

// ---- requirements ----

bool NSBRequirements::LoadBinary(NSBReader &_rkReader)
{
    if (!_rkReader.U32(m_uiPSVersion) || !_rkReader.U32(m_uiVSVersion) || !_rkReader.U32(m_uiUserVersion) ||
        !_rkReader.U32(m_uiPlatformFlags) || !_rkReader.Bool32(m_bApplyProperties) || !_rkReader.Bool32(m_bApplyLights) ||
        !_rkReader.U32(m_uiBonesPerPartition) || !_rkReader.U32(m_uiBoneMatrixRegisters) || !_rkReader.U32(m_uiBoneCalcMethod) ||
        !_rkReader.U32(m_uiTenthWord))
        return false;
    // Older files end the block after the tenth word. The two software vertex processing flags
    // then keep the values they were constructed with.
    if (_rkReader.GetVersion() >= 0x00010007)
        return _rkReader.Bool32(m_bSoftwareVPFallback) && _rkReader.Bool32(m_bSoftwareVPRequired);
    return true;
}

bool NSBRequirements::SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const
{
    // Listed in the order LoadBinary reads them, with the two newest fields last, so an older
    // version is written by stopping after 10 of the 12 words. A field put in the middle would
    // shift the ones behind it and make existing files unreadable.
    const ui32x aui[12] = {m_uiPSVersion,         m_uiVSVersion,           m_uiUserVersion,    m_uiPlatformFlags,
                           m_bApplyProperties,    m_bApplyLights,          m_uiBonesPerPartition, m_uiBoneMatrixRegisters,
                           m_uiBoneCalcMethod,    m_uiTenthWord,           m_bSoftwareVPFallback, m_bSoftwareVPRequired};
    for (ui32x ui = 0; ui < (_uiVersion >= 0x00010007 ? 12u : 10u); ui++)
    {
        if (!NSBWrite::U32(_rkStream, aui[ui]))
            return false;
    }
    return true;
}

// ---- texture stages ----

bool NSBTextureStage::LoadBinary(NSBReader &_rkReader)
{
    ui32x uiUse = 0;
    if (!_rkReader.String(m_kName) || !_rkReader.U32(m_uiStage) || !_rkReader.U32(m_uiTextureSelector) ||
        !NSBStateGroup::LoadOptional(_rkReader, m_spStageGroup) || !NSBStateGroup::LoadOptional(_rkReader, m_spSamplerGroup) ||
        !_rkReader.U32(uiUse))
        return false;
    // Just the value 1 switches the flag on; other nonzero words count as off.
    m_bUseTextureTransform = uiUse == 1;
    // The matrix is in the file whether or not the flag is set, so it has to be read in either
    // case to keep the stream in step.
    for (f32x &rf : m_afTransform)
    {
        if (!_rkReader.Float(rf))
            return false;
    }
    return _rkReader.U32(m_uiTransformFlags) && _rkReader.String(m_kGlobalName);
}

bool NSBTextureStage::SaveBinary(NiBinaryStream &_rkStream) const
{
    if (!NSBWrite::String(_rkStream, m_kName) || !NSBWrite::U32(_rkStream, m_uiStage) || !NSBWrite::U32(_rkStream, m_uiTextureSelector) ||
        !NSBStateGroup::SaveOptional(_rkStream, m_spStageGroup.get()) || !NSBStateGroup::SaveOptional(_rkStream, m_spSamplerGroup.get()) ||
        !NSBWrite::U32(_rkStream, m_bUseTextureTransform ? 1 : 0))
        return false;
    for (f32x f : m_afTransform)
    {
        if (!NSBWrite::Float(_rkStream, f))
            return false;
    }
    return NSBWrite::U32(_rkStream, m_uiTransformFlags) && NSBWrite::String(_rkStream, m_kGlobalName);
}

// Hands the record to a renderer stage. A state group that is absent or empty is skipped, so the
// stage keeps the states it came with. The global name passed with the transform flags is the one
// GetD3DShader has registered through RegisterGlobalTextureStageVariables before it gets here.
bool NSBTextureStage::SetupTextureStage(NiD3DTextureStage *_pkStage) const
{
    if (!_pkStage)
        return false;
    _pkStage->SetStage(m_uiStage);
    _pkStage->SetTextureSelector(m_uiTextureSelector);
    _pkStage->SetTextureTransformFlags(m_uiTransformFlags, NSBText(m_kGlobalName));
    if (m_spStageGroup && m_spStageGroup->GetEntryCount())
        m_spStageGroup->SetupTextureStageStates(_pkStage);
    if (m_spSamplerGroup && m_spSamplerGroup->GetEntryCount())
        m_spSamplerGroup->SetupSamplerStates(_pkStage);
    _pkStage->SetTextureTransform(fn_kMatrix(m_afTransform));
    return true;
}

// ---- passes ----

bool NSBPass::LoadBinary(NSBReader &_rkReader)
{
    const ui32x uiVersion = _rkReader.GetVersion();
    if (!_rkReader.String(m_kName) || !fn_bReadUserData(_rkReader, m_spUserData) || !NSBStateGroup::LoadOptional(_rkReader, m_spRenderStates))
        return false;
    // Version 0x00010001 stores one pixel file name and neither entry point nor target. The name
    // is copied into all three slots because SetupD3DPass takes its program from slot 2, which the
    // file would otherwise leave unfilled.
    if (uiVersion == 0x00010001)
    {
        if (!_rkReader.String(m_akPixelFiles[0]))
            return false;
        m_akPixelFiles[1] = m_akPixelFiles[2] = m_akPixelFiles[0];
    }
    else if (!_rkReader.String(m_akPixelFiles[0]) || !_rkReader.String(m_akPixelFiles[1]) || !_rkReader.String(m_akPixelFiles[2]) ||
             !_rkReader.String(m_kPixelEntry) || !_rkReader.String(m_kPixelTarget))
        return false;
    if (!NSBConstantMap::LoadOptional(_rkReader, m_spPixelMap))
        return false;
    // The vertex side differs from the pixel side: this version also has a single file name, but
    // the entry point and target are present in all versions and are read below without a test.
    if (uiVersion == 0x00010001)
    {
        if (!_rkReader.String(m_akVertexFiles[0]))
            return false;
        m_akVertexFiles[1] = m_akVertexFiles[2] = m_akVertexFiles[0];
    }
    else if (!_rkReader.String(m_akVertexFiles[0]) || !_rkReader.String(m_akVertexFiles[1]) || !_rkReader.String(m_akVertexFiles[2]))
        return false;
    ui32x uiStages = 0;
    if (!_rkReader.String(m_kVertexEntry) || !_rkReader.String(m_kVertexTarget) || !NSBConstantMap::LoadOptional(_rkReader, m_spVertexMap) ||
        !_rkReader.Bool32(m_bSoftwareVP) || !_rkReader.Count(uiStages, 96))
        return false;
    for (ui32x ui = 0; ui < uiStages; ui++)
    {
        auto spStage = std::make_unique<NSBTextureStage>();
        if (!spStage->LoadBinary(_rkReader))
            return false;
        m_kStages.push_back(std::move(spStage));
    }
    return true;
}

bool NSBPass::SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const
{
    if (!NSBWrite::String(_rkStream, m_kName) || !fn_bWriteUserData(_rkStream, _uiVersion, m_spUserData) ||
        !NSBStateGroup::SaveOptional(_rkStream, m_spRenderStates.get()))
        return false;
    // Where one name has to do, slot 2 is kept, since that is the program SetupD3DPass uses.
    // Different names in slots 0 and 1 are lost at this version, as are the pixel entry point and
    // target.
    if (_uiVersion == 0x00010001)
    {
        if (!NSBWrite::String(_rkStream, m_akPixelFiles[2]))
            return false;
    }
    else if (!NSBWrite::String(_rkStream, m_akPixelFiles[0]) || !NSBWrite::String(_rkStream, m_akPixelFiles[1]) ||
             !NSBWrite::String(_rkStream, m_akPixelFiles[2]) || !NSBWrite::String(_rkStream, m_kPixelEntry) ||
             !NSBWrite::String(_rkStream, m_kPixelTarget))
        return false;
    if (!fn_bWriteMap(_rkStream, _uiVersion, m_spPixelMap))
        return false;
    if (_uiVersion == 0x00010001)
    {
        if (!NSBWrite::String(_rkStream, m_akVertexFiles[2]))
            return false;
    }
    else if (!NSBWrite::String(_rkStream, m_akVertexFiles[0]) || !NSBWrite::String(_rkStream, m_akVertexFiles[1]) ||
             !NSBWrite::String(_rkStream, m_akVertexFiles[2]))
        return false;
    if (!NSBWrite::String(_rkStream, m_kVertexEntry) || !NSBWrite::String(_rkStream, m_kVertexTarget) ||
        !fn_bWriteMap(_rkStream, _uiVersion, m_spVertexMap) || !NSBWrite::U32(_rkStream, m_bSoftwareVP) ||
        !NSBWrite::U32(_rkStream, ui32x(m_kStages.size())))
        return false;
    for (const auto &sp : m_kStages)
    {
        if (!sp->SaveBinary(_rkStream))
            return false;
    }
    return true;
}

// Fills a renderer pass from this record, converting the constant maps with the given renderer and
// description. The one cause of a false result is a stage count above the renderer's maximum. By
// then the states, maps and programs have been set, so the caller has to drop the pass.
bool NSBPass::SetupD3DPass(NiD3DPass *_pkPass, NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc) const
{
    NiD3DRenderStateGroup *pkGroup = nullptr;
    if (m_spRenderStates && m_spRenderStates->GetEntryCount())
    {
        pkGroup = NiD3DRenderStateGroup::CreateNewGroup();
        m_spRenderStates->SetupRenderStates(pkGroup);
    }
    // Still null when the record has no render states or an empty group, so the pass is given no
    // group instead of an empty one.
    _pkPass->SetRenderStateGroup(pkGroup);
    // Smart pointers hold the new maps while they are handed over, so a map the pass does not keep
    // is freed on return. A map without entries converts to null, the same as an absent one.
    NiD3DShaderConstantMapPtr spPixel = m_spPixelMap ? m_spPixelMap->GetD3DSCM_Pixel(_pkRenderer, _pkDesc) : nullptr;
    NiD3DShaderConstantMapPtr spVertex = m_spVertexMap ? m_spVertexMap->GetD3DSCM_Vertex(_pkRenderer, _pkDesc) : nullptr;
    _pkPass->SetPixelConstantMap(spPixel);
    _pkPass->SetVertexConstantMap(spVertex);
    _pkPass->SetPixelProgramNames(m_akPixelFiles[2].c_str(), m_kPixelEntry.c_str(), m_kPixelTarget.c_str());
    _pkPass->SetVertexProgramNames(m_akVertexFiles[2].c_str(), m_kVertexEntry.c_str(), m_kVertexTarget.c_str());
    _pkPass->SetSoftwareVertexProcessing(m_bSoftwareVP);
    if (m_kStages.size() > NiD3DPass::GetMaxTextureStages())
        return false;
    for (ui32x ui = 0; ui < m_kStages.size(); ui++)
    {
        // An empty slot is skipped without closing the gap, so stage numbers in the pass still
        // match the slots here.
        if (!m_kStages[ui])
            continue;
        // A stage the pass already has is filled in place. A new one comes with a reference that
        // this function has to give up, and it does so after SetStage, because dropping it earlier
        // could destroy the stage before the pass holds it.
        NiD3DTextureStage *pkStage = _pkPass->GetStage(ui);
        bool bNew = !pkStage;
        if (bNew)
            pkStage = NiD3DTextureStage::CreateNewStage();
        m_kStages[ui]->SetupTextureStage(pkStage);
        _pkPass->SetStage(ui, pkStage);
        if (bNew)
            pkStage->DecRefCount();
    }
    return true;
}

// ---- implementations ----

NSBRequirements *NSBImplementation::GetRequirements()
{
    // Creates the block on first request, which changes the record: from then on SaveBinary writes
    // a requirements block, even if the loaded file had none. WidenRanges and SetupNiBinaryShader
    // use a local default block instead and leave the record as it was.
    if (!m_spRequirements)
        m_spRequirements = std::make_unique<NSBRequirements>();
    return m_spRequirements.get();
}

bool NSBImplementation::LoadBinary(NSBReader &_rkReader)
{
    const ui32x uiVersion = _rkReader.GetVersion();
    if (!_rkReader.String(m_kName) || !_rkReader.String(m_kDescription) || (uiVersion >= 0x00010005 && !_rkReader.String(m_kClassName)) ||
        !_rkReader.U32(m_uiIndex))
        return false;
    ui32x uiPresence = 0;
    if (!_rkReader.U32(uiPresence))
        return false;
    if (uiPresence == 1)
    {
        auto spRequirements = std::make_unique<NSBRequirements>();
        if (!spRequirements->LoadBinary(_rkReader))
            return false;
        m_spRequirements = std::move(spRequirements);
    }
    ui32x uiPasses = 0;
    if (!fn_bReadUserData(_rkReader, m_spUserData) || !_rkReader.String(m_kPackingDef) ||
        !NSBStateGroup::LoadOptional(_rkReader, m_spRenderStates) || !NSBConstantMap::LoadOptional(_rkReader, m_spPixelMap) ||
        !NSBConstantMap::LoadOptional(_rkReader, m_spVertexMap) || !_rkReader.Count(uiPasses, 32))
        return false;
    for (ui32x ui = 0; ui < uiPasses; ui++)
    {
        auto spPass = std::make_unique<NSBPass>();
        if (!spPass->LoadBinary(_rkReader))
            return false;
        // One pass that needs software vertex processing makes the whole implementation need it.
        // If the file had no requirements block, one with default values is created to carry the
        // flag, and IsImplementationValid then turns the implementation down on hardware without
        // software processing.
        if (spPass->m_bSoftwareVP)
            GetRequirements()->m_bSoftwareVPRequired = true;
        m_kPasses.push_back(std::move(spPass));
    }
    // Files below 0x00010007 have no such word and start from false. The flag is more than file
    // data: IsImplementationValid raises it when the implementation can run just in software on
    // the hardware at hand.
    m_bSoftwareVP = false;
    return uiVersion < 0x00010007 || _rkReader.Bool32(m_bSoftwareVP);
}

bool NSBImplementation::SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const
{
    // The order of this chain is the layout LoadBinary expects. The first failed write ends it,
    // which leaves a partly written stream behind.
    if (!NSBWrite::String(_rkStream, m_kName) || !NSBWrite::String(_rkStream, m_kDescription) ||
        (_uiVersion >= 0x00010005 && !NSBWrite::String(_rkStream, m_kClassName)) || !NSBWrite::U32(_rkStream, m_uiIndex) ||
        !NSBWrite::U32(_rkStream, m_spRequirements ? 1 : 0) || (m_spRequirements && !m_spRequirements->SaveBinary(_rkStream, _uiVersion)) ||
        !fn_bWriteUserData(_rkStream, _uiVersion, m_spUserData) || !NSBWrite::String(_rkStream, m_kPackingDef) ||
        !NSBStateGroup::SaveOptional(_rkStream, m_spRenderStates.get()) || !fn_bWriteMap(_rkStream, _uiVersion, m_spPixelMap) ||
        !fn_bWriteMap(_rkStream, _uiVersion, m_spVertexMap) || !NSBWrite::U32(_rkStream, ui32x(m_kPasses.size())))
        return false;
    for (const auto &sp : m_kPasses)
    {
        if (!sp->SaveBinary(_rkStream, _uiVersion))
            return false;
    }
    return _uiVersion < 0x00010007 || NSBWrite::U32(_rkStream, m_bSoftwareVP);
}

// ---- the shader ----

NSBShader::~NSBShader()
{
    NSBDebugOutput("Killing NSBShader %s\n", m_kName.c_str());
}

bool NSBShader::LoadFromFile(const char *_pcPath)
{
    NiFile *pkFile = _pcPath ? NiFile::GetFile(_pcPath, NiFile::READ_ONLY, 32768) : nullptr;
    if (!pkFile || !pkFile->IsGood())
    {
        // Covers both failures, since deleting a null pointer does nothing.
        delete pkFile;
        return false;
    }
    // The whole file in memory, so that every count is held against the bytes really there.
    ui32x uiSize = pkFile->GetFileSize();
    std::vector<ui8x> kBytes(uiSize);
    // An empty file skips the read and still reaches LoadBinary, which turns it away because there
    // is no magic word to read.
    bool bRead = uiSize == 0 || pkFile->Read(kBytes.data(), uiSize) == uiSize;
    delete pkFile;
    if (!bRead)
        return false;
    NiMemStream kStream(kBytes.data(), uiSize);
    return LoadBinary(kStream);
}

// Called for each implementation as it is loaded, so that GetShaderDesc can later report the
// limits. Pixel versions 0xFFFF0200 and 0xFFFF0300 become minimum and maximum, and platform flags
// 2 and 4 join to 6. A version of 0 enters as 0, without the replacement fn_vSubstitute makes.
void NSBShader::WidenRanges(NSBImplementation *_pkImplementation)
{
    const NSBRequirements *pk = _pkImplementation->m_spRequirements.get();
    // Declared outside the test because pk can point at it until the end of the function.
    NSBRequirements kNone;
    if (!pk)
        pk = &kNone;
    m_uiMinPS = std::min(m_uiMinPS, pk->m_uiPSVersion);
    m_uiMaxPS = std::max(m_uiMaxPS, pk->m_uiPSVersion);
    m_uiMinVS = std::min(m_uiMinVS, pk->m_uiVSVersion);
    m_uiMaxVS = std::max(m_uiMaxVS, pk->m_uiVSVersion);
    m_uiMinUser = std::min(m_uiMinUser, pk->m_uiUserVersion);
    m_uiMaxUser = std::max(m_uiMaxUser, pk->m_uiUserVersion);
    m_uiPlatformFlags |= pk->m_uiPlatformFlags;
}

bool NSBShader::LoadBinary(NiBinaryStream &_rkStream)
{
    // A stream of unknown length is taken whole first, so that counts can be checked.
    if (!dynamic_cast<NiMemStream *>(&_rkStream))
    {
        // Copies in blocks of 4096 bytes until a read returns 0. A second memory stream over the
        // finished buffer then starts reading at the front, and since it is a NiMemStream the
        // recursive call goes no deeper.
        NiMemStream kCopy;
        ui8x aucBuffer[4096];
        for (ui32x uiRead; (uiRead = _rkStream.Read(aucBuffer, sizeof(aucBuffer))) > 0;)
            kCopy.Write(aucBuffer, uiRead);
        NiMemStream kReadable(kCopy.GetBuffer(), kCopy.GetSize());
        return LoadBinary(kReadable);
    }
    ui32x uiMagic = 0, uiVersion = 0;
    // A version above NSB_VERSION is refused because its layout is not known here. Lower ones
    // pass, and kReader carries the number down to the records that depend on it.
    if (!_rkStream.ReadUInt32(uiMagic) || uiMagic != NSB_MAGIC || !_rkStream.ReadUInt32(uiVersion) || uiVersion > NSB_VERSION)
        return false;
    NSBReader kReader(_rkStream, uiVersion);
    // The attribute lists and the implementations are appended to, not cleared, so load into a
    // fresh object and discard it when the result is false, as it may be partly filled.
    if (!kReader.String(m_kName) || !kReader.String(m_kDescription) || !fn_bReadUserData(kReader, m_spUserData) ||
        !fn_bReadAttributes(kReader, m_kGlobalAttributes) || !fn_bReadAttributes(kReader, m_kAttributes))
        return false;
    ui32x uiCount = 0;
    if (!kReader.Count(uiCount, 12))
        return false;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        auto spDef = std::make_unique<NSBPackingDef>();
        if (!spDef->LoadBinary(kReader))
            return false;
        std::string kName = spDef->m_kName;
        // A second definition with the same name replaces the first, and SaveBinary then writes
        // just the later one.
        m_kPackingDefs[kName] = std::move(spDef);
    }
    if (!kReader.Count(uiCount, 32))
        return false;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        auto spImplementation = std::make_unique<NSBImplementation>();
        if (!spImplementation->LoadBinary(kReader))
            return false;
        // Has to come before the move, which leaves spImplementation null.
        WidenRanges(spImplementation.get());
        m_kImplementations.push_back(std::move(spImplementation));
    }
    return true;
}

// The version goes into the header and down to the user data and the implementations. Attributes
// and packing definitions do not get it, as their layout does not depend on it. The definitions go
// out in the order of their container, which need not be that of the file they came from.
bool NSBShader::SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const
{
    if (!NSBWrite::U32(_rkStream, NSB_MAGIC) || !NSBWrite::U32(_rkStream, _uiVersion) || !NSBWrite::String(_rkStream, m_kName) ||
        !NSBWrite::String(_rkStream, m_kDescription) || !fn_bWriteUserData(_rkStream, _uiVersion, m_spUserData) ||
        !fn_bWriteAttributes(_rkStream, m_kGlobalAttributes) || !fn_bWriteAttributes(_rkStream, m_kAttributes) ||
        !NSBWrite::U32(_rkStream, ui32x(m_kPackingDefs.size())))
        return false;
    for (const auto &rk : m_kPackingDefs)
    {
        if (!rk.second->SaveBinary(_rkStream))
            return false;
    }
    if (!NSBWrite::U32(_rkStream, ui32x(m_kImplementations.size())))
        return false;
    for (const auto &sp : m_kImplementations)
    {
        if (!sp->SaveBinary(_rkStream, _uiVersion))
            return false;
    }
    return true;
}

// The shader keeps ownership of the result. A null or unknown name gives null, which GetD3DShader
// treats as a failed build.
NSBPackingDef *NSBShader::GetPackingDef(const char *_pcName) const
{
    auto it = _pcName ? m_kPackingDefs.find(_pcName) : m_kPackingDefs.end();
    return it == m_kPackingDefs.end() ? nullptr : it->second.get();
}

NiShaderDesc *NSBShader::GetShaderDesc()
{
    // Built on the first request and then reused, so changes made to the implementations
    // afterwards do not show in it. m_spShaderDesc holds the reference; a caller gets a borrowed
    // pointer.
    if (m_spShaderDesc)
        return m_spShaderDesc;
    NiShaderDesc *pkDesc = new NiShaderDesc;
    m_spShaderDesc = pkDesc;
    pkDesc->SetName(GetName());
    pkDesc->SetDescription(GetDescription());
    // Handing over minimum and maximum gives the description both ends of each range. Without an
    // implementation the limits still have their starting values, which belong to no program, so
    // they are left out.
    if (!m_kImplementations.empty())
    {
        pkDesc->AddPixelShaderVersion(m_uiMinPS);
        pkDesc->AddPixelShaderVersion(m_uiMaxPS);
        pkDesc->AddVertexShaderVersion(m_uiMinVS);
        pkDesc->AddVertexShaderVersion(m_uiMaxVS);
        pkDesc->AddUserVersion(m_uiMinUser);
        pkDesc->AddUserVersion(m_uiMaxUser);
    }
    pkDesc->SetPlatformFlags(m_uiPlatformFlags);
    for (const NiShaderAttributeDescPtr &sp : m_kAttributes)
    {
        // The description gets its own copies of the attributes. Global attributes are not among
        // them; they serve FindGlobalAttribute.
        NiShaderAttributeDesc *pkCopy = new NiShaderAttributeDesc;
        pkCopy->Copy(*sp);
        pkDesc->AddAttribute(pkCopy);
    }
    ui32x uiCount = 0;
    for (const auto &sp : m_kImplementations)
        uiCount += sp != nullptr;
    pkDesc->SetNumberOfImplementations(uiCount);
    for (ui32x ui = 0; ui < m_kImplementations.size(); ui++)
    {
        NSBImplementation *pkImplementation = m_kImplementations[ui].get();
        if (!pkImplementation)
            continue;
        const NSBRequirements *pkRequirements = pkImplementation->GetRequirements();
        // The bone count and the tenth word of the shader as a whole come from slot 0 alone, while
        // each implementation's own values go into its requirement description below.
        if (ui == 0)
        {
            pkDesc->SetBonesPerPartition(pkRequirements->m_uiBonesPerPartition);
            pkDesc->SetTenthRequirementWord(pkRequirements->m_uiTenthWord);
        }
        NiShaderRequirementDesc *pkRequirementDesc = new NiShaderRequirementDesc;
        pkRequirementDesc->SetName(NSBText(pkImplementation->m_kName));
        pkRequirementDesc->SetDescription(NSBText(pkImplementation->m_kDescription));
        pkRequirementDesc->AddPixelShaderVersion(pkRequirements->m_uiPSVersion);
        pkRequirementDesc->AddVertexShaderVersion(pkRequirements->m_uiVSVersion);
        pkRequirementDesc->AddUserVersion(pkRequirements->m_uiUserVersion);
        pkRequirementDesc->SetPlatformFlags(pkRequirements->m_uiPlatformFlags);
        pkRequirementDesc->SetBonesPerPartition(pkRequirements->m_uiBonesPerPartition);
        pkRequirementDesc->SetTenthRequirementWord(pkRequirements->m_uiTenthWord);
        pkRequirementDesc->SetSoftwareVPFallback(pkRequirements->m_bSoftwareVPFallback);
        pkRequirementDesc->SetSoftwareVPRequired(pkRequirements->m_bSoftwareVPRequired);
        pkDesc->SetImplementationDesc(ui, pkRequirementDesc);
    }
    return pkDesc;
}

// ---- implementation choice ----

NSBShader::Hardware NSBShader::GetHardware(NiDX9Renderer *_pkRenderer)
{
    Hardware k;
    // Without a renderer the default limits are returned, and the choice is made against those.
    if (!_pkRenderer)
        return k;
    k.m_uiMaxPS = _pkRenderer->GetDeviceCaps().PixelShaderVersion;
    k.m_uiMaxVS = _pkRenderer->GetDeviceCaps().VertexShaderVersion;
    // The renderer's current version is capped by what the device can do: a setting of 0xFFFF0300
    // on a device with 0xFFFF0200 counts as 0xFFFF0200. The maximum decides what is valid, the
    // current version what is chosen.
    k.m_uiCurrentPS = std::min(_pkRenderer->GetPixelShaderVersion(), k.m_uiMaxPS);
    k.m_uiCurrentVS = std::min(_pkRenderer->GetVertexShaderVersion(), k.m_uiMaxVS);
    k.m_bSoftwareVP = _pkRenderer->GetSWVertexProcessing() || _pkRenderer->GetMixedVertexProcessing();
    return k;
}

namespace
{
// Replaces a version of 0, meaning none was stated, by the base value of its kind, so that it
// compares sensibly with Direct3D version numbers, which carry 0xFFFF or 0xFFFE in the upper half.
// Both the validity test and the choice go through here and so judge the same numbers.
void fn_vSubstitute(const NSBRequirements &_rk, ui32x &_ruiPS, ui32x &_ruiVS, ui32x &_ruiUser)
{
    _ruiPS = _rk.m_uiPSVersion ? _rk.m_uiPSVersion : 0xFFFF0000;
    _ruiVS = _rk.m_uiVSVersion ? _rk.m_uiVSVersion : 0xFFFE0000;
    _ruiUser = _rk.m_uiUserVersion ? _rk.m_uiUserVersion : 0xFFFE0000;
}
} // namespace

// Tests one implementation against the hardware limits and, as a side effect, raises its
// m_bSoftwareVP when it has to run in software. GetBestImplementation and SetupNiBinaryShader read
// that flag later, so this call has to precede them.
ui32x NSBShader::IsImplementationValid(NSBImplementation *_pkImplementation, const Hardware &_rkHardware)
{
    if (!_pkImplementation)
        return INVALID;
    const NSBRequirements &rk = *_pkImplementation->GetRequirements();
    ui32x uiPS, uiVS, uiUser;
    fn_vSubstitute(rk, uiPS, uiVS, uiUser);
    // Flags of 0 fit every platform; otherwise one shared bit is enough.
    if (rk.m_uiPlatformFlags && !(rk.m_uiPlatformFlags & _rkHardware.m_uiPlatformFlags))
        return INVALID;
    if (uiPS > _rkHardware.m_uiMaxPS)
        return INVALID;
    // A required software path skips the comparison with the device's vertex version, since the
    // device does not run the program. Otherwise a version above the maximum, say 0xFFFE0300
    // against 0xFFFE0200, needs both the fallback flag and software processing on the device.
    if (rk.m_bSoftwareVPRequired)
    {
        if (!_rkHardware.m_bSoftwareVP)
            return INVALID;
        _pkImplementation->m_bSoftwareVP = true;
    }
    else if (uiVS > _rkHardware.m_uiMaxVS)
    {
        if (!rk.m_bSoftwareVPFallback || !_rkHardware.m_bSoftwareVP)
            return INVALID;
        _pkImplementation->m_bSoftwareVP = true;
    }
    if (uiPS < _rkHardware.m_uiMinPS || uiVS < _rkHardware.m_uiMinVS || uiUser < _rkHardware.m_uiMinUser || uiUser > _rkHardware.m_uiMaxUser)
        return INVALID;
    // Both callers here just compare with INVALID, so an exact match gets no preference from them.
    if (uiPS == _rkHardware.m_uiCurrentPS && uiVS == _rkHardware.m_uiCurrentVS && uiUser == _rkHardware.m_uiCurrentUser)
        return EXACT;
    return VALID;
}

NSBImplementation *NSBShader::GetBestImplementation(NiDX9Renderer *_pkRenderer)
{
    return GetBestImplementation(GetHardware(_pkRenderer));
}

NSBImplementation *NSBShader::GetBestImplementation(const Hardware &_rkHardware)
{
    // All implementations are tested before one is picked, which also settles their software flags
    // for the loop below.
    std::vector<NSBImplementation *> kValid;
    for (const auto &sp : m_kImplementations)
    {
        if (sp && IsImplementationValid(sp.get(), _rkHardware) != INVALID &&
            std::find(kValid.begin(), kValid.end(), sp.get()) == kValid.end())
            kValid.push_back(sp.get());
    }
    // The first fit in file order wins, so that order is the order of preference. The limit is now
    // the current version, not the maximum: with current 0xFFFF0200 and maximum 0xFFFF0300, an
    // implementation asking for 0xFFFF0300 is valid but passed over for a later one asking for
    // 0xFFFF0200.
    for (NSBImplementation *pk : kValid)
    {
        ui32x uiPS, uiVS, uiUser;
        fn_vSubstitute(*pk->GetRequirements(), uiPS, uiVS, uiUser);
        // A vertex version above the current one is accepted if the validity test has marked the
        // implementation for software processing and the device offers it.
        bool bVS = uiVS >= _rkHardware.m_uiMinVS &&
                   (uiVS <= _rkHardware.m_uiCurrentVS || (_rkHardware.m_bSoftwareVP && pk->m_bSoftwareVP));
        if (uiPS >= _rkHardware.m_uiMinPS && uiPS <= _rkHardware.m_uiCurrentPS && bVS && uiUser >= _rkHardware.m_uiMinUser &&
            uiUser <= _rkHardware.m_uiCurrentUser)
            return pk;
    }
    NiShaderFactory::ReportError(1, false, "* ERROR: Unable to find usable implementation for %s\n", m_kName.c_str());
    return nullptr;
}

// ---- building ----

void NSBShader::SetCreateNiBinaryShaderCallback(CreateNiBinaryShaderCallback _pfnCallback)
{
    // Null restores the default function, so GetD3DShader can call the pointer without testing it.
    ms_pfnCreate = _pfnCallback ? _pfnCallback : &DefaultCreateNiBinaryShader;
}

// Creates nothing: null tells GetD3DShader to make a plain NiBinaryShader. The message appears
// just for a non-empty class name, where a special class was asked for.
NiBinaryShader *NSBShader::DefaultCreateNiBinaryShader(const char *_pcClassName)
{
    if (_pcClassName && *_pcClassName)
        NSBDebugOutput("NSBShader::DefaultCreateNiBinaryShader called for class name %s\n   Did you intend to have a callback set for this???\n",
                       _pcClassName);
    return nullptr;
}

// Ignores case and returns the first match, or null when the name is null or unknown.
const NiShaderAttributeDesc *NSBShader::FindGlobalAttribute(const char *_pcName) const
{
    for (const NiShaderAttributeDescPtr &sp : m_kGlobalAttributes)
    {
        if (_pcName && sp->GetName() && strcasecmp(sp->GetName(), _pcName) == 0)
            return sp;
    }
    return nullptr;
}

// Registers the global transforms used by the implementation's stages, or releases them again when
// _bRelease is set. GetD3DShader calls it in both ways around the setup. A stage whose global name
// is unknown makes the result false, but the remaining stages are still handled.
bool NSBShader::RegisterGlobalTextureStageVariables(NSBImplementation *_pkImplementation, bool _bRelease)
{
    bool bResult = true;
    std::vector<std::string> kReleased;
    for (const auto &spPass : _pkImplementation->m_kPasses)
    {
        if (!spPass)
            continue;
        for (const auto &spStage : spPass->m_kStages)
        {
            if (!spStage || (spStage->m_uiTransformFlags & NiD3DTextureStage::TRANSFORM_KIND_MASK) != NiD3DTextureStage::TRANSFORM_GLOBAL)
                continue;
            const NiShaderAttributeDesc *pkAttribute = FindGlobalAttribute(spStage->m_kGlobalName.c_str());
            if (!pkAttribute)
            {
                bResult = false;
                continue;
            }
            if (_bRelease)
            {
                // Several stages can use the same global, which is released once. The attribute's
                // own name is compared, so stages that spell it in different case count as one.
                if (std::find(kReleased.begin(), kReleased.end(), pkAttribute->GetName()) != kReleased.end())
                    continue;
                kReleased.push_back(pkAttribute->GetName());
                // The call stands before bResult in the expression, so an earlier failure does not
                // keep this name from being released. The registration below is written the same
                // way.
                bResult = NiD3DShaderFactory::ReleaseGlobalShaderConstant(pkAttribute->GetName()) && bResult;
                continue;
            }
            // Another type registers zeros: only a 4x4 matrix is a transform.
            f32x afMatrix[16] = {};
            pkAttribute->GetValue_Matrix4(afMatrix);
            bResult = NiD3DShaderFactory::RegisterGlobalShaderConstant(pkAttribute->GetName(), pkAttribute->GetType(), 64, afMatrix) && bResult;
        }
    }
    return bResult;
}

// Copies the requirements, maps, states and passes into the shader object. On false the shader
// holds the passes inserted up to then, and GetD3DShader deletes it.
bool NSBShader::SetupNiBinaryShader(NiBinaryShader *_pkShader, NSBImplementation *_pkImplementation, NiDX9Renderer *_pkRenderer)
{
    const NSBRequirements kNone;
    const NSBRequirements &rk = _pkImplementation->m_spRequirements ? *_pkImplementation->m_spRequirements : kNone;
    _pkShader->SetApplyProperties(rk.m_bApplyProperties);
    _pkShader->SetApplyLights(rk.m_bApplyLights);
    _pkShader->SetBonesPerPartition(rk.m_uiBonesPerPartition);
    _pkShader->SetBoneMatrixRegisters(rk.m_uiBoneMatrixRegisters);
    _pkShader->SetBoneCalcMethod(rk.m_uiBoneCalcMethod);
    _pkShader->SetTenthRequirementWord(rk.m_uiTenthWord);
    NiShaderDesc *pkDesc = GetShaderDesc();
    _pkShader->SetPixelConstantMap(_pkImplementation->m_spPixelMap ? _pkImplementation->m_spPixelMap->GetD3DSCM_Pixel(_pkRenderer, pkDesc)
                                                                   : nullptr);
    _pkShader->SetVertexConstantMap(
        _pkImplementation->m_spVertexMap ? _pkImplementation->m_spVertexMap->GetD3DSCM_Vertex(_pkRenderer, pkDesc) : nullptr);
    NiD3DRenderStateGroup *pkGroup = nullptr;
    if (_pkImplementation->m_spRenderStates && _pkImplementation->m_spRenderStates->GetEntryCount())
    {
        pkGroup = new NiD3DRenderStateGroup;
        _pkImplementation->m_spRenderStates->SetupRenderStates(pkGroup);
    }
    _pkShader->SetRenderStateGroup(pkGroup);
    ui32x uiPosition = 0;
    for (const auto &spPass : _pkImplementation->m_kPasses)
    {
        if (!spPass)
            continue;
        // Has to be set before SetupD3DPass, which copies the flag into the renderer pass. The
        // change stays in the pass record after the build.
        if (_pkImplementation->m_bSoftwareVP)
            spPass->m_bSoftwareVP = true;
        NiD3DPass *pkPass = new NiD3DPass;
        // This reference keeps the pass alive during setup. Dropping it below frees a pass that
        // failed, while an inserted one lives on with the shader.
        pkPass->IncRefCount();
        bool bOk = spPass->SetupD3DPass(pkPass, _pkRenderer, pkDesc);
        if (bOk)
            _pkShader->InsertPass(uiPosition++, pkPass);
        pkPass->DecRefCount();
        if (!bOk)
            return false;
    }
    return true;
}

// Chooses, creates and fills a shader object. A failure after creation still runs through the
// release of the globals before the object is deleted and null returned.
NiBinaryShader *NSBShader::GetD3DShader(NiDX9Renderer *_pkRenderer, ui32x _uiImplementation)
{
    Hardware kHardware = GetHardware(_pkRenderer);
    NSBImplementation *pkImplementation = nullptr;
    if (_uiImplementation != IMPLEMENTATION_CHOOSE)
    {
        // An index beyond the file's slots is an invalid request like an empty slot.
        NSBImplementation *pkRequested = GetImplementation(_uiImplementation);
        // A requested implementation just has to be valid, so it may need more than the current
        // versions that GetBestImplementation insists on. A request that fails falls back to the
        // automatic choice instead of ending the build.
        if (pkRequested && IsImplementationValid(pkRequested, kHardware) != INVALID)
            pkImplementation = pkRequested;
        else
            NSBDebugOutput("NSBShader::GetD3DShader - %s - Requested implementation (%d) invalid on operating hardware.\n", m_kName.c_str(),
                           i32x(_uiImplementation));
    }
    if (!pkImplementation)
    {
        pkImplementation = GetBestImplementation(kHardware);
        if (!pkImplementation)
        {
            NSBDebugOutput("NSBShader::GetD3DShader - %s - Unable to find valid implementation for hardware.\n", m_kName.c_str());
            return nullptr;
        }
    }
    NiBinaryShader *pkShader = ms_pfnCreate(pkImplementation->m_kClassName.c_str());
    if (!pkShader)
        pkShader = new NiBinaryShader;
    pkShader->SetName(GetName());
    pkShader->SetImplementation(_uiImplementation);
    pkShader->SetUserDefinedDataSet(m_spUserData);
    pkShader->SetImplementationUserDefinedDataSet(pkImplementation->m_spUserData);
    for (ui32x ui = 0; ui < pkImplementation->m_kPasses.size(); ui++)
        pkShader->SetPassUserDefinedDataSet(ui, pkImplementation->m_kPasses[ui] ? pkImplementation->m_kPasses[ui]->m_spUserData : nullptr);
    // Done before the setup so that the globals are registered while the stages are given their
    // names. A failure is reported and the build goes on.
    if (!RegisterGlobalTextureStageVariables(pkImplementation, false))
        NSBDebugOutput("NSBShader::GetD3DShader - %s - Failed to register global texture stage variables.\n", m_kName.c_str());
    bool bBuilt = SetupNiBinaryShader(pkShader, pkImplementation, _pkRenderer);
    if (!bBuilt)
        NSBDebugOutput("NSBShader::GetD3DShader - %s - Failed to setup the binary shader.\n", m_kName.c_str());
    else if (!pkImplementation->m_kPackingDef.empty())
    {
        NSBPackingDef *pkDef = GetPackingDef(pkImplementation->m_kPackingDef.c_str());
        NiD3DShaderDeclaration *pkDecl = pkDef ? pkDef->GetShaderDeclaration(_pkRenderer) : nullptr;
        if (!pkDef)
            NSBDebugOutput("NSBShader::GetD3DShader - %s - Failed to find packing definition for implementation.\n", m_kName.c_str());
        else if (!pkDecl)
            NSBDebugOutput("NSBShader::GetD3DShader - %s - Failed to convert packing definition to NiD3DShaderDeclaration.\n",
                           m_kName.c_str());
        // An implementation that names a packing definition fails without a declaration, whether
        // the name is unknown or the conversion failed. One that names none is built with a null
        // declaration.
        bBuilt = pkDecl != nullptr;
        pkShader->SetShaderDecl(pkDecl);
    }
    else
        pkShader->SetShaderDecl(nullptr);
    // Runs after success and failure alike, so this build's registrations do not outlast it. A
    // failed release is reported and leaves the result as it is.
    if (!RegisterGlobalTextureStageVariables(pkImplementation, true))
        NSBDebugOutput("NSBShader::GetD3DShader - %s - Failed to release global texture stage variables.\n", m_kName.c_str());
    if (!bBuilt)
    {
        // Nobody holds the half-built shader yet.
        delete pkShader;
        return nullptr;
    }
    return pkShader;
}

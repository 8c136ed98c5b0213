// Shader declarations: entries, the generated Direct3D declaration, packing a stream and the
// converter table from engine data kinds to declaration types.
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometryData.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Turns engine geometry into vertex streams laid out as a vertex program declares them. Entries
// set per stream feed GenerateVertexDeclaration, which works out offsets and strides and builds
// the Direct3D object, and any change that matters to that object marks the layout dirty.
// PackUntransformedVB makes sure the layout is current, finds or creates a buffer, optionally lets
// a skin deform into it and hands the remaining entries to PackEntry. PackEntry describes the
// source data in a PackContext and runs the converter that the table holds for the destination
// type and source kind.
constexpr ui32x DEST_TYPES = 18;
constexpr ui32x SOURCE_KINDS = 33;

// Kinds come in groups of four that count components upwards, so kind 7 gives 6 % 4 + 1 = 3
// components. Kind 0 has no meaning here; the table sends it to fn_uiNothing before this formula
// matters.
ui32x fn_uiComponents(ui32x _uiKind) { return (_uiKind - 1) % 4 + 1; }

// Component c of the element at _puc as a float, per the source kind's group.
f32x fn_fRead(const ui8x *_puc, ui32x _uiKind, ui32x _uiComponent)
{
    ui32x uiGroup = (_uiKind - 1) / 4;
    switch (uiGroup)
    {
    case 1:
    case 2:
    {
        ui32x ui;
        std::memcpy(&ui, _puc + 4 * _uiComponent, 4);
        // The scaling is done in f64x because an f32x cannot hold all 32-bit integers exactly;
        // 0x80000000 becomes exactly 0 in group 1 and 0.5 in group 2.
        return uiGroup == 1 ? f32x(f64x(ui) * std::ldexp(1.0, -31) - 1.0) : f32x(f64x(ui) * std::ldexp(1.0, -32));
    }
    case 3:
    case 4:
    {
        ui16x us;
        std::memcpy(&us, _puc + 2 * _uiComponent, 2);
        return uiGroup == 3 ? f32x(us) / 32767.0f - 1.0f : f32x(us) / 65535.0f;
    }
    case 5:
        return f32x(_puc[_uiComponent]) / 127.0f - 1.0f;
    case 6:
        return f32x(_puc[_uiComponent]) / 255.0f;
    default:
    {
        f32x f;
        std::memcpy(&f, _puc + 4 * _uiComponent, 4);
        return f;
    }
    }
}

// The raw integer of component c (integer and byte kinds).
ui32x fn_uiReadRaw(const ui8x *_puc, ui32x _uiKind, ui32x _uiComponent)
{
    ui32x uiGroup = (_uiKind - 1) / 4;
    if (uiGroup == 1 || uiGroup == 2)
    {
        ui32x ui;
        std::memcpy(&ui, _puc + 4 * _uiComponent, 4);
        return ui;
    }
    if (uiGroup == 3 || uiGroup == 4)
    {
        ui16x us;
        std::memcpy(&us, _puc + 2 * _uiComponent, 2);
        return us;
    }
    return _puc[_uiComponent];
}

// With a map, the vertex index is translated first and the source is taken as tightly packed, so
// the source stride is ignored. Without one, the stride separates elements and may exceed the
// element size, as it does for four blend weights. The offsets are widened to 64 bits before
// multiplying so that they cannot wrap.
const ui8x *fn_pucElement(const NiD3DShaderDeclaration::PackContext &_rk, ui32x _uiIndex)
{
    if (_rk.m_pusMap)
        return _rk.m_pucSource + ui64x(_rk.m_pusMap[_uiIndex]) * _rk.m_uiSourceElementSize;
    return _rk.m_pucSource + ui64x(_uiIndex) * _rk.m_uiSourceStride;
}

// Writes nothing and reports 0 bytes, which lets unsupported pairs be called like any other
// converter.
ui32x fn_uiNothing(const NiD3DShaderDeclaration::PackContext &) { return 0; }

// The FLOAT1..FLOAT4 declaration types are numbered 0..3, so type + 1 is the component count.
// Surplus source components are dropped and missing ones become 0, the fourth included: a
// two-float source in a FLOAT3 gives (u, v, 0). The result counts element bytes only, not the gaps
// the stride leaves.
ui32x fn_uiToFloat(const NiD3DShaderDeclaration::PackContext &_rk)
{
    ui32x uiDest = _rk.m_uiDestType + 1;
    ui32x uiSource = fn_uiComponents(_rk.m_uiSourceKind);
    for (ui32x ui = 0; ui < _rk.m_uiCount; ui++)
    {
        f32x af[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Without source data the zeros are still written, so the vertex never keeps stale bytes
        // in this element.
        if (_rk.m_pucSource)
        {
            const ui8x *puc = fn_pucElement(_rk, ui);
            for (ui32x uiC = 0; uiC < std::min(uiDest, uiSource); uiC++)
                af[uiC] = fn_fRead(puc, _rk.m_uiSourceKind, uiC);
        }
        // Copies just this element's bytes, because the rest of the stride belongs to the other
        // entries of the same vertex.
        std::memcpy(_rk.m_pucDest + ui64x(ui) * _rk.m_uiDestStride, af, 4 * uiDest);
    }
    return _rk.m_uiCount * _rk.m_uiDestElementSize;
}

// Builds a D3DCOLOR, which is 0xAARRGGBB, by one of four routes chosen by source kind. Unlike the
// other converters, a missing source gives opaque white rather than zero, so geometry without
// colours is not drawn black by a program that multiplies by them.
ui32x fn_uiToColor(const NiD3DShaderDeclaration::PackContext &_rk)
{
    ui32x uiKind = _rk.m_uiSourceKind;
    ui32x uiSource = fn_uiComponents(uiKind);
    for (ui32x ui = 0; ui < _rk.m_uiCount; ui++)
    {
        ui32x uiColor = 0xFFFFFFFFu;
        if (_rk.m_pucSource)
        {
            const ui8x *puc = fn_pucElement(_rk, ui);
            if (uiKind == 3 || uiKind == 4 || uiKind >= 29)
            {
                // Rounds to nearest and then clamps, so 0.5 becomes floor(128.0) = 128, and values
                // below 0 or above 1 end at 0 or 255 instead of spilling into the neighbouring
                // channel.
                auto fnByte = [](f32x _f) -> ui32x {
                    f32x f = std::floor(_f * 255.0f + 0.5f);
                    return f <= 0.0f ? 0u : (f >= 255.0f ? 255u : ui32x(f));
                };
                // Three-component colours have no alpha and count as opaque.
                ui32x uiA = uiSource >= 4 ? fnByte(fn_fRead(puc, uiKind, 3)) : 255u;
                uiColor = (uiA << 24) + (fnByte(fn_fRead(puc, uiKind, 0)) << 16) + (fnByte(fn_fRead(puc, uiKind, 1)) << 8) +
                          fnByte(uiSource >= 3 ? fn_fRead(puc, uiKind, 2) : 0.0f);
            }
            else if (uiKind == 5 || uiKind == 9)
            {
                // A single 32-bit integer is taken as an already packed colour and copied
                // unchanged.
                std::memcpy(&uiColor, puc, 4);
            }
            else if (uiKind == 16 || uiKind == 20)
            {
                ui32x auiHigh[4];
                // Keeps the high byte of each 16-bit component, so 0x8040 becomes 0x80; component
                // 3 goes to alpha and 0..2 to red, green and blue.
                for (ui32x uiC = 0; uiC < 4; uiC++)
                    auiHigh[uiC] = fn_uiReadRaw(puc, uiKind, uiC) >> 8;
                uiColor = (auiHigh[3] << 24) + (auiHigh[0] << 16) + (auiHigh[1] << 8) + auiHigh[2];
            }
            else
            {
                // Bytes keep their memory order, so on a little-endian machine the first one lands
                // in the lowest, blue, byte. Going through a four-byte array keeps shorter sources
                // from being read past their end.
                ui8x auc[4] = {0, 0, 0, 0};
                std::memcpy(auc, puc, std::min(uiSource, 4u));
                std::memcpy(&uiColor, auc, 4);
            }
        }
        std::memcpy(_rk.m_pucDest + ui64x(ui) * _rk.m_uiDestStride, &uiColor, 4);
    }
    return _rk.m_uiCount * 4;
}

// Stores plain numbers, not normalised ones, which is what bone indices need. Components the
// source lacks become 0, as does everything when there is no source.
ui32x fn_uiToUByte4(const NiD3DShaderDeclaration::PackContext &_rk)
{
    ui32x uiKind = _rk.m_uiSourceKind;
    ui32x uiSource = fn_uiComponents(uiKind);
    for (ui32x ui = 0; ui < _rk.m_uiCount; ui++)
    {
        ui8x auc[4] = {0, 0, 0, 0};
        if (_rk.m_pucSource)
        {
            const ui8x *puc = fn_pucElement(_rk, ui);
            for (ui32x uiC = 0; uiC < std::min(uiSource, 4u); uiC++)
            {
                if (uiKind <= 4)
                {
                    f32x f = fn_fRead(puc, uiKind, uiC);
                    // Floats are truncated, so 3.9 becomes 3. The range test sends negatives, 256
                    // and above, and NaN to 0, since converting such a float to an integer out of
                    // range is undefined.
                    auc[uiC] = ui8x(f >= 0.0f && f < 256.0f ? ui32x(f) : 0u);
                }
                else
                {
                    // Wider integers keep only their low 8 bits: 0x0102 becomes 2.
                    auc[uiC] = ui8x(fn_uiReadRaw(puc, uiKind, uiC));
                }
            }
        }
        std::memcpy(_rk.m_pucDest + ui64x(ui) * _rk.m_uiDestStride, auc, 4);
    }
    return _rk.m_uiCount * 4;
}

// Like fn_uiToUByte4 but with signed 16-bit results, and two or four of them depending on the
// declaration type. No scaling is applied to either floats or integers.
ui32x fn_uiToShort(const NiD3DShaderDeclaration::PackContext &_rk)
{
    ui32x uiKind = _rk.m_uiSourceKind;
    ui32x uiSource = fn_uiComponents(uiKind);
    ui32x uiDest = _rk.m_uiDestType == D3DDECLTYPE_SHORT2 ? 2 : 4;
    for (ui32x ui = 0; ui < _rk.m_uiCount; ui++)
    {
        i16x as[4] = {0, 0, 0, 0};
        if (_rk.m_pucSource)
        {
            const ui8x *puc = fn_pucElement(_rk, ui);
            for (ui32x uiC = 0; uiC < std::min(uiSource, uiDest); uiC++)
            {
                if (uiKind <= 4)
                {
                    f32x f = fn_fRead(puc, uiKind, uiC);
                    // Truncation goes towards zero, so anything strictly above -32769 still fits:
                    // -32768.5 becomes -32768. Values outside the range, and NaN, become 0.
                    as[uiC] = i16x(f > -32769.0f && f < 32768.0f ? i32x(f) : 0);
                }
                else
                {
                    // Integers keep their low 16 bits, reinterpreted as signed: 0xFFFF becomes -1,
                    // while a byte of 200 stays 200.
                    as[uiC] = i16x(ui16x(fn_uiReadRaw(puc, uiKind, uiC)));
                }
            }
        }
        std::memcpy(_rk.m_pucDest + ui64x(ui) * _rk.m_uiDestStride, as, 2 * uiDest);
    }
    return _rk.m_uiCount * 2 * uiDest;
}

// Indexed by destination type, then source kind. Null means not built, which is what
// CreateConverters and GetConverter test.
NiD3DShaderDeclaration::Converter (*s_paapfnConverters)[SOURCE_KINDS] = nullptr;

} // namespace

// Does nothing when the table already exists, so an explicit start and a first use through
// GetConverter can both call it.
void NiD3DShaderDeclaration::CreateConverters()
{
    if (s_paapfnConverters)
        return;
    s_paapfnConverters = new Converter[DEST_TYPES][SOURCE_KINDS];
    for (ui32x uiType = 0; uiType < DEST_TYPES; uiType++)
    {
        for (ui32x uiKind = 0; uiKind < SOURCE_KINDS; uiKind++)
        {
            // Every pair starts as fn_uiNothing, so no slot is null. The float types accept every
            // kind but 0, D3DCOLOR only the kinds its converter has a route for, and UBYTE4 and
            // the two short types kinds 1..28. The remaining declaration types keep fn_uiNothing:
            // their entries take room in the stride, but packing writes no bytes for them.
            Converter pfn = fn_uiNothing;
            if (uiKind == 0)
                pfn = fn_uiNothing;
            else if (uiType <= D3DDECLTYPE_FLOAT4)
                pfn = fn_uiToFloat;
            else if (uiType == D3DDECLTYPE_D3DCOLOR &&
                     (uiKind == 3 || uiKind == 4 || uiKind >= 29 || uiKind == 5 || uiKind == 9 || uiKind == 16 || uiKind == 20 || (uiKind >= 21 && uiKind <= 28)))
                pfn = fn_uiToColor;
            else if (uiType == D3DDECLTYPE_UBYTE4 && uiKind <= 28)
                pfn = fn_uiToUByte4;
            else if ((uiType == D3DDECLTYPE_SHORT2 || uiType == D3DDECLTYPE_SHORT4) && uiKind <= 28)
                pfn = fn_uiToShort;
            s_paapfnConverters[uiType][uiKind] = pfn;
        }
    }
}

// Clearing the pointer lets a later GetConverter build the table anew. Converters fetched earlier
// stay callable, because they are plain functions and not part of the table.
void NiD3DShaderDeclaration::DestroyConverters()
{
    delete[] s_paapfnConverters;
    s_paapfnConverters = nullptr;
}

// The result can be called without a check: an out-of-range type or kind yields fn_uiNothing.
NiD3DShaderDeclaration::Converter NiD3DShaderDeclaration::GetConverter(ui32x _uiDestType, ui32x _uiSourceKind)
{
    if (!s_paapfnConverters)
        CreateConverters();
    return (_uiDestType < DEST_TYPES && _uiSourceKind < SOURCE_KINDS) ? s_paapfnConverters[_uiDestType][_uiSourceKind] : fn_uiNothing;
}

// The array is indexed by the Direct3D declaration type number, from FLOAT1 at 0 to the unused
// type at 17, whose size is 0. These sizes decide the entry offsets, so they must match what
// Direct3D reads for each type.
ui32x NiD3DShaderDeclaration::GetTypeSize(ui32x _uiType)
{
    static const ui8x s_aucSizes[DEST_TYPES] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
    return _uiType < DEST_TYPES ? s_aucSizes[_uiType] : 0;
}

// ---- entries and the Direct3D declaration ----

NiD3DShaderDeclaration *NiD3DShaderDeclaration::Create(NiDX9Renderer *_pkRenderer, ui32x _uiEntriesPerStream, ui32x _uiStreams)
{
    if (!_pkRenderer || !_pkRenderer->GetD3DDevice() || _uiStreams > _pkRenderer->GetMaxStreams())
        return nullptr;
    return new NiD3DShaderDeclaration(_pkRenderer, _uiEntriesPerStream, _uiStreams);
}

// The device is kept alive by a reference of its own, whereas the renderer and buffer manager are
// plain pointers that must outlive this object. Every stream gets the same fixed number of
// entries, all unused at first.
NiD3DShaderDeclaration::NiD3DShaderDeclaration(NiDX9Renderer *_pkRenderer, ui32x _uiEntriesPerStream, ui32x _uiStreams)
    : m_pkRenderer(_pkRenderer), m_pkVBManager(_pkRenderer->GetVBManager()), m_pkDevice(_pkRenderer->GetD3DDevice()),
      m_uiEntriesPerStream(_uiEntriesPerStream), m_kStreams(_uiStreams)
{
    m_pkDevice->AddRef();
    for (Stream &rkStream : m_kStreams)
        rkStream.m_kEntries.resize(_uiEntriesPerStream);
}

NiD3DShaderDeclaration::~NiD3DShaderDeclaration()
{
    if (m_pkDeclaration)
        m_pkDeclaration->Release();
    m_pkDevice->Release();
}

// Drops the Direct3D object at once but leaves the element list, offsets and strides as they were
// until GenerateVertexDeclaration runs. Pointers handed out earlier carry no reference for their
// holder, so they may be dead after this.
void NiD3DShaderDeclaration::MakeDirty()
{
    m_bDirty = true;
    if (m_pkDeclaration)
        m_pkDeclaration->Release();
    m_pkDeclaration = nullptr;
}

// Null when out of range. The entry's offset is meaningful only while the declaration is not
// dirty.
const NiD3DShaderDeclaration::Entry *NiD3DShaderDeclaration::GetEntry(ui32x _uiStream, ui32x _uiEntry) const
{
    return (_uiStream < m_kStreams.size() && _uiEntry < m_uiEntriesPerStream) ? &m_kStreams[_uiStream].m_kEntries[_uiEntry] : nullptr;
}

// Setting an entry to what it already holds succeeds without discarding the Direct3D declaration,
// so repeated setup costs no rebuild.
bool NiD3DShaderDeclaration::SetEntry(ui32x _uiStream, ui32x _uiEntry, ui32x _uiRegister, ui32x _uiParameter, ui32x _uiType, ui32x _uiUsage,
                                      ui32x _uiUsageIndex, ui32x _uiMethod)
{
    if (_uiStream >= m_kStreams.size() || _uiEntry >= m_uiEntriesPerStream)
        return false;
    Entry &rk = m_kStreams[_uiStream].m_kEntries[_uiEntry];
    // The register is not part of the Direct3D element, so it is stored before the comparison and
    // does not make the layout dirty.
    rk.m_uiRegister = _uiRegister;
    // Weights are forced to three floats whatever the caller asks for, matching PackEntry, which
    // passes on at most three. This must precede the comparison, or an unchanged weights entry
    // would look changed each time.
    if (_uiParameter == PARAM_BLENDWEIGHTS)
        _uiType = D3DDECLTYPE_FLOAT3;
    if (rk.m_uiParameter == _uiParameter && rk.m_uiType == _uiType && rk.m_uiUsage == _uiUsage && rk.m_uiUsageIndex == _uiUsageIndex &&
        rk.m_uiMethod == _uiMethod)
        return true;
    rk.m_uiParameter = _uiParameter;
    rk.m_uiType = _uiType;
    rk.m_uiUsage = _uiUsage;
    rk.m_uiUsageIndex = _uiUsageIndex;
    rk.m_uiMethod = _uiMethod;
    MakeDirty();
    return true;
}

// Derives usage and usage index from the engine parameter. Texture sets share one usage and differ
// by index, so parameter 7 becomes TEXCOORD with index 7 - 5 = 2. Parameters without a mapping,
// extra data among them, are refused and must go through SetEntry.
bool NiD3DShaderDeclaration::SetEntryByParameter(ui32x _uiEntry, ui32x _uiRegister, ui32x _uiParameter, ui32x _uiType, ui32x _uiStream)
{
    ui32x uiUsage, uiIndex = 0;
    switch (_uiParameter)
    {
    case PARAM_POSITION:
        uiUsage = D3DDECLUSAGE_POSITION;
        break;
    case PARAM_BLENDWEIGHTS:
        uiUsage = D3DDECLUSAGE_BLENDWEIGHT;
        break;
    case PARAM_BLENDINDICES:
        uiUsage = D3DDECLUSAGE_BLENDINDICES;
        break;
    case PARAM_NORMAL:
        uiUsage = D3DDECLUSAGE_NORMAL;
        break;
    case PARAM_COLOR:
        uiUsage = D3DDECLUSAGE_COLOR;
        break;
    case PARAM_TANGENT:
        uiUsage = D3DDECLUSAGE_TANGENT;
        break;
    case PARAM_BINORMAL:
        uiUsage = D3DDECLUSAGE_BINORMAL;
        break;
    default:
        if (_uiParameter < PARAM_TEXCOORD0 || _uiParameter > PARAM_TEXCOORD0 + 7)
            return false;
        uiUsage = D3DDECLUSAGE_TEXCOORD;
        uiIndex = _uiParameter - PARAM_TEXCOORD0;
        break;
    }
    return SetEntry(_uiStream, _uiEntry, _uiRegister, _uiParameter, _uiType, uiUsage, uiIndex, 0);
}

// Usage, index and method stay behind, but GenerateVertexDeclaration skips the entry, so later
// entries of the stream move down to close the gap.
bool NiD3DShaderDeclaration::ClearEntry(ui32x _uiEntry, ui32x _uiStream)
{
    if (_uiStream >= m_kStreams.size() || _uiEntry >= m_uiEntriesPerStream)
        return false;
    Entry &rk = m_kStreams[_uiStream].m_kEntries[_uiEntry];
    rk.m_uiParameter = PARAM_UNUSED;
    rk.m_uiType = TYPE_UNUSED;
    MakeDirty();
    return true;
}

bool NiD3DShaderDeclaration::ClearStream(ui32x _uiStream)
{
    if (_uiStream >= m_kStreams.size())
        return false;
    for (Entry &rk : m_kStreams[_uiStream].m_kEntries)
    {
        rk.m_uiParameter = PARAM_UNUSED;
        rk.m_uiType = TYPE_UNUSED;
    }
    MakeDirty();
    return true;
}

// Rebuilds a dirty layout first. The strides are computed before the device is asked for the
// declaration, so the result is current even when that creation fails.
ui32x NiD3DShaderDeclaration::GetStreamStride(ui32x _uiStream)
{
    if (_uiStream >= m_kStreams.size())
        return 0;
    if (m_bDirty)
        GenerateVertexDeclaration();
    return m_kStreams[_uiStream].m_uiStride;
}

// Lays entries out back to back in entry order, with no padding: FLOAT3, FLOAT3, D3DCOLOR, FLOAT2
// get offsets 0, 12, 24, 28 and a stride of 36. The returned pointer is borrowed; this object
// keeps the only reference made here.
IDirect3DVertexDeclaration9 *NiD3DShaderDeclaration::GenerateVertexDeclaration()
{
    if (!m_bDirty)
        return m_pkDeclaration;
    if (m_pkDeclaration)
        m_pkDeclaration->Release();
    m_pkDeclaration = nullptr;
    m_kElements.clear();
    for (ui32x uiStream = 0; uiStream < m_kStreams.size(); uiStream++)
    {
        Stream &rkStream = m_kStreams[uiStream];
        rkStream.m_bUsed = false;
        ui32x uiOffset = 0;
        for (Entry &rk : rkStream.m_kEntries)
        {
            if (rk.m_uiParameter == PARAM_UNUSED || rk.m_uiType == TYPE_UNUSED)
                continue;
            rkStream.m_bUsed = true;
            // PackEntry later writes at this offset, so the declaration and the packed bytes agree
            // only because both use this value.
            rk.m_uiOffset = uiOffset;
            m_kElements.push_back({ui16x(uiStream), ui16x(uiOffset), ui8x(rk.m_uiType), ui8x(rk.m_uiMethod), ui8x(rk.m_uiUsage), ui8x(rk.m_uiUsageIndex)});
            uiOffset += GetTypeSize(rk.m_uiType);
        }
        rkStream.m_uiStride = uiOffset;
    }
    // CreateVertexDeclaration takes no element count and finds the end of the array by this
    // marker.
    m_kElements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    // On failure the dirty flag stays set, so the next call tries again.
    if (FAILED(m_pkDevice->CreateVertexDeclaration(m_kElements.data(), &pkDeclaration)) || !pkDeclaration)
        return nullptr;
    m_pkDeclaration = pkDeclaration;
    m_bDirty = false;
    return m_pkDeclaration;
}

// The stream count is the number allocated at creation, including streams that have no entries in
// use.
bool NiD3DShaderDeclaration::GetD3DDeclaration(IDirect3DVertexDeclaration9 *&_rpkDeclaration, ui32x &_ruiStreams)
{
    _rpkDeclaration = GenerateVertexDeclaration();
    _ruiStreams = ui32x(m_kStreams.size());
    return _rpkDeclaration != nullptr;
}

// ---- packing ----

void NiD3DShaderDeclaration::PackEntry(const Entry &_rkEntry, NiGeometryData *_pkData, NiSkinPartition::Partition *_pkPartition, ui32x _uiCount,
                                       ui32x _uiStride, ui8x *_pucDest)
{
    if (_rkEntry.m_uiType == TYPE_UNUSED)
        return;
    // Zeroing matters: a source stride still 0 after the switch means tightly packed and is filled
    // in below.
    PackContext k = {};
    k.m_uiDestType = _rkEntry.m_uiType;
    k.m_uiCount = _uiCount;
    k.m_uiDestElementSize = GetTypeSize(_rkEntry.m_uiType);
    k.m_uiDestStride = _uiStride;
    k.m_pucDest = _pucDest + _rkEntry.m_uiOffset;
    bool bMapped = _pkPartition != nullptr;
    ui32x uiParameter = _rkEntry.m_uiParameter;
    const NiPoint3 *pkNormals = _pkData->GetNormals();
    // Tangents and binormals exist only when the normals carry them (three blocks).
    bool bNBT = pkNormals && _pkData->GetNormalBinormalTangentMethod() != 0;
    switch (uiParameter)
    {
    case PARAM_POSITION:
        k.m_uiSourceKind = 3, k.m_pucSource = reinterpret_cast<const ui8x *>(_pkData->GetVertices()), k.m_uiSourceElementSize = 12;
        break;
    case PARAM_NORMAL:
        k.m_uiSourceKind = 3, k.m_pucSource = reinterpret_cast<const ui8x *>(pkNormals), k.m_uiSourceElementSize = 12;
        break;
    case PARAM_TANGENT:
        k.m_uiSourceKind = 3, k.m_uiSourceElementSize = 12;
        // The blocks follow one another as normals, binormals, tangents, each as long as the full
        // vertex count, not the active one. With 100 vertices binormals start at point 100 and
        // tangents at 200. Without them the source is null and the entry is zero-filled if its
        // type is a float one.
        k.m_pucSource = bNBT ? reinterpret_cast<const ui8x *>(pkNormals + 2 * ui32x(_pkData->GetVertexCount())) : nullptr;
        break;
    case PARAM_BINORMAL:
        k.m_uiSourceKind = 3, k.m_uiSourceElementSize = 12;
        k.m_pucSource = bNBT ? reinterpret_cast<const ui8x *>(pkNormals + ui32x(_pkData->GetVertexCount())) : nullptr;
        break;
    case PARAM_COLOR:
        k.m_uiSourceKind = 4, k.m_pucSource = reinterpret_cast<const ui8x *>(_pkData->GetColors()), k.m_uiSourceElementSize = 16;
        break;
    case PARAM_BLENDWEIGHTS:
    {
        ui32x uiBones = _pkPartition ? _pkPartition->m_usBonesPerVertex : 0;
        if (!_pkPartition || !uiBones || uiBones > 4 || !_pkPartition->m_pfWeights)
            return;
        // The weights are read as one to three floats but stepped by the real bone count: four
        // bones give a 12-byte element with a 16-byte stride, two bones give kind 2 and a zero
        // third weight.
        k.m_uiSourceKind = std::min(uiBones, 3u);
        k.m_uiSourceElementSize = 4 * k.m_uiSourceKind;
        k.m_uiSourceStride = 4 * uiBones; // the fourth weight is left out
        k.m_pucSource = reinterpret_cast<const ui8x *>(_pkPartition->m_pfWeights);
        // Weights and palette indices are stored in the partition's own vertex order, so sending
        // them through the vertex map would pick the wrong vertices.
        bMapped = false;
        break;
    }
    case PARAM_BLENDINDICES:
    {
        ui32x uiBones = _pkPartition ? _pkPartition->m_usBonesPerVertex : 0;
        if (!_pkPartition || !_pkPartition->m_pucBonePalette || !uiBones || uiBones > 4)
            return;
        // One to four bones give kinds 25..28, the unsigned bytes with that many components.
        k.m_uiSourceKind = 24 + uiBones;
        k.m_uiSourceElementSize = uiBones;
        k.m_uiSourceStride = uiBones;
        k.m_pucSource = _pkPartition->m_pucBonePalette;
        bMapped = false;
        break;
    }
    default:
        if (uiParameter >= PARAM_TEXCOORD0 && uiParameter <= PARAM_TEXCOORD0 + 7)
        {
            k.m_uiSourceKind = 2;
            k.m_uiSourceElementSize = 8;
            k.m_pucSource = reinterpret_cast<const ui8x *>(_pkData->GetTextureSet(ui16x(uiParameter - PARAM_TEXCOORD0)));
            break;
        }
        // Extra data streams come with the shaders' data; other parameters pack nothing.
        return;
    }
    if (!k.m_uiSourceStride)
        k.m_uiSourceStride = k.m_uiSourceElementSize;
    // For a partition, shared geometry arrays are read through its vertex map: destination vertex
    // i comes from source vertex map[i].
    k.m_pusMap = bMapped ? _pkPartition->m_pusVertexMap : nullptr;
    GetConverter(k.m_uiDestType, k.m_uiSourceKind)(k);
}

// Fills one stream for the whole geometry or for one partition, into _pvDest when given and
// otherwise into a locked vertex buffer. Returns the chip that holds the data, or null on failure.
// The flags limit packing to the data that changed, which is honoured only when an existing buffer
// is kept.
NiDX9BufferChip *NiD3DShaderDeclaration::PackUntransformedVB(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, NiSkinPartition::Partition *_pkPartition,
                                                             ui32x _uiFlags, NiDX9BufferChip *_pkChip, ui32x _uiStream, void *_pvDest)
{
    if (!_pkData || _uiStream >= m_kStreams.size())
        return nullptr;
    ui32x uiCount = _pkPartition ? _pkPartition->m_usVertices : _pkData->GetActiveVertexCount();
    if (!uiCount || (_pkPartition && !_pkPartition->m_pusVertexMap))
        return nullptr;
    if (_pkPartition)
    {
        // Checks the whole map up front, so that no converter indexes past the geometry's arrays
        // and a bad map fails before any buffer is touched.
        for (ui32x ui = 0; ui < uiCount; ui++)
        {
            if (_pkPartition->m_pusVertexMap[ui] >= _pkData->GetVertexCount())
                return nullptr;
        }
    }
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    ui32x uiStreams = 0;
    // Must run before the stride is read below, because generating the declaration is what
    // refreshes strides and entry offsets.
    if (!GetD3DDeclaration(pkDeclaration, uiStreams))
        return nullptr;
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(_pkPartition ? _pkPartition->m_pkBuffData : _pkData->GetRendererData());
    if (!pkBuffData)
        return nullptr;
    ui32x uiStride = m_kStreams[_uiStream].m_uiStride;
    // Grows the stream list but never shrinks it, since other streams may already hold chips.
    if (pkBuffData->GetStreamCount() <= _uiStream)
        pkBuffData->SetStreamCount(_uiStream + 1);
    pkBuffData->SetVertexDeclaration(pkDeclaration);
    pkBuffData->SetFVF(0);
    // Stride and vertex count are recorded before CreateVertexBuffer, which is given only the
    // buffer data and the stream index.
    pkBuffData->SetStride(_uiStream, uiStride);
    pkBuffData->SetVertCount(uiCount);
    if (m_pkRenderer->GetSWVertexProcessing())
        pkBuffData->SetSoftwareVP(m_bSoftwareVertexProcessing);

    ui8x *pucDest = static_cast<ui8x *>(_pvDest);
    if (!pucDest)
    {
        bool bReuse = false;
        // A buffer is kept only if the data is not volatile, it is an untyped vertex buffer and
        // both the buffer and this chip's share of it are large enough: 100 vertices of stride 36
        // need 3600 bytes in each.
        if (_pkChip && _pkChip->m_pkVB && _pkData->GetConsistency() != NiGeometryData::VOLATILE)
        {
            D3DVERTEXBUFFER_DESC kDesc;
            bReuse = SUCCEEDED(_pkChip->m_pkVB->GetDesc(&kDesc)) && kDesc.Format == D3DFMT_VERTEXDATA && kDesc.Size >= uiStride * uiCount &&
                     _pkChip->m_uiSize >= uiStride * uiCount;
        }
        if (!bReuse)
        {
            if (!m_pkVBManager || !m_pkVBManager->CreateVertexBuffer(pkBuffData, _uiStream))
                return nullptr;
            _pkChip = pkBuffData->GetChip(_uiStream);
            // A new buffer has no earlier contents to keep, so everything is packed whatever the
            // caller asked for.
            _uiFlags = NiDX9VertexBufferManager::PACK_POSITIONS | NiDX9VertexBufferManager::PACK_NORMALS | NiDX9VertexBufferManager::PACK_COLORS |
                       NiDX9VertexBufferManager::PACK_TEXTURES;
        }
        pucDest = static_cast<ui8x *>(m_pkVBManager->LockVB(_pkChip->m_pkVB, _pkChip->m_uiOffset, uiStride * uiCount, _pkChip->m_uiLockFlags));
        if (!pucDest)
            return nullptr;
    }

    const std::vector<Entry> &rkEntries = m_kStreams[_uiStream].m_kEntries;
    // Software skinning: the skin deforms straight into the FLOAT3 entries of positions, normals
    // and (when the data has them) binormals and tangents, which are then not packed.
    const ui32x auiDeformed[4] = {PARAM_POSITION, PARAM_NORMAL, PARAM_BINORMAL, PARAM_TANGENT};
    bool abDeformed[4] = {};
    // Partitioned geometry is left out, as it carries weights and indices for the vertex program
    // to skin with.
    if (_pkSkin && !_pkPartition && (_uiFlags & NiDX9VertexBufferManager::PACK_POSITIONS))
    {
        NiPoint3 *apkDest[4] = {};
        for (const Entry &rk : rkEntries)
        {
            for (ui32x ui = 0; ui < 4; ui++)
            {
                if (rk.m_uiParameter == auiDeformed[ui] && rk.m_uiType == D3DDECLTYPE_FLOAT3)
                    apkDest[ui] = reinterpret_cast<NiPoint3 *>(pucDest + rk.m_uiOffset);
            }
        }
        // Normals deform along with positions even when the flags do not ask for normals, and
        // binormals and tangents only together with normals.
        bool bNormals = apkDest[1] && _pkData->GetNormals();
        bool bNBT = bNormals && _pkData->GetNormalBinormalTangentMethod() != 0;
        // Without a FLOAT3 position entry nothing is deformed here, and all entries fall through
        // to ordinary packing.
        if (apkDest[0])
        {
            _pkSkin->Deform(_pkData->GetVertices(), bNormals ? _pkData->GetNormals() : nullptr, ui16x(uiCount), apkDest[0], bNormals ? apkDest[1] : nullptr,
                            bNBT ? apkDest[2] : nullptr, bNBT ? apkDest[3] : nullptr, uiStride);
            abDeformed[0] = true;
            abDeformed[1] = bNormals;
            abDeformed[2] = bNBT && apkDest[2];
            abDeformed[3] = bNBT && apkDest[3];
        }
    }
    for (const Entry &rk : rkEntries)
    {
        // Zero means that no flag governs the entry, so blend weights and indices are always
        // passed on; PackEntry drops them when there is no partition.
        ui32x uiNeeded = 0;
        switch (rk.m_uiParameter)
        {
        case PARAM_POSITION:
            uiNeeded = NiDX9VertexBufferManager::PACK_POSITIONS;
            break;
        case PARAM_NORMAL:
        case PARAM_TANGENT:
        case PARAM_BINORMAL:
            uiNeeded = NiDX9VertexBufferManager::PACK_NORMALS;
            break;
        case PARAM_COLOR:
            uiNeeded = NiDX9VertexBufferManager::PACK_COLORS;
            break;
        default:
            if (rk.m_uiParameter >= PARAM_TEXCOORD0 && rk.m_uiParameter <= PARAM_TEXCOORD0 + 7)
                uiNeeded = NiDX9VertexBufferManager::PACK_TEXTURES;
            break;
        }
        if (uiNeeded && !(_uiFlags & uiNeeded))
            continue;
        bool bDeformed = false;
        // The type is compared too, so a position entry declared other than FLOAT3 is still
        // packed, from the undeformed data.
        for (ui32x ui = 0; ui < 4; ui++)
            bDeformed = bDeformed || (abDeformed[ui] && rk.m_uiParameter == auiDeformed[ui] && rk.m_uiType == D3DDECLTYPE_FLOAT3);
        if (!bDeformed)
            PackEntry(rk, _pkData, _pkPartition, uiCount, uiStride, pucDest);
    }
    // Only a buffer locked above is unlocked; memory supplied by the caller is left alone.
    if (!_pvDest && !m_pkVBManager->UnlockVB(_pkChip->m_pkVB))
        return nullptr;
    return _pvDest ? (_pkChip ? _pkChip : pkBuffData->GetChip(_uiStream)) : _pkChip;
}

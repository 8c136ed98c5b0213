// NiTexturingProperty: maps and their slots, the stream form of every version (old has-map
// words, no bump slot up to 3.3.0.12, map transforms, shader maps), cloning, equality and
// viewer strings.
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include <vector>

// The fixed and decal maps live in one array, and the slot number alone decides how a map is
// treated: slot 5 is cast to a bump map, slots from 6 on count as decals. Changes go through
// StoreMap, which deletes the old map, and the map setters then bring the multi-texture flag and
// the decal count back in step. Loading takes two passes: LoadBinary builds the maps and queues
// link ids and presence counts, and LinkObject must take them back in the same order to attach the
// textures. Loading picks the layout by file version, while saving writes one fixed layout.
NiImplementRTTI(NiTexturingProperty, NiProperty);

namespace
{
// These bounds are of two kinds. The LAST ones name the final version of an old layout and are
// tested with <= or >; the others name the first version of a new layout and are tested with < or
// >=. Mixing them up would misread files of exactly that version.
constexpr ui32x VERSION_BYTE_FLAGS = NiStream::MakeVersion(4, 1, 0, 0);
constexpr ui32x VERSION_LAST_WITHOUT_BUMP = NiStream::MakeVersion(3, 3, 0, 12);
constexpr ui32x VERSION_NO_EXTRA_WORD = NiStream::MakeVersion(4, 1, 0, 16);
constexpr ui32x VERSION_TRANSFORMS = NiStream::MakeVersion(10, 0, 1, 10);
constexpr ui32x VERSION_LAST_WITHOUT_SHADER_MAPS = NiStream::MakeVersion(5, 0, 0, 16);
// The six fixed slots plus the first decal slot, number 6.
constexpr ui32x INITIAL_SLOTS = 7;

// The name tables are indexed by enum value, and the titles by slot number, so their order must
// follow the enums in the header.
const char *const s_apcClamp[] = {"CLAMP_S_CLAMP_T", "CLAMP_S_WRAP_T", "WRAP_S_CLAMP_T", "WRAP_S_WRAP_T"};
const char *const s_apcFilter[] = {"FILTER_NEAREST",           "FILTER_BILERP",          "FILTER_TRILERP",
                                   "FILTER_NEAREST_MIPNEAREST", "FILTER_NEAREST_MIPLERP", "FILTER_BILERP_MIPNEAREST"};
const char *const s_apcTitles[] = {"Base Map",
                                   "MultiTexture Dark Map",
                                   "MultiTexture Detail Map",
                                   "MultiTexture Gloss Map",
                                   "MultiTexture Glow Map",
                                   "MultiTexture Bump Map"};

// "label = TEXT", or an empty text for a value outside the enumeration.
template <size_t N>
char *fn_pcEnumString(const char *_pcLabel, ui32x _uiValue, const char *const (&_rapcNames)[N])
{
    // N is deduced from the table, so the bound follows it: with six filter names, value 6 gives
    // the empty text. Such values can occur, because loaded modes are cast straight from the file.
    if (_uiValue >= N)
        return NiViewerStringFormat("%s", "");
    return NiGetViewerString(_pcLabel, _rapcNames[_uiValue]);
}

void fn_vAddMapStrings(NiViewerStringsArray *_pkStrings, const NiTexturingProperty::Map &_rkMap)
{
    _pkStrings->Add(NiGetViewerString("m_spTexture ", static_cast<const void *>(_rkMap.GetTexture())));
    _pkStrings->Add(fn_pcEnumString("m_eClamp ", _rkMap.GetClampMode(), s_apcClamp));
    _pkStrings->Add(fn_pcEnumString("m_eFilter ", _rkMap.GetFilterMode(), s_apcFilter));
    _pkStrings->Add(NiGetViewerString("m_uiTexCoord ", _rkMap.GetTextureIndex()));
    _pkStrings->Add(NiGetViewerString("m_sL", _rkMap.GetL()));
    _pkStrings->Add(NiGetViewerString("m_sK", _rkMap.GetK()));
}

// Slot 5 holds bump maps only; other slots plain maps (whatever class the caller gave).
NiTexturingProperty::Map *fn_pkCopyMap(const NiTexturingProperty::Map *_pkMap, ui32x _uiSlot)
{
    if (!_pkMap)
        return nullptr;
    // The cast holds because SetBumpMap and LoadBinary put only BumpMap objects in slot 5. Copying
    // through Map would drop the luma values and the matrix.
    if (_uiSlot == NiTexturingProperty::BUMP_INDEX)
        return new NiTexturingProperty::BumpMap(*static_cast<const NiTexturingProperty::BumpMap *>(_pkMap));
    return new NiTexturingProperty::Map(*_pkMap);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Maps

NiTexturingProperty::Map::Map()
    : m_eClamp(WRAP_S_WRAP_T), m_eFilter(FILTER_BILERP), m_uiTexCoord(0), m_sL(0), m_sK(-75), m_pkTextureTransform(nullptr)
{
}

// Takes over the transform, which the destructor deletes, so it must be heap-allocated and must
// not be given to a second map.
NiTexturingProperty::Map::Map(NiTexture *_pkTexture, ui32x _uiTexCoord, ClampMode _eClamp, FilterMode _eFilter,
                              NiTextureTransform *_pkTransform)
    : m_spTexture(_pkTexture), m_eClamp(_eClamp), m_eFilter(_eFilter), m_uiTexCoord(_uiTexCoord), m_sL(0), m_sK(-75),
      m_pkTextureTransform(_pkTransform)
{
}

// The transform has to be duplicated because each map deletes its own; a shared pointer would be
// deleted twice.
NiTexturingProperty::Map::Map(const Map &_rkOther)
    : m_spTexture(_rkOther.m_spTexture), m_eClamp(_rkOther.m_eClamp), m_eFilter(_rkOther.m_eFilter),
      m_uiTexCoord(_rkOther.m_uiTexCoord), m_sL(_rkOther.m_sL), m_sK(_rkOther.m_sK),
      m_pkTextureTransform(_rkOther.m_pkTextureTransform ? new NiTextureTransform(*_rkOther.m_pkTextureTransform) : nullptr)
{
}

NiTexturingProperty::Map::~Map()
{
    delete m_pkTextureTransform;
}

void NiTexturingProperty::Map::SetTextureTransform(NiTextureTransform *_pkTransform)
{
    // Setting the transform the map already has must not delete it, or the map would keep a
    // dangling pointer.
    if (_pkTransform != m_pkTextureTransform)
        delete m_pkTextureTransform;
    m_pkTextureTransform = _pkTransform;
}

// Consumes one map record field by field. The record carries no length of its own, so one field
// too many or too few for the version shifts everything read after it.
void NiTexturingProperty::Map::ReadFromStream(NiStream &_rkStream)
{
    ui32x uiVersion = _rkStream.GetFileVersion();
    _rkStream.ReadLinkID();
    // The stream reads into ui32x references, which cannot bind to enum members, so both modes
    // pass through locals.
    ui32x uiClamp = m_eClamp, uiFilter = m_eFilter;
    _rkStream.ReadUInt32(uiClamp);
    _rkStream.ReadUInt32(uiFilter);
    m_eClamp = ClampMode(uiClamp);
    m_eFilter = FilterMode(uiFilter);
    _rkStream.ReadUInt32(m_uiTexCoord);
    ui16x us = 0;
    _rkStream.ReadUInt16(us);
    // The signed values travel as unsigned words: the default K of -75 is stored as 65461 and
    // becomes -75 again through this cast.
    m_sL = i16x(us);
    _rkStream.ReadUInt16(us);
    m_sK = i16x(us);
    // Older files hold one more word here. It is read into the scratch variable after K has been
    // taken, and dropped, just to reach the next field.
    if (uiVersion < VERSION_NO_EXTRA_WORD)
        _rkStream.ReadUInt16(us);
    if (uiVersion >= VERSION_TRANSFORMS)
    {
        ui8x ucHasTransform = 0;
        _rkStream.ReadUInt8(ucHasTransform);
        // Only the value 1 announces a transform; with another value no transform data is read and
        // a transform the map had is deleted.
        if (ucHasTransform == 1)
        {
            NiTextureTransform *pkTransform = new NiTextureTransform;
            pkTransform->LoadBinary(_rkStream);
            SetTextureTransform(pkTransform);
        }
        else
        {
            SetTextureTransform(nullptr);
        }
    }
}

void NiTexturingProperty::Map::WriteToStream(NiStream &_rkStream) const
{
    _rkStream.SaveLinkID(m_spTexture);
    _rkStream.WriteUInt32(m_eClamp);
    _rkStream.WriteUInt32(m_eFilter);
    _rkStream.WriteUInt32(m_uiTexCoord);
    _rkStream.WriteUInt16(ui16x(m_sL));
    _rkStream.WriteUInt16(ui16x(m_sK));
    _rkStream.WriteUInt8(m_pkTextureTransform ? 1 : 0);
    if (m_pkTextureTransform)
        m_pkTextureTransform->SaveBinary(_rkStream);
}

bool NiTexturingProperty::Map::IsEqual(const Map &_rkOther) const
{
    NiTexture *pkMine = m_spTexture;
    NiTexture *pkTheirs = _rkOther.m_spTexture;
    // The two negations differ when exactly one texture is null. Past that test both are null or
    // both are set, so one null check is enough before the call.
    if (!pkMine != !pkTheirs || (pkMine && !pkMine->IsEqual(pkTheirs)))
        return false;
    if (m_eClamp != _rkOther.m_eClamp || m_eFilter != _rkOther.m_eFilter || m_uiTexCoord != _rkOther.m_uiTexCoord ||
        m_sL != _rkOther.m_sL || m_sK != _rkOther.m_sK)
        return false;
    // With at least one transform missing, the maps are equal only if both are; the dereference
    // below therefore never sees null.
    if (!m_pkTextureTransform || !_rkOther.m_pkTextureTransform)
        return !m_pkTextureTransform && !_rkOther.m_pkTextureTransform;
    return *m_pkTextureTransform == *_rkOther.m_pkTextureTransform;
}

NiTexturingProperty::BumpMap::BumpMap()
    : m_fLumaScale(1.0f), m_fLumaOffset(0.0f), m_fBumpMat00(0.5f), m_fBumpMat01(0.0f), m_fBumpMat10(0.0f), m_fBumpMat11(0.5f)
{
}

// The base record comes first and the six floats follow it, matching WriteToStream. The call is
// virtual, so LoadBinary gets this form through a plain Map pointer.
void NiTexturingProperty::BumpMap::ReadFromStream(NiStream &_rkStream)
{
    Map::ReadFromStream(_rkStream);
    _rkStream.ReadFloat(m_fLumaScale);
    _rkStream.ReadFloat(m_fLumaOffset);
    _rkStream.ReadFloat(m_fBumpMat00);
    _rkStream.ReadFloat(m_fBumpMat01);
    _rkStream.ReadFloat(m_fBumpMat10);
    _rkStream.ReadFloat(m_fBumpMat11);
}

void NiTexturingProperty::BumpMap::WriteToStream(NiStream &_rkStream) const
{
    Map::WriteToStream(_rkStream);
    _rkStream.WriteFloat(m_fLumaScale);
    _rkStream.WriteFloat(m_fLumaOffset);
    _rkStream.WriteFloat(m_fBumpMat00);
    _rkStream.WriteFloat(m_fBumpMat01);
    _rkStream.WriteFloat(m_fBumpMat10);
    _rkStream.WriteFloat(m_fBumpMat11);
}

// This hides Map::IsEqual rather than overriding it, so a call through a Map pointer skips the six
// floats; the property casts slot 5 for that reason. The floats are compared exactly, and a NaN
// makes a map unequal even to itself.
bool NiTexturingProperty::BumpMap::IsEqual(const BumpMap &_rkOther) const
{
    return Map::IsEqual(_rkOther) && m_fLumaScale == _rkOther.m_fLumaScale && m_fLumaOffset == _rkOther.m_fLumaOffset &&
           m_fBumpMat00 == _rkOther.m_fBumpMat00 && m_fBumpMat01 == _rkOther.m_fBumpMat01 &&
           m_fBumpMat10 == _rkOther.m_fBumpMat10 && m_fBumpMat11 == _rkOther.m_fBumpMat11;
}

void NiTexturingProperty::ShaderTextureMap::ReadFromStream(NiStream &_rkStream)
{
    Map::ReadFromStream(_rkStream);
    _rkStream.ReadUInt32(m_uiID);
}

void NiTexturingProperty::ShaderTextureMap::WriteToStream(NiStream &_rkStream) const
{
    Map::WriteToStream(_rkStream);
    _rkStream.WriteUInt32(m_uiID);
}

// ---------------------------------------------------------------------------------------
// The property and its slots

NiTexturingProperty::NiTexturingProperty()
    : m_eApplyMode(APPLY_MODULATE), m_bMultiTexture(false), m_kMaps(INITIAL_SLOTS, 1), m_uiDecalCount(0), m_pkShaderMaps(nullptr)
{
    // The loops over the slots run to the array's size, not its capacity, so a null is stored in
    // the last slot to make all seven count as used.
    m_kMaps.SetAt(INITIAL_SLOTS - 1, nullptr);
}

NiTexturingProperty::NiTexturingProperty(const char *_pcFileName) : NiTexturingProperty()
{
    // The map gets coordinate set 0 and the default wrap and bilinear modes. StoreMap is enough
    // here, since a base map has no influence on the multi-texture flag.
    StoreMap(BASE_INDEX, new Map(NiSourceTexture::Create(_pcFileName), 0));
}

NiTexturingProperty::~NiTexturingProperty()
{
    DeleteAllMaps();
}

NiObject *NiTexturingProperty::CreateObject()
{
    return new NiTexturingProperty;
}

// Resets the decal count along with the maps but leaves the multi-texture flag alone; LoadBinary
// clears that itself.
void NiTexturingProperty::DeleteAllMaps()
{
    for (ui32x ui = 0; ui < m_kMaps.GetSize(); ui++)
        delete m_kMaps.GetAt(ui);
    m_kMaps.RemoveAll();
    if (m_pkShaderMaps)
    {
        for (ui32x ui = 0; ui < m_pkShaderMaps->GetSize(); ui++)
            delete m_pkShaderMaps->GetAt(ui);
        delete m_pkShaderMaps;
        m_pkShaderMaps = nullptr;
    }
    m_uiDecalCount = 0;
}

void NiTexturingProperty::StoreMap(ui32x _uiSlot, Map *_pkMap)
{
    // Growth is to the exact slot: decal 3 is slot 9, which asks for a size of 10. It must come
    // before GetAt and SetAt touch the slot.
    if (_uiSlot >= m_kMaps.GetCapacity())
        m_kMaps.SetSize(_uiSlot + 1);
    Map *pkOld = m_kMaps.GetAt(_uiSlot);
    // Storing the map that is already there must not delete it.
    if (pkOld != _pkMap)
        delete pkOld;
    m_kMaps.SetAt(_uiSlot, _pkMap);
}

// The flag is recomputed from the slots on each call, so a true value forced through
// SetMultiTextureFlag is lost here if no map after the base map exists.
void NiTexturingProperty::SetFixedMap(ui32x _uiSlot, Map *_pkMap)
{
    StoreMap(_uiSlot, _pkMap);
    m_bMultiTexture = AnyMapAfterBase();
}

bool NiTexturingProperty::AnyMapAfterBase() const
{
    // Starts past the base slot and runs through bump and decal slots. Shader maps do not count.
    for (ui32x ui = 1; ui < m_kMaps.GetSize(); ui++)
    {
        if (m_kMaps.GetAt(ui))
            return true;
    }
    return false;
}

// Counts occupied slots, not the highest one: decals in slots 6 and 8 give 2, although the second
// is reached as decal 2. The count is therefore no upper bound for decal indices.
void NiTexturingProperty::ComputeDecalCount()
{
    m_uiDecalCount = 0;
    for (ui32x ui = DECAL_BASE; ui < m_kMaps.GetSize(); ui++)
    {
        if (m_kMaps.GetAt(ui))
            m_uiDecalCount++;
    }
}

void NiTexturingProperty::SetMultiTextureFlag(bool _bMultiTexture)
{
    m_bMultiTexture = _bMultiTexture || AnyMapAfterBase();
}

void NiTexturingProperty::AssignBaseTexture(NiTexture *_pkTexture)
{
    // Creating the base map through StoreMap keeps a multi-texture flag the caller has forced,
    // which SetBaseMap would recompute.
    if (!GetBaseMap())
        StoreMap(BASE_INDEX, new Map);
    GetBaseMap()->SetTexture(_pkTexture);
}

void NiTexturingProperty::SetBaseClampMode(ClampMode _eClamp)
{
    if (!GetBaseMap())
        StoreMap(BASE_INDEX, new Map);
    GetBaseMap()->SetClampMode(_eClamp);
}

void NiTexturingProperty::SetBaseFilterMode(FilterMode _eFilter)
{
    if (!GetBaseMap())
        StoreMap(BASE_INDEX, new Map);
    GetBaseMap()->SetFilterMode(_eFilter);
}

void NiTexturingProperty::RemoveMapAt(ui32x _uiSlot)
{
    // Returning early keeps a slot beyond the array from growing it, which StoreMap would
    // otherwise do even for a null map.
    if (_uiSlot >= m_kMaps.GetSize() || !m_kMaps.GetAt(_uiSlot))
        return;
    // Decal slots take the decal route so that the decal count is updated as well; slot 8 becomes
    // decal 2.
    if (_uiSlot >= DECAL_BASE)
        AssignDecalMap(_uiSlot - DECAL_BASE, nullptr);
    else
        SetFixedMap(_uiSlot, nullptr);
}

void NiTexturingProperty::AssignDecalMap(ui32x _uiDecal, Map *_pkMap)
{
    // The map has to be stored first, because both the count and the flag are derived from the
    // slots.
    StoreMap(DECAL_BASE + _uiDecal, _pkMap);
    ComputeDecalCount();
    m_bMultiTexture = _pkMap || AnyMapAfterBase();
}

NiTexturingProperty::ShaderTextureMap *NiTexturingProperty::FindShaderMap(ui32x _uiIndex) const
{
    if (!m_pkShaderMaps || _uiIndex >= m_pkShaderMaps->GetSize())
        return nullptr;
    return m_pkShaderMaps->GetAt(_uiIndex);
}

void NiTexturingProperty::AssignShaderMap(ui32x _uiIndex, ShaderTextureMap *_pkMap)
{
    if (!m_pkShaderMaps)
        m_pkShaderMaps = new NiShaderMapArray(0, 1);
    // Only an index within the used size can have an old map to delete; one beyond it goes to the
    // growing path below.
    if (_uiIndex < m_pkShaderMaps->GetSize())
    {
        ShaderTextureMap *pkOld = m_pkShaderMaps->GetAt(_uiIndex);
        if (pkOld != _pkMap)
            delete pkOld;
        m_pkShaderMaps->SetAt(_uiIndex, _pkMap);
        return;
    }
    if (!_pkMap)
        return;
    // Gaps are allowed: storing at index 2 of an empty array asks for a size of 3, and the loops
    // over shader maps skip null entries.
    if (_uiIndex >= m_pkShaderMaps->GetCapacity())
        m_pkShaderMaps->SetSize(_uiIndex + 1);
    m_pkShaderMaps->SetAt(_uiIndex, _pkMap);
}

// ---------------------------------------------------------------------------------------
// Stream form

void NiTexturingProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    // Loading replaces what the property held, including the seven slots from the constructor, so
    // old maps must be freed before the array is resized.
    DeleteAllMaps();
    m_bMultiTexture = false;
    ui32x uiVersion = _rkStream.GetFileVersion();
    ui32x uiApply = m_eApplyMode;
    _rkStream.ReadUInt32(uiApply);
    m_eApplyMode = ApplyMode(uiApply);

    ui32x uiCount = 0;
    ui32x uiFlagBytes = uiVersion < VERSION_BYTE_FLAGS ? 4 : 1;
    // Every stored map costs at least its has-map flag.
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, uiFlagBytes))
        return;
    bool bNoBumpSlot = uiVersion <= VERSION_LAST_WITHOUT_BUMP;
    ui32x uiSlots = uiCount + (bNoBumpSlot ? 1 : 0);
    m_kMaps.SetSize(uiSlots);
    // As in the constructor, the null in the last slot makes the used size equal the slot count
    // even when the last map is absent.
    if (uiSlots)
        m_kMaps.SetAt(uiSlots - 1, nullptr);
    std::vector<ui8x> kPresent(uiSlots, 0);
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        ui32x uiSlot = bNoBumpSlot && ui >= BUMP_INDEX ? ui + 1 : ui;
        ui32x uiHasMap = 0;
        if (uiFlagBytes == 4)
        {
            _rkStream.ReadUInt32(uiHasMap);
        }
        else
        {
            ui8x ucHasMap = 0;
            _rkStream.ReadUInt8(ucHasMap);
            uiHasMap = ucHasMap;
        }
        if (!uiHasMap || _rkStream.HasFailed())
            continue;
        // The file does not name the class of a map; the slot decides, and with it whether the six
        // bump floats are read.
        Map *pkMap = !bNoBumpSlot && uiSlot == BUMP_INDEX ? new BumpMap : new Map;
        // The map is stored before it is read, so if the read fails the property already owns it
        // and will delete it.
        m_kMaps.SetAt(uiSlot, pkMap);
        pkMap->ReadFromStream(_rkStream);
        kPresent[uiSlot] = 1;
    }

    std::vector<ui8x> kShaderPresent;
    if (uiVersion > VERSION_LAST_WITHOUT_SHADER_MAPS && !_rkStream.HasFailed())
    {
        ui32x uiShaderCount = 0;
        if (!_rkStream.ReadUInt32(uiShaderCount) || !_rkStream.CheckCount(uiShaderCount, 1))
            return;
        if (uiShaderCount)
        {
            m_pkShaderMaps = new NiShaderMapArray(uiShaderCount, 1);
            m_pkShaderMaps->SetAt(uiShaderCount - 1, nullptr);
        }
        kShaderPresent.assign(uiShaderCount, 0);
        for (ui32x ui = 0; ui < uiShaderCount && !_rkStream.HasFailed(); ui++)
        {
            ui8x ucHasMap = 0;
            _rkStream.ReadUInt8(ucHasMap);
            if (!ucHasMap || _rkStream.HasFailed())
                continue;
            ShaderTextureMap *pkMap = new ShaderTextureMap;
            m_pkShaderMaps->SetAt(ui, pkMap);
            pkMap->ReadFromStream(_rkStream);
            kShaderPresent[ui] = 1;
        }
    }
    // After a failure no counts are queued for the link pass, and the flag keeps the false set at
    // the start.
    if (_rkStream.HasFailed())
        return;

    // Which slots took a texture link, in slot order, for the link pass.
    _rkStream.SetNumberOfLinkIDs(uiSlots);
    // With three slots and maps in 0 and 2 the queue receives 3, 1, 0, 1. Absent slots need their
    // 0 too, since LinkObject takes one number per slot.
    for (ui8x ucPresent : kPresent)
        _rkStream.SetNumberOfLinkIDs(ucPresent);
    if (uiVersion > VERSION_LAST_WITHOUT_SHADER_MAPS)
    {
        // Queued even when it is 0, because LinkObject takes this number for the same file
        // versions.
        _rkStream.SetNumberOfLinkIDs(ui32x(kShaderPresent.size()));
        for (ui8x ucPresent : kShaderPresent)
            _rkStream.SetNumberOfLinkIDs(ucPresent);
    }
    // The flag is not in the file; it follows from the loaded slots.
    m_bMultiTexture = AnyMapAfterBase();
}

void NiTexturingProperty::LinkObject(NiStream &_rkStream)
{
    NiProperty::LinkObject(_rkStream);
    // Takes the numbers back in the order LoadBinary queued them: slot count, then one presence
    // number per slot.
    ui32x uiSlots = _rkStream.GetNumberOfLinkIDs();
    for (ui32x ui = 0; ui < uiSlots && !_rkStream.HasFailed(); ui++)
    {
        if (!_rkStream.GetNumberOfLinkIDs())
            continue;
        // The link is consumed before the slot is tested, so the following maps still get their
        // own links.
        NiTexture *pkTexture = _rkStream.GetObjectFromLinkIDAs<NiTexture>();
        if (Map *pkMap = m_kMaps.GetAt(ui))
            pkMap->SetTexture(pkTexture);
    }
    if (_rkStream.GetFileVersion() > VERSION_LAST_WITHOUT_SHADER_MAPS)
    {
        ui32x uiShaderCount = _rkStream.GetNumberOfLinkIDs();
        for (ui32x ui = 0; ui < uiShaderCount && !_rkStream.HasFailed(); ui++)
        {
            if (!_rkStream.GetNumberOfLinkIDs())
                continue;
            NiTexture *pkTexture = _rkStream.GetObjectFromLinkIDAs<NiTexture>();
            if (ShaderTextureMap *pkMap = FindShaderMap(ui))
                pkMap->SetTexture(pkTexture);
        }
    }
    // DeleteAllMaps left the count at 0 during loading, so it is right only from here on.
    ComputeDecalCount();
}

bool NiTexturingProperty::RegisterStreamables(NiStream &_rkStream)
{
    // A false from the base class stops here, before textures are visited. Further down, the
    // results of the textures' own registration are ignored.
    if (!NiProperty::RegisterStreamables(_rkStream))
        return false;
    for (ui32x ui = 0; ui < m_kMaps.GetSize(); ui++)
    {
        Map *pkMap = m_kMaps.GetAt(ui);
        if (pkMap && pkMap->GetTexture())
            pkMap->GetTexture()->RegisterStreamables(_rkStream);
    }
    for (ui32x ui = 0; ui < GetShaderMapCount(); ui++)
    {
        ShaderTextureMap *pkMap = m_pkShaderMaps->GetAt(ui);
        if (pkMap && pkMap->GetTexture())
            pkMap->GetTexture()->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiTexturingProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_eApplyMode);
    _rkStream.WriteUInt32(m_kMaps.GetSize());
    for (ui32x ui = 0; ui < m_kMaps.GetSize(); ui++)
    {
        Map *pkMap = m_kMaps.GetAt(ui);
        // An empty slot still writes its 0 flag, which keeps the slot numbers of later maps intact
        // on loading.
        _rkStream.WriteUInt8(pkMap ? 1 : 0);
        if (pkMap)
            pkMap->WriteToStream(_rkStream);
    }
    _rkStream.WriteUInt32(GetShaderMapCount());
    for (ui32x ui = 0; ui < GetShaderMapCount(); ui++)
    {
        ShaderTextureMap *pkMap = m_pkShaderMaps->GetAt(ui);
        _rkStream.WriteUInt8(pkMap ? 1 : 0);
        if (pkMap)
            pkMap->WriteToStream(_rkStream);
    }
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

NiObject *NiTexturingProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTexturingProperty *pkClone = new NiTexturingProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_eApplyMode = m_eApplyMode;
    pkClone->m_uiDecalCount = m_uiDecalCount;
    pkClone->m_bMultiTexture = m_bMultiTexture;
    pkClone->m_kMaps.RemoveAll();
    // Capacity and used size are carried over separately: SetSize gives the same room, and the
    // null in the last slot gives the same size, even if trailing slots are empty.
    pkClone->m_kMaps.SetSize(m_kMaps.GetCapacity());
    if (m_kMaps.GetSize())
        pkClone->m_kMaps.SetAt(m_kMaps.GetSize() - 1, nullptr);
    for (ui32x ui = 0; ui < m_kMaps.GetSize(); ui++)
        pkClone->m_kMaps.SetAt(ui, fn_pkCopyMap(m_kMaps.GetAt(ui), ui));
    // An existing but empty shader-map array is cloned as an empty array. The copies keep their
    // ids and share textures with the originals.
    if (m_pkShaderMaps)
    {
        pkClone->m_pkShaderMaps = new NiShaderMapArray(m_pkShaderMaps->GetCapacity(), 1);
        if (m_pkShaderMaps->GetSize())
            pkClone->m_pkShaderMaps->SetAt(m_pkShaderMaps->GetSize() - 1, nullptr);
        for (ui32x ui = 0; ui < m_pkShaderMaps->GetSize(); ui++)
        {
            if (ShaderTextureMap *pkMap = m_pkShaderMaps->GetAt(ui))
                pkClone->m_pkShaderMaps->SetAt(ui, new ShaderTextureMap(*pkMap));
        }
    }
    return pkClone;
}

bool NiTexturingProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    // The downcast is unchecked and relies on the base comparison to turn away objects of other
    // classes. The multi-texture flag and decal count take no part in the result.
    NiTexturingProperty *pkOther = static_cast<NiTexturingProperty *>(_pkObject);
    if (m_eApplyMode != pkOther->m_eApplyMode || m_kMaps.GetSize() != pkOther->m_kMaps.GetSize())
        return false;
    for (ui32x ui = 0; ui < m_kMaps.GetSize(); ui++)
    {
        Map *pkMine = m_kMaps.GetAt(ui);
        Map *pkTheirs = pkOther->m_kMaps.GetAt(ui);
        if (!pkMine || !pkTheirs)
        {
            if (pkMine || pkTheirs)
                return false;
            continue;
        }
        // IsEqual is not virtual, so the bump slot must be cast for its floats to be compared.
        bool bEqual = ui == BUMP_INDEX ? static_cast<BumpMap *>(pkMine)->IsEqual(*static_cast<BumpMap *>(pkTheirs))
                                       : pkMine->IsEqual(*pkTheirs);
        if (!bEqual)
            return false;
    }
    // No array counts as none: both have no shader maps.
    if (GetShaderMapCount() != pkOther->GetShaderMapCount())
        return false;
    for (ui32x ui = 0; ui < GetShaderMapCount(); ui++)
    {
        ShaderTextureMap *pkMine = FindShaderMap(ui);
        ShaderTextureMap *pkTheirs = pkOther->FindShaderMap(ui);
        if (!pkMine || !pkTheirs)
        {
            if (pkMine || pkTheirs)
                return false;
            continue;
        }
        if (!pkMine->IsEqual(*pkTheirs))
            return false;
    }
    return true;
}

void NiTexturingProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTexturingProperty::ms_RTTI.GetName()));
    for (ui32x ui = 0; ui < m_kMaps.GetSize(); ui++)
    {
        Map *pkMap = m_kMaps.GetAt(ui);
        if (!pkMap)
            continue;
        // The title table covers slots 0 to 5 only; decals share one title, which also keeps the
        // index within the table.
        _pkStrings->Add(NiViewerStringFormat("%s", ui < DECAL_BASE ? s_apcTitles[ui] : "MultiTexture Decal Map"));
        if (ui == BUMP_INDEX)
        {
            BumpMap *pkBump = static_cast<BumpMap *>(pkMap);
            _pkStrings->Add(NiGetViewerString("m_fLumaScale", pkBump->GetLumaScale()));
            _pkStrings->Add(NiGetViewerString("m_fLumaOffset", pkBump->GetLumaOffset()));
            _pkStrings->Add(NiGetViewerString("m_fBumpMat00", pkBump->GetBumpMat00()));
            _pkStrings->Add(NiGetViewerString("m_fBumpMat01", pkBump->GetBumpMat01()));
            _pkStrings->Add(NiGetViewerString("m_fBumpMat10", pkBump->GetBumpMat10()));
            _pkStrings->Add(NiGetViewerString("m_fBumpMat11", pkBump->GetBumpMat11()));
        }
        fn_vAddMapStrings(_pkStrings, *pkMap);
    }
    for (ui32x ui = 0; ui < GetShaderMapCount(); ui++)
    {
        ShaderTextureMap *pkMap = m_pkShaderMaps->GetAt(ui);
        if (!pkMap)
            continue;
        _pkStrings->Add(NiViewerStringFormat("%s", "Shader Map"));
        _pkStrings->Add(NiGetViewerString("m_uiID", pkMap->GetID()));
        fn_vAddMapStrings(_pkStrings, *pkMap);
    }
}

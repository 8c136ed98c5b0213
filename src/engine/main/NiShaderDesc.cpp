// Shader, attribute, requirement and library descriptions, and their binary forms.
#include "engine/main/NiShaderDesc.h"
#include "engine/main/NiMemStream.h"
#include "engine/system/NiBinaryStream.h"
#include <algorithm>
#include <cstring>
#include <string>

// ---- description base ----

NiShaderDescBase::~NiShaderDescBase()
{
    // Both strings are null or a private new[] copy made by SetString or LoadString, so delete[]
    // fits either case. Code that fills these members must keep to that.
    delete[] m_pcName;
    delete[] m_pcDescription;
}

// The old copy is freed before the new text is read, so _pcText must not point into the string
// being replaced. An owned string is either null or holds at least one character, as empty text is
// stored as null.
void NiShaderDescBase::SetString(char *&_rpcOwned, const char *_pcText)
{
    delete[] _rpcOwned;
    _rpcOwned = nullptr;
    if (!_pcText || !*_pcText)
        return;
    size_t uLength = std::strlen(_pcText);
    _rpcOwned = new char[uLength + 1];
    // The extra byte copies the terminator along with the characters.
    std::memcpy(_rpcOwned, _pcText, uLength + 1);
}

void NiShaderDescBase::SetName(const char *_pcName)
{
    SetString(m_pcName, _pcName);
}

void NiShaderDescBase::SetDescription(const char *_pcDescription)
{
    SetString(m_pcDescription, _pcDescription);
}

// Null and empty text both become a single zero word, so a reader cannot tell them apart. The
// terminator is not stored: "abc" gives the length 3 and then three bytes.
bool NiShaderDescBase::SaveString(NiBinaryStream &_rkStream, const char *_pcText)
{
    ui32x uiLength = _pcText ? ui32x(std::strlen(_pcText)) : 0;
    if (!_rkStream.WriteUInt32(uiLength))
        return false;
    return uiLength == 0 || _rkStream.Write(_pcText, uiLength) == uiLength;
}

// The bytes are gathered in a local string and the target is replaced only once all of them have
// arrived, so a failed read leaves the old text in place.
bool NiShaderDescBase::LoadString(NiBinaryStream &_rkStream, char *&_rpcText)
{
    ui32x uiLength = 0;
    if (!_rkStream.ReadUInt32(uiLength))
        return false;
    if (uiLength == 0)
        return true;
    std::string kText;
    // Only a memory stream is asked how much it has left; with that known, the length is checked
    // once and the text read in one go.
    if (const NiMemStream *pkMem = dynamic_cast<const NiMemStream *>(&_rkStream))
    {
        // The length comes from a file: never allocate for bytes that are not there.
        if (uiLength > pkMem->GetBytesLeft())
            return false;
        kText.resize(uiLength);
        if (_rkStream.Read(kText.data(), uiLength) != uiLength)
            return false;
    }
    else
    {
        // A stream of unknown length is read in pieces, so a false length fails at its end.
        constexpr ui32x uiPiece = 65536;
        while (kText.size() < uiLength)
        {
            // The last piece is cut to what remains: a length of 150000 is read as 65536, 65536
            // and 18928. A false length therefore costs at most one piece more than the data
            // really there.
            ui32x uiWant = std::min<ui32x>(uiPiece, uiLength - ui32x(kText.size()));
            size_t uAt = kText.size();
            kText.resize(uAt + uiWant);
            if (_rkStream.Read(kText.data() + uAt, uiWant) != uiWant)
                return false;
        }
    }
    delete[] _rpcText;
    // The stream holds no terminator, so one byte more is allocated and set to zero below.
    _rpcText = new char[uiLength + 1];
    std::memcpy(_rpcText, kText.data(), uiLength);
    _rpcText[uiLength] = 0;
    return true;
}

bool NiShaderDescBase::SaveBinary(NiBinaryStream &_rkStream) const
{
    return SaveString(_rkStream, m_pcName) && SaveString(_rkStream, m_pcDescription);
}

// Name and description are read in the order SaveBinary writes them. If the description fails, the
// name may already have been replaced.
bool NiShaderDescBase::LoadBinary(NiBinaryStream &_rkStream)
{
    return LoadString(_rkStream, m_pcName) && LoadString(_rkStream, m_pcDescription);
}

// ---- attributes ----

namespace
{
// Words of the value and of each bound, by type (0: none).
ui32x fn_uiValueWords(ui32x _uiType)
{
    switch (_uiType)
    {
    case NiShaderAttributeDesc::ATTRIB_TYPE_UNSIGNEDINT:
    case NiShaderAttributeDesc::ATTRIB_TYPE_FLOAT: return 1;
    case NiShaderAttributeDesc::ATTRIB_TYPE_POINT2: return 2;
    case NiShaderAttributeDesc::ATTRIB_TYPE_POINT3: return 3;
    case NiShaderAttributeDesc::ATTRIB_TYPE_POINT4:
    case NiShaderAttributeDesc::ATTRIB_TYPE_COLOR: return 4;
    case NiShaderAttributeDesc::ATTRIB_TYPE_MATRIX4: return 16;
    default: return 0;
    }
}

// Stops at the first word that fails, leaving the earlier ones written. A count of 0 succeeds
// without touching the stream.
bool fn_bWriteWords(NiBinaryStream &_rkStream, const ui32x *_puiWords, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        if (!_rkStream.WriteUInt32(_puiWords[ui]))
            return false;
    }
    return true;
}

bool fn_bReadWords(NiBinaryStream &_rkStream, ui32x *_puiWords, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        if (!_rkStream.ReadUInt32(_puiWords[ui]))
            return false;
    }
    return true;
}
} // namespace

NiShaderAttributeDesc::~NiShaderAttributeDesc()
{
    FreeValue();
}

// The pointers are set to null as well as freed because Copy calls this and then SetString, which
// deletes whatever the pointer still holds.
void NiShaderAttributeDesc::FreeValue()
{
    delete[] m_pcString;
    m_pcString = nullptr;
    delete[] m_pcTextureName;
    m_pcTextureName = nullptr;
}

// Copies raw 32-bit words, so floats keep their exact bit pattern. _uiWords may be at most 16.
// Flags, bounds and any string left from an earlier type stay as they were; the type decides which
// member counts.
void NiShaderAttributeDesc::SetWords(ui32x _uiType, const void *_pvValue, ui32x _uiWords)
{
    m_uiType = _uiType;
    std::memcpy(m_auiValue, _pvValue, _uiWords * 4);
}

// Tests the type before copying, which is what keeps the caller's output unchanged on a mismatch.
// No conversion takes place: a stored unsigned int cannot be read as a float.
bool NiShaderAttributeDesc::GetWords(ui32x _uiType, void *_pvValue, ui32x _uiWords) const
{
    if (m_uiType != _uiType)
        return false;
    std::memcpy(_pvValue, m_auiValue, _uiWords * 4);
    return true;
}

// The value must be set before its bounds, since the stored type is what the bounds are checked
// against. Low and high are not compared with each other.
bool NiShaderAttributeDesc::SetRangeWords(ui32x _uiType, const void *_pvLow, const void *_pvHigh, ui32x _uiWords)
{
    if (m_uiType != _uiType)
        return false;
    std::memcpy(m_auiLow, _pvLow, _uiWords * 4);
    std::memcpy(m_auiHigh, _pvHigh, _uiWords * 4);
    return true;
}

void NiShaderAttributeDesc::SetValue_Bool(bool _b)
{
    m_uiType = ATTRIB_TYPE_BOOL;
    m_bValue = _b;
}

void NiShaderAttributeDesc::SetValue_String(const char *_pcText)
{
    m_uiType = ATTRIB_TYPE_STRING;
    SetString(m_pcString, _pcText);
}

void NiShaderAttributeDesc::SetValue_UnsignedInt(ui32x _ui)
{
    SetWords(ATTRIB_TYPE_UNSIGNEDINT, &_ui, 1);
}

void NiShaderAttributeDesc::SetValue_Float(f32x _f)
{
    SetWords(ATTRIB_TYPE_FLOAT, &_f, 1);
}

void NiShaderAttributeDesc::SetValue_Point2(const NiPoint2 &_rk)
{
    const f32x af[2] = {_rk.x, _rk.y};
    SetWords(ATTRIB_TYPE_POINT2, af, 2);
}

void NiShaderAttributeDesc::SetValue_Point3(const NiPoint3 &_rk)
{
    const f32x af[3] = {_rk.x, _rk.y, _rk.z};
    SetWords(ATTRIB_TYPE_POINT3, af, 3);
}

void NiShaderAttributeDesc::SetValue_Point4(const f32x *_pfValues)
{
    SetWords(ATTRIB_TYPE_POINT4, _pfValues, 4);
}

void NiShaderAttributeDesc::SetValue_Matrix3(const NiMatrix3 &_rk)
{
    m_uiType = ATTRIB_TYPE_MATRIX3;
    // Each row of three floats (12 bytes) goes to the start of a row of four words, so the rows
    // begin at words 0, 4 and 8. Words 3, 7 and 11 are not written and keep their earlier
    // contents.
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        std::memcpy(&m_auiValue[uiRow * 4], _rk.m_pEntry[uiRow], 12);
}

void NiShaderAttributeDesc::SetValue_Matrix4(const f32x *_pfValues)
{
    SetWords(ATTRIB_TYPE_MATRIX4, _pfValues, 16);
}

void NiShaderAttributeDesc::SetValue_Colour(const NiColorA &_rk)
{
    const f32x af[4] = {_rk.r, _rk.g, _rk.b, _rk.a};
    SetWords(ATTRIB_TYPE_COLOR, af, 4);
}

void NiShaderAttributeDesc::SetValue_Texture(ui32x _uiSlot, const char *_pcName)
{
    m_uiType = ATTRIB_TYPE_TEXTURE;
    // The slot number shares the first value word with the numeric types; the name has a string of
    // its own, separate from the one SetValue_String fills.
    m_auiValue[0] = _uiSlot;
    SetString(m_pcTextureName, _pcName);
}

bool NiShaderAttributeDesc::GetValue_Bool(bool &_rb) const
{
    if (m_uiType != ATTRIB_TYPE_BOOL)
        return false;
    _rb = m_bValue;
    return true;
}

bool NiShaderAttributeDesc::GetValue_String(const char *&_rpcText) const
{
    if (m_uiType != ATTRIB_TYPE_STRING)
        return false;
    // Hands out the owned string, not a copy: it is valid only until the string is next set,
    // loaded, copied over or destroyed. It is null if the text was set as empty.
    _rpcText = m_pcString;
    return true;
}

bool NiShaderAttributeDesc::GetValue_UnsignedInt(ui32x &_rui) const
{
    return GetWords(ATTRIB_TYPE_UNSIGNEDINT, &_rui, 1);
}

bool NiShaderAttributeDesc::GetValue_Float(f32x &_rf) const
{
    return GetWords(ATTRIB_TYPE_FLOAT, &_rf, 1);
}

bool NiShaderAttributeDesc::GetValue_Point2(NiPoint2 &_rk) const
{
    // Read into a local array first, so the caller's point is assigned only after the type has
    // matched.
    f32x af[2];
    if (!GetWords(ATTRIB_TYPE_POINT2, af, 2))
        return false;
    _rk = NiPoint2(af[0], af[1]);
    return true;
}

bool NiShaderAttributeDesc::GetValue_Point3(NiPoint3 &_rk) const
{
    f32x af[3];
    if (!GetWords(ATTRIB_TYPE_POINT3, af, 3))
        return false;
    _rk = NiPoint3(af[0], af[1], af[2]);
    return true;
}

bool NiShaderAttributeDesc::GetValue_Point4(f32x *_pfValues) const
{
    return GetWords(ATTRIB_TYPE_POINT4, _pfValues, 4);
}

bool NiShaderAttributeDesc::GetValue_Matrix3(NiMatrix3 &_rk) const
{
    if (m_uiType != ATTRIB_TYPE_MATRIX3)
        return false;
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        std::memcpy(_rk.m_pEntry[uiRow], &m_auiValue[uiRow * 4], 12);
    return true;
}

bool NiShaderAttributeDesc::GetValue_Matrix4(f32x *_pfValues) const
{
    return GetWords(ATTRIB_TYPE_MATRIX4, _pfValues, 16);
}

bool NiShaderAttributeDesc::GetValue_Colour(NiColorA &_rk) const
{
    f32x af[4];
    if (!GetWords(ATTRIB_TYPE_COLOR, af, 4))
        return false;
    _rk = NiColorA(af[0], af[1], af[2], af[3]);
    return true;
}

bool NiShaderAttributeDesc::GetValue_Texture(ui32x &_ruiSlot, const char *&_rpcName) const
{
    if (m_uiType != ATTRIB_TYPE_TEXTURE)
        return false;
    _ruiSlot = m_auiValue[0];
    _rpcName = m_pcTextureName;
    return true;
}

bool NiShaderAttributeDesc::SetRange_UnsignedInt(ui32x _uiLow, ui32x _uiHigh)
{
    // A string may carry these bounds too, but its binary form stores only the high word.
    if (m_uiType != ATTRIB_TYPE_STRING && m_uiType != ATTRIB_TYPE_UNSIGNEDINT)
        return false;
    m_auiLow[0] = _uiLow;
    m_auiHigh[0] = _uiHigh;
    return true;
}

bool NiShaderAttributeDesc::SetRange_Float(f32x _fLow, f32x _fHigh)
{
    return SetRangeWords(ATTRIB_TYPE_FLOAT, &_fLow, &_fHigh, 1);
}

bool NiShaderAttributeDesc::SetRange_Point2(const NiPoint2 &_rkLow, const NiPoint2 &_rkHigh)
{
    const f32x afLow[2] = {_rkLow.x, _rkLow.y}, afHigh[2] = {_rkHigh.x, _rkHigh.y};
    return SetRangeWords(ATTRIB_TYPE_POINT2, afLow, afHigh, 2);
}

bool NiShaderAttributeDesc::SetRange_Point3(const NiPoint3 &_rkLow, const NiPoint3 &_rkHigh)
{
    const f32x afLow[3] = {_rkLow.x, _rkLow.y, _rkLow.z}, afHigh[3] = {_rkHigh.x, _rkHigh.y, _rkHigh.z};
    return SetRangeWords(ATTRIB_TYPE_POINT3, afLow, afHigh, 3);
}

bool NiShaderAttributeDesc::SetRange_Point4(const f32x *_pfLow, const f32x *_pfHigh)
{
    return SetRangeWords(ATTRIB_TYPE_POINT4, _pfLow, _pfHigh, 4);
}

bool NiShaderAttributeDesc::SetRange_Colour(const NiColorA &_rkLow, const NiColorA &_rkHigh)
{
    const f32x afLow[4] = {_rkLow.r, _rkLow.g, _rkLow.b, _rkLow.a}, afHigh[4] = {_rkHigh.r, _rkHigh.g, _rkHigh.b, _rkHigh.a};
    return SetRangeWords(ATTRIB_TYPE_COLOR, afLow, afHigh, 4);
}

void NiShaderAttributeDesc::Copy(const NiShaderAttributeDesc &_rkOther)
{
    // Copying onto itself must stop here: SetString would free the very text it is about to copy.
    if (&_rkOther == this)
        return;
    SetName(_rkOther.GetName());
    SetDescription(_rkOther.GetDescription());
    FreeValue();
    m_uiType = _rkOther.m_uiType;
    m_uiFlags = _rkOther.m_uiFlags;
    m_bValue = _rkOther.m_bValue;
    std::memcpy(m_auiValue, _rkOther.m_auiValue, sizeof(m_auiValue));
    SetString(m_pcString, _rkOther.m_pcString);
    SetString(m_pcTextureName, _rkOther.m_pcTextureName);
    // Bounds are copied only for types that have a range setter. For the others this object keeps
    // the bounds it had, although the flags, ranged bit included, have been taken over.
    switch (m_uiType)
    {
    case ATTRIB_TYPE_STRING:
    case ATTRIB_TYPE_UNSIGNEDINT:
    case ATTRIB_TYPE_FLOAT:
    case ATTRIB_TYPE_POINT2:
    case ATTRIB_TYPE_POINT3:
    case ATTRIB_TYPE_POINT4:
    case ATTRIB_TYPE_COLOR:
        std::memcpy(m_auiLow, _rkOther.m_auiLow, sizeof(m_auiLow));
        std::memcpy(m_auiHigh, _rkOther.m_auiHigh, sizeof(m_auiHigh));
        break;
    default: break;
    }
}

// Layout: name, description, flags, type, then a value whose form depends on the type. LoadBinary
// must follow the same order, as nothing in the stream marks where a field starts.
bool NiShaderAttributeDesc::SaveBinary(NiBinaryStream &_rkStream) const
{
    if (!NiShaderDescBase::SaveBinary(_rkStream) || !_rkStream.WriteUInt32(m_uiFlags) || !_rkStream.WriteUInt32(m_uiType))
        return false;
    switch (m_uiType)
    {
    case ATTRIB_TYPE_BOOL: return _rkStream.WriteUInt32(m_bValue ? 1 : 0);
    case ATTRIB_TYPE_STRING:
        if (!SaveString(_rkStream, m_pcString))
            return false;
        // A ranged string adds one word, its high bound; the low bound is not stored.
        return !IsRanged() || _rkStream.WriteUInt32(m_auiHigh[0]);
    case ATTRIB_TYPE_MATRIX3:
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            // Only the nine used words are written, skipping the fourth of each row.
            if (!fn_bWriteWords(_rkStream, &m_auiValue[uiRow * 4], 3))
                return false;
        }
        return true;
    case ATTRIB_TYPE_TEXTURE: return _rkStream.WriteUInt32(m_auiValue[0]) && SaveString(_rkStream, m_pcTextureName);
    default: break;
    }
    // The remaining types are plain words, followed by low and high bounds of the same size when
    // ranged: a ranged POINT3 writes 3 + 3 + 3 words, 36 bytes. An undefined or unknown type has 0
    // words and ends after its type.
    ui32x uiWords = fn_uiValueWords(m_uiType);
    if (!fn_bWriteWords(_rkStream, m_auiValue, uiWords))
        return false;
    if (IsRanged() && m_uiType != ATTRIB_TYPE_MATRIX4)
        return fn_bWriteWords(_rkStream, m_auiLow, uiWords) && fn_bWriteWords(_rkStream, m_auiHigh, uiWords);
    return true;
}

// Fields are filled as they are read, so a failure part way leaves a mix of new and old contents.
// Flags and type come first because they decide what is read next.
bool NiShaderAttributeDesc::LoadBinary(NiBinaryStream &_rkStream)
{
    if (!NiShaderDescBase::LoadBinary(_rkStream) || !_rkStream.ReadUInt32(m_uiFlags) || !_rkStream.ReadUInt32(m_uiType))
        return false;
    switch (m_uiType)
    {
    case ATTRIB_TYPE_BOOL:
    {
        ui32x ui = 0;
        if (!_rkStream.ReadUInt32(ui))
            return false;
        // Any word other than zero counts as true, though SaveBinary writes only 0 or 1.
        m_bValue = ui != 0;
        return true;
    }
    case ATTRIB_TYPE_STRING:
        if (!LoadString(_rkStream, m_pcString))
            return false;
        // The low bound is not in the stream and keeps its present value, 0 in a new description.
        return !IsRanged() || _rkStream.ReadUInt32(m_auiHigh[0]);
    case ATTRIB_TYPE_MATRIX3:
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            if (!fn_bReadWords(_rkStream, &m_auiValue[uiRow * 4], 3))
                return false;
        }
        return true;
    case ATTRIB_TYPE_TEXTURE: return _rkStream.ReadUInt32(m_auiValue[0]) && LoadString(_rkStream, m_pcTextureName);
    default: break;
    }
    // The word count follows from the type and not from a number in the stream, so the reads stay
    // within the 16-word arrays whatever type was read.
    ui32x uiWords = fn_uiValueWords(m_uiType);
    if (!fn_bReadWords(_rkStream, m_auiValue, uiWords))
        return false;
    // A 4x4 matrix never has bounds in the stream, even with the ranged flag set; this test must
    // match the one in SaveBinary.
    if (IsRanged() && m_uiType != ATTRIB_TYPE_MATRIX4)
        return fn_bReadWords(_rkStream, m_auiLow, uiWords) && fn_bReadWords(_rkStream, m_auiHigh, uiWords);
    return true;
}

// ---- requirements ----

void NiShaderRequirementDesc::AddPixelShaderVersion(ui32x _uiVersion)
{
    // The range starts inverted, with the minimum at 0xFFFFFFFF and the maximum at 0, so the first
    // version added becomes both ends. Adding 3 and then 2 gives 3..3 and then 2..3. A minimum
    // above the maximum means none was added.
    m_uiMinPixelShaderVersion = std::min(m_uiMinPixelShaderVersion, _uiVersion);
    m_uiMaxPixelShaderVersion = std::max(m_uiMaxPixelShaderVersion, _uiVersion);
}

void NiShaderRequirementDesc::AddVertexShaderVersion(ui32x _uiVersion)
{
    m_uiMinVertexShaderVersion = std::min(m_uiMinVertexShaderVersion, _uiVersion);
    m_uiMaxVertexShaderVersion = std::max(m_uiMaxVertexShaderVersion, _uiVersion);
}

void NiShaderRequirementDesc::AddUserVersion(ui32x _uiVersion)
{
    m_uiMinUserVersion = std::min(m_uiMinUserVersion, _uiVersion);
    m_uiMaxUserVersion = std::max(m_uiMaxUserVersion, _uiVersion);
}

bool NiShaderRequirementDesc::SaveBinary(NiBinaryStream &_rkStream) const
{
    // The position in this array is the file format: LoadBinary picks the words out by the same
    // indexes. The two bools are widened to words of 0 or 1, making 44 bytes after the name and
    // description.
    const ui32x auiWords[11] = {m_uiMinPixelShaderVersion, m_uiMaxPixelShaderVersion, m_uiMinVertexShaderVersion, m_uiMaxVertexShaderVersion,
                                m_uiMinUserVersion,        m_uiMaxUserVersion,        m_uiPlatformFlags,          m_uiBonesPerPartition,
                                m_uiTenthWord,             m_bSoftwareVPFallback,     m_bSoftwareVPRequired};
    return NiShaderDescBase::SaveBinary(_rkStream) && fn_bWriteWords(_rkStream, auiWords, 11);
}

bool NiShaderRequirementDesc::LoadBinary(NiBinaryStream &_rkStream)
{
    // All eleven words are read into a local array before any is assigned, so a short stream
    // leaves the requirement fields untouched, though the name and description may have changed.
    ui32x auiWords[11];
    if (!NiShaderDescBase::LoadBinary(_rkStream) || !fn_bReadWords(_rkStream, auiWords, 11))
        return false;
    m_uiMinPixelShaderVersion = auiWords[0];
    m_uiMaxPixelShaderVersion = auiWords[1];
    m_uiMinVertexShaderVersion = auiWords[2];
    m_uiMaxVertexShaderVersion = auiWords[3];
    m_uiMinUserVersion = auiWords[4];
    m_uiMaxUserVersion = auiWords[5];
    m_uiPlatformFlags = auiWords[6];
    m_uiBonesPerPartition = auiWords[7];
    m_uiTenthWord = auiWords[8];
    m_bSoftwareVPFallback = auiWords[9] != 0;
    m_bSoftwareVPRequired = auiWords[10] != 0;
    return true;
}

// ---- shader and library descriptions ----

void NiShaderDesc::AddAttribute(NiShaderAttributeDesc *_pkAttribute)
{
    if (_pkAttribute)
        m_kAttributes.push_back(_pkAttribute);
}

NiShaderAttributeDesc *NiShaderDesc::GetAttribute(const char *_pcName)
{
    if (!_pcName)
        return nullptr;
    // The search runs on the member cursor, which is left one past a match: a hit at index 2
    // leaves 3. Even a lookup therefore changes the object, so it cannot be const or run from two
    // threads at once on the same description.
    for (m_uiCursor = 0; m_uiCursor < m_kAttributes.size();)
    {
        NiShaderAttributeDesc *pkAttribute = m_kAttributes[m_uiCursor++];
        if (!pkAttribute)
            return nullptr;
        // Attributes without a name are passed over, and the comparison is case-sensitive. An
        // empty _pcName finds nothing, since SetString stores empty names as null.
        if (pkAttribute->GetName() && std::strcmp(pkAttribute->GetName(), _pcName) == 0)
            return pkAttribute;
    }
    return nullptr;
}

void NiShaderDesc::SetImplementationDesc(ui32x _uiIndex, NiShaderRequirementDesc *_pkDesc)
{
    // Setting index 3 in an empty array makes four slots, the first three null, and
    // GetImplementationDesc returns null for such gaps. The count given to
    // SetNumberOfImplementations is separate and does not change here.
    if (_uiIndex >= m_kImplementations.size())
        m_kImplementations.resize(size_t(_uiIndex) + 1);
    m_kImplementations[_uiIndex] = _pkDesc;
}

bool NiShaderLibraryDesc::AddShaderDesc(NiShaderDesc *_pkDesc)
{
    if (!_pkDesc)
        return false;
    // Duplicates are not looked for: the same description added twice is listed and counted twice.
    m_kShaders.push_back(_pkDesc);
    return true;
}

// The extra-data base and its value classes: streaming (old and current forms), cloning,
// equality and viewer strings.
#include "engine/main/NiExtraData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstring>

// The second argument names the parent in the runtime type tree. NiSwitchStringExtraData hangs
// below NiStringsExtraData, the other value classes directly below NiExtraData.
// NiExtraData::LoadBinary relies on these entries to tell a plain NiExtraData from a derived one.
NiImplementRTTI(NiExtraData, NiObject);
NiImplementRTTI(NiBinaryExtraData, NiExtraData);
NiImplementRTTI(NiFloatExtraData, NiExtraData);
NiImplementRTTI(NiIntegerExtraData, NiExtraData);
NiImplementRTTI(NiStringExtraData, NiExtraData);
NiImplementRTTI(NiFloatsExtraData, NiExtraData);
NiImplementRTTI(NiIntegersExtraData, NiExtraData);
NiImplementRTTI(NiStringsExtraData, NiExtraData);
NiImplementRTTI(NiSwitchStringExtraData, NiStringsExtraData);
NiImplementRTTI(NiColorExtraData, NiExtraData);
NiImplementRTTI(NiVectorExtraData, NiExtraData);
NiImplementRTTI(NiBooleanExtraData, NiExtraData);
NiImplementRTTI(NiVertWeightsExtraData, NiExtraData);

namespace
{
// From this version on the base block holds only a name. Older files have a link ID and a byte
// count in its place.
constexpr ui32x VERSION_NAMED = NiStream::MakeVersion(5, 0, 0, 11);
// From this version on colours and vectors are stored with their fourth component; older files
// hold three.
constexpr ui32x VERSION_FOUR_COMPONENTS = NiStream::MakeVersion(5, 0, 0, 14);
// From this version on the vertex weights block has no content.
constexpr ui32x VERSION_NO_WEIGHTS = NiStream::MakeVersion(5, 0, 0, 16);

// Returns a new block that the caller must release with delete[], or null for null. The terminator
// is copied along: "abc" has length 3, so 4 bytes are allocated and copied. An empty text gives a
// one-byte block, not null.
char *fn_pcCopy(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText);
    char *pcCopy = new char[uiLength + 1];
    std::memcpy(pcCopy, _pcText, uiLength + 1);
    return pcCopy;
}

// With a null on either side the pointers themselves are compared, so two nulls are equal and a
// null differs from an empty text. This also keeps null away from strcmp.
bool fn_bTextsEqual(const char *_pcA, const char *_pcB)
{
    if (!_pcA || !_pcB)
        return _pcA == _pcB;
    return std::strcmp(_pcA, _pcB) == 0;
}

template <class T>
T *fn_pCopyArray(const T *_pValues, ui32x _uiSize)
{
    // An empty array is represented by null, so a count of 0 gives null even when a pointer was
    // passed. The bytes are copied raw, so T must be a plain value type.
    if (!_pValues || !_uiSize)
        return nullptr;
    T *pCopy = new T[_uiSize];
    std::memcpy(pCopy, _pValues, sizeof(T) * _uiSize);
    return pCopy;
}

// A count of 4-byte values, then the values; nothing allocated for 0 or a damaged count.
template <class T>
void fn_vLoadValues(NiStream &_rkStream, ui32x &_ruiSize, T *&_rpValues)
{
    static_assert(sizeof(T) == 4, "the stream form holds 4-byte values");
    ui32x uiSize;
    // On each of these early exits the caller's size and pointer are left as they were.
    if (!_rkStream.ReadUInt32(uiSize) || !uiSize || !_rkStream.CheckCount(uiSize, 4))
        return;
    T *pValues = new T[uiSize];
    for (ui32x ui = 0; ui < uiSize; ui++)
    {
        // The bits are moved unchanged instead of converting the number, so one routine serves
        // floats and integers. Read into a float, the bits 0x3F800000 become 1.0, not 1065353216.
        ui32x uiBits;
        _rkStream.ReadUInt32(uiBits);
        std::memcpy(&pValues[ui], &uiBits, 4);
    }
    // Size and pointer are handed over together, after the array has been filled, so the caller
    // does not get a size without its array.
    _ruiSize = uiSize;
    _rpValues = pValues;
}

template <class T>
void fn_vSaveValues(NiStream &_rkStream, ui32x _uiSize, const T *_pValues)
{
    // A null array is written as a count of 0 whatever size was passed, which fn_vLoadValues reads
    // back as nothing to allocate.
    ui32x uiSize = _pValues ? _uiSize : 0;
    _rkStream.WriteUInt32(uiSize);
    for (ui32x ui = 0; ui < uiSize; ui++)
    {
        ui32x uiBits;
        std::memcpy(&uiBits, &_pValues[ui], 4);
        _rkStream.WriteUInt32(uiBits);
    }
}

template <class T>
bool fn_bValuesEqual(ui32x _uiSizeA, const T *_pA, ui32x _uiSizeB, const T *_pB)
{
    // The negations turn both pointers into truth values, so this rejects the case where just one
    // array is null. The loop below can then test only the first pointer.
    if (_uiSizeA != _uiSizeB || !_pA != !_pB)
        return false;
    for (ui32x ui = 0; _pA && ui < _uiSizeA; ui++)
    {
        // Compares by value, not by bits: for floats, 0.0 equals -0.0, and an array that holds a
        // NaN is not equal even to itself.
        if (!(_pA[ui] == _pB[ui]))
            return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiExtraData

NiExtraData::NiExtraData() : m_pcName(nullptr), m_pkNextLink(nullptr)
{
}

// The name has to be null before the body runs, because SetName first releases the old one.
NiExtraData::NiExtraData(const char *_pcName) : m_pcName(nullptr), m_pkNextLink(nullptr)
{
    SetName(_pcName);
}

NiExtraData::~NiExtraData()
{
    // Only the name is owned. The next link is left alone.
    delete[] m_pcName;
}

void NiExtraData::SetName(const char *_pcName)
{
    delete[] m_pcName;
    // An empty name is stored as null, so an object named "" and one without a name end up the
    // same.
    m_pcName = _pcName && _pcName[0] ? fn_pcCopy(_pcName) : nullptr;
}

bool NiExtraData::CanBeSaved() const
{
    return true;
}

bool NiExtraData::CanBeCloned() const
{
    return true;
}

NiObject *NiExtraData::CreateObject()
{
    return new NiExtraData;
}

// The pattern for the whole family: create an object of the exact class, let CopyMembers take over
// the base part and the name, and pass the value on by constructor or assignment. A derived class
// without its own version would be cloned as a plain NiExtraData.
NiObject *NiExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiExtraData *pkClone = new NiExtraData;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiExtraData::CopyMembers(NiExtraData *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    // SetName makes a copy, so the clone and the original each own and free their own text. The
    // next link is not carried over here.
    _pkClone->SetName(m_pcName);
}

void NiExtraData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    // The current form ends after the name. The loaded text becomes the object's own and is freed
    // by the destructor, so the former one is released first.
    if (_rkStream.GetFileVersion() >= VERSION_NAMED)
    {
        delete[] m_pcName;
        m_pcName = _rkStream.LoadCString();
        return;
    }
    // Old form: the link ID comes first and is resolved later in LinkObject. The read must stay
    // even though its result is not used here, since the byte count follows it.
    _rkStream.ReadLinkID();
    // For a derived class the count is read only to get past it; the class then goes on with its
    // own fields. An old float datum is thus read as link ID, byte count, float.
    ui32x uiBytes;
    if (!_rkStream.ReadUInt32(uiBytes))
        return;
    // A plain extra datum of an old file carries a byte block: it loads as binary extra data.
    if (NiIsExactKindOf<NiExtraData>(this) && uiBytes)
    {
        if (!_rkStream.CheckCount(uiBytes, 1))
            return;
        char *pcData = new char[uiBytes];
        _rkStream.ReadBytes(pcData, uiBytes);
        // The new object takes ownership of the byte block. This object cannot change its own
        // class, so the stream is given the binary one in its place.
        _rkStream.ReplaceLoadedObject(new NiBinaryExtraData(uiBytes, pcData));
    }
}

void NiExtraData::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    // Must use the same version limit as LoadBinary, which reads one link ID for old files only.
    // With differing limits, a link would be requested that was not read, or one read would stay
    // unclaimed.
    if (_rkStream.GetFileVersion() < VERSION_NAMED)
        m_pkNextLink = _rkStream.GetObjectFromLinkIDAs<NiExtraData>();
}

bool NiExtraData::RegisterStreamables(NiStream &_rkStream)
{
    return NiObject::RegisterStreamables(_rkStream);
}

// Writes just the current form, the name without link or byte count, also for objects that came
// from an old file.
void NiExtraData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pcName);
}

bool NiExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    // The cast depends on the check above having passed, so the order must stay.
    return fn_bTextsEqual(m_pcName, static_cast<NiExtraData *>(_pkObject)->m_pcName);
}

// Derived classes call this first and then add their own header and values, so the output runs
// from the base class to the most derived one.
void NiExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiExtraData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pcName", m_pcName));
}

// ---------------------------------------------------------------------------------------
// Single values

NiBinaryExtraData::NiBinaryExtraData(ui32x _uiSize, char *_pcData)
{
    // SetData releases the old block before storing the new one, so m_pcData must already be null
    // at this point.
    SetData(_uiSize, _pcData);
}

NiBinaryExtraData::~NiBinaryExtraData()
{
    delete[] m_pcData;
}

// Takes ownership of _pcData, which must come from new char[]. Size and pointer are kept
// consistent: SetData(0, p) frees p and stores null, and SetData(5, nullptr) stores a size of 0.
void NiBinaryExtraData::SetData(ui32x _uiSize, char *_pcData)
{
    delete[] m_pcData;
    m_pcData = _uiSize ? _pcData : nullptr;
    m_uiSize = m_pcData ? _uiSize : 0;
    if (!_uiSize)
        delete[] _pcData;
}

NiObject *NiBinaryExtraData::CreateObject()
{
    return new NiBinaryExtraData;
}

NiObject *NiBinaryExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBinaryExtraData *pkClone = new NiBinaryExtraData;
    CopyMembers(pkClone, _rkCloning);
    // The clone gets its own copy and owns it; an empty block is passed as null with size 0.
    pkClone->SetData(m_uiSize, fn_pCopyArray(m_pcData, m_uiSize));
    return pkClone;
}

void NiBinaryExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    ui32x uiSize;
    // A size of 0 or a rejected one ends the load before anything is allocated, and the data stays
    // as it was.
    if (!_rkStream.ReadUInt32(uiSize) || !uiSize || !_rkStream.CheckCount(uiSize, 1))
        return;
    char *pcData = new char[uiSize];
    _rkStream.ReadBytes(pcData, uiSize);
    SetData(uiSize, pcData);
}

void NiBinaryExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiSize);
    _rkStream.WriteBytes(m_pcData, m_uiSize);
}

bool NiBinaryExtraData::IsEqual(NiObject *_pkObject)
{
    // Goes to the NiObject check instead of the NiExtraData one, so the name plays no part in the
    // comparison. The other value classes do the same, apart from NiVertWeightsExtraData.
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiBinaryExtraData *pkOther = static_cast<NiBinaryExtraData *>(_pkObject);
    // With equal sizes of 0 memcmp is skipped, since both pointers are null then.
    return m_uiSize == pkOther->m_uiSize && (!m_uiSize || std::memcmp(m_pcData, pkOther->m_pcData, m_uiSize) == 0);
}

void NiBinaryExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiSize", m_uiSize));
}

NiObject *NiFloatExtraData::CreateObject()
{
    return new NiFloatExtraData;
}

NiObject *NiFloatExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiFloatExtraData *pkClone = new NiFloatExtraData(m_fValue);
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiFloatExtraData::LoadBinary(NiStream &_rkStream)
{
    // The base part comes first in the stream, so it must be read before the value; saving follows
    // the same order.
    NiExtraData::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fValue);
}

void NiFloatExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fValue);
}

bool NiFloatExtraData::IsEqual(NiObject *_pkObject)
{
    // An exact comparison without tolerance: values that differ by rounding count as different,
    // and a NaN does not equal itself.
    return NiObject::IsEqual(_pkObject) && m_fValue == static_cast<NiFloatExtraData *>(_pkObject)->m_fValue;
}

void NiFloatExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_fValue", m_fValue));
}

NiObject *NiIntegerExtraData::CreateObject()
{
    return new NiIntegerExtraData;
}

NiObject *NiIntegerExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiIntegerExtraData *pkClone = new NiIntegerExtraData(m_iValue);
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiIntegerExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    _rkStream.ReadInt32(m_iValue);
}

void NiIntegerExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    _rkStream.WriteInt32(m_iValue);
}

bool NiIntegerExtraData::IsEqual(NiObject *_pkObject)
{
    return NiObject::IsEqual(_pkObject) && m_iValue == static_cast<NiIntegerExtraData *>(_pkObject)->m_iValue;
}

void NiIntegerExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_iValue", m_iValue));
}

// The text is copied, so the caller keeps its own. Null stays null, and unlike a name, an empty
// text is kept as an empty text.
NiStringExtraData::NiStringExtraData(const char *_pcString) : m_pString(fn_pcCopy(_pcString))
{
}

NiStringExtraData::~NiStringExtraData()
{
    delete[] m_pString;
}

void NiStringExtraData::SetValue(const char *_pcString)
{
    // The copy is made before the old text is freed, so the object's own string, or a part of it,
    // may be passed in.
    char *pcCopy = fn_pcCopy(_pcString);
    delete[] m_pString;
    m_pString = pcCopy;
}

NiObject *NiStringExtraData::CreateObject()
{
    return new NiStringExtraData;
}

NiObject *NiStringExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiStringExtraData *pkClone = new NiStringExtraData(m_pString);
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiStringExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    // The loaded text replaces the pointer directly, without another copy, so the former text has
    // to be released here.
    delete[] m_pString;
    m_pString = _rkStream.LoadCString();
}

void NiStringExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pString);
}

bool NiStringExtraData::IsEqual(NiObject *_pkObject)
{
    return NiObject::IsEqual(_pkObject) && fn_bTextsEqual(m_pString, static_cast<NiStringExtraData *>(_pkObject)->m_pString);
}

void NiStringExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pString", m_pString));
}

// ---------------------------------------------------------------------------------------
// Arrays

NiFloatsExtraData::NiFloatsExtraData(ui32x _uiSize, const f32x *_pfValue)
    : m_uiSize(_pfValue ? _uiSize : 0), m_pfValue(fn_pCopyArray(_pfValue, _uiSize))
{
}

NiFloatsExtraData::~NiFloatsExtraData()
{
    delete[] m_pfValue;
}

bool NiFloatsExtraData::SetValue(ui32x _uiIndex, f32x _fValue)
{
    // The array does not grow; an index at or beyond the size changes nothing and is reported as
    // false. With size 3 the last valid index is 2.
    if (_uiIndex >= m_uiSize)
        return false;
    m_pfValue[_uiIndex] = _fValue;
    return true;
}

f32x NiFloatsExtraData::GetValue(ui32x _uiIndex) const
{
    // An index out of range yields 0.0f, which cannot be told from a stored zero, so check the
    // size where that matters.
    return _uiIndex < m_uiSize ? m_pfValue[_uiIndex] : 0.0f;
}

NiObject *NiFloatsExtraData::CreateObject()
{
    return new NiFloatsExtraData;
}

NiObject *NiFloatsExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    // The constructor makes the deep copy, so the two objects do not share an array.
    NiFloatsExtraData *pkClone = new NiFloatsExtraData(m_uiSize, m_pfValue);
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiFloatsExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    fn_vLoadValues(_rkStream, m_uiSize, m_pfValue);
}

void NiFloatsExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    fn_vSaveValues(_rkStream, m_uiSize, m_pfValue);
}

bool NiFloatsExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiFloatsExtraData *pkOther = static_cast<NiFloatsExtraData *>(_pkObject);
    return fn_bValuesEqual(m_uiSize, m_pfValue, pkOther->m_uiSize, pkOther->m_pfValue);
}

void NiFloatsExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiSize", m_uiSize));
    for (ui32x ui = 0; m_pfValue && ui < m_uiSize; ui++)
        _pkStrings->Add(NiViewerStringFormat("m_pfValue[%u] = %g", ui, double(m_pfValue[ui])));
}

NiIntegersExtraData::NiIntegersExtraData(ui32x _uiSize, const i32x *_piValue)
    : m_uiSize(_piValue ? _uiSize : 0), m_piValue(fn_pCopyArray(_piValue, _uiSize))
{
}

NiIntegersExtraData::~NiIntegersExtraData()
{
    delete[] m_piValue;
}

NiObject *NiIntegersExtraData::CreateObject()
{
    return new NiIntegersExtraData;
}

NiObject *NiIntegersExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiIntegersExtraData *pkClone = new NiIntegersExtraData(m_uiSize, m_piValue);
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiIntegersExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    fn_vLoadValues(_rkStream, m_uiSize, m_piValue);
}

void NiIntegersExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    fn_vSaveValues(_rkStream, m_uiSize, m_piValue);
}

bool NiIntegersExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiIntegersExtraData *pkOther = static_cast<NiIntegersExtraData *>(_pkObject);
    return fn_bValuesEqual(m_uiSize, m_piValue, pkOther->m_uiSize, pkOther->m_piValue);
}

void NiIntegersExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiSize", m_uiSize));
    for (ui32x ui = 0; m_piValue && ui < m_uiSize; ui++)
        _pkStrings->Add(NiViewerStringFormat("m_piValue[%u] = %d", ui, m_piValue[ui]));
}

NiStringsExtraData::NiStringsExtraData(ui32x _uiSize, const char *const *_ppcValue)
{
    // Without an array or a count the fields keep their initial values.
    if (!_ppcValue || !_uiSize)
        return;
    m_uiSize = _uiSize;
    m_ppcValue = new char *[_uiSize];
    // Each text is copied separately and may be null, which is kept as a null entry.
    for (ui32x ui = 0; ui < _uiSize; ui++)
        m_ppcValue[ui] = fn_pcCopy(_ppcValue[ui]);
}

NiStringsExtraData::~NiStringsExtraData()
{
    // Two levels are owned: first each text, then the array of pointers. Null entries are harmless
    // to delete[].
    for (ui32x ui = 0; m_ppcValue && ui < m_uiSize; ui++)
        delete[] m_ppcValue[ui];
    delete[] m_ppcValue;
}

// Meant for a new, empty clone, as its fields are overwritten without releasing anything. Shared
// by the CreateClone of this class and of NiSwitchStringExtraData.
void NiStringsExtraData::CopyStrings(NiStringsExtraData *_pkClone) const
{
    if (!m_ppcValue || !m_uiSize)
        return;
    _pkClone->m_uiSize = m_uiSize;
    _pkClone->m_ppcValue = new char *[m_uiSize];
    for (ui32x ui = 0; ui < m_uiSize; ui++)
        _pkClone->m_ppcValue[ui] = fn_pcCopy(m_ppcValue[ui]);
}

NiObject *NiStringsExtraData::CreateObject()
{
    return new NiStringsExtraData;
}

NiObject *NiStringsExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiStringsExtraData *pkClone = new NiStringsExtraData;
    CopyMembers(pkClone, _rkCloning);
    CopyStrings(pkClone);
    return pkClone;
}

void NiStringsExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    ui32x uiSize;
    if (!_rkStream.ReadUInt32(uiSize) || !uiSize || !_rkStream.CheckCount(uiSize, 4))
        return;
    // The parentheses set all entries to null, so the destructor can release the array even if the
    // load stops early. With a count of 5 and a failure noticed after two texts, entries 2 to 4
    // stay null.
    m_ppcValue = new char *[uiSize]();
    m_uiSize = uiSize;
    for (ui32x ui = 0; ui < uiSize && !_rkStream.HasFailed(); ui++)
        m_ppcValue[ui] = _rkStream.LoadCString();
}

void NiStringsExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    ui32x uiSize = m_ppcValue ? m_uiSize : 0;
    _rkStream.WriteUInt32(uiSize);
    for (ui32x ui = 0; ui < uiSize; ui++)
        _rkStream.SaveCString(m_ppcValue[ui]);
}

bool NiStringsExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiStringsExtraData *pkOther = static_cast<NiStringsExtraData *>(_pkObject);
    // Once sizes and null state agree, the loop can index both arrays with one bound.
    if (m_uiSize != pkOther->m_uiSize || !m_ppcValue != !pkOther->m_ppcValue)
        return false;
    for (ui32x ui = 0; m_ppcValue && ui < m_uiSize; ui++)
    {
        if (!fn_bTextsEqual(m_ppcValue[ui], pkOther->m_ppcValue[ui]))
            return false;
    }
    return true;
}

void NiStringsExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    // Uses the runtime type, not ms_RTTI, so a NiSwitchStringExtraData appears under its own name
    // here and only has to add its index.
    _pkStrings->Add(NiGetViewerStringHeader(GetRTTI()->GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiSize", m_uiSize));
    for (ui32x ui = 0; m_ppcValue && ui < m_uiSize; ui++)
    {
        // Passing null for %s is undefined, so a missing text is shown as the word NULL.
        const char *pcValue = m_ppcValue[ui];
        _pkStrings->Add(NiViewerStringFormat("m_ppcValue[%u] = %s", ui, pcValue ? pcValue : "NULL"));
    }
}

NiObject *NiSwitchStringExtraData::CreateObject()
{
    return new NiSwitchStringExtraData;
}

NiObject *NiSwitchStringExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiSwitchStringExtraData *pkClone = new NiSwitchStringExtraData;
    CopyMembers(pkClone, _rkCloning);
    CopyStrings(pkClone);
    // The clone takes the index only if it points at an existing string, otherwise -1. With three
    // strings, 2 is kept while 3 and -5 become -1. The sign is tested before the cast, which would
    // turn a negative number into a large unsigned one.
    pkClone->m_iIndex = m_iIndex >= 0 && ui32x(m_iIndex) < m_uiSize ? m_iIndex : -1;
    return pkClone;
}

void NiSwitchStringExtraData::LoadBinary(NiStream &_rkStream)
{
    NiStringsExtraData::LoadBinary(_rkStream);
    _rkStream.ReadInt32(m_iIndex);
}

void NiSwitchStringExtraData::SaveBinary(NiStream &_rkStream)
{
    NiStringsExtraData::SaveBinary(_rkStream);
    _rkStream.WriteInt32(m_iIndex);
}

bool NiSwitchStringExtraData::IsEqual(NiObject *_pkObject)
{
    // The base comparison covers the type and the strings, so the cast is evaluated only after it
    // has succeeded.
    return NiStringsExtraData::IsEqual(_pkObject) && m_iIndex == static_cast<NiSwitchStringExtraData *>(_pkObject)->m_iIndex;
}

void NiSwitchStringExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiStringsExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerString("m_iIndex", m_iIndex));
}

// ---------------------------------------------------------------------------------------
// Colour, vector, truth value, vertex weights

NiObject *NiColorExtraData::CreateObject()
{
    return new NiColorExtraData;
}

NiObject *NiColorExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiColorExtraData *pkClone = new NiColorExtraData;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kColor = m_kColor;
    return pkClone;
}

void NiColorExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_kColor.r);
    _rkStream.ReadFloat(m_kColor.g);
    _rkStream.ReadFloat(m_kColor.b);
    // Older files have no alpha, so the colour is made opaque. Reading a fourth float there would
    // consume data that belongs to the next item.
    if (_rkStream.GetFileVersion() >= VERSION_FOUR_COMPONENTS)
        _rkStream.ReadFloat(m_kColor.a);
    else
        m_kColor.a = 1.0f;
}

void NiColorExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    // All four components are written whatever version the colour was loaded from, in the order
    // LoadBinary reads them.
    _rkStream.WriteFloat(m_kColor.r);
    _rkStream.WriteFloat(m_kColor.g);
    _rkStream.WriteFloat(m_kColor.b);
    _rkStream.WriteFloat(m_kColor.a);
}

bool NiColorExtraData::IsEqual(NiObject *_pkObject)
{
    return NiObject::IsEqual(_pkObject) && m_kColor == static_cast<NiColorExtraData *>(_pkObject)->m_kColor;
}

void NiColorExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(m_kColor.GetViewerString("Color"));
}

NiObject *NiVectorExtraData::CreateObject()
{
    return new NiVectorExtraData;
}

NiObject *NiVectorExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiVectorExtraData *pkClone = new NiVectorExtraData;
    CopyMembers(pkClone, _rkCloning);
    // Copies the whole array, including the fourth component.
    std::memcpy(pkClone->m_afVector, m_afVector, sizeof(m_afVector));
    return pkClone;
}

void NiVectorExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    bool bFour = _rkStream.GetFileVersion() >= VERSION_FOUR_COMPONENTS;
    for (ui32x ui = 0; ui < 3; ui++)
        _rkStream.ReadFloat(m_afVector[ui]);
    // Older files store three floats, so the fourth is set to 0 here, where a colour gets 1.
    if (bFour)
        _rkStream.ReadFloat(m_afVector[3]);
    else
        m_afVector[3] = 0.0f;
}

void NiVectorExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    for (f32x fValue : m_afVector)
        _rkStream.WriteFloat(fValue);
}

bool NiVectorExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    const f32x *pfOther = static_cast<NiVectorExtraData *>(_pkObject)->m_afVector;
    // The fourth component takes part too, so a vector from an old file equals a newer one only if
    // the latter holds 0 there.
    return m_afVector[0] == pfOther[0] && m_afVector[1] == pfOther[1] && m_afVector[2] == pfOther[2] &&
           m_afVector[3] == pfOther[3];
}

void NiVectorExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiViewerStringFormat("Vector = (%5.3f,%5.3f,%5.3f,%5.3f)", double(m_afVector[0]),
                                         double(m_afVector[1]), double(m_afVector[2]), double(m_afVector[3])));
}

NiObject *NiBooleanExtraData::CreateObject()
{
    return new NiBooleanExtraData;
}

NiObject *NiBooleanExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBooleanExtraData *pkClone = new NiBooleanExtraData(m_bValue);
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiBooleanExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    ui8x ucValue;
    _rkStream.ReadUInt8(ucValue);
    // Any nonzero byte counts as true. Saving writes 1 or 0, so a byte of 7 comes back out as 1.
    m_bValue = ucValue != 0;
}

void NiBooleanExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bValue ? 1 : 0);
}

bool NiBooleanExtraData::IsEqual(NiObject *_pkObject)
{
    return NiObject::IsEqual(_pkObject) && m_bValue == static_cast<NiBooleanExtraData *>(_pkObject)->m_bValue;
}

void NiBooleanExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bValue", m_bValue));
}

// The class remains so that files containing such blocks can still be read; it keeps no weights
// itself.
NiObject *NiVertWeightsExtraData::CreateObject()
{
    return new NiVertWeightsExtraData;
}

NiObject *NiVertWeightsExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiVertWeightsExtraData *pkClone = new NiVertWeightsExtraData;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiVertWeightsExtraData::LoadBinary(NiStream &_rkStream)
{
    // From 5.0.0.16 on the block is empty, without even the name.
    if (_rkStream.GetFileVersion() >= VERSION_NO_WEIGHTS)
        return;
    NiExtraData::LoadBinary(_rkStream);
    ui32x uiCount;
    // The weights are stepped over, not stored, so that the stream stands at the next item. The
    // count is checked before it is multiplied by 4.
    if (_rkStream.ReadUInt32(uiCount) && _rkStream.CheckCount(uiCount, 4))
        _rkStream.SkipBytes(uiCount * 4);
}

void NiVertWeightsExtraData::SaveBinary(NiStream &)
{
}

bool NiVertWeightsExtraData::IsEqual(NiObject *_pkObject)
{
    // Having no value of its own, it uses the NiExtraData comparison, so here the name does count.
    return NiExtraData::IsEqual(_pkObject);
}

void NiVertWeightsExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// Registration

namespace
{
// Pairs a class name, the key used for registering and unregistering, with the function that
// creates an empty object of that class for loading.
struct NiExtraDataLoader
{
    const char *m_pcName;
    NiStream::CreateFunction m_pfnCreate;
};

// The one table behind both functions below. A new extra-data class needs a row here as well as
// its RTTI line above, and the text must be the class name used in the stream.
const NiExtraDataLoader s_akLoaders[] = {
    {"NiExtraData", &NiExtraData::CreateObject},
    {"NiBinaryExtraData", &NiBinaryExtraData::CreateObject},
    {"NiFloatExtraData", &NiFloatExtraData::CreateObject},
    {"NiIntegerExtraData", &NiIntegerExtraData::CreateObject},
    {"NiStringExtraData", &NiStringExtraData::CreateObject},
    {"NiFloatsExtraData", &NiFloatsExtraData::CreateObject},
    {"NiIntegersExtraData", &NiIntegersExtraData::CreateObject},
    {"NiStringsExtraData", &NiStringsExtraData::CreateObject},
    {"NiSwitchStringExtraData", &NiSwitchStringExtraData::CreateObject},
    {"NiColorExtraData", &NiColorExtraData::CreateObject},
    {"NiVectorExtraData", &NiVectorExtraData::CreateObject},
    {"NiBooleanExtraData", &NiBooleanExtraData::CreateObject},
    {"NiVertWeightsExtraData", &NiVertWeightsExtraData::CreateObject},
};
} // namespace

// Has to run before a stream that contains these classes is loaded, since it is what makes their
// create functions known to NiStream.
void NiRegisterExtraDataClasses()
{
    for (const NiExtraDataLoader &rkLoader : s_akLoaders)
        NiStream::RegisterLoader(rkLoader.m_pcName, rkLoader.m_pfnCreate);
}

// Walks the same table, so it takes back exactly the names that NiRegisterExtraDataClasses added.
void NiUnregisterExtraDataClasses()
{
    for (const NiExtraDataLoader &rkLoader : s_akLoaders)
        NiStream::UnregisterLoader(rkLoader.m_pcName);
}

// Named objects: the name, the extra-data array sorted by name, the controller list, and
// their streaming (the old chained extra data included) and cloning.
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstdio>
#include <cstring>

// Gives an engine object its own copy of a name, an array of referenced extra data and a linked
// list of controllers. The array stays in strcmp order without duplicate names, because lookup is
// a binary search; additions therefore end in InsertSorted and removals in RemoveExtraDataAt.
// Loading runs in three steps: LoadBinary reads the name and link ids, LinkObject turns the ids
// into pointers in the same order, and PostLinkObject unrolls the chain of old files into the
// array. Saving and cloning skip extra data that declines them.
NiImplementRTTI(NiObjectNET, NiObject);

namespace
{
constexpr ui32x VERSION_COUNTED_EXTRA = NiStream::MakeVersion(5, 0, 0, 11);

// The buffer has two spare bytes, one for the appended character and one for the terminator: "Arm"
// with '$' takes 3 + 2 = 5 bytes and gives "Arm$". Null stays null, and the caller frees the
// result with delete[].
char *fn_pcCopy(const char *_pcText, char _cAppend = 0)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText);
    char *pcCopy = new char[uiLength + 2];
    std::memcpy(pcCopy, _pcText, uiLength + 1);
    if (_cAppend)
    {
        pcCopy[uiLength] = _cAppend;
        pcCopy[uiLength + 1] = 0;
    }
    return pcCopy;
}
} // namespace

NiObjectNET::NiObjectNET() : m_pcName(nullptr), m_ppkExtra(nullptr), m_uiExtraDataSize(0), m_uiMaxSize(0)
{
}

NiObjectNET::~NiObjectNET()
{
    delete[] m_pcName;
    RemoveAllExtraData();
}

void NiObjectNET::SetName(const char *_pcName)
{
    // Copied before the old name is freed, so passing the object's own GetName() works.
    char *pcCopy = fn_pcCopy(_pcName);
    delete[] m_pcName;
    m_pcName = pcCopy;
}

// ---------------------------------------------------------------------------------------
// Extra data

i32x NiObjectNET::FindExtraDataIndex(const char *_pcName) const
{
    if (!_pcName)
        return -1;
    // Signed on purpose: with no entries iHigh is -1 and the loop never runs.
    i32x iLow = 0, iHigh = i32x(m_uiExtraDataSize) - 1;
    while (iLow <= iHigh)
    {
        i32x iMid = (iLow + iHigh) / 2;
        const char *pcMid = m_ppkExtra[iMid]->GetName();
        // A missing name compares as the empty text, the same rule InsertSorted uses; the two must
        // agree or the search would miss entries.
        int iCompare = std::strcmp(_pcName, pcMid ? pcMid : "");
        if (iCompare == 0)
            return iMid;
        if (iCompare < 0)
            iHigh = iMid - 1;
        else
            iLow = iMid + 1;
    }
    return -1;
}

// Takes a reference, appends the entry and moves it down to its place. When the name is already
// present that reference is dropped again, which deletes an object nobody else holds, so a caller
// must not use its raw pointer after false.
bool NiObjectNET::InsertSorted(NiExtraData *_pkExtra)
{
    _pkExtra->AddReference();
    if (m_uiMaxSize == 0)
    {
        m_ppkExtra = new NiExtraData *[1]();
        m_uiMaxSize = 1;
    }
    else if (m_uiExtraDataSize == m_uiMaxSize)
    {
        // Starting from nothing, the capacity grows 1, 3, 7, 15.
        ui32x uiCapacity = m_uiMaxSize * 2 + 1;
        NiExtraData **ppkNew = new NiExtraData *[uiCapacity]();
        std::memcpy(ppkNew, m_ppkExtra, sizeof(NiExtraData *) * m_uiExtraDataSize);
        delete[] m_ppkExtra;
        m_ppkExtra = ppkNew;
        m_uiMaxSize = uiCapacity;
    }
    ui32x uiAt = m_uiExtraDataSize++;
    m_ppkExtra[uiAt] = _pkExtra;
    const char *pcName = _pkExtra->GetName() ? _pkExtra->GetName() : "";
    // Adding "b" to "a", "c" puts it at index 2, swaps it with "c", then stops at "a", leaving it
    // at index 1.
    while (uiAt > 0)
    {
        const char *pcPrevious = m_ppkExtra[uiAt - 1]->GetName() ? m_ppkExtra[uiAt - 1]->GetName() : "";
        int iCompare = std::strcmp(pcName, pcPrevious);
        if (iCompare == 0)
        {
            // The larger names have moved up one slot by now; removing the new entry shifts them
            // back, so the array is as it was before the call.
            RemoveExtraDataAt(uiAt);
            return false;
        }
        if (iCompare > 0)
            break;
        m_ppkExtra[uiAt] = m_ppkExtra[uiAt - 1];
        m_ppkExtra[uiAt - 1] = _pkExtra;
        uiAt--;
    }
    return true;
}

bool NiObjectNET::AddExtraData(NiExtraData *_pkExtra)
{
    if (!_pkExtra)
        return false;
    if (!_pkExtra->GetName())
    {
        const char *pcClass = _pkExtra->GetClassName();
        if (pcClass && pcClass[0])
        {
            const char *pcWord = std::strstr(pcClass, "ExtraData");
            // The part of the class name before "ExtraData" is kept, at most 200 characters so
            // that acName has room for the rest. NiStringExtraData added to an object with two
            // entries becomes "NiStringED002"; a class name without that word gives just "ED002".
            size_t uiPrefix = pcWord && pcWord > pcClass ? size_t(pcWord - pcClass) : 0;
            char acName[256];
            std::snprintf(acName, sizeof(acName), "%.*sED%03u", int(uiPrefix < 200 ? uiPrefix : 200), pcClass,
                          m_uiExtraDataSize);
            _pkExtra->SetName(acName);
        }
    }
    return InsertSorted(_pkExtra);
}

bool NiObjectNET::AddExtraDataByKey(const char *_pcKey, NiExtraData *_pkExtra)
{
    if (!_pcKey || !_pkExtra)
        return false;
    if (_pkExtra->GetName())
    {
        // A different name is refused before InsertSorted, so here no reference is taken or
        // dropped.
        if (std::strcmp(_pkExtra->GetName(), _pcKey) != 0)
            return false;
    }
    else
    {
        _pkExtra->SetName(_pcKey);
    }
    return InsertSorted(_pkExtra);
}

NiExtraData *NiObjectNET::GetExtraData(const char *_pcName) const
{
    i32x iIndex = FindExtraDataIndex(_pcName);
    return iIndex < 0 ? nullptr : m_ppkExtra[iIndex];
}

NiExtraData *NiObjectNET::ExtraDataAt(ui32x _uiIndex) const
{
    return _uiIndex < m_uiExtraDataSize ? m_ppkExtra[_uiIndex] : nullptr;
}

bool NiObjectNET::RemoveExtraData(const char *_pcName)
{
    i32x iIndex = FindExtraDataIndex(_pcName);
    return iIndex >= 0 && RemoveExtraDataAt(ui32x(iIndex));
}

bool NiObjectNET::RemoveExtraDataAt(ui32x _uiIndex)
{
    if (_uiIndex >= m_uiExtraDataSize)
        return false;
    NiExtraData *pkExtra = m_ppkExtra[_uiIndex];
    for (ui32x ui = _uiIndex + 1; ui < m_uiExtraDataSize; ui++)
        m_ppkExtra[ui - 1] = m_ppkExtra[ui];
    // The array is consistent again before the reference is dropped, since that may run the
    // entry's destructor.
    m_ppkExtra[--m_uiExtraDataSize] = nullptr;
    pkExtra->DropReference();
    return true;
}

void NiObjectNET::RemoveAllExtraData()
{
    // Removing from the end means no entry has to be shifted.
    while (m_uiExtraDataSize)
        RemoveExtraDataAt(m_uiExtraDataSize - 1);
    delete[] m_ppkExtra;
    m_ppkExtra = nullptr;
    m_uiMaxSize = 0;
}

bool NiObjectNET::SetExtraDataSize(ui32x _uiCapacity)
{
    if (_uiCapacity == 0 || _uiCapacity < m_uiExtraDataSize)
        return false;
    // The pointers move to the new array together with their references, so no count changes.
    NiExtraData **ppkNew = new NiExtraData *[_uiCapacity]();
    if (m_uiExtraDataSize)
        std::memcpy(ppkNew, m_ppkExtra, sizeof(NiExtraData *) * m_uiExtraDataSize);
    delete[] m_ppkExtra;
    m_ppkExtra = ppkNew;
    m_uiMaxSize = _uiCapacity;
    return true;
}

// ---------------------------------------------------------------------------------------
// Controllers

void NiObjectNET::PrependController(NiTimeController *_pkController)
{
    if (!_pkController)
        return;
    // Linked to the old head first; after the next line this object no longer points at the rest
    // of the list.
    _pkController->SetNext(m_spControllers);
    m_spControllers = _pkController;
}

void NiObjectNET::RemoveController(NiTimeController *_pkController)
{
    if (!_pkController || !m_spControllers)
        return;
    // Unlinking may drop the last reference, yet the controller's own link is still read and
    // cleared below.
    NiTimeControllerPtr spKeep = _pkController;
    if (m_spControllers == _pkController)
    {
        m_spControllers = _pkController->GetNext();
    }
    else
    {
        NiTimeController *pkPrevious = m_spControllers;
        while (pkPrevious->GetNext() && pkPrevious->GetNext() != _pkController)
            pkPrevious = pkPrevious->GetNext();
        // The end was reached without finding it: the controller belongs to another list and its
        // link must stay untouched.
        if (!pkPrevious->GetNext())
            return;
        pkPrevious->SetNext(_pkController->GetNext());
    }
    // Cleared so that the removed controller does not lead into a list it has left.
    _pkController->SetNext(nullptr);
}

NiTimeController *NiObjectNET::GetController(const NiRTTI *_pkRTTI) const
{
    for (NiTimeController *pk = m_spControllers; pk; pk = pk->GetNext())
    {
        if (NiIsKindOf(_pkRTTI, pk))
            return pk;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiObjectNET::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    delete[] m_pcName;
    m_pcName = _rkStream.LoadCString();
    // The ids are queued here and consumed by LinkObject, so both must branch on the same version:
    // a counted list in newer files, a single chain head in older ones, then the controller in
    // both.
    if (_rkStream.GetFileVersion() >= VERSION_COUNTED_EXTRA)
        _rkStream.ReadMultipleLinkIDs();
    else
        _rkStream.ReadLinkID();
    _rkStream.ReadLinkID();
}

void NiObjectNET::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    if (_rkStream.GetFileVersion() >= VERSION_COUNTED_EXTRA)
    {
        ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
        // Reserves room for all links at once, so AddExtraData need not grow the array on the way.
        if (uiCount)
            SetExtraDataSize(uiCount + m_uiExtraDataSize);
        for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
        {
            // A link that gives no NiExtraData is skipped, and a duplicate name is refused by
            // AddExtraData.
            if (NiExtraData *pkExtra = _rkStream.GetObjectFromLinkIDAs<NiExtraData>())
                AddExtraData(pkExtra);
        }
    }
    else
    {
        // Only the head is stored, because the chain's own links may not be resolved until each
        // object has been linked.
        m_spOldExtraChain = _rkStream.GetObjectFromLinkIDAs<NiExtraData>();
    }
    m_spControllers = _rkStream.GetObjectFromLinkIDAs<NiTimeController>();
}

void NiObjectNET::PostLinkObject(NiStream &_rkStream)
{
    NiObject::PostLinkObject(_rkStream);
    if (_rkStream.GetFileVersion() < VERSION_COUNTED_EXTRA)
    {
        // Each link is cleared before the next is followed, so a chain that loops ends.
        NiExtraDataPtr spExtra = m_spOldExtraChain;
        m_spOldExtraChain = nullptr;
        while (spExtra)
        {
            // Held before the link is cleared, as that link may be the only reference to the rest
            // of the chain.
            NiExtraDataPtr spNext = spExtra->GetNextLink();
            spExtra->ClearNextLink();
            AddExtraData(spExtra);
            spExtra = spNext;
        }
    }
    // Runs backwards because RemoveExtraDataAt shifts the later entries down; a forward loop would
    // step over the one after each removal.
    for (ui32x ui = m_uiExtraDataSize; ui > 0; ui--)
    {
        if (NiIsKindOf<NiVertWeightsExtraData>(m_ppkExtra[ui - 1]))
            RemoveExtraDataAt(ui - 1);
    }
}

bool NiObjectNET::RegisterStreamables(NiStream &_rkStream)
{
    // False means this object was registered before, which also ends the recursion when objects
    // refer back to each other.
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
    {
        if (m_ppkExtra[ui]->CanBeSaved())
            m_ppkExtra[ui]->RegisterStreamables(_rkStream);
    }
    if (m_spControllers)
        m_spControllers->RegisterStreamables(_rkStream);
    return true;
}

void NiObjectNET::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pcName);
    // The count precedes the links in the file, so the entries to be saved are counted first, with
    // the same test as the loop that writes them.
    ui32x uiSaved = 0;
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
    {
        if (m_ppkExtra[ui]->CanBeSaved())
            uiSaved++;
    }
    _rkStream.WriteUInt32(uiSaved);
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
    {
        if (m_ppkExtra[ui]->CanBeSaved())
            _rkStream.SaveLinkID(m_ppkExtra[ui]);
    }
    // The file holds one controller link, so leading controllers that are not streamable are
    // passed over; null is saved when none qualifies.
    NiTimeController *pkController = m_spControllers;
    while (pkController && !pkController->IsStreamable())
        pkController = pkController->GetNext();
    _rkStream.SaveLinkID(pkController);
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

void NiObjectNET::CopyMembers(NiObjectNET *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    // The clone may carry a name already; with a copy type other than the two below it ends up
    // without one.
    delete[] _pkClone->m_pcName;
    _pkClone->m_pcName = nullptr;
    if (_rkCloning.m_eCopyType == NiCloningProcess::COPY_EXACT)
        _pkClone->m_pcName = fn_pcCopy(m_pcName);
    else if (_rkCloning.m_eCopyType == NiCloningProcess::COPY_UNIQUE)
        _pkClone->m_pcName = fn_pcCopy(m_pcName, _rkCloning.m_cAppendChar);
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
    {
        // AddExtraData takes its own reference and keeps the clone's array sorted too.
        if (m_ppkExtra[ui]->CanBeCloned())
            _pkClone->AddExtraData(static_cast<NiExtraData *>(m_ppkExtra[ui]->CreateClone(_rkCloning)));
    }
    if (m_spControllers)
        _pkClone->m_spControllers = static_cast<NiTimeController *>(m_spControllers->CreateClone(_rkCloning));
}

void NiObjectNET::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiObject::ProcessClone(_rkCloning);
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
        m_ppkExtra[ui]->ProcessClone(_rkCloning);
    if (m_spControllers)
        m_spControllers->ProcessClone(_rkCloning);
}

bool NiObjectNET::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    // The cast relies on the base test, which fails for null and for a different class name.
    NiObjectNET *pkOther = static_cast<NiObjectNET *>(_pkObject);
    if (!m_pcName != !pkOther->m_pcName || (m_pcName && std::strcmp(m_pcName, pkOther->m_pcName) != 0))
        return false;
    if (m_uiExtraDataSize != pkOther->m_uiExtraDataSize)
        return false;
    // Both arrays are sorted by name, so comparing index by index is enough.
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
    {
        if (!m_ppkExtra[ui]->IsEqual(pkOther->m_ppkExtra[ui]))
            return false;
    }
    NiTimeController *pkMine = m_spControllers;
    NiTimeController *pkTheirs = pkOther->m_spControllers;
    for (; pkMine && pkTheirs; pkMine = pkMine->GetNext(), pkTheirs = pkTheirs->GetNext())
    {
        if (!pkMine->IsEqual(pkTheirs))
            return false;
    }
    // Both lists must end together; a longer one leaves a controller over and makes the objects
    // unequal.
    return !pkMine && !pkTheirs;
}

void NiObjectNET::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiObjectNET::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pcName", m_pcName));
    for (ui32x ui = 0; ui < m_uiExtraDataSize; ui++)
        m_ppkExtra[ui]->GetViewerStrings(_pkStrings);
    for (NiTimeController *pk = m_spControllers; pk; pk = pk->GetNext())
        pk->GetViewerStrings(_pkStrings);
}

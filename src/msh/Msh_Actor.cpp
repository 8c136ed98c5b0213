// Actor types, actor sectors, actors and sets, and their records.
#include "msh/Msh_Actor.h"
#include "msh/Msh_Reader.h"
#include "msh/Msh_Scene.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>

namespace
{
// Holds actor types, sectors of actors and named sets for a scene, with their texts, tables and
// actors taken from the scene's memory block. This helper yields that block, or null without a
// scene, and the same lookup serves allocation and release, so the scene has to outlive these
// objects. The Read methods walk nested chunks and append through AddActor and AddMember, the
// calls also open to other code. Tables grow before an entry is made, and the count rises only
// once the entry exists.
Mem_CBlock *s_fn_poBlock(const Msh_Scene *_poScene)
{
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}
} // namespace

Msh_CActorType::Msh_CActorType(Msh_Scene *_poScene, const char *_szDesc) : m_poScene(_poScene), m_szDescription(nullptr)
{
    ZV_ASSERT(_poScene != NULL, "wrong arg");
    ZV_ASSERT(_szDesc != NULL, "wrong arg");
    // The text is copied, so the caller's string need not outlive this object.
    m_szDescription = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szDesc);
}

Msh_CActorType::~Msh_CActorType()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szDescription);
}

Msh_CActor::Msh_CActor(Msh_Scene *_poScene) : m_poScene(_poScene), m_szName(nullptr), m_iTypeIndex(0), m_oPosition{}, m_uiValue(0)
{
    ZV_ASSERT(_poScene != NULL, "wrong arg");
}

Msh_CActor::~Msh_CActor()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

Msh_CActorSector::Msh_CActorSector(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_szName(nullptr), m_oPosition{}, m_uiValue(0), m_iMaxActors(0), m_iNumActors(0), m_dpoActors(nullptr)
{
    ZV_ASSERT(_poScene != NULL, "wrong arg");
}

Msh_CActorSector::~Msh_CActorSector()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    // The actors go before the table that holds their pointers. Only the counted entries are
    // deleted, since slots beyond them are mere reserve.
    for (i32x i = 0; i < m_iNumActors; ++i)
        Msh_fn_vDelete(poBlock, m_dpoActors[i]);
    Msh_fn_vFree(poBlock, m_dpoActors);
    Msh_fn_vFree(poBlock, m_szName);
}

void Msh_CActorSector::SetName(const char *_szName)
{
    Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

i32x Msh_CActorSector::AddActor()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    // If the table cannot grow, nothing has been created yet and the count is unchanged.
    if (!Msh_fn_bGrowTable(poBlock, (void **&)m_dpoActors, m_iMaxActors, m_iNumActors, m_iNumActors + 1))
        return -1;
    Msh_CActor *po = Msh_fn_poNew<Msh_CActor>(poBlock, m_poScene);
    if (!po)
        return -1;
    m_dpoActors[m_iNumActors] = po;
    // Returns the index of the new actor, 0 for the first, and only then raises the count.
    return m_iNumActors++;
}

Msh_CActor *Msh_CActorSector::GetActor(i32x i) const
{
    ZV_ASSERT(i >= 0, fn_szFormat("wrong arg in %s", m_szName ? m_szName : ""));
    ZV_ASSERT(i < m_iNumActors, fn_szFormat("wrong arg in %s", m_szName ? m_szName : ""));
    // The assertions only report, so this test is what turns a bad index, such as the -1 of a
    // failed AddActor, into null.
    return i >= 0 && i < m_iNumActors ? m_dpoActors[i] : nullptr;
}

void Msh_CActorSector::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 97: _roReader.m_fn_bRead(&m_oPosition, sizeof(CVector)); break;
        case 98: m_uiValue = (ui32x)_roReader.m_fn_iRead(); break;
        case 99:
        {
            i32x iCount = 0;
            // The break leaves the switch and not the loop, so the chunk is still closed below.
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            // Reserves once for the whole array. With room for 8 and 2 in use, 3 more keep 8 while
            // 10 more ask for 12. The result can be ignored because AddActor grows the table
            // itself when needed.
            Msh_fn_bReserveTable(s_fn_poBlock(m_poScene), (void **&)m_dpoActors, m_iMaxActors, m_iNumActors,
                                 std::max(m_iMaxActors, m_iNumActors + iCount));
            // Stops at the announced count or at the first element that does not open, whichever
            // comes first.
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(112); ++i)
            {
                Msh_CActor *poActor = GetActor(AddActor());
                while (_roReader.m_fn_bMoreChunks())
                {
                    _roReader.m_fn_vOpenChunk(0);
                    // Without an actor the id becomes 0, which no case handles. Its chunks are
                    // still opened and closed in pairs, so the reader stays in step with the
                    // records that follow.
                    switch (poActor ? _roReader.m_fn_uiGetId() : 0)
                    {
                    case 113: poActor->SetTypeIndex(_roReader.m_fn_iRead()); break;
                    case 114: _roReader.m_fn_bRead(&poActor->m_oPosition, sizeof(CVector)); break;
                    case 115: poActor->SetValue((ui32x)_roReader.m_fn_iRead()); break;
                    default: break;
                    }
                    _roReader.m_fn_vCloseChunk(0);
                }
                _roReader.m_fn_vCloseChunk(0);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

Msh_CSet::Msh_CSet(Msh_Scene *_poScene) : m_szName(nullptr), m_poScene(_poScene), m_iNumMembers(0), m_iMaxMembers(0), m_dszMembers(nullptr) {}

Msh_CSet::~Msh_CSet()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    // Each name was allocated on its own and has to be freed before the table that points to it.
    for (i32x i = 0; i < m_iNumMembers; ++i)
        Msh_fn_vFree(poBlock, m_dszMembers[i]);
    Msh_fn_vFree(poBlock, m_dszMembers);
    Msh_fn_vFree(poBlock, m_szName);
}

void Msh_CSet::SetName(const char *_szName)
{
    ZV_ASSERT(_szName != NULL, "name null");
    // A null name leaves the present one in place.
    if (_szName)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

void Msh_CSet::AddMember(const char *_szMember)
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    if (!Msh_fn_bGrowTable(poBlock, (void **&)m_dszMembers, m_iMaxMembers, m_iNumMembers, m_iNumMembers + 1))
        return;
    // A null member is stored as an empty text, so it still takes an index and GetMember returns
    // null only for an index out of range.
    char *sz = Msh_fn_szCopy(poBlock, _szMember ? _szMember : "");
    // If the copy fails the count stays as it was, and the slot is used by the next member.
    if (sz)
        m_dszMembers[m_iNumMembers++] = sz;
}

const char *Msh_CSet::GetMember(i32x _iIndex) const
{
    ZV_ASSERT(_iIndex >= 0 && _iIndex < m_iNumMembers, "");
    return _iIndex >= 0 && _iIndex < m_iNumMembers ? m_dszMembers[_iIndex] : nullptr;
}

void Msh_CSet::Read(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // Reserving is only a saving here too, as AddMember grows the table on demand.
    Msh_fn_bReserveTable(s_fn_poBlock(m_poScene), (void **&)m_dszMembers, m_iMaxMembers, m_iNumMembers,
                         std::max(m_iMaxMembers, m_iNumMembers + iCount));
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(49); ++i)
    {
        // The element's own name is the member. AddMember copies it while the chunk is still open.
        AddMember(_roReader.m_fn_szGetName());
        _roReader.m_fn_vCloseChunk(49);
    }
    _roReader.m_fn_vCloseArray();
}

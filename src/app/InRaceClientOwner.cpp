// The race client's script library's owner: the game object's answers, and the advertising zone's.
#include "app/InRaceClientOwner.h"
#include "app/GameWorld.h"
#include "app/MassiveAdClient.h"
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "engine/dx9renderer/NiDX9Renderer.h"


namespace
{
// Answers the race client's script library by passing each question to the game object or the
// current advertising zone, and gives a neutral answer (null, 0, false or an empty string) when
// the one it needs is absent. The zone is looked up through the static current-zone pointer on
// each call and not stored, so a zone made or destroyed later is noticed. The element queries
// share this helper, which returns null without a zone or for an index the zone refuses.
CInventoryElement *fn_poElement(i32x _iElement)
{
    CMassiveAdClient *poZone = CMassiveAdClient::s_poCurrentGameZone;
    return poZone ? poZone->m_fn_poGetElement(_iElement) : nullptr;
}
} // namespace

CInRaceClientOwner::CInRaceClientOwner(CVelkrast *_poGame) : m_poGame(_poGame)
{
    IRC2_CAbstractRace::s_oSwitches.m_bMassiveAd = g_bAdVerbose;
}

i32x CInRaceClientOwner::m_fn_bIsAdVerbose()
{
    return g_bAdVerbose;
}

IRC2_CAbstractRace *CInRaceClientOwner::m_fn_poGetInRaceClient()
{
    return m_poGame ? m_poGame->m_fn_poGetRaceClient() : nullptr;
}

void CInRaceClientOwner::m_fn_vRunInRaceClient()
{
    if (m_poGame)
        m_poGame->m_fn_iRunInRaceClient(nullptr);
}

void CInRaceClientOwner::m_fn_vStopInRaceClient()
{
    if (m_poGame)
        m_poGame->m_fn_iStopInRaceClient();
}

CSpline *CInRaceClientOwner::m_fn_poGetRaceSpline()
{
    return m_poGame ? m_poGame->m_fn_poGetSpline() : nullptr;
}

i32x CInRaceClientOwner::m_fn_iGetScreenWidth()
{
    // The renderer is asked for on each call, so 0 means there is no game object or renderer yet.
    NiDX9Renderer *poRenderer = m_poGame ? m_poGame->m_fn_poGetRenderer() : nullptr;
    return poRenderer ? i32x(poRenderer->GetBackBufferWidth()) : 0;
}

i32x CInRaceClientOwner::m_fn_iGetScreenHeight()
{
    NiDX9Renderer *poRenderer = m_poGame ? m_poGame->m_fn_poGetRenderer() : nullptr;
    return poRenderer ? i32x(poRenderer->GetBackBufferHeight()) : 0;
}

i32x CInRaceClientOwner::m_fn_iGetNumAdElements()
{
    CMassiveAdClient *poZone = CMassiveAdClient::s_poCurrentGameZone;
    return poZone ? poZone->m_fn_iGetNumElements() : 0;
}

const char *CInRaceClientOwner::m_fn_szGetAdElementName(i32x _iElement)
{
    CInventoryElement *poElement = fn_poElement(_iElement);
    // The returned pointer belongs to the element's own string and must not be kept after the zone
    // is destroyed.
    return poElement ? poElement->m_fn_roGetName().c_str() : "";
}

i32x CInRaceClientOwner::m_fn_iGetAdElementNumTargets(i32x _iElement)
{
    CInventoryElement *poElement = fn_poElement(_iElement);
    return poElement ? i32x(poElement->m_fn_roGetTargets().size()) : 0;
}

bool CInRaceClientOwner::m_fn_bGetAdElementTarget(i32x _iElement, i32x _iTarget, i32x &_riSize, f32x &_rfFacing)
{
    CInventoryElement *poElement = fn_poElement(_iElement);
    // The negative test must come before the cast to size_t below, where -1 would become a huge
    // index. On failure neither output is written.
    if (!poElement || _iTarget < 0 || _iTarget >= i32x(poElement->m_fn_roGetTargets().size()))
        return false;
    const MMT_STarget &roTarget = poElement->m_fn_roGetTargets()[size_t(_iTarget)];
    _riSize = roTarget.m_iSize;
    _rfFacing = roTarget.m_fFacing;
    return true;
}

i32x CInRaceClientOwner::m_fn_iGotoNextPub()
{
    return g_poGameWorld && CMassiveAdClient::s_poCurrentGameZone ? g_poGameWorld->m_fn_iGotoNextPub() : 0;
}

// The career processes' names and slots, in the slot order of the modes' catalogue.
#include "gamemanager/GameModes_Career.h"
#include "gamemanager/Process_Finance.h"
#include "gamemanager/Process_RiderType.h"
#include "gamemanager/Process_Transfer.h"
#include "gamemanager/Process_Scout.h"
#include "gamemanager/Process_Sponsor.h"
#include "gamemanager/Process_Staff.h"
#include "gamemanager/Process_TeamManager.h"
#include "gamemanager/Process_Training.h"
#include "gamemanager/Process_TrainingCamps.h"
#include "gamemanager/Process_YoungSponsor.h"
#include <cstring>
#include <string>

namespace
{
// Turns a process name into a new career process, and later ties one numbered slot of such a
// process to the signal of a schedule row. The two steps share no table: creation picks the class
// by comparing names, connection recovers it by dynamic_cast, so a new process needs a branch in
// both functions. The template does the last step of a connection. It refuses a null signal, which
// is how a row whose signal kind does not fit the slot ends as false.
template <class TSignal, class TSlot>
bool fn_bLink(TSignal *_poSignal, TSlot &_roSlot)
{
    if (!_poSignal)
        return false;
    _poSignal->Connect(&_roSlot);
    return true;
}
} // namespace

// The caller owns the object returned. Names must match exactly, including case and spaces: "XP
// Young" has a space while "YoungSponsor" has none.
GM2_CGameProcess *GM2_fn_poCreateCareerProcess(const char *_szName)
{
    // A std::string must not be built from a null pointer, so null becomes the empty name, which
    // matches no branch and ends in the null return.
    const std::string oName(_szName ? _szName : "");
    if (oName == "Team manager")
        return new GM2_CGameProcess_TeamManager();
    if (oName == "Finance")
        return new GM2_CGameProcess_Finance();
    if (oName == "Staff")
        return new GM2_CGameProcess_Staff();
    if (oName == "Sponsor")
        return new GM2_CGameProcess_Sponsor();
    if (oName == "YoungSponsor")
        return new GM2_CGameProcess_YoungSponsor();
    if (oName == "Scout")
        return new GM2_CGameProcess_Scout();
    if (oName == "Training")
        return new GM2_CGameProcess_Training();
    if (oName == "XP Young")
        return new GM2_CGameProcess_XPYoung();
    if (oName == "TrainingCamps")
        return new GM2_CGameProcess_TrainingCamps();
    if (oName == "RiderType")
        return new GM2_CGameProcess_RiderType();
    if (oName == "Transfer")
        return new GM2_CGameProcess_Transfer();
    if (oName == "Transfer_IA")
        return new GM2_CGameProcess_Transfer_IA();
    return nullptr;
}

bool GM2_fn_bConnectCareerProcess(GM2_CGameProcess *_poProcess, i32x _iSlot, GM2_CSignalVoid *_poVoid, GM2_CSignalDate *_poDate,
                                  GM2_CSignalId *_poId, GM2_CSignalEndStage *_poEndStage, bool &_rbHandled)
{
    // Set before the tests so that a return from inside a matching branch reports the process as
    // known, even when the connection itself fails.
    _rbHandled = true;
    // A cast also succeeds for a derived class, so if one of these processes ever derives from
    // another, the derived one must be tested first. A null process fails each cast and reaches
    // the end.
    if (auto *p = dynamic_cast<GM2_CGameProcess_TeamManager *>(_poProcess))
    {
        switch (_iSlot)
        {
        // For example, a row of a date signal sets only _poDate: slot 1 connects, while slot 3
        // finds _poVoid null and gives false.
        case 1: return fn_bLink(_poDate, p->m_oSlotDay);
        case 2: return fn_bLink(_poDate, p->m_oSlotMonth);
        case 3: return fn_bLink(_poVoid, p->m_oSlotInterSeason);
        case 4: return fn_bLink(_poVoid, p->m_oSlotInit);
        case 5: return fn_bLink(_poId, p->m_oSlotRaceStart);
        default: return false;
        }
    }
    if (auto *p = dynamic_cast<GM2_CGameProcess_Finance *>(_poProcess))
    {
        // Slot numbers belong to each process: 4 is the year here but the initialisation in the
        // team manager, so a schedule row cannot be copied from one process to another unchanged.
        switch (_iSlot)
        {
        case 1: return fn_bLink(_poDate, p->m_oSlotDay);
        case 2: return fn_bLink(_poDate, p->m_oSlotWeek);
        case 3: return fn_bLink(_poDate, p->m_oSlotMonth);
        case 4: return fn_bLink(_poDate, p->m_oSlotYear);
        case 5: return fn_bLink(_poVoid, p->m_oSlotInit);
        default: return false;
        }
    }
    if (auto *p = dynamic_cast<GM2_CGameProcess_Staff *>(_poProcess))
    {
        switch (_iSlot)
        {
        case 1: return fn_bLink(_poDate, p->m_oSlotDay);
        case 2: return fn_bLink(_poDate, p->m_oSlotWeek);
        case 3: return fn_bLink(_poDate, p->m_oSlotMonth);
        case 4: return fn_bLink(_poVoid, p->m_oSlotInit);
        default: return false;
        }
    }
    if (auto *p = dynamic_cast<GM2_CGameProcess_Sponsor *>(_poProcess))
    {
        switch (_iSlot)
        {
        case 1: return fn_bLink(_poDate, p->m_oSlotDay);
        case 2: return fn_bLink(_poDate, p->m_oSlotMonth);
        case 3: return fn_bLink(_poDate, p->m_oSlotYear);
        case 4: return fn_bLink(_poVoid, p->m_oSlotOpeningSigning);
        default: return false;
        }
    }
    // Only slot 2 is accepted; for another number the && stops before the link, so nothing is
    // connected.
    if (auto *p = dynamic_cast<GM2_CGameProcess_YoungSponsor *>(_poProcess))
        return _iSlot == 2 && fn_bLink(_poDate, p->m_oSlotDay);
    if (auto *p = dynamic_cast<GM2_CGameProcess_Scout *>(_poProcess))
        return _iSlot == 4 && fn_bLink(_poDate, p->m_oSlotDay);
    if (auto *p = dynamic_cast<GM2_CGameProcess_Training *>(_poProcess))
        return _iSlot == 1 && fn_bLink(_poDate, p->m_oSlotDay);
    if (auto *p = dynamic_cast<GM2_CGameProcess_XPYoung *>(_poProcess))
        return _iSlot == 1 && fn_bLink(_poEndStage, p->m_oSlotEndStage);
    if (auto *p = dynamic_cast<GM2_CGameProcess_TrainingCamps *>(_poProcess))
        return _iSlot == 1 && fn_bLink(_poDate, p->m_oSlotDay);
    // Each slot number is paired with its own signal kind, so slot 1 without a date signal gives
    // false and does not fall back on the void one.
    if (auto *p = dynamic_cast<GM2_CGameProcess_RiderType *>(_poProcess))
        return (_iSlot == 1 && fn_bLink(_poDate, p->m_oSlotMonth)) || (_iSlot == 2 && fn_bLink(_poVoid, p->m_oSlotCompute));
    if (auto *p = dynamic_cast<GM2_CGameProcess_Transfer *>(_poProcess))
        return _iSlot == 1 && fn_bLink(_poDate, p->m_oSlotDay);
    if (auto *p = dynamic_cast<GM2_CGameProcess_Transfer_IA *>(_poProcess))
        return _iSlot == 1 && fn_bLink(_poDate, p->m_oSlotDay);
    // Tells a process of another family apart from a known process whose slot was refused, since
    // both return false.
    _rbHandled = false;
    return false;
}

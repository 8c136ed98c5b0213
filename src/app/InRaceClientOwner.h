// The game object as the race client's script library sees it: the client race, its start and
// stop, the route, the screen and the advertising zone. A small adapter, so that the library
// below the application reaches the game object without naming it.
#pragma once
#include "inraceclient/InRaceClient_Library.h"

class CVelkrast;

class CInRaceClientOwner : public InRaceClient_ILibraryOwner
{
public:
    // The client races created from now on keep the podium shown under "-massivead".
    explicit CInRaceClientOwner(CVelkrast *_poGame);

    IRC2_CAbstractRace *m_fn_poGetInRaceClient() override;
    void m_fn_vRunInRaceClient() override;
    void m_fn_vStopInRaceClient() override;
    CSpline *m_fn_poGetRaceSpline() override;
    i32x m_fn_iGetScreenWidth() override;
    i32x m_fn_iGetScreenHeight() override;
    // The current advertising zone (none until the game world makes one).
    i32x m_fn_iGetNumAdElements() override;
    const char *m_fn_szGetAdElementName(i32x _iElement) override;
    i32x m_fn_iGetAdElementNumTargets(i32x _iElement) override;
    bool m_fn_bGetAdElementTarget(i32x _iElement, i32x _iTarget, i32x &_riSize, f32x &_rfFacing) override;
    // The game world's poster tour; 0 without a world or an advertising zone.
    i32x m_fn_iGotoNextPub() override;
    // "-massivead" on the command line.
    i32x m_fn_bIsAdVerbose() override;

private:
    CVelkrast *m_poGame;
};

// The race's vehicles: motorbikes and cars that ride along the route with the riders, moved by
// the same mover as the riders, published in the vehicle packets with the rider they follow.
#pragma once
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/InRacePacket.h"

class IRS2_CVehicule : public IRS2_CSplineActor, public CPositionInterface, public CCameraInterface
{
public:
    IRS2_CVehicule(eSplineActorKind _eKind, f32x _fExtent0, f32x _fExtent1, f32x _fExtent2, f32x _fExtent3);
    ~IRS2_CVehicule() override = default;

    void m_fn_vReset();
    void m_fn_vSetRace(IRS2_CCyclistRace *_poRace) { m_poRace = _poRace; }

    // Spline actor: the seven forces summed, and one of them (no vehicle has forces of its own:
    // not virtual, so that the sum made for every vehicle every step calls none of them).
    void m_fn_vGetForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt) override;
    void m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt);

    // Follows rider A at offset A until rider B comes within D of the route's end, then rider B at
    // offset B. A positive offset keeps the vehicle behind the rider.
    void m_fn_vFollowUntilFinish(IRS2_CAbstractCyclist *_poA, f32x _fOffsetA, IRS2_CAbstractCyclist *_poB, f32x _fOffsetB,
                                 f32x _fDistance);

    // CPositionInterface.
    f32x m_fn_fGetPosition() override { return m_fSplinePosition; }
    f32x m_fn_fGetSpeed() override { return m_fSpeed; }
    f32x m_fn_fGetAcceleration() override { return m_fSplineAcceleration; }
    f32x m_fn_fGetLine() override { return m_fLine; }
    void m_fn_vSetPosition(f32x) override;
    void m_fn_vSetSpeed(f32x) override;
    void m_fn_vSetAcceleration(f32x) override;
    // The setter of the packets; the race places a vehicle through the spline actor's own.
    void m_fn_vSetLine(f32x) override;

    // CCameraInterface.
    i32x m_fn_iGetFollowedCyclist() override;
    i32x m_fn_iGetCameraState() override { return m_iCameraState; }
    void m_fn_vSetFollowedCyclist(i32x) override {}
    void m_fn_vSetCameraState(i32x) override {}

    i32x m_iCameraState = 0;

private:
    // m_fn_vGetForceOfType inline, for the sum where each type is a constant (no switch taken).
    void m_fn_vForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt);
    void m_fn_vGetFollowForce(f32x &_rfLongitudinal, f32x &_rfLateral);
    f32x m_fn_fGetRoadWidth() const;

    IRS2_CCyclistRace *m_poRace = nullptr;
};

class IRS2_CVehiculeCar : public IRS2_CVehicule
{
public:
    IRS2_CVehiculeCar() : IRS2_CVehicule(eSplineActorKind_LargeVehicle, 3.0f, 3.0f, 4.0f, 5.0f) {}
};

class IRS2_CVehiculeBike : public IRS2_CVehicule
{
public:
    IRS2_CVehiculeBike() : IRS2_CVehicule(eSplineActorKind_SmallVehicle, 2.5f, 2.5f, 2.0f, 4.0f) {}
};

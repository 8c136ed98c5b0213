// The rider's measures in metres, model space: x to the rider's right, y forward (the race client
// turns +y along the road), z up, the bicycle's contact line on the ground along y.
#pragma once
#include "engine/main/NiPoint3.h"

inline const NiPoint3 MG_g_oBottomBracket(0.0f, -0.02f, 0.29f);
inline const NiPoint3 MG_g_oFrontHub(0.0f, 0.50f, 0.34f);
inline const NiPoint3 MG_g_oRearHub(0.0f, -0.52f, 0.34f);
inline const NiPoint3 MG_g_oSeatCluster(0.0f, -0.17f, 0.80f);
inline const NiPoint3 MG_g_oSaddle(0.0f, -0.22f, 0.94f);
inline const NiPoint3 MG_g_oHeadTop(0.0f, 0.36f, 0.84f);
inline const NiPoint3 MG_g_oHeadBottom(0.0f, 0.40f, 0.68f);
inline const NiPoint3 MG_g_oBarCentre(0.0f, 0.44f, 0.96f);

constexpr f32x MG_C_fWheelRadius = 0.336f;
constexpr f32x MG_C_fCrankLength = 0.17f;
constexpr f32x MG_C_fPedalOffset = 0.10f;
constexpr f32x MG_C_fThigh = 0.45f;
constexpr f32x MG_C_fCalf = 0.42f;
constexpr f32x MG_C_fUpperArm = 0.29f;
constexpr f32x MG_C_fForearm = 0.27f;

// A cross section of a road: its left and right edge points.
#pragma once
#include "engine/main/NiPoint3.h"

struct EdgePair
{
    NiPoint3 m_kLeft;
    NiPoint3 m_kRight;
};

// Editing of whole key arrays (inserting a key without changing the curve, cutting a time
// range, making keys exist at both ends of a range) and the geometry of position curves
// that the path interpolator orients and banks an object with.
#pragma once
#include "engine/animation/NiAnimationKey.h"

// The first position whose key is not earlier than the time (count when none) and true;
// false when a key of exactly that time exists (the index then points at it).
bool FindInsertPosition(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _uiCount, ui32x &_ruiIndex,
                        ui8x _ucKeySize);

// The Hermite segment's slope at the time, rescaled to the two halves the split makes.
void SplitHermiteTangents(f32x _fY0, f32x _fT0, f32x &_rfOutTan0, f32x _fY1, f32x _fT1, f32x &_rfInTan1, f32x _fTime,
                          f32x _fValue, f32x &_rfNewInTan, f32x &_rfNewOutTan);

// The keys of [start, end] as a new array with times made relative to start; none (count
// 0) when the range holds no key. Euler arrays give a one-key array of cut channels.
void ExtractKeyRange(ui32x _eContent, ui32x _eType, const NiAnimationKey *_pkKeys, ui32x _uiCount, f32x _fStart,
                     f32x _fEnd, NiAnimationKey *&_rpkNewKeys, ui32x &_ruiNewCount);

// Inserts keys at start and end where none exist, so that sampling inside the range stays
// inside the keys.
void CoverKeyTimeRange(ui32x _eContent, ui32x _eType, NiAnimationKey *&_rpkKeys, ui32x &_ruiCount, f32x _fStart,
                       f32x _fEnd);

// Unit tangent, normal and binormal of a position segment at a fraction, and the curvature
// measure |D1 x D2| / |D1|^2.
void PosCoordinateFrame(f32x _fS, const NiAnimationKey *_pkA, const NiAnimationKey *_pkB, ui32x _eType,
                        NiPoint3 &_rkTangent, NiPoint3 &_rkNormal, NiPoint3 &_rkBinormal, f32x &_rfCurvature);

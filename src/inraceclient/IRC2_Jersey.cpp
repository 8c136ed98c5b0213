// The jersey layer table (rectangles and blend flags live in the composition infos), the source
// identifier of each layer read from the client database, the cache name of a jersey and the
// rider number painted from the digits image.
#include "inraceclient/IRC2_Jersey.h"
#include "basic/Log.h"
#include "inraceclient/IRC2_Sprint.h"
#include <cstdio>

namespace
{
// Works out which source images make up a jersey texture, and paints rider numbers. The layer
// table is filled from constants first; IRC2_fn_iGetJerseyLayerId then turns a layer and the
// rider, team and race keys into an identifier, 0 meaning the layer is absent. IRC2_fn_oJerseyName
// joins those identifiers into a file name, so equal combinations get equal names. Number drawing
// stands apart and relies on the digit widths alone.
const ui32x s_uiAllTypes = 0xFFFFFFFFu;
const ui32x s_uiTypes1To9 = 0x3FEu;
const ui32x s_uiTypes10And11 = 0xC00u;
const ui32x s_uiTypes1To6 = 0x7Eu;

// Kind, column, skip when shared, keep, type-11 identifier.
const i32x s_a22_a5_iLayers[IRC2_NUM_JERSEY_LAYERS][5] = {
    {3, 0x111C, 1, 0, 0}, {2, 0x2D15, 0, 0, 0}, {0, 0, 0, 0, 0},      {2, 0x2D7C, 0, 0, 0},    {2, 0x2D7D, 0, 0, 0},
    {4, 0, 0, 0, 0},      {4, 0, 0, 0, 0},      {2, 0, 1, 1, 0},      {2, 0, 1, 1, 0},         {2, 0x2D1B, 0, 0, 0},
    {2, 0x2D1A, 0, 1, 0}, {2, 0x2D19, 0, 1, 0}, {2, 0, 0, 1, 0},      {2, 0, 0, 0, 0},         {2, 0x2D18, 0, 0, 0},
    {2, 0, 0, 1, 0},      {2, 0x2D6B, 0, 1, 0}, {5, 0, 1, 0, 0},      {1, 0x4E07, 0, 0, 2372}, {1, 0x4E08, 0, 0, 2373},
    {1, 0x4E07, 0, 0, 2372}, {1, 0x4E08, 0, 0, 2373}};

// These widths also fix where each strip starts, so changing one moves all the digits after it.
const i32x s_a10_iDigitWidth[10] = {11, 10, 10, 10, 11, 10, 11, 10, 11, 10};
} // namespace

void IRC2_fn_vInitJerseyLayers(IRC2_SJerseyLayer *_a22_oLayers)
{
    for (i32x i = 0; i < IRC2_NUM_JERSEY_LAYERS; ++i)
    {
        IRC2_SJerseyLayer &roLayer = _a22_oLayers[i];
        roLayer.m_iKind = s_a22_a5_iLayers[i][0];
        roLayer.m_iColumn = s_a22_a5_iLayers[i][1];
        roLayer.m_bSkipWhenShared = s_a22_a5_iLayers[i][2];
        roLayer.m_bKeep = s_a22_a5_iLayers[i][3];
        roLayer.m_iType11Id = s_a22_a5_iLayers[i][4];
        roLayer.m_uiTypeMask = roLayer.m_iKind == 0 ? s_uiTypes1To9 : roLayer.m_iKind == 1 ? s_uiTypes10And11 : s_uiAllTypes;
        // Layers 3 and 4 are of kind 2 and would take every type, so this narrowing has to follow
        // the general rule above.
        if (i == 3 || i == 4)
            roLayer.m_uiTypeMask = s_uiTypes1To6;
        // Identifiers are 0 or more, so -1 cannot match one.
        roLayer.m_iLastDrawn = -1;
        roLayer.m_uiLastImage = 0;
    }
}

i32x IRC2_fn_iGetJerseyLayerId(DBS_CDatabase *_poDatabase, const IRC2_SJerseyLayer &_roLayer, i32x _iLayer, i32x _iRider, i32x _iTeam,
                               i32x _iType, i32x _bShared, i32x _iRace)
{
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined.
    if (_iType < 0 || _iType > 31 || !(_roLayer.m_uiTypeMask & (1u << _iType)))
        return 0;
    if (_roLayer.m_bSkipWhenShared && _bShared)
        return 0;
    i32x iId = 0;
    switch (_roLayer.m_iKind)
    {
    case 0:
        // Without a race key this kind yields nothing, even for the types that read the rider or
        // use a fixed identifier.
        if (_iRace < 1)
            break;
        // Types 1 to 4 use consecutive columns: type 3 reads 0x8522 + 2 = 0x8524.
        if (_iType >= 1 && _iType <= 4)
            iId = IRC2_fn_iGetClientInt(_poDatabase, _iRace, 0x8522 + (_iType - 1));
        else if (_iType == 5 || _iType == 6)
            iId = IRC2_fn_iGetClientInt(_poDatabase, _iRider, 0x1105, 0x2D08, 0x5807);
        else if (_iType == 7)
            iId = 1202;
        else if (_iType == 8)
            iId = 1203;
        else if (_iType == 9)
            iId = IRC2_fn_iGetClientInt(_poDatabase, _iRider, 0x1108, 0x4E0B);
        break;
    case 1:
        // The type mask lets only types 10 and 11 get here. Type 11 has a fixed identifier per
        // layer, type 10 looks it up through the rider.
        iId = _iType == 11 ? _roLayer.m_iType11Id : IRC2_fn_iGetClientInt(_poDatabase, _iRider, 0x1108, _roLayer.m_iColumn);
        break;
    case 2:
        // Several rows of the table have column 0; they give no identifier as long as m_iColumn
        // stays 0.
        iId = _roLayer.m_iColumn ? IRC2_fn_iGetClientInt(_poDatabase, _iTeam, _roLayer.m_iColumn) : 0;
        break;
    case 3:
        iId = _roLayer.m_iColumn ? IRC2_fn_iGetClientInt(_poDatabase, _iRider, _roLayer.m_iColumn) : 0;
        break;
    case 4:
        // The table has two layers of this kind: 5 takes 19 and 6 takes 18.
        iId = _iLayer == 6 ? 18 : 19;
        break;
    case 5:
        iId = 749;
        break;
    case 6:
        iId = _roLayer.m_iColumn ? IRC2_fn_iGetClientInt(_poDatabase, _iRider, 0x1131, 0x1801, _roLayer.m_iColumn) : 0;
        break;
    default:
        break;
    }
    // Negative results are folded into 0, so callers have one value to test.
    return iId > 0 ? iId : 0;
}

std::string IRC2_fn_oJerseyName(const IRC2_SJerseyLayer *_a22_oLayers, const i32x *_a22_iIds, i32x _iNumber)
{
    std::string oName = "shirt";
    char a32_cPart[32];
    for (i32x i = 0; i < IRC2_NUM_JERSEY_LAYERS; ++i)
    {
        if (_a22_iIds[i] <= 0)
            continue;
        snprintf(a32_cPart, sizeof(a32_cPart), "_%i$%i", i, _a22_iIds[i]);
        oName += a32_cPart;
        // The number enters the name only through a number layer. Layer 0 with 12, layer 5 with 19
        // and number 7 give "shirt_0$12_5$19_N7.dds".
        if (_a22_oLayers[i].m_iKind == 4)
        {
            snprintf(a32_cPart, sizeof(a32_cPart), "_N%i", _iNumber);
            oName += a32_cPart;
        }
    }
    return oName + ".dds";
}

i32x IRC2_fn_iDigitWidth(i32x _iDigit)
{
    return _iDigit >= 0 && _iDigit < 10 ? s_a10_iDigitWidth[_iDigit] : 0;
}

i32x IRC2_fn_iDigitLeft(i32x _iDigit)
{
    i32x iLeft = 0;
    // Sums the widths of the digits before this one: digit 3 starts at 11 + 10 + 10 = 31.
    for (i32x d = 0; d < _iDigit && d < 10; ++d)
        iLeft += s_a10_iDigitWidth[d];
    return iLeft;
}

bool IRC2_fn_bDrawNumber(CTextureCompositionInfos &_roComposition, NiPixelData *_poDigits, NiPixelData *_poImage, const i32x *_a4_iRect,
                         i32x _iNumber)
{
    // A negative number has no digits to draw.
    if (_iNumber < 0 || !_a4_iRect)
    {
        Log::m_fn_poPrint("error while building number %i\n", _iNumber);
        return false;
    }
    i32x a15_iDigits[IRC2_MAX_NUMBER_DIGITS];
    i32x iCount = 0;
    i32x iRest = _iNumber;
    // Testing at the end gives the number 0 its one digit. Digits come out last first, which is
    // why the drawing loop runs backwards.
    do
    {
        a15_iDigits[iCount++] = iRest % 10;
        iRest /= 10;
    } while (iRest > 0 && iCount < IRC2_MAX_NUMBER_DIGITS);
    // The total width centres the number: 42 takes 11 + 10 = 21, so in a rectangle 100 wide at x 0
    // the 4 starts at 39 and the 2 at 50.
    i32x iTotal = 0;
    for (i32x k = 0; k < iCount; ++k)
        iTotal += s_a10_iDigitWidth[a15_iDigits[k]];
    // 64-bit sums: the rectangle may come from anywhere.
    i64x iX = i64x(_a4_iRect[0]) + (i64x(_a4_iRect[2]) - iTotal) / 2;
    const i64x iY = i64x(_a4_iRect[1]) + (i64x(_a4_iRect[3]) - IRC2_NUMBER_HEIGHT) / 2;
    bool bDrawn = true;
    for (i32x k = iCount - 1; k >= 0; --k)
    {
        const i32x d = a15_iDigits[k];
        // Positions are checked before they are narrowed to the 32-bit arguments of the
        // composition call.
        const bool bInRange = iX >= INT32_MIN && iX <= INT32_MAX && iY >= INT32_MIN && iY <= INT32_MAX;
        if (!bInRange || _roComposition.m_fn_iCompose(_poDigits, _poImage, i32x(iX), i32x(iY), s_a10_iDigitWidth[d], IRC2_NUMBER_HEIGHT,
                                                       1, IRC2_fn_iDigitLeft(d), 0) != 0)
        {
            Log::m_fn_poPrint("error while building number %i\n", _iNumber);
            bDrawn = false;
        }
        // Moving on after a failed digit too keeps the remaining ones in their places.
        iX += s_a10_iDigitWidth[d];
    }
    return bDrawn;
}

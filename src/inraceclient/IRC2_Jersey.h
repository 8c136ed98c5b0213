// The jersey layer table of the race world and the number painter: which source identifier
// each of the 22 layers takes for a texture type, and the rider number drawn from the digits
// image.
#pragma once
#include "inraceclient/TextureCompositionInfos.h"
#include <string>

class DBS_CDatabase;

struct IRC2_SJerseyLayer
{
    i32x m_iKind;           // how the source identifier is found (0 to 6)
    i32x m_iColumn;         // packed table/column identifier of the client database, 0 for none
    ui32x m_uiTypeMask;     // bit t: the layer takes part in textures of type t
    i32x m_bSkipWhenShared; // left out while one texture serves a whole team
    i32x m_bKeep;           // not redrawn over an image that already holds the same identifier
    i32x m_iLastDrawn;      // identifier of the last successful drawing, -1 before
    i32x m_iType11Id;       // the identifier of layers 18 to 21 for type 11
    ui32x m_uiLastImage;    // serial of the image that drawing went into, 0 before
};

enum : i32x
{
    IRC2_NUMBER_HEIGHT = 14,
    IRC2_MAX_NUMBER_DIGITS = 15
};

// The world's table as the race starts.
void IRC2_fn_vInitJerseyLayers(IRC2_SJerseyLayer *_a22_oLayers);
// The source identifier of a layer for a texture of type t (rider key a, team key b, race key
// d), 0 when the layer takes none; the database is the client's.
i32x IRC2_fn_iGetJerseyLayerId(DBS_CDatabase *_poDatabase, const IRC2_SJerseyLayer &_roLayer, i32x _iLayer, i32x _iRider,
                               i32x _iTeam, i32x _iType, i32x _bShared, i32x _iRace);
// "shirt", then "_<layer>$<identifier>" per layer with an identifier (and "_N<number>" after a
// number layer), then ".dds".
std::string IRC2_fn_oJerseyName(const IRC2_SJerseyLayer *_a22_oLayers, const i32x *_a22_iIds, i32x _iNumber);

// Digit d's strip in the digits image: its left edge and width.
i32x IRC2_fn_iDigitLeft(i32x _iDigit);
i32x IRC2_fn_iDigitWidth(i32x _iDigit);
// Blends the decimal digits of the number, centred in the rectangle (x, y, w, h), from the
// digits image into the image. False, with "error while building number %i\n" logged, when a
// digit cannot be drawn (the others still are) and for a negative number (nothing drawn).
bool IRC2_fn_bDrawNumber(CTextureCompositionInfos &_roComposition, NiPixelData *_poDigits, NiPixelData *_poImage, const i32x *_a4_iRect,
                         i32x _iNumber);

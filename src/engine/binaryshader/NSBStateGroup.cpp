// State groups of the binary shader files and the code tables that turn them into Direct3D.
#include "engine/binaryshader/NSBStateGroup.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"

namespace
{
// Render-state codes 0..141 to Direct3D render states; 0 marks a code without translation
// (no translated code gives render state 0).
constexpr ui32x s_auiRenderStates[142] = {
    23,  25,  27,  15,  24,  19,  20,  14,  26,  9,   168, 54,  55,  56,  57,  58,  59,  171, // 0-17
    0,   0,   0,   0,   0,   0,   0,   0,   0,                                               // 18-26
    28,  35,  36,  37,  38,  48,  128, 129, 130, 131, 132, 133, 134, 135,                     // 27-40
    137, 29,  142, 141, 0,   0,   0,   0,   146, 145, 147, 148, 0,                            // 41-53
    139, 154, 155, 156, 157, 158, 159, 160, 166, 163, 0,   0,   0,                            // 54-66
    151, 34,  8,   0,   0,   143, 7,   52,  53,  0,   22,  60,  0,   0,   0,   161, 162,      // 67-83
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,                            // 84-96
    16,  136, 140, 152, 0,   165, 167, 170, 0,   0,   172, 173, 174, 175, 176, 178, 179,      // 97-113
    180, 181, 182, 183, 0,   185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195,           // 114-129
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209,                               // 130-141
};
// TranslateRenderState bounds its index with the literal 142, so the table's size and that check
// have to change together.
static_assert(sizeof(s_auiRenderStates) / sizeof(s_auiRenderStates[0]) == 142);

// Turns a zero-based file value into a Direct3D enumeration that starts at 1. The maximum is the
// highest file value, not the highest result: with 7, 0 gives 1, 7 gives 8, and 8 is refused with
// the result left untouched.
bool fn_bShift(ui32x _uiValue, ui32x _uiMax, ui32x &_ruiResult)
{
    if (_uiValue > _uiMax)
        return false;
    _ruiResult = _uiValue + 1;
    return true;
}

// Translates a texture argument: the low 28 bits select the source, and the top two bits carry
// modifiers.
bool fn_bArgument(ui32x _uiValue, ui32x &_ruiResult)
{
    static const ui32x s_auiArguments[7] = {1, 0, 15, 4, 5, 2, 3};
    if (_uiValue == 0x7FFFFFFF)
        return false;
    ui32x uiSelect = _uiValue & 0x0FFFFFFF;
    // Codes past texture factor have no defined argument: refused, not read past the table.
    if (uiSelect >= 7)
        return false;
    // Bit 30 becomes D3DTA_ALPHAREPLICATE (0x20) and bit 31 D3DTA_COMPLEMENT (0x10). So 0x80000005
    // selects entry 5, D3DTA_TEXTURE (2), and gives 0x12. Bits 28 and 29 are dropped by the mask.
    _ruiResult = s_auiArguments[uiSelect] | ((_uiValue & 0x40000000) ? 0x20 : 0) | ((_uiValue & 0x80000000) ? 0x10 : 0);
    return true;
}
} // namespace

// Stores the codes unchecked; they are judged only when a Setup method translates them. A null
// attribute name is kept as an empty string.
void NSBStateGroup::AddEntry(ui32x _uiFlags, ui32x _uiState, ui32x _uiValue, const char *_pcAttribute)
{
    m_kEntries.push_back({_uiFlags, _uiState, _uiValue, _pcAttribute ? _pcAttribute : ""});
}

ui32x NSBStateGroup::TranslateRenderState(ui32x _uiCode)
{
    // The range test must come first, as it guards the table index. Code 18 is in range but holds
    // 0, so it ends as NO_TRANSLATION as well.
    if (_uiCode >= 142 || s_auiRenderStates[_uiCode] == 0)
        return NO_TRANSLATION;
    return s_auiRenderStates[_uiCode];
}

// The rules are chosen by the file's code, not by the translated state. A code without a rule
// succeeds even if it has no Direct3D state, so callers need TranslateRenderState to rule those
// out.
bool NSBStateGroup::TranslateRenderStateValue(ui32x _uiCode, ui32x _uiValue, ui32x &_ruiResult)
{
    switch (_uiCode)
    {
    // Comparison functions and stencil operations, both numbered 1 to 8 in Direct3D.
    case 0:
    case 1:
    case 11:
    case 12:
    case 13:
    case 75: return fn_bShift(_uiValue, 7, _ruiResult);
    // Source and destination blend factors, giving 1 to 13.
    case 5:
    case 6: return fn_bShift(_uiValue, 12, _ruiResult);
    // Shade, fill and cull modes, giving 1 to 3.
    case 9:
    case 69:
    case 77: return fn_bShift(_uiValue, 2, _ruiResult);
    case 17: return fn_bShift(_uiValue, 4, _ruiResult);
    // Fog modes already start at 0 (D3DFOG_NONE) in Direct3D, so the value is checked but not
    // shifted.
    case 28:
    case 99:
        if (_uiValue > 3)
            return false;
        _ruiResult = _uiValue;
        return true;
    case 49:
    case 50:
    case 51:
    case 52:
    case 73:
        if (_uiValue > 2)
            return false;
        _ruiResult = _uiValue;
        return true;
    case 63:
    case 102:
        if (_uiValue > 1)
            return false;
        _ruiResult = _uiValue;
        return true;
    // Vertex blending is not contiguous: 0 to 3 stay as they are, 7 becomes D3DVBF_TWEENING (255),
    // 8 becomes D3DVBF_0WEIGHTS (256), and 4 to 6 are refused.
    case 67:
        if (_uiValue <= 3)
            _ruiResult = _uiValue;
        else if (_uiValue == 7)
            _ruiResult = 255;
        else if (_uiValue == 8)
            _ruiResult = 256;
        else
            return false;
        return true;
    // Patch degrees are linear, quadratic, cubic and quintic, so 4 does not exist.
    case 107:
    case 108:
        if (_uiValue != 1 && _uiValue != 2 && _uiValue != 3 && _uiValue != 5)
            return false;
        _ruiResult = _uiValue;
        return true;
    default: break;
    }
    // Two separate code runs, because Direct3D numbers D3DRS_WRAP0 to 7 and D3DRS_WRAP8 to 15
    // apart. The result is a bit mask: file value 3 (W) gives 4, and file value 4 (UV) gives 1 | 2
    // = 3.
    if ((_uiCode >= 33 && _uiCode <= 40) || (_uiCode >= 130 && _uiCode <= 137))
    {
        // The file orders the wrap flags none, U, V, W, UV, UW, VW, UVW.
        static const ui32x s_auiWrap[8] = {0, 1, 2, 4, 3, 5, 6, 7};
        if (_uiValue > 7)
            return false;
        _ruiResult = s_auiWrap[_uiValue];
        return true;
    }
    _ruiResult = _uiValue;
    return true;
}

ui32x NSBStateGroup::TranslateTextureStageState(ui32x _uiCode)
{
    // Code 9 is the one gap inside the range; it yields the same NO_TRANSLATION as a code past the
    // end.
    static const ui32x s_auiStates[18] = {1, 26, 2, 3, 4, 27, 5, 6, 28, NO_TRANSLATION, 7, 8, 9, 10, 22, 23, 11, 24};
    return _uiCode < 18 ? s_auiStates[_uiCode] : ui32x(NO_TRANSLATION);
}

bool NSBStateGroup::TranslateTextureStageValue(ui32x _uiCode, ui32x _uiValue, ui32x &_ruiResult)
{
    switch (_uiCode)
    {
    // Colour and alpha operations, D3DTOP values 1 to 26.
    case 0:
    case 4: return fn_bShift(_uiValue, 25, _ruiResult);
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8: return fn_bArgument(_uiValue, _ruiResult);
    case 16:
    {
        // The top four bits pick how coordinates are generated and the rest is the coordinate set:
        // 0x20000001 becomes 0x20000 | 1 = 0x20001. A mode above 4 is not refused; it falls back
        // to the plain set index.
        static const ui32x s_auiModes[5] = {0, 0x10000, 0x20000, 0x30000, 0x40000};
        ui32x uiMode = _uiValue >> 28;
        _ruiResult = (_uiValue & 0x0FFFFFFF) | (uiMode <= 4 ? s_auiModes[uiMode] : 0);
        return true;
    }
    case 17:
        // A coordinate count of 0 to 4, optionally with D3DTTFF_PROJECTED (0x100): 0x103 passes,
        // while 0x105 leaves 5 and is refused.
        if ((_uiValue & ~0x100u) > 4)
            return false;
        _ruiResult = _uiValue;
        return true;
    default: _ruiResult = _uiValue; return true;
    }
}

// Sampler codes have no state table of their own, so this also decides which codes exist: 13 and
// above are refused here.
bool NSBStateGroup::TranslateSamplerValue(ui32x _uiCode, ui32x _uiValue, ui32x &_ruiResult)
{
    if (_uiCode <= 2)
        return fn_bShift(_uiValue, 4, _ruiResult);
    if (_uiCode >= 4 && _uiCode <= 6)
    {
        // Direct3D's filter numbering skips 4 and 5, hence file values 4 and 5 become 6 and 7.
        static const ui32x s_auiFilters[6] = {0, 1, 2, 3, 6, 7};
        if (_uiValue > 5)
            return false;
        _ruiResult = s_auiFilters[_uiValue];
        return true;
    }
    if (_uiCode >= 13)
        return false;
    _ruiResult = _uiValue;
    return true;
}

// The mapping has gaps (6, 8, 10, 12 and 14 to 19 are invalid) and is not in ascending order: 11
// gives 9 but 20 gives 8. It therefore cannot be reduced to an offset.
ui32x NSBStateGroup::TranslatePackingType(ui32x _uiCode)
{
    if (_uiCode <= 5)
        return _uiCode;
    switch (_uiCode)
    {
    case 7: return 6;
    case 9: return 7;
    case 11: return 9;
    case 13: return 10;
    case 20: return 8;
    case 21: return 11;
    case 22: return 12;
    case 23: return 13;
    case 24: return 14;
    case 25: return 15;
    case 26: return 16;
    default: return 0xFFFFFFFF;
    }
}

bool NSBStateGroup::SetupRenderStates(NiD3DRenderStateGroup *_pkGroup) const
{
    if (m_kEntries.empty())
        return false;
    for (const Entry &rk : m_kEntries)
    {
        ui32x uiState = TranslateRenderState(rk.m_uiState), uiValue = 0;
        // Entries bound to an attribute hold no fixed value to set here. The state is tested
        // before the value because the value rules accept codes that have no state.
        if ((rk.m_uiFlags & FLAG_ATTRIBUTE) || uiState == NO_TRANSLATION || !TranslateRenderStateValue(rk.m_uiState, rk.m_uiValue, uiValue))
            continue;
        // A null group is allowed: the return value depends only on whether there are entries.
        if (_pkGroup)
            _pkGroup->SetRenderState(uiState, uiValue, (rk.m_uiFlags & FLAG_SAVE) != 0);
    }
    return true;
}

bool NSBStateGroup::SetupTextureStageStates(NiD3DTextureStage *_pkStage) const
{
    if (m_kEntries.empty())
        return false;
    for (const Entry &rk : m_kEntries)
    {
        ui32x uiState = TranslateTextureStageState(rk.m_uiState), uiValue = 0;
        if ((rk.m_uiFlags & FLAG_ATTRIBUTE) || uiState == NO_TRANSLATION || !TranslateTextureStageValue(rk.m_uiState, rk.m_uiValue, uiValue))
            continue;
        if (_pkStage && _pkStage->GetGroup())
            _pkStage->GetGroup()->SetStageState(uiState, uiValue, (rk.m_uiFlags & FLAG_SAVE) != 0);
    }
    return true;
}

bool NSBStateGroup::SetupSamplerStates(NiD3DTextureStage *_pkStage) const
{
    if (m_kEntries.empty())
        return false;
    for (const Entry &rk : m_kEntries)
    {
        ui32x uiValue = 0;
        if ((rk.m_uiFlags & FLAG_ATTRIBUTE) || !TranslateSamplerValue(rk.m_uiState, rk.m_uiValue, uiValue))
            continue;
        // The state code goes to the group as the file stores it; only the value has been
        // translated.
        if (_pkStage && _pkStage->GetGroup())
            _pkStage->GetGroup()->SetSamplerState(rk.m_uiState, uiValue, (rk.m_uiFlags & FLAG_SAVE) != 0);
    }
    return true;
}

bool NSBStateGroup::LoadOptional(NSBReader &_rkReader, std::unique_ptr<NSBStateGroup> &_rspGroup)
{
    // Cleared first, so a failed read leaves the caller with null and not an earlier group.
    _rspGroup.reset();
    bool bPresent = false;
    if (!_rkReader.Bool32(bPresent))
        return false;
    if (!bPresent)
        return true;
    ui32x uiCount = 0;
    // An entry takes at least 16 bytes: three words and the length word of an empty string.
    if (!_rkReader.Count(uiCount, 16))
        return false;
    auto spGroup = std::make_unique<NSBStateGroup>();
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        Entry k;
        if (!_rkReader.U32(k.m_uiFlags) || !_rkReader.U32(k.m_uiState) || !_rkReader.U32(k.m_uiValue) || !_rkReader.String(k.m_kAttribute))
            return false;
        spGroup->m_kEntries.push_back(std::move(k));
    }
    // Handed over only once every entry has been read, so a partial group never reaches the
    // caller.
    _rspGroup = std::move(spGroup);
    return true;
}

// Mirrors LoadOptional word for word. A group with no entries is still written as present and
// loads back as an empty group, not as null.
bool NSBStateGroup::SaveOptional(NiBinaryStream &_rkStream, const NSBStateGroup *_pkGroup)
{
    if (!NSBWrite::U32(_rkStream, _pkGroup ? 1 : 0))
        return false;
    if (!_pkGroup)
        return true;
    if (!NSBWrite::U32(_rkStream, _pkGroup->GetEntryCount()))
        return false;
    for (const Entry &rk : _pkGroup->m_kEntries)
    {
        if (!NSBWrite::U32(_rkStream, rk.m_uiFlags) || !NSBWrite::U32(_rkStream, rk.m_uiState) || !NSBWrite::U32(_rkStream, rk.m_uiValue) ||
            !NSBWrite::String(_rkStream, rk.m_kAttribute))
            return false;
    }
    return true;
}

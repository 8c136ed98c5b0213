// NSBStateGroup: render, texture-stage or sampler states as a binary shader file stores them,
// in the engine's own codes, and their translation into Direct3D 9 states and values when a
// shader is built. The translation tables are part of the file format.
#pragma once
#include "engine/binaryshader/NSBStream.h"
#include <memory>
#include <string>
#include <vector>

class NiD3DRenderStateGroup;
class NiD3DTextureStage;

class NSBStateGroup
{
public:
    enum : ui32x
    {
        FLAG_SAVE = 1,
        FLAG_ATTRIBUTE = 2,
        NO_TRANSLATION = 0xFFFFFFFF,
    };
    struct Entry
    {
        ui32x m_uiFlags = 0;
        ui32x m_uiState = 0xFFFFFFFF;
        ui32x m_uiValue = 0xFFFFFFFF;
        std::string m_kAttribute;
    };

    void AddEntry(ui32x _uiFlags, ui32x _uiState, ui32x _uiValue, const char *_pcAttribute = nullptr);
    ui32x GetEntryCount() const { return ui32x(m_kEntries.size()); }
    const Entry &GetEntry(ui32x _uiIndex) const { return m_kEntries[_uiIndex]; }

    // False only for a group without entries; entries that do not translate are skipped.
    bool SetupRenderStates(NiD3DRenderStateGroup *_pkGroup) const;
    bool SetupTextureStageStates(NiD3DTextureStage *_pkStage) const;
    bool SetupSamplerStates(NiD3DTextureStage *_pkStage) const;

    // The optional form: a presence word, then the entries. An absent group gives null.
    static bool LoadOptional(NSBReader &_rkReader, std::unique_ptr<NSBStateGroup> &_rspGroup);
    static bool SaveOptional(NiBinaryStream &_rkStream, const NSBStateGroup *_pkGroup);

    // The tables: a Direct3D state, or NO_TRANSLATION; a value rule refuses with false.
    static ui32x TranslateRenderState(ui32x _uiCode);
    static bool TranslateRenderStateValue(ui32x _uiCode, ui32x _uiValue, ui32x &_ruiResult);
    static ui32x TranslateTextureStageState(ui32x _uiCode);
    static bool TranslateTextureStageValue(ui32x _uiCode, ui32x _uiValue, ui32x &_ruiResult);
    static bool TranslateSamplerValue(ui32x _uiCode, ui32x _uiValue, ui32x &_ruiResult);
    // Packing type codes to the shader declaration's type codes (0xFFFFFFFF: invalid).
    static ui32x TranslatePackingType(ui32x _uiCode);

private:
    std::vector<Entry> m_kEntries;
};

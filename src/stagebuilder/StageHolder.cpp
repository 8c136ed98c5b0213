// The current stage of the program and its file name.
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"

namespace
{
// Keeps one stage in a static holder and hands it out by file name. Asking for a different name
// drops the held stage, loads another and then records its name.
StageDataPtr &s_fn_rspCurrentStage()
{
    static StageDataPtr *s_pspStage = new StageDataPtr();
    return *s_pspStage;
}
} // namespace

StageData *fn_poGetStageData(const char *_szFileName)
{
    StageDataPtr &rspStage = s_fn_rspCurrentStage();
    if (!_szFileName)
        return rspStage;
    if (rspStage && fn_roStageFileName() == _szFileName)
        return rspStage;
    // The old reference goes before loading starts, so a null request made during LoadStageXml
    // gets null. The new name is recorded after that call returns.
    rspStage = nullptr;
    StageDataPtr spStage = new StageData();
    LoadStageXml(spStage, _szFileName);
    fn_roStageFileName() = _szFileName;
    rspStage = spStage;
    return rspStage;
}

void fn_vDeleteStageData()
{
    s_fn_rspCurrentStage() = nullptr;
}

NiStaticString fn_oGetCurrentStageName()
{
    return fn_roStageFileName();
}

void fn_vSetCurrentStageName(const char *_szName)
{
    fn_roStageFileName() = _szName;
}

bool fn_bStageHasPavedSections(const char *_szFileName)
{
    const StageData *poStage = fn_poGetStageData(_szFileName);
    return poStage && poStage->fnHasPavedSections();
}

// Fuzz target: the input as a custom tour file, read by the single-tour reader into the editing
// tables and by the all-files loader into race and stage rows, which must stay all or nothing.
#include "basic/Assert.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CustomTour.h"
#include "platform/Plat_Path.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Checks that loading one tour file into the game database adds a race with its stages or nothing.
// The world is built on the first input and kept for the process: a temporary root folder with two
// stage files, a local database for the editing tables and a game database seeded with a few rows.
// Each input overwrites the same tour file, goes through the single-tour reader and then the
// all-files loader, and the row counts are compared with those taken after seeding.
struct Fuzz_CWorld
{
    std::string m_oRoot;
    DBS_CDatabaseData m_oLocal{nullptr}, m_oGame{nullptr};
    i32x m_iRaces = 0, m_iStages = 0;

    Fuzz_CWorld()
    {
        // The process id in the name keeps fuzzers running side by side out of each other's
        // folder.
        m_oRoot = (std::filesystem::temp_directory_path() / ("zv_fuzz_custom_tour_" + std::to_string(getpid()))).string();
        // The folders have to exist before the first Text call, because opening a file for writing
        // does not create them and Text aborts when the open fails.
        Plat_fn_bMakeDirectories((m_oRoot + "/ZV_Stages/CustomTour").c_str());
        fn_vOverrideRootDirectory(m_oRoot.c_str());
        // Two short stages that a tour in the input can name: this one ends in a sprint, the next
        // has a paved section.
        Text("ZV_Stages/flat.xml", "<stage><profile><section length=\"1\" slope=\"0\"/><sprint type=\"finish_flat\" name=\"F\"/>"
                                   "</profile></stage>");
        Text("ZV_Stages/cobbles.xml", "<stage><profile><pavement_begin/><section length=\"1\" slope=\"0\"/><pavement_end/>"
                                      "</profile></stage>");
        WG_fn_bDefineSchema(m_oLocal, WG_EDATABASE_Local);
        WG_fn_bDefineSchema(m_oGame, WG_EDATABASE_Game);
        GameManager_InitCustomTour(&m_oLocal);
        i32x iFailures = 0;
        WG_CRow(m_oGame, 0x85, 1, iFailures).i(0x01, 1);
        WG_CRow(m_oGame, 0x95, 1, iFailures).i(0x01, 1);
        WG_CRow(m_oGame, 0x85, WG_RACE_TEMPLATE, iFailures).i(0x01, 2);
        // Column 0x01 of the template stage holds WG_RACE_TEMPLATE, the id of the race row added
        // just above.
        WG_CRow(m_oGame, 0x95, WG_STAGE_TEMPLATE, iFailures).i(0x01, WG_RACE_TEMPLATE).i(0x02, 30).i(0x03, 6).i(0x28, 7);
        // Counted after the last seeded row, since these are the baseline for every later check.
        m_iRaces = Rows(m_oGame, 0x85);
        m_iStages = Rows(m_oGame, 0x95);
    }
    ~Fuzz_CWorld() { std::filesystem::remove_all(m_oRoot); }
    void Text(const char *_szName, const void *_pData, size_t _uiSize)
    {
        FILE *pFile = Plat_fn_pfOpen((m_oRoot + "/" + _szName).c_str(), "wb");
        if (!pFile)
            abort();
        fwrite(_pData, 1, _uiSize, pFile);
        fclose(pFile);
    }
    void Text(const char *_szName, const std::string &_roText) { Text(_szName, _roText.data(), _roText.size()); }
    static i32x Rows(DBS_CDatabase &_roDatabase, i32x _iTable)
    {
        // The key carries the table in its upper bits and 0xFF in its low byte, so table 0x85
        // gives 0x85FF.
        return DBS_CAccessor(&_roDatabase, (_iTable << 8) | 0xFF).GetNumRows();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // Set before the world below is constructed, so its setup already runs with asserts and
    // warnings logged.
    static const bool s_bLogMode = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog),
                                    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog), true);
    (void)s_bLogMode;
    static Fuzz_CWorld s_oWorld;
    if (_uiSize > (1u << 16))
        return 0;
    s_oWorld.Text("ZV_Stages/CustomTour/fuzz.xml", _pData, _uiSize);

    GameManager_LoadCustomRace(&s_oWorld.m_oLocal, "fuzz.xml");
    // The reader's result is not looked at: whatever the file holds, the editing tables must end
    // with one race row and the full set of stage rows.
    if (Fuzz_CWorld::Rows(s_oWorld.m_oLocal, 0xD5) != 1 || Fuzz_CWorld::Rows(s_oWorld.m_oLocal, 0xD6) != GM2_MAX_CUSTOM_STAGES)
        abort();

    const i32x iLoaded = GameManager_LoadAllCustomTourXMLInLocalDB(&s_oWorld.m_oGame);
    const i32x iRaces = Fuzz_CWorld::Rows(s_oWorld.m_oGame, 0x85), iStages = Fuzz_CWorld::Rows(s_oWorld.m_oGame, 0x95);
    if (!iLoaded && (iRaces != s_oWorld.m_iRaces || iStages != s_oWorld.m_iStages))
        abort(); // a failure leaves nothing behind
    if (iRaces < s_oWorld.m_iRaces || iRaces > s_oWorld.m_iRaces + 1 || iStages < s_oWorld.m_iStages)
        abort(); // one file gives at most one race, and nothing else is deleted
    // The world outlives this input, so the loaded race has to go before the next one, or the
    // counts would no longer match the baseline.
    GM2_fn_vRemoveCustomRaces(&s_oWorld.m_oGame);
    return 0;
}

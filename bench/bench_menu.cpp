// Benchmark of the menu engine: one frame of 300 text sprites holding 10,000 characters in
// all, laid out, fitted and clipped in their containers and drawn on the recording device,
// beside writing the same 10,000 quads' vertices straight into a buffer. Prints both and the
// ratio; the frame's budget is 2 ms.
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include "basic/Assert.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const i32x s_iSprites = 300;
// Spread over the sprites, this gives 33 characters each with 100 left over; the CFrame
// constructor hands those out one by one.
const i32x s_iCharacters = 10000;

// Stands in for a GUI container: position, alignment and clipping vary per instance, the rest is
// constant. The engine reads it through the virtual getters, so the benchmark includes those
// calls.
class CContainer : public Menu_CContainerView
{
public:
    f32x m_fPosX = 0, m_fPosY = 0;
    i32x m_iHAlign = 0, m_iVAlign = 0;
    bool m_bClip = false;
    Menu_SRect m_oClip{0, 0, 0, 0};
    f32x m_fn_fGetPosX() const override { return m_fPosX; }
    f32x m_fn_fGetPosY() const override { return m_fPosY; }
    f32x m_fn_fGetSizeX() const override { return 160.0f; }
    f32x m_fn_fGetSizeY() const override { return 24.0f; }
    f32x m_fn_fGetHotspotX() const override { return 0.0f; }
    f32x m_fn_fGetHotspotY() const override { return 0.0f; }
    i32x m_fn_iGetHAlign() const override { return m_iHAlign; }
    i32x m_fn_iGetVAlign() const override { return m_iVAlign; }
    f32x m_fn_fGetScale() const override { return 1.0f; }
    f32x m_fn_fGetOffsetX() const override { return 1.0f; }
    f32x m_fn_fGetOffsetY() const override { return 0.0f; }
    ui32x m_fn_uiGetColor() const override { return 0xFFE0E0E0u; }
    ui32x m_fn_uiGetEffectiveColor() const override { return 0xFFFFFFFFu; }
    bool m_fn_bGetClip() const override { return m_bClip; }
    // Points at the member itself, so the container has to stay where it is while a sprite uses
    // it. The rectangle is returned with clipping off as well; m_fn_bGetClip says whether it
    // applies.
    const Menu_SRect *m_fn_poGetClipRect() const override { return &m_oClip; }
};

// An engine with a font of 96 glyphs, 300 sprites in containers and the GUI-like root list.
struct CFrame
{
    DLC_CRecordingDevice m_oDevice{DLC_CRecordingDevice::s_fn_oFullCaps()};
    Menu_CEngine m_oEngine;
    std::unique_ptr<Menu_CSpriteMap> m_poFont;
    // The sprites keep the address of their container and the root commands point at each other.
    // Both vectors are therefore sized once, before addresses are taken, and must not be resized
    // afterwards.
    std::vector<CContainer> m_oContainers;
    std::vector<DLC_SDisplayCommand> m_oRoot;

    CFrame()
    {
        Menu_fn_bInitForProgram(&m_oEngine, &m_oDevice, 1024, 768);
        m_poFont = std::make_unique<Menu_CSpriteMap>(&m_oEngine, nullptr, nullptr);
        std::vector<f32x> oRects;
        // The glyphs lie in cells of 16 by 16 pixels on a 256 by 128 map, 16 to a row. Glyph 17
        // starts at (1/16, 1/8) and is 4 + 17 % 5 = 6 pixels wide and 14 high. Widths run from 4
        // to 8 pixels, so the layout has to add up different advances.
        for (i32x i = 0; i < 96; ++i)
        {
            f32x l = (f32x)(i % 16) / 16.0f, t = (f32x)(i / 16) / 8.0f;
            oRects.insert(oRects.end(), {l, t, l + (4.0f + (f32x)(i % 5)) / 256.0f, t + 14.0f / 128.0f});
        }
        m_poFont->m_fn_vSetAreas(oRects.data(), 96);
        m_poFont->m_fn_vSetMapSize(256.0f, 128.0f);
        // Character codes 32 to 127 map to glyphs 0 to 95, so 'A', code 65, uses glyph 33.
        for (i32x c = 32; c < 128; ++c)
            m_poFont->m_a256_ucCharTable[c] = (ui8x)(c - 32);
        m_oContainers.resize(s_iSprites);
        m_oRoot.resize(s_iSprites);
        for (i32x i = 0; i < s_iSprites; ++i)
        {
            CContainer &ro = m_oContainers[(size_t)i];
            // Six columns by 50 rows; the last sprite, 299, sits at (850.3, 735). The 0.3 puts the
            // containers off whole pixels.
            ro.m_fPosX = (f32x)(i % 6) * 170.0f + 0.3f;
            ro.m_fPosY = (f32x)(i / 6) * 15.0f;
            // The two alignments run through their six combinations in the six sprites of a row,
            // and every second sprite is clipped.
            ro.m_iHAlign = i % 3;
            ro.m_iVAlign = (i / 3) % 2;
            ro.m_bClip = (i % 2) == 0;
            // The rectangle takes 20 pixels off either side of the 160 wide container and leaves
            // the upper 12 of its 24 pixels, so text can be cut in both directions.
            ro.m_oClip = Menu_SRect{ro.m_fPosX + 20.0f, ro.m_fPosY, ro.m_fPosX + 140.0f, ro.m_fPosY + 12.0f};
            std::string oText;
            // The first 100 sprites get 34 characters and the other 200 get 33: 3,400 + 6,600 =
            // 10,000.
            i32x iLength = s_iCharacters / s_iSprites + (i < s_iCharacters % s_iSprites ? 1 : 0);
            // The codes stay between 33 and 126, within the table set up above. No spaces occur,
            // so no character is merely an advance.
            for (i32x c = 0; c < iLength; ++c)
                oText += (char)(33 + (i * 7 + c * 3) % 94);
            Menu_CSprite2D *po = m_oEngine.m_fn_poNewSprite2D();
            po->m_fn_vSetContainer(&ro);
            po->m_fn_vSetSpriteMap(m_poFont.get());
            po->m_fn_vSetText(oText.c_str());
            // Each root command calls one sprite's display list and leads to the next; the last
            // one's null ends the chain that m_fn_vRun hands to the engine.
            m_oRoot[(size_t)i] = DLC_SDisplayCommand{DLC_Cmd_CallList, po->m_fn_poGetDisplayList(),
                                                     i + 1 < s_iSprites ? &m_oRoot[(size_t)i + 1] : nullptr, 0};
        }
    }
    void m_fn_vRun()
    {
        // The device records what is drawn. Emptying it first keeps the recording at one frame's
        // size however many iterations run.
        m_oDevice.m_fn_vClear();
        Menu_fn_vRunFrameLists(&m_oEngine, m_oRoot.data());
    }
};

void BM_Frame_Menu(benchmark::State &_roState)
{
    CFrame oFrame;
    for (auto _ : _roState)
    {
        oFrame.m_fn_vRun();
        benchmark::DoNotOptimize(oFrame.m_oDevice.m_oCommands.data());
    }
}
BENCHMARK(BM_Frame_Menu)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The peer: the frame's 10,000 quads written once as screen vertices, without layout.
void BM_Frame_Vertices(benchmark::State &_roState)
{
    // Four corners per character, 40,000 vertices, allocated before the timing starts.
    std::vector<DLC_SScreenVertex> oVertices(4 * (size_t)s_iCharacters);
    for (auto _ : _roState)
    {
        for (i32x q = 0; q < s_iCharacters; ++q)
        {
            // Rows of 34 quads, 7 pixels apart across and 15 down: quad 35 starts at (7, 15).
            f32x x = (f32x)(q % 34) * 7.0f, y = (f32x)(q / 34) * 15.0f;
            DLC_SScreenVertex *v = &oVertices[4 * (size_t)q];
            v[0] = DLC_SScreenVertex{x - 0.5f, y - 0.5f, 0.01f, 1.0f, 0xFFE0E0E0u, 0.0f, 0.0f};
            v[1] = DLC_SScreenVertex{x + 6.5f, y - 0.5f, 0.01f, 1.0f, 0xFFE0E0E0u, 0.03f, 0.0f};
            v[2] = DLC_SScreenVertex{x - 0.5f, y + 13.5f, 0.01f, 1.0f, 0xFFE0E0E0u, 0.0f, 0.1f};
            v[3] = DLC_SScreenVertex{x + 6.5f, y + 13.5f, 0.01f, 1.0f, 0xFFE0E0E0u, 0.03f, 0.1f};
        }
        benchmark::DoNotOptimize(oVertices.data());
        // Makes the compiler treat the vertices as read, so it can't drop the writes of one
        // iteration because the next repeats them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame_Vertices)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Sits between the library and the console: it copies the figures main needs and lets the base
// class print as usual.
class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        // Accepts single runs that did iterate and, among the aggregates, the median, which is
        // what the registrations above deliver. Converting to nanoseconds here makes benchmarks
        // with different display units comparable.
        for (const Run &roRun : _roRuns)
            if ((roRun.run_type == Run::RT_Iteration && roRun.iterations > 0) ||
                (roRun.run_type == Run::RT_Aggregate && roRun.aggregate_name == "median"))
                m_oTimes[roRun.run_name.function_name] = roRun.GetAdjustedRealTime() *
                                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                                    benchmark::GetTimeUnitMultiplier(roRun.time_unit);
        ConsoleReporter::ReportRuns(_roRuns);
    }
    // Each function has one entry, with the most recent accepted time.
    std::map<std::string, f64x> m_oTimes; // nanoseconds per iteration
};
} // namespace

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itMenu = oReporter.m_oTimes.find("BM_Frame_Menu");
    auto itPeer = oReporter.m_oTimes.find("BM_Frame_Vertices");
    // If a filter has excluded either benchmark there is nothing to compare, and the summary is
    // left out.
    if (itMenu != oReporter.m_oTimes.end() && itPeer != oReporter.m_oTimes.end())
    {
        std::printf("\n%-8s %14s %14s %10s\n", "work", "menu (us)", "peer (us)", "ratio");
        std::printf("%-8s %14.1f %14.1f %9.2fx\n", "Frame", itMenu->second / 1000.0, itPeer->second / 1000.0,
                    itMenu->second / itPeer->second);
        // The verdict uses the median frame time in nanoseconds, so 2.0e6 stands for 2 ms; a frame
        // of exactly 2 ms still counts as met.
        std::printf("(Frame: 300 sprites, 10,000 characters laid out, fitted, clipped and drawn on the recording\n"
                    " device / the same quads' vertices written straight into a buffer; budget 2 ms per frame: %s)\n",
                    itMenu->second <= 2.0e6 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}

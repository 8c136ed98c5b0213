// Material kits, mesh kits, single materials and sprite maps: maps built from MSH kits,
// index files, lookups, use counts, on-demand textures and pixel reads.
#include "Draw_Menu/tests/MenuTestTools.h"
#include "Draw_3DGeom/3DDraw.h"

using namespace menu_test;

namespace
{
// Each rectangle is left, top, right, bottom as a fraction of the map, and the two numbers after a
// name are that map's size. The tests below lean on the order and the counts: Font is map 0 with
// three areas, Icons is map 1 with one. Font's area 0 comes out 0.125 * 64 = 8 wide and 0.5 * 32 =
// 16 high.
const std::vector<MapSpec> &TwoMaps()
{
    static const std::vector<MapSpec> o = {
        {"Font", 64.0f, 32.0f, {{0.0f, 0.0f, 0.125f, 0.5f}, {0.125f, 0.0f, 0.5f, 0.25f}, {0.5f, 0.5f, 1.0f, 1.0f}}},
        {"Icons", 128.0f, 128.0f, {{0.0f, 0.0f, 0.25f, 0.25f}}}};
    return o;
}

struct Kits : EngineFixture
{
    Test_CTempFolder m_oFolder;
    // Writes the kit file again on each call and has the engine load it, so a test may load it
    // several times in different modes. Tests that do not delete the kit leave it to the engine.
    Menu_CMaterialKit *Load(i32x _iMode = DLC_Tex_Load_InTexture, i32x _bOnDemand = 0)
    {
        std::string o = WriteKit(m_oFolder, TwoMaps(), "kit.msh");
        return m_oEngine.m_fn_poLoadMaterialKit(o.c_str(), _iMode, _bOnDemand);
    }
};
} // namespace

TEST_F(Kits, OneMapPerAnimationWithAreasFromVertexPairsAndSizesFromTheViewport)
{
    Menu_CMaterialKit *poKit = Load();
    ASSERT_TRUE(poKit);
    EXPECT_EQ(poKit->m_eState, Menu_EKit_Ready);
    EXPECT_EQ(m_oEngine.m_i32NumKits, 1);
    ASSERT_EQ(poKit->m_fn_iGetNumMaps(), 2);
    Menu_CSpriteMap *poFont = poKit->m_fn_poGetMap(0);
    EXPECT_STREQ(poFont->m_fn_szGetName(), "Font");
    ASSERT_EQ(poFont->m_fn_iGetNumAreas(), 3);
    // The last two numbers are pixel sizes, the span of the area times the map's size: area 1
    // spans 0.5 - 0.125 = 0.375, which gives 0.375 * 64 = 24 wide and 0.25 * 32 = 8 high.
    struct
    {
        f32x l, t, r, b, w, h;
    } a_oAreas[] = {{0, 0, 0.125f, 0.5f, 8, 16}, {0.125f, 0, 0.5f, 0.25f, 24, 8}, {0.5f, 0.5f, 1, 1, 32, 16}};
    for (i32x i = 0; i < 3; ++i)
    {
        // The argument is a character that goes through the map's table. A fresh table sends 0, 1
        // and 2 to the areas of the same number, which is why the loop can pass its index.
        const Menu_CSpriteArea *po = poFont->m_fn_poGetArea((ui8x)i);
        ASSERT_TRUE(po);
        EXPECT_EQ(po->m_fLeft, a_oAreas[i].l);
        EXPECT_EQ(po->m_fTop, a_oAreas[i].t);
        EXPECT_EQ(po->m_fRight, a_oAreas[i].r);
        EXPECT_EQ(po->m_fBottom, a_oAreas[i].b);
        EXPECT_FLOAT_EQ(po->m_fWidth, a_oAreas[i].w) << i;
        EXPECT_FLOAT_EQ(po->m_fHeight, a_oAreas[i].h) << i;
    }
    EXPECT_EQ(poFont->m_a256_ucCharTable[2], 2);
    EXPECT_EQ(poFont->m_a256_ucCharTable[3], 0) << "entries past the areas point at area 0";
    EXPECT_EQ(poFont->m_fMapWidth, 64.0f);
    EXPECT_EQ(poFont->m_oMaterial.m_oDepth.m_iMode, 8) << "the kit turns the depth buffer off";
    EXPECT_EQ(poFont->m_oMaterial.m_oDepth.m_uiApply, 1u);
    EXPECT_NE(poFont->m_fn_poGetTextureDesc(), nullptr);
    // Both masks must be clear in the flags after the load; 0x2000000 is the bit that
    // ActiveDithering sets.
    EXPECT_EQ(poFont->m_fn_poGetTextureDesc()->m_uiFlags & (0xC09u | 0x2000000u), 0u);
    EXPECT_FLOAT_EQ(poKit->m_fn_poGetMap(1)->m_fn_poGetArea(0)->m_fWidth, 32.0f);

    // Half the viewport: half the pixels.
    m_oEngine.m_poViewport->m_iWidth = 512;
    m_oEngine.m_poViewport->m_iHeight = 384;
    // Areas store their computed sizes, so the viewport fields written above have no effect on
    // them until this refresh. Area 1 then goes from 24 by 8 to 12 by 4.
    poKit->m_fn_vRefreshAreas();
    EXPECT_FLOAT_EQ(poFont->m_fn_poGetArea(1)->m_fWidth, 12.0f);
    EXPECT_FLOAT_EQ(poFont->m_fn_poGetArea(1)->m_fHeight, 4.0f);
    m_oEngine.m_fn_vDeleteKit(poKit);
    EXPECT_EQ(m_oEngine.m_i32NumKits, 0);
}

TEST_F(Kits, FindMaterialIgnoresCaseFindMeshDoesNot)
{
    Menu_CMaterialKit *poKit = Load();
    EXPECT_EQ(poKit->m_fn_poFindMap("fONT"), poKit->m_fn_poGetMap(0));
    EXPECT_EQ(poKit->m_fn_poFindMap("ICONS"), poKit->m_fn_poGetMap(1));
    // The whole name has to match: Font is just the start of Fonts, so the search reports the name
    // and gives null.
    EXPECT_EQ(poKit->m_fn_poFindMap("Fonts"), nullptr);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Map Fonts not found !"));

    std::string oPath = WriteKit(m_oFolder, TwoMaps(), "world.msh", true);
    Menu_CMeshKit *poMeshes = m_oEngine.m_fn_poLoadMeshKit(oPath.c_str());
    ASSERT_TRUE(poMeshes);
    ASSERT_EQ(poMeshes->m_iNumSpriteMeshes, 2);
    EXPECT_EQ(poMeshes->m_fn_poFindMesh("Icons"), poMeshes->m_fn_poGetMesh(1));
    EXPECT_EQ(poMeshes->m_fn_poFindMesh("icons"), nullptr);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Mesh not found:icons"));
    EXPECT_EQ(poMeshes->m_fn_poGetMesh(2), nullptr);
    // Material kits and mesh kits share one count in the engine.
    EXPECT_EQ(m_oEngine.m_i32NumKits, 2);
    m_oEngine.m_fn_vDeleteKit(poMeshes);
    m_oEngine.m_fn_vDeleteKit(poKit);
    EXPECT_EQ(m_oEngine.m_i32NumKits, 0);
}

TEST_F(Kits, ASecondLoadKitRunsNoCreationListAndTheLastReleaseRunsTheReleaseList)
{
    Menu_CMaterialKit *poKit = Load();
    // Forgets the commands sent while loading, so the counts below belong to the use and unuse
    // calls alone.
    m_oDevice.m_fn_vClear();
    poKit->m_fn_vUse();
    poKit->m_fn_vUse();
    // Two uses give one load: the textures load when the count leaves 0 and are released when it
    // comes back to 0, not at the unuse in between.
    EXPECT_EQ(Count(DLC_Cmd_LoadTexture), 1u);
    EXPECT_NE(poKit->m_fn_poGetMap(0)->m_fn_poGetTextureDesc()->m_iIndex, -1);
    poKit->m_fn_vUnuse();
    EXPECT_EQ(Count(DLC_Cmd_ReleaseTexture), 0u);
    poKit->m_fn_vUnuse();
    EXPECT_EQ(Count(DLC_Cmd_ReleaseTexture), 1u);
    poKit->m_fn_vUnuse();
    EXPECT_EQ(Count(DLC_Cmd_ReleaseTexture), 1u) << "nothing left to release";
    EXPECT_EQ(poKit->m_iUseCount, 0);
}

TEST_F(Kits, OnDemandTexturesLoadOnTheFirstUseOfAMapAndGoOnItsLast)
{
    // The mode is a bit mask. Bit 1 puts command 3 in the first use and 6 in the last unuse, bit 2
    // puts 7 and 8 there, and mode 3 has both, texture first. Commands 1 and 2 stand at the two
    // ends of the first list in all three cases.
    struct
    {
        i32x m_iMode;
        std::vector<i32x> m_oFirst, m_oLast;
    } a_oCases[] = {{1, {1, 3, 2}, {6}}, {2, {1, 7, 2}, {8}}, {3, {1, 3, 7, 2}, {6, 8}}};
    for (auto &c : a_oCases)
    {
        Menu_CMaterialKit *poKit = Load(c.m_iMode, 1);
        m_oDevice.m_fn_vClear();
        poKit->m_fn_vUse();
        EXPECT_TRUE(Types().empty()) << "the kit itself loads nothing";
        Menu_CSpriteMap *poMap = poKit->m_fn_poGetMap(0);
        poMap->m_fn_vUse();
        EXPECT_EQ(Types(), c.m_oFirst) << c.m_iMode;
        m_oDevice.m_fn_vClear();
        // The map's count goes from 1 to 2 and back to 1, so neither call may send a command.
        poMap->m_fn_vUse();
        poMap->m_fn_vUnuse();
        EXPECT_TRUE(Types().empty());
        poMap->m_fn_vUnuse();
        EXPECT_EQ(Types(), c.m_oLast) << c.m_iMode;
        m_oDevice.m_fn_vClear();
        // One unuse too many: the count is already 0, and a second release must not go out.
        poMap->m_fn_vUnuse();
        EXPECT_TRUE(Types().empty());
        poKit->m_fn_vUnuse();
        m_oEngine.m_fn_vDeleteKit(poKit);
    }
}

TEST_F(Kits, SetMapSizeWithTheCurrentSizeRecomputesNothing)
{
    Menu_CSpriteMap *poMap = Load()->m_fn_poGetMap(0);
    Menu_CSpriteArea *poArea = poMap->m_fn_poGetArea(0);
    // 99 is a marker no computation here would give. It survives the call with the unchanged 64 by
    // 32 and is overwritten once the width differs: 0.125 * 128 = 16.
    poArea->m_fWidth = 99.0f;
    poMap->m_fn_vSetMapSize(64.0f, 32.0f);
    EXPECT_EQ(poArea->m_fWidth, 99.0f);
    poMap->m_fn_vSetMapSize(128.0f, 32.0f);
    EXPECT_FLOAT_EQ(poArea->m_fWidth, 16.0f);
    EXPECT_FLOAT_EQ(poMap->m_fn_poGetArea(2)->m_fWidth, 64.0f) << "every area takes the map's size";
}

TEST_F(Kits, IndexFilesMapCharactersToAreas)
{
    Menu_CSpriteMap *poMap = Load()->m_fn_poGetMap(0);
    // The extension picks the format, in either case of letters. A .def file is text with one line
    // per area: the character, then up to three numbers. A .idx file is raw, and the position of a
    // byte is the area of that character.
    struct
    {
        const char *m_szName;
        std::string m_oBytes;
        // In runs.DEF blanks and tabs in a row count as one separator, 0x1F reads as 31 and 010 as
        // octal 8. The empty line still takes area 2, so C lands on area 3. Values keep their low
        // 8 bits: -1 becomes 255 and 300 becomes 44. In short.def the leading blank is itself the
        // character, and numbers left out are 0.
        std::vector<std::array<i32x, 5>> m_oExpect; // character, area, three values
    } a_oCases[] = {
        {"font.def", "A\t12\t3\t4\n", {{'A', 0, 12, 3, 4}}},
        {"runs.DEF", "A 1 2 3\r\nB  0x1F \t 010\t7\n\nC\t-1\t300\t0X10\n", {{'A', 0, 1, 2, 3}, {'B', 1, 31, 8, 7}, {'C', 3, 255, 44, 16}}},
        {"short.def", " \t5\nZ\n", {{' ', 0, 5, 0, 0}, {'Z', 1, 0, 0, 0}}},
        {"raw.idx", "ab", {{'a', 0, 0, 10, 0}, {'b', 1, 0, 10, 0}}},
    };
    for (auto &c : a_oCases)
    {
        std::string oPath = m_oFolder.m_fn_oPath(c.m_szName);
        WriteFile(oPath, c.m_oBytes);
        // Q occurs in none of the files, so its entry can return to 0 only by the clearing of the
        // table.
        poMap->m_a256_ucCharTable[(ui8x)'Q'] = 9;
        poMap->m_fn_vReadIndex(oPath.c_str());
        EXPECT_EQ(poMap->m_a256_ucCharTable[(ui8x)'Q'], 0) << "the table is cleared first";
        for (auto &e : c.m_oExpect)
        {
            EXPECT_EQ(poMap->m_a256_ucCharTable[e[0]], e[1]) << c.m_szName << " " << (char)e[0];
            // The three values are stored by area, not by character, hence the second index is the
            // area expected for the character.
            for (i32x k = 0; k < 3; ++k)
                EXPECT_EQ(poMap->m_a3x256_ucIndexValues[k][e[1]], e[2 + k]) << c.m_szName << " " << (char)e[0] << " " << k;
        }
    }
    poMap->m_a256_ucCharTable[(ui8x)'Q'] = 9;
    poMap->m_fn_vReadIndex(m_oFolder.m_fn_oPath("missing.def").c_str());
    EXPECT_EQ(poMap->m_a256_ucCharTable[(ui8x)'Q'], 9) << "a file that cannot be opened changes nothing";
    poMap->m_fn_vReadIndex(nullptr);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Null file passed as argument"));
}

TEST_F(Kits, ACharacterPastTheAreasHasNoArea)
{
    Menu_CSpriteMap *poMap = Load()->m_fn_poGetMap(0);
    std::string oPath = m_oFolder.m_fn_oPath("long.def");
    std::string o;
    for (i32x i = 0; i < 5; ++i)
        o += std::string(1, (char)('a' + i)) + "\t0\t0\t0\n";
    WriteFile(oPath, o);
    poMap->m_fn_vReadIndex(oPath.c_str());
    EXPECT_NE(poMap->m_fn_poGetArea('c'), nullptr);
    // Five lines give a to e the entries 0 to 4, though the map has areas 0 to 2. Reading the
    // index does not cut the entries down; the lookup refuses them, and the pixel read then gives
    // 0.
    EXPECT_EQ(poMap->m_fn_poGetArea('d'), nullptr) << "line 3 of a map of three areas";
    EXPECT_EQ(poMap->m_fn_uiGetAreaPixel('d', 0.5f, 0.5f), 0u);
}

TEST_F(Kits, SingleMaterialCreationListFollowsItsFlags)
{
    // Flag bit 1 loads the texture, bit 2 the image. With bit 1 the width becomes the 200 of the
    // device's picture; without it the 40 passed to the creation stays.
    struct
    {
        i32x m_iFlags;
        std::vector<i32x> m_oTypes;
        f32x m_fWidth;
    } a_oCases[] = {{0, {1, 2}, 40}, {1, {1, 3, 2}, 200}, {2, {1, 7, 2}, 40}, {3, {1, 3, 7, 2}, 200}};
    m_oDevice.m_iPictureWidth = 200;
    m_oDevice.m_iPictureHeight = 100;
    for (auto &c : a_oCases)
    {
        Menu_CSingleMaterial *po = m_oEngine.m_fn_poCreateSingle("pic.tga", 40, 20, 0, 0, 1, 1, c.m_iFlags);
        ASSERT_TRUE(po);
        m_oDevice.m_fn_vClear();
        po->m_fn_vCreate();
        EXPECT_EQ(Types(), c.m_oTypes) << c.m_iFlags;
        Menu_CSpriteMap *poMap = po->m_fn_poGetMap();
        EXPECT_EQ(poMap->m_fMapWidth, c.m_fWidth) << "the size the load left in the descriptor";
        EXPECT_FLOAT_EQ(poMap->m_fn_poGetArea(0)->m_fWidth, c.m_fWidth);
        const DLC_STextureStage &s = poMap->m_oMaterial.m_a4_oStages[0];
        // The stage points at the index inside the single's own descriptor, so an index filled in
        // by a later load is seen without binding again. The descriptor must therefore outlive the
        // map's use of it.
        EXPECT_EQ(s.m_piTexture, &po->m_oTexture.m_iIndex);
        EXPECT_EQ(s.m_uiFlags, 3136u);
        EXPECT_STREQ(*po->m_oTexture.m_p_szName, "pic.tga");
        m_oDevice.m_fn_vClear();
        po->m_fn_vRelease();
        // The release sends the same single command for all four flag values.
        EXPECT_EQ(Types(), (std::vector<i32x>{6}));
        m_oEngine.m_fn_vReleaseSingle(po);
    }
}

TEST_F(Kits, AreaPixelsClampTheirCoordinatesToTheAreasEdges)
{
    Menu_CSingleMaterial *po = m_oEngine.m_fn_poCreateSingle("pic.tga", 64, 32, 0, 0, 1, 1, 1);
    po->m_fn_vCreate();
    Menu_CSpriteMap *poMap = po->m_fn_poGetMap();
    // Coordinates are fractions of the 64 by 32 area, scaled and then held inside it: 1.0 * 64 =
    // 64 becomes 63, the last column, -3 becomes 0, and 0.25 * 32 = 8 needs no change.
    struct
    {
        f32x u, v;
        i32x x, y;
    } a_oCases[] = {{1.5f, 0.0f, 63, 0}, {1.0f, 1.0f, 63, 31}, {0.5f, 0.5f, 32, 16}, {-3.0f, 0.25f, 0, 8}};
    for (auto &c : a_oCases)
        EXPECT_EQ(poMap->m_fn_uiGetAreaPixel(0, c.u, c.v), TestDevice::s_fn_uiPixel(DLC_Cmd_GetImagePixel, c.x, c.y)) << c.u << "," << c.v;
    // Here the position is already in pixels and is passed on as it is, through a different device
    // command than the area read.
    EXPECT_EQ(poMap->m_fn_uiGetTexturePixel(5, 6), TestDevice::s_fn_uiPixel(DLC_Cmd_GetTexturePixel, 5, 6));
    // 300 lies outside the table of 256 characters, so no area is looked up.
    EXPECT_EQ(poMap->m_fn_uiGetAreaPixel(300, 0, 0), 0u);
    poMap->m_a256_ucCharTable[1] = 5;
    EXPECT_EQ(poMap->m_fn_uiGetAreaPixel(1, 0, 0), 0u) << "the table points past the only area";
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Invalid area."));

    // A load into a named copy keeps the descriptor's own name.
    poMap->m_fn_vLoadImage("other.tga");
    EXPECT_EQ(po->m_oTexture.m_iImageIndex, 100);
    EXPECT_STREQ(*po->m_oTexture.m_p_szName, "pic.tga");
    // The creation above has loaded the texture already, so a second load is reported.
    poMap->m_fn_vLoadTexture("again.tga");
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("already loaded"));
    m_oEngine.m_fn_vReleaseSingle(po);
}

TEST_F(Kits, AKitOfAMissingFileStaysRegisteredWithoutMaps)
{
    Menu_CMaterialKit *poKit = m_oEngine.m_fn_poLoadMaterialKit(m_oFolder.m_fn_oPath("none.msh").c_str(), 1, 0);
    ASSERT_TRUE(poKit);
    EXPECT_EQ(poKit->m_fn_iGetNumMaps(), 0);
    EXPECT_EQ(m_oEngine.m_i32NumKits, 1);
    // A kit object can be loaded once. Even after a load that found no file it does not count as
    // free, so this attempt is refused with 0.
    EXPECT_EQ(poKit->m_fn_iLoad("again.msh"), 0);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("kit not free"));
    // Use and unuse must also get through a kit without maps.
    poKit->m_fn_vUse();
    poKit->m_fn_vUnuse();
}

TEST_F(Kits, DestroyingAKitReportsTheMapsNoSpriteAttachedWhenAsked)
{
    // The switch is static and so shared by all kits. It has to stay on until the deletion, which
    // makes the report, and goes back to 0 so that later tests are not affected.
    Menu_CMaterialKit::s_bReportUnusedMaps = 1;
    Menu_CMaterialKit *poKit = Load();
    // Marked by hand in place of a sprite, which leaves Font as the one map to report.
    poKit->m_fn_poGetMap(1)->m_bUsed = 1;
    m_oEngine.m_fn_vDeleteKit(poKit);
    Menu_CMaterialKit::s_bReportUnusedMaps = 0;
    EXPECT_EQ(m_oAsserts.m_fn_uiCount("Map not used : "), 1u);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Map not used : Font taille:"));
    EXPECT_EQ(m_oEngine.m_i32NumKits, 0);
}

// A script may delete a kit or a single that sprites and the cursor still show: they let go of
// the maps first, so the sprite given back later touches no freed map.
TEST_F(Kits, DeletingAKitOrASingleDetachesTheSpritesAndTheCursorShowingIt)
{
    Menu_CMaterialKit *poKit = Load(DLC_Tex_Load_InTexture, 1);
    ASSERT_TRUE(poKit);
    // This sprite shows a map of poOther, which is not deleted until the end, and so proves that
    // the detaching leaves other owners' sprites alone.
    Menu_CSprite2D *poKept = m_oEngine.m_fn_poNewSprite2D();
    Menu_CSprite2D *poOnKit = m_oEngine.m_fn_poNewSprite2D();
    Menu_CSprite2D *poOnSingle = m_oEngine.m_fn_poNewSprite2D();
    Menu_CSingleMaterial *poSingle = m_oEngine.m_fn_poCreateSingle("a.tga", 8, 8, 0, 0, 1, 1, 1);
    Menu_CSingleMaterial *poOther = m_oEngine.m_fn_poCreateSingle("b.tga", 8, 8, 0, 0, 1, 1, 1);
    ASSERT_TRUE(poKept && poOnKit && poOnSingle && poSingle && poOther);
    poKept->m_fn_vSetSpriteMap(poOther->m_fn_poGetMap());
    poOnKit->m_fn_vSetSpriteMap(poKit->m_fn_poGetMap(1));
    poOnSingle->m_fn_vSetSpriteMap(poSingle->m_fn_poGetMap());
    // The cursor takes map 0 and a sprite map 1, so both maps of the kit are on show when it is
    // deleted.
    m_oEngine.m_fn_vSetMouseMaterial(poKit->m_fn_poGetMap(0));

    m_oEngine.m_fn_vDeleteKit(poKit);
    EXPECT_EQ(poOnKit->m_fn_poGetSpriteMap(), nullptr);
    EXPECT_EQ(m_oEngine.m_poMouse->m_poMap, nullptr);
    EXPECT_EQ(poOnSingle->m_fn_poGetSpriteMap(), poSingle->m_fn_poGetMap());
    m_oEngine.m_fn_vReleaseSingle(poSingle);
    EXPECT_EQ(poOnSingle->m_fn_poGetSpriteMap(), nullptr);
    EXPECT_EQ(poKept->m_fn_poGetSpriteMap(), poOther->m_fn_poGetMap()) << "another single's sprite keeps its map";

    m_oEngine.m_fn_vReleaseSprite(poOnKit);
    m_oEngine.m_fn_vReleaseSprite(poOnSingle);
    m_oEngine.m_fn_vReleaseSprite(poKept);
    m_oEngine.m_fn_vReleaseSingle(poOther);
}

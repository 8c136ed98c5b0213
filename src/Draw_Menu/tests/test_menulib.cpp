// The menu script library: its 102 bound names against the two tables of functions, scripts
// compiled by the project's compiler driving an engine on the recording device, the checks
// made before the engine exists, and object arguments that are stale or of another kind.
#include "Draw_3DGeom/3DDraw.h"
#include "Draw_3DGeom/3DMaterialKit.h"
#include "Draw_Menu/MenuVMLib.h"
#include "Draw_Menu/tests/MenuTestTools.h"
#include "basic/Handle.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Parser.h"
#include <set>

using namespace menu_test;

namespace
{
// The engine's functions, group by group.
const std::vector<std::string> s_oEngineTable = {
    "GetViewportWidth", "GetViewportHeight", "GetMenuEngineSpeedFactor", "SetMenuEngineSpeedFactor", "InitVideo",
    "UninitVideo", "PlayVideo", "StopVideo", "IsVideoEnded", "SetDefaultShadingMode", "GetDefaultColorShadingMode",
    "GetDefaultAlphaShadingMode", "SetDefaultBlendingMode", "GetDefaultBlendingMode", "HLSToRGB",
    // kits and single materials
    "LoadMaterialKit", "LoadMaterialKitEx", "LoadMeshKit", "LoadMeshWorldKit", "LoadKit", "ReleaseKit", "DeleteKit",
    "FindMaterial", "FindMesh", "CreateSingle", "GetMaterialFromSingle", "ReleaseSingle", "ActiveDithering",
    "RemoveDithering",
    // textures, images and meshes
    "LoadTexture", "LoadTextureTemp", "GetTexturePixel", "GetTexture", "UpdateTexture", "LoadImage", "DeleteImage",
    "GetImagePixel", "GetNumMeshes", "GetMeshIndex", "GetMeshName", "GetMeshWidth", "GetMeshHeight", "GetMeshDepth",
    "GetMeshNumLod", "SetMeshLod", "DisableZBuffer", "EnableZBuffer",
    // sprite maps, areas and cursor
    "GetNumArea", "SetMapSize", "GetAreaWidth", "GetAreaHeight", "GetAreaWidthPix", "GetAreaHeightPix", "GetAreaPixel",
    "ReadMapIndex", "SetMouseMaterial", "SetMouseArea", "HideMouse", "ShowMouse"};

// The sprites' functions, group by group.
const std::vector<std::string> s_oSpriteTable = {
    "NewSprite2D", "NewSprite2DUT", "NewSpriteGraph", "NewSprite3D", "NewSpriteViewport", "BuildSprite",
    // graph
    "GraphClearData", "GraphAddData", "GraphRefresh", "GraphSetRange", "GraphSetWidth",
    // render modes
    "SetShadingMode", "SetBlendingMode", "SetFillMode", "SetZBufferValue", "GetZBufferValue", "SetZBufferMode",
    "GetZBufferCompare", "GetZBufferRWMode",
    // 2D content
    "SetText", "GetText", "PrecalcTextWidth", "PrecalcMaxTextWidth", "PrecalcTextHeight", "SetArea", "GetArea",
    "SetMaterial", "GetMaterial",
    // 3D and viewport sprites
    "SetMesh", "GetMesh", "MoveZ", "MoveXY", "ScaleZ", "GetZScale", "GetZ", "Rotate", "MoveWorld", "RotateWorld",
    "PreRotateWorld", "RelativeRotate", "RelativePreRotate", "SetSceneDL", "GetSceneDL"};

// The binding order.
const char *const s_a102_szOrder[] = {
    "GetViewportWidth", "GetViewportHeight", "GetMenuEngineSpeedFactor", "SetMenuEngineSpeedFactor", "InitVideo",
    "UninitVideo", "PlayVideo", "StopVideo", "IsVideoEnded", "LoadMaterialKit", "LoadMaterialKitEx", "LoadMeshKit",
    "LoadMeshWorldKit", "LoadKit", "ReleaseKit", "DeleteKit", "FindMaterial", "FindMesh", "CreateSingle",
    "GetMaterialFromSingle", "ReleaseSingle", "ActiveDithering", "RemoveDithering", "LoadTexture", "LoadTextureTemp",
    "GetTexturePixel", "GetTexture", "UpdateTexture", "LoadImage", "DeleteImage", "GetImagePixel", "GetNumMeshes",
    "GetMeshIndex", "GetMeshName", "GetNumArea", "SetMapSize", "GetAreaWidth", "GetAreaHeight", "GetAreaWidthPix",
    "GetAreaHeightPix", "GetAreaPixel", "BuildSprite", "GetMeshWidth", "GetMeshHeight", "GetMeshDepth", "GetMeshNumLod",
    "SetMeshLod", "ReadMapIndex", "DisableZBuffer", "EnableZBuffer", "SetMouseMaterial", "SetMouseArea", "HideMouse",
    "ShowMouse", "NewSprite2D", "NewSprite2DUT", "NewSprite3D", "NewSpriteGraph", "NewSpriteViewport", "GraphClearData",
    "GraphAddData", "GraphRefresh", "GraphSetRange", "GraphSetWidth", "SetShadingMode", "SetDefaultShadingMode",
    "GetDefaultColorShadingMode", "GetDefaultAlphaShadingMode", "SetBlendingMode", "SetDefaultBlendingMode",
    "GetDefaultBlendingMode", "SetZBufferValue", "GetZBufferValue", "SetZBufferMode", "GetZBufferCompare",
    "GetZBufferRWMode", "SetFillMode", "SetText", "GetText", "PrecalcTextWidth", "PrecalcMaxTextWidth",
    "PrecalcTextHeight", "SetArea", "GetArea", "SetMaterial", "GetMaterial", "SetMesh", "GetMesh", "MoveZ", "MoveXY",
    "ScaleZ", "Rotate", "MoveWorld", "RotateWorld", "PreRotateWorld", "RelativeRotate", "RelativePreRotate", "GetZ",
    "GetZScale", "SetSceneDL", "GetSceneDL", "HLSToRGB"};

// Functions that need neither the library's engine nor its device.
const std::set<std::string> s_oNeedNothing = {
    "GetNumArea", "GraphClearData", "GraphAddData", "GraphRefresh", "GraphSetRange", "SetShadingMode", "SetBlendingMode",
    "SetFillMode", "SetZBufferValue", "GetZBufferValue", "SetZBufferMode", "GetZBufferCompare", "GetZBufferRWMode",
    "SetText", "GetText", "SetArea", "GetArea", "SetMaterial", "GetMaterial", "MoveZ", "MoveXY", "ScaleZ", "GetZScale",
    "GetZ", "Rotate", "MoveWorld", "RotateWorld", "PreRotateWorld", "RelativeRotate", "RelativePreRotate"};
// Those that need only the engine, initialised or not.
const std::set<std::string> s_oNeedEngine = {
    "GetViewportWidth", "GetViewportHeight", "GetMenuEngineSpeedFactor", "SetMenuEngineSpeedFactor", "UninitVideo",
    "PlayVideo", "StopVideo", "IsVideoEnded", "HLSToRGB", "LoadMaterialKit", "LoadMaterialKitEx", "LoadMeshKit",
    "LoadMeshWorldKit", "GraphSetWidth", "PrecalcTextWidth", "PrecalcMaxTextWidth", "PrecalcTextHeight"};

// Handles travel to and from scripts as 32-bit integers too, so the tests cast them to i32x and
// pass them through here.
Net_CArgument Int(i32x _i)
{
    Net_CArgument o;
    o.Set_i32Value(_i);
    return o;
}

Net_CArgument Float(f32x _f)
{
    Net_CArgument o;
    o.Set_f32Value(_f);
    return o;
}

Net_CArgument Text(const char *_sz)
{
    Net_CArgument o;
    o.Set_szValue(_sz);
    return o;
}

// Two ways into the library: Call and Handle invoke a bound function directly by name, while Run
// compiles a script and goes through the virtual machine. Both work on the fixture's one engine,
// so a handle returned by one can be passed to the other.
struct Library : EngineFixture
{
    // Built without a parser, as the direct calls need no script.
    MenuVMLib m_oLib{nullptr};

    void SetUp() override
    {
        // The base class sets up first, so the library is handed an engine that is ready for use.
        EngineFixture::SetUp();
        m_oLib.m_fn_vSetEngine(&m_oEngine);
    }

    // A native call as the script machine makes it.
    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _oArgs = {})
    {
        // Starts without a type. A function that refuses its call leaves it that way, which is how
        // a test can tell no answer from an answer of 0.
        Net_CArgument oResult;
        // True does not mean that the function did its work: a call refused for bad parameters
        // returns true as well.
        EXPECT_TRUE(m_oLib.m_fn_bCall(_szName, (ui32x)_oArgs.size(), _oArgs.data(), &oResult)) << _szName;
        return oResult;
    }
    // For functions that return an object. A result of 0 stands for no object.
    ui32x Handle(const char *_szName, std::vector<Net_CArgument> _oArgs = {})
    {
        return (ui32x)Call(_szName, std::move(_oArgs)).Get_i32Value();
    }

    // Compiles the script against a library on this engine and runs its export "f".
    Net_CArgument Run(const std::string &_roSource, std::vector<Net_CArgument> _oArgs = {})
    {
        VM_CParser oParser;
        // The sizes are set before compiling, here and in the other tests that own a parser.
        oParser.m_fn_vSetSizes(0x10000, 0x10000, 0x4000);
        Net_CArgument oResult;
        EXPECT_TRUE(oParser.m_fn_bCompileText("menu.cnd", _roSource.data(), _roSource.size()))
            << oParser.m_fn_szGetLastError();
        // Comes after the compilation and before the call, because the constructor links the
        // script's external functions to the library.
        MenuVMLib oLib(&oParser);
        oLib.m_fn_vSetEngine(&m_oEngine);
        // Parser and library end with this method, but what the script created belongs to the
        // engine. Handles it returns can still be resolved by the caller.
        oParser.m_fn_iCallFunction("f", (ui32x)_oArgs.size(), _oArgs.data(), &oResult);
        return oResult;
    }

    // Font has three areas, so 3 is the first invalid number, and Wide is 100 by 40 with one area
    // over the whole map. A test that needs a material kit and a mesh kit passes a different name
    // for the second, or it would overwrite the first file.
    std::string KitFile(const char *_szName = "kit.msh", bool _bInstances = false)
    {
        return WriteKit(m_oAsserts.m_oFolder,
                        {{"Font", 64, 32, {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.25f}, {0, 0.5f, 0.25f, 1}}},
                         {"Wide", 100, 40, {{0, 0, 1, 1}}}},
                        _szName, _bInstances);
    }
};
} // namespace

TEST(MenuLibraryNames, TheTwoTablesInBindingOrder)
{
    ASSERT_EQ(s_oEngineTable.size(), 59u);
    ASSERT_EQ(s_oSpriteTable.size(), 43u);
    std::set<std::string> oTables(s_oEngineTable.begin(), s_oEngineTable.end());
    oTables.insert(s_oSpriteTable.begin(), s_oSpriteTable.end());
    // 59 + 43 = 102, so a set of 102 names also proves that no name stands twice, within a table
    // or across the two.
    ASSERT_EQ(oTables.size(), 102u);
    ASSERT_EQ(MenuVMLib::s_fn_iGetNumFunctions(), 102);
    std::set<std::string> oBound;
    for (i32x i = 0; i < 102; ++i)
    {
        EXPECT_STREQ(MenuVMLib::s_fn_szGetFunctionName(i), s_a102_szOrder[i]) << i;
        oBound.insert(MenuVMLib::s_fn_szGetFunctionName(i));
    }
    // The order list is checked by position in the loop; this comparison ties it to the two
    // tables, so a function added to the library has to be entered in both places.
    EXPECT_EQ(oBound, oTables);
    // One past the last index gives null rather than a name.
    EXPECT_EQ(MenuVMLib::s_fn_szGetFunctionName(102), nullptr);

    // A script declaring them all as external gets every one linked.
    std::string oSource;
    // The declarations all say i32x and no parameters, whatever the function really takes. They
    // still link without a report, so linking goes by the name.
    for (const char *sz : s_a102_szOrder)
        oSource += std::string("extern func i32x ") + sz + "();\n";
    oSource += "export func i32x f() { return GetViewportWidth(); }\n";
    AssertCatcher oAsserts;
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x10000, 0x10000, 0x4000);
    ASSERT_TRUE(oParser.m_fn_bCompileText("names.cnd", oSource.data(), oSource.size())) << oParser.m_fn_szGetLastError();
    fn_vAssertResetSites();
    // The report count may already hold earlier reports, so it is compared with its own value from
    // before the linking, not with 0.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // Constructing the library is the step under test: a name it could not link would raise the
    // count.
    MenuVMLib oLib(&oParser);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore);
}

TEST_F(Library, BeforeTheEngineEveryCheckedFunctionReportsAndWritesNothing)
{
    // A map made by hand, without a kit or a texture. Its two areas take four numbers each from
    // the array, hence the 2 in the call below.
    Menu_CSpriteMap oMap(&m_oEngine, nullptr, nullptr);
    const f32x a8_f[8] = {0, 0, 1, 1, 0, 0, 0.5f, 0.5f};
    oMap.m_fn_vSetAreas(a8_f, 2);
    // The map gets a live handle so that a refusal below comes from the state of the engine and
    // not from a stale first argument.
    ui32x uiMap = Menu_fn_uiGetHandle(&oMap, Handle_eKind_MenuMap);
    Menu_CEngine oUninitialised;
    // The first round has no engine at all, the second one that was constructed but never
    // initialised. The cast gives both list entries the same pointer type, which the loop needs to
    // deduce one.
    for (Menu_CEngine *poEngine : {(Menu_CEngine *)nullptr, &oUninitialised})
    {
        MenuVMLib oLib(nullptr);
        oLib.m_fn_vSetEngine(poEngine);
        for (const char *sz : s_a102_szOrder)
        {
            // Leaves out the functions that may run in this round: those needing nothing in both
            // rounds, those needing just an engine in the second.
            if (s_oNeedNothing.count(sz) || (poEngine && s_oNeedEngine.count(sz)))
                continue;
            // Cleared for each function, as the check below expects exactly one report from it.
            m_oAsserts.m_oTexts.clear();
            m_oDevice.m_fn_vClear();
            // One argument list serves all names, although they take different parameters, since
            // these calls are meant to be refused.
            std::vector<Net_CArgument> oArgs = {Int((i32x)uiMap), Int(1), Float(0.5f), Float(0.5f)};
            Net_CArgument oResult;
            ASSERT_TRUE(oLib.m_fn_bCall(sz, (ui32x)oArgs.size(), oArgs.data(), &oResult));
            // The result must keep its initial lack of a type; even a written 0 would fail here.
            EXPECT_EQ(oResult.GetType(), eNoType) << sz;
            EXPECT_EQ(m_oAsserts.m_fn_uiCount("MenuEngine : Bad parameters"), 1u) << sz;
            EXPECT_TRUE(m_oDevice.m_oCommands.empty()) << sz;
        }
        // GetNumArea needs nothing.
        Net_CArgument oArg = Int((i32x)uiMap), oResult;
        // Answers 2 in both rounds, because it asks the map alone, and the map has its own areas.
        oLib.m_fn_bCall("GetNumArea", 1, &oArg, &oResult);
        EXPECT_EQ(oResult.Get_i32Value(), 2);
    }
}

TEST_F(Library, CreateSingleWithThreeSevenAndEightArguments)
{
    // The declaration decides how many arguments reach the one native function. Three arguments
    // give the whole picture as the area, seven add its edges, and the eighth is the loading mode.
    // Fractions are cut off, so width 63.9 becomes 63 and mode 2.7 becomes 2, the image. Without a
    // mode the texture is loaded; mode 0 loads neither and is reported, yet still yields a
    // material.
    struct
    {
        const char *m_szDeclaration, *m_szCall;
        std::array<f32x, 4> m_oRect;
        i32x m_iTextureCommand, m_iImageCommand;
        bool m_bModeReported;
    } a_oCases[] = {
        {"szx n, f32x w, f32x h", "\"pic.tga\", 63.9, 32.0", {0, 0, 1, 1}, DLC_Cmd_LoadTexture, DLC_Cmd_None, false},
        {"szx n, f32x w, f32x h, f32x l, f32x t, f32x r, f32x b", "\"pic.tga\", 63.9, 32.0, 0.25, 0.5, 0.75, 1.0",
         {0.25f, 0.5f, 0.75f, 1}, DLC_Cmd_LoadTexture, DLC_Cmd_None, false},
        {"szx n, f32x w, f32x h, f32x l, f32x t, f32x r, f32x b, f32x m", "\"pic.tga\", 63.9, 32.0, 0.0, 0.0, 0.5, 0.5, 2.7",
         {0, 0, 0.5f, 0.5f}, DLC_Cmd_None, DLC_Cmd_LoadImage, false},
        {"szx n, f32x w, f32x h, f32x l, f32x t, f32x r, f32x b, f32x m", "\"pic.tga\", 63.9, 32.0, 0.0, 0.0, 1.0, 1.0, 0.0",
         {0, 0, 1, 1}, DLC_Cmd_None, DLC_Cmd_None, true},
    };
    for (const auto &c : a_oCases)
    {
        m_oAsserts.m_oTexts.clear();
        std::string oSource = std::string("extern func i32x CreateSingle(") + c.m_szDeclaration +
                              ");\nexport func i32x f() { return CreateSingle(" + c.m_szCall + "); }\n";
        ui32x uiHandle = (ui32x)Run(oSource).Get_i32Value();
        // The parser that ran the script is gone by now; the material lives on in the engine under
        // its handle.
        Menu_CSingleMaterial *po = Handle_fn_poGet<Menu_CSingleMaterial>(uiHandle, Handle_eKind_MenuSingle);
        ASSERT_TRUE(po) << c.m_szCall;
        EXPECT_EQ(po->m_oTexture.m_iWidth, 63);
        EXPECT_EQ(po->m_oTexture.m_iHeight, 32);
        // Takes the area straight from the array, past the character table.
        const Menu_CSpriteArea *poArea = po->m_fn_poGetMap()->m_a_p_oSpritesAreas[0];
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<f32x, 4>{poArea->m_fLeft, poArea->m_fTop, poArea->m_fRight, poArea->m_fBottom}), c.m_oRect);
        // Slot 1 of the creation list is for the texture and slot 2 for the image. A slot that is
        // not wanted holds DLC_Cmd_None, so the two checks together show which loads were chosen.
        EXPECT_EQ(po->m_a4_oCreationList[1].m_iType, c.m_iTextureCommand) << c.m_szCall;
        EXPECT_EQ(po->m_a4_oCreationList[2].m_iType, c.m_iImageCommand) << c.m_szCall;
        EXPECT_EQ(m_oAsserts.m_fn_bSaw("Invalid loading texture mode."), c.m_bModeReported) << c.m_szCall;
        // The material set itself up on the device: its map uses the loaded texture.
        EXPECT_EQ(po->m_fn_poGetMap()->m_oMaterial.m_a4_oStages[0].m_piTexture, &po->m_oTexture.m_iIndex);
        Call("ReleaseSingle", {Int((i32x)uiHandle)});
        // Releasing the material also retires its handle, so a script that kept the number finds
        // nothing.
        EXPECT_EQ(Handle_fn_pGet(uiHandle, Handle_eKind_MenuSingle), nullptr);
    }
    // The count covers the whole loop, including the material made with the refused mode 0.
    EXPECT_EQ(m_oEngine.m_i32NumMaterials, 0);
}

TEST_F(Library, KitsLoadedFoundAndTold)
{
    // One file serves both mesh loaders, and the two must find the same number of meshes in it.
    std::string oPath = KitFile("meshes.msh", true);
    const std::string oDeclarations = "extern func i32x LoadMeshKit(szx n);\nextern func i32x LoadMeshWorldKit(szx n);\n"
                                      "extern func i32x GetNumMeshes(i32x k);\nextern func i32x FindMesh(i32x k, szx n);\n"
                                      "extern func szx GetMeshName(i32x m);\nextern func i32x GetMeshIndex(i32x k, i32x i);\n";
    i32x iMeshes = Run(oDeclarations + "export func i32x f(szx p) { var i32x k; k = LoadMeshKit(p); return GetNumMeshes(k); }",
                       {Text(oPath.c_str())})
                       .Get_i32Value();
    i32x iWorld = Run(oDeclarations +
                          "export func i32x f(szx p) { var i32x k; k = LoadMeshWorldKit(p); return GetNumMeshes(k); }",
                      {Text(oPath.c_str())})
                      .Get_i32Value();
    EXPECT_EQ(iMeshes, 2);
    EXPECT_EQ(iWorld, iMeshes);
    // Joins a mesh found by name with the one at index 0. The result WideFont shows the search,
    // the order of the file and a text coming back from a script in one go.
    Net_CArgument oName = Run(oDeclarations + "export func szx f(szx p) { var i32x k; k = LoadMeshWorldKit(p); "
                                              "return GetMeshName(FindMesh(k, \"Wide\")) + GetMeshName(GetMeshIndex(k, 0)); }",
                              {Text(oPath.c_str())});
    EXPECT_STREQ(oName.Get_szValue(), "WideFont");

    // A mesh kit is no material kit: its textures and maps are not the scripts'.
    ui32x uiMeshKit = Handle("LoadMeshKit", {Text(oPath.c_str())});
    // The handle is live, but it names a kit of another kind. The functions for material kits
    // answer 0 instead of using it, and FindMesh below does the same with a material kit.
    EXPECT_EQ(Call("GetTexture", {Int((i32x)uiMeshKit), Int(0)}).Get_i32Value(), 0);
    EXPECT_EQ(Call("FindMaterial", {Int((i32x)uiMeshKit), Text("Font")}).Get_i32Value(), 0);
    ui32x uiKit = Handle("LoadMaterialKit", {Text(KitFile().c_str())});
    EXPECT_NE(Call("GetTexture", {Int((i32x)uiKit), Int(0)}).Get_i32Value(), 0);
    EXPECT_NE(Call("FindMaterial", {Int((i32x)uiKit), Text("Font")}).Get_i32Value(), 0);
    EXPECT_EQ(Call("FindMesh", {Int((i32x)uiKit), Text("Font")}).Get_i32Value(), 0);

    // The table of kits full: null after the engine's report.
    while (m_oEngine.m_i32NumKits < m_oEngine.m_i32MaxKits)
        Handle("LoadMaterialKit", {Text(KitFile().c_str())});
    // Drops the texts gathered so far, so that the report found below comes from the load that no
    // longer fits.
    m_oAsserts.m_oTexts.clear();
    EXPECT_EQ(Handle("LoadMaterialKit", {Text(KitFile().c_str())}), 0u);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("MenuEngine : Kit buffer full !"));

    // A deleted kit's handle, and its maps', name nothing any more.
    ui32x uiMap = Handle("FindMaterial", {Int((i32x)uiKit), Text("Wide")});
    ASSERT_NE(uiMap, 0u);
    Call("DeleteKit", {Int((i32x)uiKit)});
    // Asking for any kind rules out that the handle lives on under a different one.
    EXPECT_EQ(Handle_fn_pGet(uiKit, Handle_eKind_Any), nullptr);
    EXPECT_EQ(Handle_fn_pGet(uiMap, Handle_eKind_Any), nullptr);
    m_oAsserts.m_oTexts.clear();
    // A stale map counts as no map: the answer is 0 and the report carries the name of the failed
    // check.
    EXPECT_EQ(Call("GetNumArea", {Int((i32x)uiMap)}).Get_i32Value(), 0);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("poMap"));
    // A second deletion through the stale handle has to come back without touching the freed kit.
    Call("DeleteKit", {Int((i32x)uiKit)});
}

TEST_F(Library, AreaAndMeshSizesFollowTheViewport)
{
    ui32x uiKit = Handle("LoadMaterialKit", {Text(KitFile().c_str())});
    ui32x uiMeshKit = Handle("LoadMeshKit", {Text(KitFile("meshes.msh", true).c_str())});
    ui32x uiMesh = Handle("FindMesh", {Int((i32x)uiMeshKit), Text("Wide")});
    // The script compares without tolerance, so the sizes in pixels must be exactly the reference
    // sizes times the factors. The flag starts as GetNumArea(m) > 0, which keeps a map without
    // areas from passing by skipping the loop.
    const std::string oScript = "extern func i32x FindMaterial(i32x k, szx n);\nextern func i32x GetNumArea(i32x m);\n"
                                "extern func f32x GetAreaWidth(i32x m, i32x a);\nextern func f32x GetAreaWidthPix(i32x m, i32x a);\n"
                                "extern func f32x GetAreaHeight(i32x m, i32x a);\nextern func f32x GetAreaHeightPix(i32x m, i32x a);\n"
                                "extern func f32x GetMeshWidth(i32x m);\nextern func f32x GetMeshHeight(i32x m);\n"
                                "extern func i32x GetViewportWidth();\n"
                                // 1 when every area's width times the factor is its width in pixels
                                "export func i32x f(i32x k, szx n, f32x fx, f32x fy) {\n"
                                "  var i32x m; var i32x a; var i32x ok; m = FindMaterial(k, n); a = 0; ok = GetNumArea(m) > 0;\n"
                                "  while (a < GetNumArea(m)) {\n"
                                "    if (GetAreaWidth(m, a) * fx != GetAreaWidthPix(m, a)) { ok = 0; }\n"
                                "    if (GetAreaHeight(m, a) * fy != GetAreaHeightPix(m, a)) { ok = 0; }\n"
                                "    a = a + 1; }\n"
                                "  return ok; }\n";
    // Two viewports of the same shape, 1024 by 768 and 800 by 600; the height is derived as 3/4 of
    // the width.
    for (i32x iWidth : {1024, 800})
    {
        m_oEngine.m_poViewport->m_iWidth = iWidth;
        m_oEngine.m_poViewport->m_iHeight = iWidth * 3 / 4;
        // The viewport's fields were written directly, so the areas must be told to compute their
        // stored sizes again before the script reads them.
        Handle_fn_poGet<Menu_CKit>(uiKit, Handle_eKind_MenuMaterialKit)->m_fn_vRefreshAreas();
        for (const char *szMap : {"Font", "Wide"})
            EXPECT_EQ(Run(oScript, {Int((i32x)uiKit), Text(szMap), Float(m_oEngine.m_fn_fGetViewportFactorX()),
                                    Float(m_oEngine.m_fn_fGetViewportFactorY())})
                          .Get_i32Value(),
                      1)
                << szMap << " at " << iWidth;
        // Wide is 100 units across at the reference width of 1024, so at 800 it is 100 * 800 /
        // 1024 = 78.125.
        EXPECT_FLOAT_EQ(Call("GetMeshWidth", {Int((i32x)uiMesh)}).Get_f32Value(), iWidth == 1024 ? 100.0f : 78.125f);
    }
    // An area beyond the map's: reported, 0.
    ui32x uiFont = Handle("FindMaterial", {Int((i32x)uiKit), Text("Font")});
    m_oAsserts.m_oTexts.clear();
    EXPECT_EQ(Call("GetAreaWidthPix", {Int((i32x)uiFont), Int(3)}).Get_f32Value(), 0.0f);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("uiArea<poMap->m_ui8NbSpriteArea"));
    // Only the low 8 bits of an area count.
    EXPECT_GT(Call("GetAreaWidthPix", {Int((i32x)uiFont), Int(0x102)}).Get_f32Value(), 0.0f);
}

TEST_F(Library, DitheringSetsAndClearsTheBitsOnce)
{
    ui32x uiKit = Handle("LoadMaterialKit", {Text(KitFile().c_str())});
    Menu_CMaterialKit *poKit = Handle_fn_poGet<Menu_CMaterialKit>(uiKit, Handle_eKind_MenuMaterialKit);
    ASSERT_TRUE(poKit);
    DLC_STextureDesc *poTexture = poKit->m_poAnimBuffer->m_poMaterialKit->m_dpoTextures[0];
    // Remembered because the checks compare whole flag words: dithering may change its own bit and
    // no other.
    const ui32x uiFlags = poTexture->m_uiFlags;
    // Removing before anything was activated must leave the flags as they were.
    Call("RemoveDithering", {Int((i32x)uiKit)});
    EXPECT_EQ(poTexture->m_uiFlags, uiFlags);
    // Another flag set by the device between the calls stays as it is.
    Net_CArgument oResult;
    Net_CArgument oArg = Int((i32x)uiKit);
    m_oLib.m_fn_bCall("ActiveDithering", 1, &oArg, &oResult);
    EXPECT_EQ(oResult.GetType(), eNoType);
    EXPECT_EQ(poTexture->m_uiFlags, uiFlags | 0x2000000u);
    // Clears the bit behind the kit's back. As the kit remembers that dithering is on, the second
    // activation does nothing and the bit stays clear; a call that set it again would fail the
    // next check.
    poTexture->m_uiFlags &= ~0x2000000u;
    Call("ActiveDithering", {Int((i32x)uiKit)});
    EXPECT_EQ(poTexture->m_uiFlags, uiFlags);
    EXPECT_EQ(poKit->m_bDithering, 1);
    // Ends the remembered state, so a later activation would count as a first one again.
    Call("RemoveDithering", {Int((i32x)uiKit)});
    EXPECT_EQ(poKit->m_bDithering, 0);
    EXPECT_EQ(poTexture->m_uiFlags & 0x2000000u, 0u);
}

TEST_F(Library, UpdateTextureReadsItsTwentyFiveValues)
{
    ui32x uiKit = Handle("LoadMaterialKit", {Text(KitFile().c_str())});
    ui32x uiTexture = Handle("GetTexture", {Int((i32x)uiKit), Int(0)});
    DLC_STextureDesc *poTexture = Handle_fn_poGet<DLC_STextureDesc>(uiTexture, Handle_eKind_MenuTexture);
    ASSERT_TRUE(poTexture);
    // Keeps the descriptor's name pointer, to show that the update loads new.tga without changing
    // where the name points.
    const char *const *p_szName = poTexture->m_p_szName;
    // The script passes an object with 25 fields, and they are read by position: the file first,
    // then six names n1 to n6, then eighteen numbers v7 to v24.
    std::string oClass = "class D { var szx file;";
    for (i32x i = 1; i <= 6; ++i)
        oClass += " var szx n" + std::to_string(i) + ";";
    for (i32x i = 7; i < 25; ++i)
        oClass += " var f32x v" + std::to_string(i) + ";";
    oClass += " };\n";
    std::string oBody = "export func i32x f(i32x t) { var D d; d = new D; d.file = \"new.tga\";"
                        " d.n1 = \"a\"; d.n2 = \"b\"; d.n3 = \"c\"; d.n4 = \"d\"; d.n5 = \"e\"; d.n6 = \"f\";";
    // Each number equals its own position, so a value found in the descriptor tells which field it
    // was read from.
    for (i32x i = 7; i < 25; ++i)
        oBody += " d.v" + std::to_string(i) + " = " + std::to_string(i) + ".0;";
    oBody += " UpdateTexture(t, d); return 1; }\n";
    m_oDevice.m_fn_vClear();
    Run(oClass + "extern func void UpdateTexture(i32x t, D d);\n" + oBody, {Int((i32x)uiTexture)});
    EXPECT_EQ(Count(DLC_Cmd_LoadTexture), 1u);
    EXPECT_EQ(poTexture->m_p_szName, p_szName);
    // Level names count from 0, so level 2 is the third name, n3.
    EXPECT_STREQ(MenuVMLib::s_fn_szGetLevelName(poTexture, 2), "c");
    // The numbers are not stored in the order they come in: they are three runs of six,
    // interleaved. Slot s holds 7 + s / 3 + 6 * (s % 3) for the slots checked, so slot 6 is 7 + 2
    // = 9, slot 7 is 15, slot 8 is 21 and slot 17 is 7 + 5 + 12 = 24.
    EXPECT_EQ(poTexture->m_a18_fUnused[6], 9.0f);
    EXPECT_EQ(poTexture->m_a18_fUnused[7], 15.0f);
    EXPECT_EQ(poTexture->m_a18_fUnused[8], 21.0f);
    EXPECT_EQ(poTexture->m_a18_fUnused[0], 7.0f);
    EXPECT_EQ(poTexture->m_a18_fUnused[17], 24.0f);

    // An array too short is refused: nothing is read or loaded.
    m_oDevice.m_fn_vClear();
    m_oAsserts.m_oTexts.clear();
    // 24 elements are one short of the 25 needed. The whole call is refused, so the 9 stored by
    // the first update must still be there.
    Run("extern func void UpdateTexture(i32x t, f32x a[]);\n"
        "export func i32x f(i32x t) { var f32x a[]; a = new f32x[24]; UpdateTexture(t, a); return 1; }\n",
        {Int((i32x)uiTexture)});
    EXPECT_EQ(Count(DLC_Cmd_LoadTexture), 0u);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("MenuEngine : Bad parameters"));
    EXPECT_EQ(poTexture->m_a18_fUnused[6], 9.0f);
}

TEST_F(Library, SpritesThroughScripts)
{
    ui32x uiKit = Handle("LoadMaterialKit", {Text(KitFile().c_str())});
    ui32x uiFont = Handle("FindMaterial", {Int((i32x)uiKit), Text("Font")});
    const std::string oDeclarations =
        "extern func i32x NewSprite2D(i32x m);\nextern func i32x GetMaterial(i32x s);\n"
        "extern func i32x SetArea(i32x s, i32x a);\nextern func i32x GetArea(i32x s);\n"
        "extern func i32x NewSpriteGraph(i32x m);\nextern func i32x GraphSetWidth(i32x s, f32x w);\n"
        "extern func i32x Rotate(i32x s, f32x x, f32x y, f32x z);\n";

    // A null map: a sprite without map, after the report.
    m_oAsserts.m_oTexts.clear();
    // The script returns -1 if there is no sprite at all. The expected 0 thus says that a sprite
    // was made and that its material is empty.
    i32x iNoMap = Run(oDeclarations + "export func i32x f() { var i32x s; s = NewSprite2D(0);"
                                      " if (s == 0) { return -1; } return GetMaterial(s); }")
                      .Get_i32Value();
    EXPECT_EQ(iNoMap, 0);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("poMap"));

    // Area 3 on a map of 3 areas: reported with the map's name, the area kept.
    m_oAsserts.m_oTexts.clear();
    // Area 1 is set first so that a kept area can be told from the default 0. Font's areas end at
    // 2, so 3 is refused and 1 remains.
    i32x iArea = Run(oDeclarations + "export func i32x f(i32x m) { var i32x s; s = NewSprite2D(m); SetArea(s, 1);"
                                     " SetArea(s, 3); return GetArea(s); }",
                     {Int((i32x)uiFont)})
                     .Get_i32Value();
    EXPECT_EQ(iArea, 1);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("MenuEngine : Invalid area with map:Font"));

    // The graph's width is in reference units.
    for (i32x iWidth : {1024, 800})
    {
        m_oEngine.m_poViewport->m_iWidth = iWidth;
        // The graph is created by the script, but its width is read from the object, after the
        // conversion to the current viewport: 2.0 * 800 / 1024 = 1.5625.
        ui32x uiGraph = (ui32x)Run(oDeclarations + "export func i32x f(i32x m) { var i32x s; s = NewSpriteGraph(m);"
                                                   " GraphSetWidth(s, 2.0); return s; }",
                                   {Int((i32x)uiFont)})
                            .Get_i32Value();
        // Sprites of all classes share one handle kind and are fetched as Menu_CSprite, so the
        // concrete class needs a checked cast.
        Menu_CSpriteGraph *po = dynamic_cast<Menu_CSpriteGraph *>(Handle_fn_poGet<Menu_CSprite>(uiGraph, Handle_eKind_MenuSprite));
        ASSERT_TRUE(po);
        EXPECT_FLOAT_EQ(po->m_fn_fGetWidth(), iWidth == 1024 ? 2.0f : 1.5625f);
    }

    // Rotate on a transformed 2D sprite changes nothing it draws.
    Menu_CSprite2D *po2D = m_oEngine.m_fn_poNewSprite2D();
    po2D->m_fn_vSetSpriteMap(Handle_fn_poGet<Menu_CSpriteMap>(uiFont, Handle_eKind_MenuMap));
    // The sprite refers to this box, which therefore has to exist until the sprite is given back
    // further down.
    TestContainer oBox;
    po2D->m_fn_vSetContainer(&oBox);
    po2D->m_fn_vSetArea(0);
    // The cast to the base comes before the handle is made, because lookups read the pointer back
    // as Menu_CSprite and both sides must agree on the type.
    ui32x uiSprite = Menu_fn_uiGetHandle((Menu_CSprite *)po2D, Handle_eKind_MenuSprite);
    m_oDevice.m_fn_vClear();
    // Draws once to record the vertices as they are before the rotation.
    m_oDevice.m_fn_vExecuteDisplayList(po2D->m_fn_poGetDisplayList());
    std::vector<ui8x> oBefore = Last(DLC_Cmd_DrawIndexedTriangleList)->m_oVertexBytes;
    Run(oDeclarations + "export func i32x f(i32x s) { Rotate(s, 1.0, 2.0, 3.0); return 0; }", {Int((i32x)uiSprite)});
    // Without this, the last draw found could be the one from before the rotation, and the
    // comparison would prove nothing.
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po2D->m_fn_poGetDisplayList());
    EXPECT_EQ(Last(DLC_Cmd_DrawIndexedTriangleList)->m_oVertexBytes, oBefore);

    // A sprite given back: its handle names nothing; handed out again it has a new one.
    m_oEngine.m_fn_vReleaseSprite(po2D);
    EXPECT_EQ(Handle_fn_pGet(uiSprite, Handle_eKind_MenuSprite), nullptr);
    m_oAsserts.m_oTexts.clear();
    // A call with the old handle is reported and answered with 0, though the sprite object itself
    // still exists in the engine for reuse.
    EXPECT_EQ(Call("GetArea", {Int((i32x)uiSprite)}).Get_i32Value(), 0);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("poSprite"));
    ui32x uiAgain = Handle("NewSprite2D", {Int((i32x)uiFont)});
    // The engine hands out the very same object again. Its new handle differs from the old one, so
    // a script that kept the old number cannot reach the sprite's new owner.
    EXPECT_EQ(Handle_fn_poGet<Menu_CSprite>(uiAgain, Handle_eKind_MenuSprite), (Menu_CSprite *)po2D);
    EXPECT_NE(uiAgain, uiSprite);
    // A sprite of another class is refused by the functions of a class.
    EXPECT_EQ(Call("GetZ", {Int((i32x)uiAgain)}).Get_f32Value(), 0.0f);
    // The handle is of the right kind, a sprite, so the refusal has to come from the check of the
    // class.
    EXPECT_EQ(Call("GraphAddData", {Int((i32x)uiAgain), Float(1), Float(2)}).Get_i32Value(), 0);
}

TEST_F(Library, ThreeDSpritesAndColours)
{
    ui32x uiMeshKit = Handle("LoadMeshKit", {Text(KitFile("meshes.msh", true).c_str())});
    // Index 1 is Wide, the second map in the file, which is where the width of 100 further down
    // comes from.
    ui32x uiMesh = Handle("GetMeshIndex", {Int((i32x)uiMeshKit), Int(1)});
    ui32x uiSprite = Handle("NewSprite3D", {Int((i32x)uiMesh)});
    ASSERT_NE(uiSprite, 0u);
    // Asking for the mesh gives back the same handle it was set with, not a new one for the same
    // object, so scripts can compare handles.
    EXPECT_EQ((ui32x)Call("GetMesh", {Int((i32x)uiSprite)}).Get_i32Value(), uiMesh);
    Call("MoveZ", {Int((i32x)uiSprite), Float(4)});
    Call("ScaleZ", {Int((i32x)uiSprite), Float(3)});
    // Position and scale are set to different values, 4 and 3, so a mix-up of the two would show.
    EXPECT_EQ(Call("GetZ", {Int((i32x)uiSprite)}).Get_f32Value(), 4.0f);
    EXPECT_EQ(Call("GetZScale", {Int((i32x)uiSprite)}).Get_f32Value(), 3.0f);
    EXPECT_FLOAT_EQ(Call("GetMeshWidth", {Int((i32x)uiMesh)}).Get_f32Value(), 100.0f);
    EXPECT_EQ(Call("GetMeshNumLod", {Int((i32x)uiMesh)}).Get_i32Value(), 1);

    // A viewport sprite takes only lists their owner registered.
    DLC_SDisplayCommand oScene{};
    // The test owns this list and registers it itself; scripts have no other way here to name a
    // display list.
    ui32x uiList = Handle_fn_uiCreate(&oScene, Handle_eKind_MenuDisplayList);
    ui32x uiViewport = Handle("NewSpriteViewport", {Int((i32x)uiList)});
    EXPECT_EQ((ui32x)Call("GetSceneDL", {Int((i32x)uiViewport)}).Get_i32Value(), uiList);
    // A mesh handle is live but of the wrong kind. The sprite must refuse it and go on showing the
    // list it had.
    Call("SetSceneDL", {Int((i32x)uiViewport), Int((i32x)uiMesh)});
    EXPECT_EQ((ui32x)Call("GetSceneDL", {Int((i32x)uiViewport)}).Get_i32Value(), uiList);
    // The list is a local variable, so its handle is retired before the variable ends.
    Handle_fn_bRelease(uiList);

    m_oAsserts.m_oTexts.clear();
    // The function answers -1 together with a report, so a script can tell this from a colour it
    // asked for.
    EXPECT_EQ(Call("HLSToRGB", {Float(0.1f), Float(0.5f), Float(0.5f)}).Get_i32Value(), -1);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("not implemented"));
}

TEST(MenuLibraryProgram, ConstructedWithTheParserThenGivenTheEngine)
{
    AssertCatcher oAsserts;
    // Packs two answers into one number, the width times 100 plus the blending mode, so a single
    // call checks both functions.
    const char *const szSource = "extern func i32x GetViewportWidth();\nextern func i32x GetDefaultBlendingMode();\n"
                                 "export func i32x f() { return GetViewportWidth() * 100 + GetDefaultBlendingMode(); }\n";
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x10000, 0x10000, 0x4000);
    ASSERT_TRUE(oParser.m_fn_bCompileText("menu.cnd", szSource, strlen(szSource)));
    // The library is linked to the compiled script while there is no engine yet. Linking needs the
    // parser alone; the engine is looked up when a function is called.
    std::unique_ptr<MenuVMLib> poLibrary = Menu_fn_poCreateScriptLibrary(&oParser);
    ASSERT_TRUE(poLibrary);
    Net_CArgument oResult;
    // No engine yet: both calls report and give nothing.
    oParser.m_fn_iCallFunction("f", 0, nullptr, &oResult);
    // One report for each of the two functions the script calls.
    EXPECT_EQ(oAsserts.m_fn_uiCount("MenuEngine : Bad parameters"), 2u);
    // The engine constructed, not initialised: the viewport is the engine's, the device is not there.
    Menu_CEngine oEngine;
    Menu_fn_vSetScriptLibraryEngine(poLibrary.get(), &oEngine);
    EXPECT_EQ(poLibrary->m_fn_poGetEngine(), &oEngine);
    oAsserts.m_oTexts.clear();
    oParser.m_fn_iCallFunction("f", 0, nullptr, &oResult);
    EXPECT_EQ(oAsserts.m_fn_uiCount("MenuEngine : Bad parameters"), 2u);
    // Initialised on the renderer's device: both answer.
    TestDevice oDevice;
    ASSERT_TRUE(Menu_fn_bInitForProgram(&oEngine, &oDevice, 800, 600));
    oAsserts.m_oTexts.clear();
    oParser.m_fn_iCallFunction("f", 0, nullptr, &oResult);
    // The width is the 800 given at the initialisation, reached by the script linked at the start
    // without compiling or linking again.
    EXPECT_EQ(oResult.Get_i32Value(), 800 * 100 + DLC_BLEND_OPAQUE);
    EXPECT_TRUE(oAsserts.m_oTexts.empty());
}

TEST(MenuLibraryHandles, AnEngineGoneLeavesNoHandleBehind)
{
    AssertCatcher oAsserts;
    // Taken before anything is created, as other handles may be live in the process; the end of
    // the test compares with this number.
    const ui32x uiLive = Handle_fn_uiGetLiveCount();
    std::vector<ui32x> oHandles;
    {
        // Declared ahead of the engine, so at the end of the block the engine is destroyed first
        // and still has its device.
        TestDevice oDevice;
        Menu_CEngine oEngine;
        ASSERT_TRUE(Menu_fn_bInitForProgram(&oEngine, &oDevice, 1024, 768));
        MenuVMLib oLib(nullptr);
        oLib.m_fn_vSetEngine(&oEngine);
        std::string oPath = WriteKit(oAsserts.m_oFolder, {{"Font", 64, 32, {{0, 0, 1, 1}}}}, "kit.msh", true);
        // Records the result of each call in the outer list, which survives the block and lets the
        // handles be checked after the engine is gone.
        auto Call = [&](const char *_szName, std::vector<Net_CArgument> _oArgs) {
            Net_CArgument oResult;
            oLib.m_fn_bCall(_szName, (ui32x)_oArgs.size(), _oArgs.data(), &oResult);
            oHandles.push_back((ui32x)oResult.Get_i32Value());
            return oResult.Get_i32Value();
        };
        i32x iKit = Call("LoadMaterialKit", {Text(oPath.c_str())});
        i32x iMeshKit = Call("LoadMeshWorldKit", {Text(oPath.c_str())});
        i32x iMap = Call("FindMaterial", {Int(iKit), Text("Font")});
        Call("GetTexture", {Int(iKit), Int(0)});
        i32x iMesh = Call("GetMeshIndex", {Int(iMeshKit), Int(0)});
        Call("NewSprite2D", {Int(iMap)});
        Call("NewSpriteGraph", {Int(iMap)});
        Call("NewSprite3D", {Int(iMesh)});
        Call("CreateSingle", {Text("pic.tga"), Float(32), Float(32)});
        // The handles must be live while the engine is. Otherwise a creation that failed would
        // pass the check after the block for the wrong reason.
        for (ui32x ui : oHandles)
            EXPECT_NE(Handle_fn_eGetKind(ui), Handle_eKind_None);
        // Single materials are their owners' to give back.
        Call("ReleaseSingle", {Int((i32x)oHandles.back())});
    }
    // Apart from the single material nothing was given back by hand, so it is the engine's end
    // that retired the handles of kits, maps, texture, mesh and sprites.
    for (ui32x ui : oHandles)
        EXPECT_EQ(Handle_fn_eGetKind(ui), Handle_eKind_None);
    // The list holds just what the calls returned; the total also catches a handle that was made
    // along the way and never handed out.
    EXPECT_EQ(Handle_fn_uiGetLiveCount(), uiLive);
}

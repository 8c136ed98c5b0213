// The compiled image: a saved program loads into a fresh memory with the same contents and
// runs to the same results; damaged, truncated or empty images fail to load and change nothing.
#include "data/ChunkFile.h"
#include "virtualmachine/tests/test_vm_support.h"
#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
// Builds one small program directly through the memory's emitters, saves it as an image and checks
// what loading gives back. ImageProgram does all its work in its constructor, so a test only
// declares one and calls m_fn_iSaveImage on its memory. The saved file is then loaded again,
// unpacked by Inflate to look at its chunks, or cut and altered before loading. Scale is the host
// function that the program calls: an image brings back its name but no callback, so it must be
// linked before compute can run.
i32x Scale(void *, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    _poResult->Set_i32Value(_uiNumArgs == 2 ? _poArgs[0].Get_i32Value() * _poArgs[1].Get_i32Value() : -1);
    return 0;
}

// A program as the compiler leaves it in a compile memory: globals with initial values,
// strings, exported functions, an interface with messages and two externals.
//   g0 = 7; g1 = 2.5; g2 = ""; g3 = "abc"; g4 = &triple
//   export compute(x) { return Scale(g4(x), g0) ; }      -> 21 x
//   export greet(s) { return g3 + s + "!"; }
//   triple(x) { return x * 3; }
struct ImageProgram
{
    // Owns the symbols, so the raw pointers handed out stay valid while the vector grows. Being
    // declared before the memory, it is destroyed after it, and the memory never outlives a symbol
    // it was given.
    std::vector<std::unique_ptr<VM_CSymbol>> m_oSymbols;
    VM_CMemory m_oMemory{nullptr, 512, 64};

    VM_CSymbol *Symbol(const char *_szName, i32x _iReference, ui32x _uiAddress)
    {
        m_oSymbols.push_back(std::make_unique<VM_CSymbol>(_szName));
        VM_CSymbol *poSymbol = m_oSymbols.back().get();
        poSymbol->SetReference(_iReference);
        poSymbol->SetAddress(_uiAddress);
        return poSymbol;
    }
    // Takes the address before emitting "enter", so the symbol points at that instruction. The
    // functions here have no locals of their own, so the local size is just the parameter count.
    VM_CSymbol *Function(const char *_szName, i32x _iParams)
    {
        VM_CSymbol *poSymbol = Symbol(_szName, refCode, m_oMemory.m_fn_uiGetCodePointer());
        poSymbol->SetParameterNumber(_iParams);
        poSymbol->SetLocalSize(_iParams);
        poSymbol->SetInitialized(1);
        m_oMemory.m_fn_poEmitSymbol(VM_EOPCODE_enter, poSymbol);
        return poSymbol;
    }

    ImageProgram()
    {
        VM_CMemory &m = m_oMemory;
        // Registration order gives the index used by callExternal: Scale is 0. "Unused" is called
        // nowhere; it shows that an external is saved with its name and parameter count even when
        // no code refers to it.
        m.m_fn_iAddExternalFunction(new VM_CExternalFunction(&m, "Scale", 2));
        m.m_fn_iAddExternalFunction(new VM_CExternalFunction(&m, "Unused", 5));
        std::vector<VM_CSymbol *> oGlobals;
        // One heap slot each, taken in order, so g0 to g4 are the slots 0 to 4 that the loading
        // test reads by index.
        for (int i = 0; i < 5; i++)
            oGlobals.push_back(Symbol("g", refGlobal, m.m_fn_uiAllocHeap(1)));
        // The call through g4 is emitted with this symbol, not with triple's, so the argument
        // count has to be set here as well.
        oGlobals[4]->SetParameterNumber(1);

        // Only a placeholder for now: the body follows after greet, and the address 0 is replaced
        // there.
        VM_CSymbol *poTriple = Symbol("triple", refCode, 0);
        poTriple->SetParameterNumber(1);
        poTriple->SetLocalSize(1);

        VM_CSymbol *poCompute = Function("compute", 1);
        m.m_fn_poEmitSymbol(VM_EOPCODE_push, Symbol("x", refLocal, 0));
        m.m_fn_poEmitSymbol(VM_EOPCODE_callPointer, oGlobals[4]);
        m.m_fn_poEmitSymbol(VM_EOPCODE_push, oGlobals[0]);
        // Value 0 picks Scale and the extra word 2 is the argument count. The two arguments are
        // the result of triple and g0, pushed in that order.
        m.m_fn_poEmitValueExtra(VM_EOPCODE_callExternal, 0, 2);
        m.m_fn_poEmitSymbol(VM_EOPCODE_returnValue, poCompute);

        VM_CSymbol *poGreet = Function("greet", 1);
        m.m_fn_poEmitSymbol(VM_EOPCODE_push, oGlobals[3]);
        m.m_fn_poEmitSymbol(VM_EOPCODE_push, Symbol("s", refLocal, 0));
        m.m_fn_poEmit(VM_EOPCODE_addString);
        m.m_fn_poEmitString(VM_EOPCODE_pushString, "!");
        m.m_fn_poEmit(VM_EOPCODE_addString);
        m.m_fn_poEmitSymbol(VM_EOPCODE_returnValue, poGreet);

        // The real address of triple, known only now. It must be set before the pointer for g4 is
        // built below, which copies the number out of the symbol.
        poTriple->SetAddress(m.m_fn_uiGetCodePointer());
        poTriple->SetInitialized(1);
        m.m_fn_poEmitSymbol(VM_EOPCODE_enter, poTriple);
        m.m_fn_poEmitSymbol(VM_EOPCODE_push, Symbol("x", refLocal, 0));
        m.m_fn_poEmitConstant(VM_EOPCODE_pushConst, VmInt(3));
        m.m_fn_poEmit(VM_EOPCODE_mulInt);
        m.m_fn_poEmitSymbol(VM_EOPCODE_returnValue, poTriple);

        m.m_fn_vStoreToSymbol(oGlobals[0], VmInt(7));
        m.m_fn_vStoreToSymbol(oGlobals[1], VmFloat(2.5f));
        m.m_fn_vStoreToSymbol(oGlobals[2], VmString(""));
        m.m_fn_vStoreToSymbol(oGlobals[3], VmString("abc"));
        Net_CArgument oPointer;
        oPointer.Set_pointerValue((i32x)poTriple->GetAddress(), VM_ESEGMENT_Code, 1);
        m.m_fn_vStoreToSymbol(oGlobals[4], oPointer);

        m.m_fn_vAddExport(poCompute);
        m.m_fn_vAddExport(poGreet);
        VM_CInterface *poInterface = new VM_CInterface("Handlers");
        m.m_fn_iAddInterface(poInterface);
        // The messages are added in the opposite order to the exports and under other names, so a
        // lookup that mixed up the two lists would find the wrong function.
        poInterface->m_fn_iAddMessage(poGreet, "OnGreet");
        poInterface->m_fn_iAddMessage(poCompute, "OnCompute");
        // Comes last, when each function has its final address and the exports and messages are in
        // place.
        m.m_fn_vLink();
    }
};

std::string ReadFile(const std::string &_roPath)
{
    return Test_CTempFolder::s_fn_oReadFile(_roPath);
}

// A failed ASSERT_NE leaves only this helper; the calling test goes on. Empty input gives an empty
// file, which the cut at 0 relies on.
void WriteFile(const std::string &_roPath, const std::string &_roBytes)
{
    FILE *pfFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    ASSERT_NE(pfFile, nullptr);
    fwrite(_roBytes.data(), 1, _roBytes.size(), pfFile);
    fclose(pfFile);
}

// The plain chunk file inside a whole-file compressed one.
std::string Inflate(const std::string &_roCompressed)
{
    // Three 32-bit words precede the zlib data: a marker of all one bits, the plain size, and a
    // third word that is not checked here. The checks are EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    ui32x a_uiHeader[3];
    memcpy(a_uiHeader, _roCompressed.data(), 12);
    EXPECT_EQ(a_uiHeader[0], 0xFFFFFFFFu);
    std::string oPlain(a_uiHeader[1], '\0');
    // On entry this is the room in the buffer, on return the number of bytes written. Data that
    // unpacks to more than the header promises makes uncompress fail instead of overrunning the
    // string.
    uLongf ulSize = a_uiHeader[1];
    EXPECT_EQ(uncompress((Bytef *)oPlain.data(), &ulSize, (const Bytef *)_roCompressed.data() + 12,
                         (uLong)(_roCompressed.size() - 12)),
              Z_OK);
    return oPlain;
}

// Turns a result into one comparable text: a string as it is, anything else as "type:value". A
// right number with a wrong type tag therefore still fails the comparison.
std::string Call(VM_CMemory &_roMemory, const char *_szName, const Net_CArgument &_roArg)
{
    Net_CArgument oResult;
    _roMemory.m_fn_iCallExported(_szName, 1, &_roArg, &oResult);
    if (oResult.m_eType == szt)
        return oResult.m_fn_szPeekText();
    return std::to_string(oResult.m_eType) + ":" + std::to_string(oResult.m_i32Value);
}

TEST(VmImage, SavedProgramLoadsWithTheSameContentsAndRunsToTheSameResults)
{
    // Declared first and so destroyed last: the temporary folder and the output hook stay in place
    // until the memories are gone.
    VmLogCapture oLog;
    ImageProgram oProgram;
    std::string oPath = oLog.m_fn_roFolder().m_fn_oPath("Ruvuroz.cxe");
    ASSERT_EQ(oProgram.m_oMemory.m_fn_iSaveImage(oPath.c_str()), 0);

    VM_CMemory oLoaded(nullptr, 256);
    ASSERT_EQ(oLoaded.m_fn_iLoadImage(oPath.c_str()), 0);
    // The reference for the comparisons: it takes the same program straight from the compile
    // memory, with no file between.
    VM_CMemory oAdopted(nullptr, 256);
    oAdopted.m_fn_vAdoptProgram(oProgram.m_oMemory);

    // Code: exactly what was emitted, instruction 0 included.
    ASSERT_EQ(oLoaded.m_fn_uiGetCodeSize(), oAdopted.m_fn_uiGetCodeSize());
    // Compares whole instructions byte by byte. The ASSERT on the sizes above keeps memcmp from
    // reading past the shorter block.
    EXPECT_EQ(memcmp(oLoaded.m_fn_poGetCode(), oAdopted.m_fn_poGetCode(),
                     sizeof(VM_CInstruction) * oLoaded.m_fn_uiGetCodeSize()),
              0);
    // Strings.
    VM_CStringTable *poStrings = oLoaded.m_fn_poGetStringTable();
    ASSERT_EQ(poStrings->m_fn_iGetNumStrings(), oAdopted.m_fn_poGetStringTable()->m_fn_iGetNumStrings());
    for (i32x i = 0; i < poStrings->m_fn_iGetNumStrings(); i++)
        EXPECT_STREQ(poStrings->m_fn_szGet(i), oAdopted.m_fn_poGetStringTable()->m_fn_szGet(i));
    // Globals: tags and values; a function pointer loses its segment and extra word.
    ASSERT_EQ(oLoaded.m_fn_uiGetHeapSize(), 5u);
    Net_CArgument *poHeap = oLoaded.m_fn_poGetHeap();
    EXPECT_EQ(poHeap[0].m_eType, i32t);
    EXPECT_EQ(poHeap[0].m_i32Value, 7);
    EXPECT_EQ(poHeap[1].m_eType, f32t);
    // The float is kept as raw bits in the integer field, so it is copied out rather than
    // converted.
    EXPECT_EQ(VmFloatOf(poHeap[1]), 2.5f);
    EXPECT_STREQ(poHeap[2].m_fn_szPeekText(), "");
    // An empty string must still come back as a string, not as a slot without a value.
    EXPECT_EQ(poHeap[2].m_eType, szt);
    EXPECT_STREQ(poHeap[3].m_fn_szPeekText(), "abc");
    EXPECT_EQ(poHeap[4].m_eType, pointert);
    EXPECT_EQ(poHeap[4].m_i32Value, oAdopted.m_fn_poGetHeap()[4].m_i32Value);
    // The pointer was stored with the code segment and an extra word of 1. Neither returns, yet
    // compute below still calls through g4, so the address alone has to be enough.
    EXPECT_EQ(poHeap[4].m_ui8Segment, 0xFF);
    EXPECT_EQ(poHeap[4].m_ui16Extra, 0);
    // Interfaces, messages, externals.
    ASSERT_EQ(oLoaded.m_fn_iGetNumInterfaces(), 2);
    EXPECT_STREQ(oLoaded.GetInterface(0)->GetName(), "<export>");
    EXPECT_STREQ(oLoaded.GetInterface(1)->GetName(), "Handlers");
    VM_CMessage *poMessage = oLoaded.GetInterface(1)->FindMessage("OnCompute");
    ASSERT_NE(poMessage, nullptr);
    EXPECT_EQ(poMessage->m_fn_uiGetFunctionPointer(),
              oAdopted.GetInterface(1)->FindMessage("OnCompute")->m_fn_uiGetFunctionPointer());
    EXPECT_EQ(poMessage->m_fn_iGetFunctionNumParameters(), 1);
    ASSERT_EQ(oLoaded.m_fn_iGetNumExternalFunctions(), 2);
    EXPECT_STREQ(oLoaded.m_fn_poGetExternalFunction(1)->GetName(), "Unused");
    EXPECT_EQ(oLoaded.m_fn_poGetExternalFunction(1)->m_fn_iGetNumParameters(), 5);
    // Callbacks are addresses in the running process and cannot come from a file; the slot stays
    // null until it is linked by name.
    EXPECT_EQ(oLoaded.m_fn_poGetExternalFunction(0)->m_fn_GetCallback(), nullptr);

    // Both run to the same results.
    for (VM_CMemory *poMemory : {&oLoaded, &oAdopted})
    {
        poMemory->m_fn_bLinkExternalFunction(nullptr, "Scale", Scale);
        // triple(2) gives 6, and Scale(6, 7) gives 42; the 2 before the colon is the type tag of
        // an integer.
        EXPECT_EQ(Call(*poMemory, "compute", VmInt(2)), "2:42");
        EXPECT_EQ(Call(*poMemory, "greet", VmString("def")), "abcdef!");
        // Checked separately, since a matching result alone would not show that the machine
        // reported no fault on the way.
        EXPECT_EQ(poMemory->m_fn_uiGetFaultCount(), 0u);
    }
}

TEST(VmImage, TheFileIsAWholeFileCompressedChunkFileInTheDocumentedOrder)
{
    VmLogCapture oLog;
    ImageProgram oProgram;
    std::string oPath = oLog.m_fn_roFolder().m_fn_oPath("order.cxe");
    ASSERT_EQ(oProgram.m_oMemory.m_fn_iSaveImage(oPath.c_str()), 0);
    std::string oPlain = Inflate(ReadFile(oPath));

    Chk_CLoad oLoad;
    ASSERT_EQ(oLoad.vOpenFile("plain", nullptr, oPlain.data(), (ui32x)oPlain.size()), 0);
    // Chunk 2 encloses all the others, so it is opened first and closed last.
    oLoad.vOpenChunk(2);
    std::vector<ui32x> oIds;
    while (!oLoad.bNoMoreChunk())
    {
        // Opening with 0 accepts whichever chunk comes next, and its id is read afterwards.
        // Closing it unread must skip the contents, or the next round would start in the middle of
        // the data.
        oLoad.vOpenChunk(0);
        oIds.push_back(oLoad.uiGetCurrentChunkID());
        oLoad.vCloseChunk(0);
    }
    oLoad.vCloseChunk(2);
    oLoad.vCloseFile();
    // The order is part of the format: 6 comes before 5.
    EXPECT_EQ(oIds, (std::vector<ui32x>{3, 4, 6, 5, 7}));
    EXPECT_EQ(oLoad.iGetErrorCount(), 0);
    // The empty global string: tag 1, length 1, one NUL.
    const char a_cEmpty[] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_NE(oPlain.find(std::string(a_cEmpty, sizeof(a_cEmpty))), std::string::npos);
}

TEST(VmImage, DamagedImagesFailToLoadAndLeaveTheMemoryAsItWas)
{
    VmLogCapture oLog;
    ImageProgram oProgram;
    std::string oPath = oLog.m_fn_roFolder().m_fn_oPath("whole.cxe");
    ASSERT_EQ(oProgram.m_oMemory.m_fn_iSaveImage(oPath.c_str()), 0);
    const std::string oCompressed = ReadFile(oPath);
    const std::string oPlain = Inflate(oCompressed);
    std::string oDamaged = oLog.m_fn_roFolder().m_fn_oPath("damaged.cxe");

    // Every cut of the plain file and of the compressed one.
    for (size_t uiCut = 0; uiCut < oPlain.size(); uiCut += 5)
    {
        WriteFile(oDamaged, oPlain.substr(0, uiCut));
        // A new memory for each cut, so nothing left from an earlier attempt can hide a partial
        // load.
        VM_CMemory oMemory(nullptr, 64);
        EXPECT_NE(oMemory.m_fn_iLoadImage(oDamaged.c_str()), 0) << "plain cut at " << uiCut;
        // Zero means untouched: even an empty program has a code size of 1 once loaded.
        EXPECT_EQ(oMemory.m_fn_uiGetCodeSize(), 0u);
        EXPECT_EQ(oMemory.m_fn_iGetNumExternalFunctions(), 0);
    }
    for (size_t uiCut = 0; uiCut < oCompressed.size(); uiCut += 3)
    {
        // The first cuts end inside the 12-byte header, the later ones inside the zlib data.
        WriteFile(oDamaged, oCompressed.substr(0, uiCut));
        VM_CMemory oMemory(nullptr, 64);
        EXPECT_NE(oMemory.m_fn_iLoadImage(oDamaged.c_str()), 0) << "compressed cut at " << uiCut;
        EXPECT_EQ(oMemory.m_fn_uiGetCodeSize(), 0u);
    }
    // Flipped bytes never crash the loader; whatever loads stays inside its limits.
    for (size_t uiAt = 0; uiAt < oPlain.size(); uiAt += 3)
    {
        std::string oBytes = oPlain;
        // XOR with a nonzero value changes the byte whatever it was, so each round really tests a
        // damaged file.
        oBytes[uiAt] = (char)(oBytes[uiAt] ^ 0x5A);
        WriteFile(oDamaged, oBytes);
        VM_CMemory oMemory(nullptr, 64);
        // The result is ignored on purpose: a changed byte inside a text, for example, can still
        // leave a loadable image. The test is that the call returns.
        oMemory.m_fn_iLoadImage(oDamaged.c_str());
    }
    // The plain file itself loads (the reader takes both forms).
    WriteFile(oDamaged, oPlain);
    // Also the control for the first loop: the cut files failed because they were cut, not because
    // the plain form is refused.
    VM_CMemory oMemory(nullptr, 64);
    EXPECT_EQ(oMemory.m_fn_iLoadImage(oDamaged.c_str()), 0);
}

TEST(VmImage, AChunkSizeThatPointsBackwardsIsRefusedWithoutLoopingOnIt)
{
    // Inside the string chunk, a chunk claims a size just short of 4 GiB: the reader cannot
    // move past it, and the loader must give up on the reader's first error instead of
    // reading the same place again and again.
    VmLogCapture oLog;
    static const char s_acImage[] =
        "\xAA\xAA\xAA\xAA\xFC\x05\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\xBB\xBB\xBB\xBB\xAA\xAA\xAA\xAA\x28\x00\x00\x00"
        "\x03\x00\x27\x00\x00\x00\x00\x00\x00\x00\x00\x00\xBB\xBB\xBB\xBB"
        "\xDD\xDD\xDD\xDD\x00\x00\x00\x00\xEE\xEE\xEE\xEE\xCC\xCC\xCC\xCC"
        "\xAA\xAA\xAA\xAA\x8C\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\xBB\xBB\xBB\xBB\xAA\xAA\xAA\xAA\xBE\xFF\xFF\xFF"
        "\xEE\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00\xBB\xCC\xCC\xCC"
        "\xCC";
    std::string oPath = oLog.m_fn_roFolder().m_fn_oPath("sizes.cxe");
    // The bytes contain zeros, so the length comes from the array; one is taken off for the NUL
    // that the compiler adds to the literal.
    WriteFile(oPath, std::string(s_acImage, sizeof(s_acImage) - 1));
    VM_CMemory oMemory(nullptr, 64);
    // A loader that kept retrying would hang here rather than fail the check.
    EXPECT_NE(oMemory.m_fn_iLoadImage(oPath.c_str()), 0);
    EXPECT_EQ(oMemory.m_fn_uiGetCodeSize(), 0u);
}

TEST(VmImage, MissingFileAndEmptyProgramChunkFail)
{
    VmLogCapture oLog;
    VM_CMemory oMemory(nullptr, 64);
    EXPECT_NE(oMemory.m_fn_iLoadImage(oLog.m_fn_roFolder().m_fn_oPath("none.cxe").c_str()), 0);

    std::string oPath = oLog.m_fn_roFolder().m_fn_oPath("empty.cxe");
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile(oPath.c_str(), true, false), 0);
    // A well-formed file whose outer chunk holds nothing: the reader has no damage to report, so
    // the loader itself must notice that the program is absent.
    oSave.vOpenChunk(2);
    oSave.vCloseChunk(2);
    oSave.vCloseFile();
    // Expects this exact code, not just any failure, and on a memory that has already been through
    // a failed load.
    EXPECT_EQ(oMemory.m_fn_iLoadImage(oPath.c_str()), VM_C_iImageEmpty);

    // The folders do not exist, so the file cannot be created, and saving must tell the caller.
    EXPECT_NE(oMemory.m_fn_iSaveImage(oLog.m_fn_roFolder().m_fn_oPath("no/such/folder/x.cxe").c_str()), 0);
}

TEST(VmImage, EmptyProgramSavesEmptyArrays)
{
    VmLogCapture oLog;
    // Nothing is emitted, allocated or linked before saving.
    VM_CMemory oEmpty(nullptr, 16, 16);
    std::string oPath = oLog.m_fn_roFolder().m_fn_oPath("nothing.cxe");
    ASSERT_EQ(oEmpty.m_fn_iSaveImage(oPath.c_str()), 0);
    VM_CMemory oLoaded(nullptr, 64);
    ASSERT_EQ(oLoaded.m_fn_iLoadImage(oPath.c_str()), 0);
    // Counts slots in use, not the room for 16 that the memory was created with.
    EXPECT_EQ(oLoaded.m_fn_uiGetHeapSize(), 0u);
    EXPECT_EQ(oLoaded.m_fn_uiGetCodeSize(), 1u); // instruction 0 only
    EXPECT_EQ(oLoaded.m_fn_iGetNumExternalFunctions(), 0);
    // The export interface is there even when nothing is exported.
    EXPECT_EQ(oLoaded.m_fn_iGetNumInterfaces(), 1);
}
} // namespace

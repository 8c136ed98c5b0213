// Tests of data documents: element trees, references, malformed input, scrambling, loading.
#include "data/DataDocument.h"
#include "data/FileSystem.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>

// Checks the parsing of data documents by comparing a text dump of the resulting tree with an
// expected one. s_fn_poParse turns a buffer into a tree that the test owns and that outlives the
// parsing object, and s_fn_oDump flattens it into one line, with null for a failed parse. The file
// fixture makes the private temporary folder current and puts plain and scrambled files below its
// data folder, since the loader is given names relative to data. Further tests cover the
// scrambler's round trip and the lookup of elements by path.
static std::unique_ptr<CDataElement> s_fn_poParse(const std::string &_roText, bool _bDecode = false,
                                                  i32x _iKind = CDataDocument_eKind_XML)
{
    CDataDocument oDocument;
    return std::unique_ptr<CDataElement>(
        oDocument.poParseBuffer(_roText.data(), (ui32x)_roText.size(), _iKind, _bDecode));
}

// A readable dump of a tree: attributes, value, then children by tag.
static std::string s_fn_oDump(const CDataElement *_poElement)
{
    if (!_poElement)
        return "null";
    std::string oOut = "{";
    for (auto &roAttribute : _poElement->m_oAttributes)
        oOut += "@" + roAttribute.first + "=" + roAttribute.second + " ";
    if (!_poElement->m_oValue.empty())
        oOut += "'" + _poElement->m_oValue + "' ";
    // Children are kept per tag, so document order survives only within one tag: B, C, B is dumped
    // as B, B, C.
    for (auto &roChildren : _poElement->m_oChildren)
        for (const CDataElement *poChild : roChildren.second)
            oOut += roChildren.first + ":" + s_fn_oDump(poChild) + " ";
    return oOut + "}";
}

TEST(DataDocument, ElementsAttributesAndTextFormTheTree)
{
    struct
    {
        const char *m_szWhat, *m_szDocument, *m_szTree;
    } a_oCases[] = {
        {"children grouped by tag in document order", "<A><B>1</B><C>x</C><B>2</B></A>",
         "{B:{'1' } B:{'2' } C:{'x' } }"},
        {"a repeated attribute keeps the later value", "<A k=\"1\" k=\"2\" j=\"3\"/>", "{@j=3 @k=2 }"},
        {"text around children is dropped", "<A>before<B>in</B>after</A>", "{B:{'in' } }"},
        {"self-closing element ends at once, siblings still read", "<A><B x=\"1\"/><B/><C>c</C></A>",
         "{B:{@x=1 } B:{} C:{'c' } }"},
        {"a comment ends at its first '>'", "<A><!-- a > b -->text</A>", "{' b -->text' }"},
        {"declarations are skipped, blanks in text kept", "<?xml version=\"1.0\"?>\n<A> spaced </A>",
         "{' spaced ' }"},
        {"quoted '>' and blanks stay in the value", "<A v=\"a > b\"></A>", "{@v=a > b }"},
        {"the root's own tag is not kept", "<Root><Zelvane5><SoundEvents/></Zelvane5></Root>",
         "{Zelvane5:{SoundEvents:{} } }"},
        {"only the first top-level element is the root", "<A>1</A><B>2</B>", "{'1' }"},
        {"no element at all", "just text", "null"},
    };
    // The temporary tree lives to the end of the statement, long enough for the dump.
    for (auto &roCase : a_oCases)
        EXPECT_EQ(s_fn_oDump(s_fn_poParse(roCase.m_szDocument).get()), roCase.m_szTree) << roCase.m_szWhat;
}

TEST(DataDocument, ThreeDigitReferencesAreDecodedOnRequest)
{
    // The reference with two digits stays as it is; the three-digit form is the one replaced.
    const char *szDocument = "<A v=\"&#065;&#66;\">&#072;i&#038;#065;</A>";
    EXPECT_EQ(s_fn_oDump(s_fn_poParse(szDocument, true).get()), "{@v=A&#66; 'HiA' }");
    EXPECT_EQ(s_fn_oDump(s_fn_poParse(szDocument, false).get()), "{@v=&#065;&#66; '&#072;i&#038;#065;' }");
    // Code 38 turns the text into &#065; and the later pass for code 65 turns that into A.
    std::string oText = "&#038;#065;";
    fn_bDecodeReferences(oText);
    EXPECT_EQ(oText, "A") << "a character made for code 38 completes a later reference";

    // A long text full of references decodes in one pass per code, not one move per reference.
    std::string oMany;
    // Even turns add a reference plus x, odd ones a bare reference, so 200000 turns decode to
    // 100000 times AxB.
    for (i32x i = 0; i < 200000; ++i)
        oMany += i % 2 ? "&#066;" : "&#065;x";
    fn_bDecodeReferences(oMany);
    std::string oExpected;
    for (i32x i = 0; i < 100000; ++i)
        oExpected += "AxB";
    EXPECT_TRUE(oMany == oExpected);
}

TEST(DataDocument, MalformedInputStopsButKeepsWhatWasBuilt)
{
    // Input that breaks off gives the tree built so far: the unfinished attribute is left out of
    // its element, and a lone closing tag builds no tree at all.
    struct
    {
        const char *m_szDocument, *m_szTree;
    } a_oCases[] = {
        {"<A><B>1</B></A></C>", "{B:{'1' } }"},
        {"<A><B>1</B><!-- never closed", "{B:{'1' } }"},
        {"<A><B>1</B", "{B:{'1' } }"},
        {"<A x=\"unterminated", "{}"},
        {"</A>", "null"},
    };
    for (auto &roCase : a_oCases)
        EXPECT_EQ(s_fn_oDump(s_fn_poParse(roCase.m_szDocument).get()), roCase.m_szTree) << roCase.m_szDocument;

    // Every prefix of a document, and very deep or very long documents, parse without harm.
    std::string oDocument = "<?x?><A a=\"1\" b=\"&#065;\"><B>t</B><C/><!-- c --><D><E>e</E></D></A>";
    // The end value is included, so the empty text and the full document are both tried; the
    // returned trees are freed at once.
    for (size_t i = 0; i <= oDocument.size(); ++i)
        s_fn_poParse(oDocument.substr(0, i), true);
    std::string oDeep, oLong = "<A>";
    for (i32x i = 0; i < 200000; ++i)
    {
        oDeep += "<d>";
        oLong += "<e/>";
    }
    // With 200000 unclosed levels, both the parsing and the freeing at the end of this statement
    // have to cope with that depth.
    EXPECT_NE(s_fn_poParse(oDeep), nullptr);
    auto poLong = s_fn_poParse(oLong + "</A>");
    ASSERT_NE(poLong, nullptr);
    EXPECT_EQ(poLong->m_oChildren["e"].size(), 200000u);
}

TEST(DataDocument, LinesFormatGivesOneChildPerEntry)
{
    // The first blank splits name from value, so the text after name stays one value; the carriage
    // return and the empty line vanish, and colour alone gives an element without text.
    auto poRoot = s_fn_poParse("width 640\r\n\nname Big &#065;\ncolour\n", true, CDataDocument_eKind_CFG);
    EXPECT_EQ(s_fn_oDump(poRoot.get()), "{colour:{} name:{'Big A' } width:{'640' } }");
    EXPECT_EQ(s_fn_poParse("<A/>", false, CDataDocument_eKind_CSV), nullptr);
}

TEST(Scrambler, RoundTripsEveryLengthAndChangesTheBytes)
{
    std::string oPlain;
    // Steps of 7 through 26 letters give a, h, o, v, c and so on, and visit all 26 letters before
    // repeating.
    for (i32x i = 0; i < 100; ++i)
        oPlain += (char)('a' + (i * 7) % 26);
    for (ui32x uiLength = 0; uiLength <= oPlain.size(); ++uiLength)
    {
        ui8x *pScrambled = nullptr, *pBack = nullptr;
        ui32x uiScrambled = 0, uiBack = 0;
        // Both calls allocate their result, which the caller releases with delete[]. A length of 0
        // gives just the 4 added bytes.
        ASSERT_TRUE(g_oCryptoHelper.EncryptBuffer(oPlain.data(), uiLength, &pScrambled, &uiScrambled));
        EXPECT_EQ(uiScrambled, uiLength + 4);
        EXPECT_TRUE(g_oCryptoHelper.IsEncrypted(pScrambled, uiScrambled));
        // Below 4 bytes no difference is demanded; the comparison skips the 4 added bytes in
        // front.
        if (uiLength >= 4)
        {
            EXPECT_NE(memcmp(pScrambled + 4, oPlain.data(), uiLength), 0);
        }
        ASSERT_TRUE(g_oCryptoHelper.DecryptBuffer(pScrambled, uiScrambled, &pBack, &uiBack));
        EXPECT_EQ(std::string((char *)pBack, uiBack), oPlain.substr(0, uiLength));
        delete[] pScrambled;
        delete[] pBack;
    }
    ui8x *pCopy = nullptr;
    ui32x uiCopy = 0;
    // Input that is not scrambled comes back as a plain copy, also owned by the caller.
    ASSERT_TRUE(g_oCryptoHelper.DecryptBuffer("plain", 5, &pCopy, &uiCopy));
    EXPECT_EQ(std::string((char *)pCopy, uiCopy), "plain");
    delete[] pCopy;
    EXPECT_FALSE(g_oCryptoHelper.IsEncrypted(nullptr, 8));
}

class DataDocumentFileTest : public TestDir
{
protected:
    void SetUp() override
    {
        // The base goes first because it creates the folder entered below.
        TestDir::SetUp();
        m_oStart = Plat_fn_oGetCurrentDirectory();
        ASSERT_TRUE(Plat_fn_bChangeDirectory(m_oDir.c_str()));
        Plat_fn_bMakeDirectories("data/Sound");
    }
    void TearDown() override
    {
        // Returns to the old folder before the base deletes the current one.
        Plat_fn_bChangeDirectory(m_oStart.c_str());
        TestDir::TearDown();
    }
    void WriteScrambled(const std::string &_roName, const std::string &_roPlain)
    {
        ui8x *pScrambled = nullptr;
        ui32x uiScrambled = 0;
        ASSERT_TRUE(g_oCryptoHelper.EncryptBuffer(_roPlain.data(), (ui32x)_roPlain.size(), &pScrambled, &uiScrambled));
        WriteBytes(_roName, std::string((char *)pScrambled, uiScrambled));
        delete[] pScrambled;
    }
    std::string m_oStart;
};

TEST_F(DataDocumentFileTest, CrLfFileAndItsScrambledCopyGiveTheSameTree)
{
    std::string oDocument;
    for (i32x i = 0; i < 40; ++i)
        oDocument += "<row Id=\"" + std::to_string(i) + "\">\r\n<Name>line " + std::to_string(i) +
                     "\r\nnext</Name>\r\n</row>\r\n";
    oDocument = "<Zelvane5>\r\n<SoundEvents>\r\n" + oDocument + "</SoundEvents>\r\n</Zelvane5>\r\n";
    WriteBytes("data/Sound/plain.xml", oDocument);
    WriteScrambled("data/Sound/scrambled.xml", oDocument);

    // The names are relative to data; the leading and the doubled slash of the second one make no
    // difference.
    std::unique_ptr<CDataElement> poPlain(fn_poLoadDataDocument("Sound/plain.xml", 0, 0));
    std::unique_ptr<CDataElement> poScrambled(fn_poLoadDataDocument("/Sound//scrambled.xml", 0, 0));
    ASSERT_NE(poPlain, nullptr);
    EXPECT_EQ(s_fn_oDump(poScrambled.get()), s_fn_oDump(poPlain.get()));
    // Zelvane5 is the root here and its tag is not kept, so the path starts at its child; index 3
    // is the fourth row, the one with Id 3.
    const CDataElement *poRow = poPlain->m_oChildren["SoundEvents"][0]->m_oChildren["row"][3];
    EXPECT_EQ(poRow->m_oAttributes.at("Id"), "3");
    EXPECT_EQ(poRow->m_oChildren.at("Name")[0]->GetValue(), "line 3\nnext");

    // Read as bytes, the carriage returns stay.
    std::unique_ptr<CDataElement> poBinary(fn_poLoadDataDocument("Sound/scrambled.xml", 1, 0));
    poRow = poBinary->m_oChildren["SoundEvents"][0]->m_oChildren["row"][3];
    EXPECT_EQ(poRow->m_oChildren.at("Name")[0]->GetValue(), "line 3\r\nnext");
}

TEST_F(DataDocumentFileTest, ExtensionChoosesTheParser)
{
    // Upper case .CFG still picks the line parser, .csv gives no tree even with valid markup
    // inside, and an unknown extension is read as markup.
    WriteBytes("data/a.CFG", "key value\n");
    WriteBytes("data/a.csv", "<A/>");
    WriteBytes("data/a.other", "<A v=\"1\"/>");
    WriteBytes("data/empty.xml", "");
    EXPECT_EQ(s_fn_oDump(std::unique_ptr<CDataElement>(fn_poLoadDataDocument("a.CFG", 0, 0)).get()),
              "{key:{'value' } }");
    EXPECT_EQ(fn_poLoadDataDocument("a.csv", 0, 0), nullptr);
    EXPECT_EQ(s_fn_oDump(std::unique_ptr<CDataElement>(fn_poLoadDataDocument("a.other", 0, 0)).get()), "{@v=1 }");
    EXPECT_EQ(fn_poLoadDataDocument("empty.xml", 0, 0), nullptr);
    EXPECT_EQ(fn_poLoadDataDocument("missing.xml", 0, 0), nullptr);
}

TEST(DataDocument, ElementPathsFindChildrenIgnoringCaseOrTheNullElement)
{
    std::unique_ptr<CDataElement> poRoot = s_fn_poParse(
        "<Root><Zelvane5><SoundEvents><row>a</row><ROW>b</ROW><row Id=\"3\">c</row></SoundEvents></Zelvane5></Root>");
    ASSERT_NE(poRoot, nullptr);
    // A failed lookup returns an element that reports IsNull instead of a null pointer, so its
    // result can be used without a check.
    const CDataElement *poNull = CDataElement::GetNullElement();
    ASSERT_NE(poNull, nullptr);
    EXPECT_TRUE(poNull->m_oChildren.empty());
    EXPECT_EQ(poNull->GetValue(), "");
    // The tag row has two children, a and c, while ROW is a separate entry holding b. That is why
    // row at index 1 gives c, and index 2 finds nothing instead of moving on to ROW.
    struct
    {
        const char *m_szPath;
        i32x m_iIndex;
        const char *m_szText; // null: the null element
    } a_oCases[] = {
        {"Zelvane5/SoundEvents/row", 0, "a"},
        {"Zelvane5/SoundEvents/row", 1, "c"},
        {"zelvane5/soundevents/ROW", 0, "b"}, // an exact name wins over one that differs in case
        {"ZELVANE5/soundEVENTS/row", 1, "c"},
        {"Zelvane5/SoundEvents/row", 2, nullptr},
        {"Zelvane5/SoundEvents/row", -1, nullptr},
        {"Zelvane5/Missing/row", 0, nullptr},
        {"Zelvane5/", 0, nullptr},
        {"", 0, nullptr},
        {"/row", 0, nullptr},
    };
    for (auto &roCase : a_oCases)
    {
        const CDataElement *poFound = poRoot->GetElement(roCase.m_szPath, roCase.m_iIndex);
        ASSERT_NE(poFound, nullptr) << roCase.m_szPath;
        if (roCase.m_szText)
            EXPECT_EQ(poFound->GetValue(), roCase.m_szText) << roCase.m_szPath << " " << roCase.m_iIndex;
        else
            EXPECT_TRUE(poFound->IsNull()) << roCase.m_szPath << " " << roCase.m_iIndex;
    }
    EXPECT_EQ(poRoot->GetElement("Zelvane5/SoundEvents/row", 1)->m_oAttributes.at("Id"), "3");
    // A lookup on the null element gives a null element again, so lookups can be chained.
    EXPECT_TRUE(poNull->GetElement("a/b", 0)->IsNull());
    EXPECT_TRUE(fn_bLessNoCase("abc", "ABD"));
    EXPECT_FALSE(fn_bLessNoCase("ABC", "abc"));
}

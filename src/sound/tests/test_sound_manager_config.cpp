// Tests of the sound manager's events: the configuration read from a "SoundEvents.xml" through
// the foundation's loader, sentences built from an event folder's file names and from the
// descriptions, and the file-name parser.
#include "SoundManagerTestSupport.h"
#include "SoundTestSupport.h"
#include "basic/Assert.h"
#include "data/DataDocument.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <memory>

namespace
{
// Runs each test inside its own temporary folder. The XML goes to data/Sound/Comment below it and
// is loaded by a relative path, while the sound files lie in event folders below a separate root
// that the manager is given. A test therefore prepares the rows and the files first, then creates
// a manager, loads and compares the dump.
class SoundManagerConfig : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Must be read before the change on the next line, or TearDown would have nowhere to
        // return to.
        m_oStart = Plat_fn_oGetCurrentDirectory();
        Plat_fn_bChangeDirectory(m_oFolder.m_fn_oPath("").c_str());
        Plat_fn_bMakeDirectory(m_fn_oRoot().c_str());
    }
    void TearDown() override
    {
        // The current directory belongs to the whole process, so it is restored for the tests that
        // follow, and before the base class clears up.
        Plat_fn_bChangeDirectory(m_oStart.c_str());
        SoundTest::TearDown();
    }
    std::string m_fn_oRoot() { return m_oFolder.m_fn_oPath("Comment"); }
    // Creates an empty file. The events are built from file names alone, so no sound data is
    // needed.
    void m_fn_vTouch(const std::string &_roFolder, const std::string &_roName)
    {
        std::string oFolder = m_fn_oRoot() + "/" + _roFolder;
        Plat_fn_bMakeDirectory(oFolder.c_str());
        FILE *pFile = fopen((oFolder + "/" + _roName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr) << _roName;
        fclose(pFile);
    }
    // Writes data/Sound/Comment/SoundEvents.xml with the rows and loads it as the game does.
    std::unique_ptr<CDataElement> m_fn_poLoadEvents(const std::string &_roRows)
    {
        // Parents are made before children, one level per call.
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("data").c_str());
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("data/Sound").c_str());
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("data/Sound/Comment").c_str());
        // The rows are wrapped in Zelvane5 and SoundEvents, the two elements the tests walk down
        // to reach the node they hand to the manager.
        std::string oText = "<?xml version=\"1.0\"?>\r\n<Root>\r\n<Zelvane5>\r\n<SoundEvents>\r\n" + _roRows +
                            "</SoundEvents>\r\n</Zelvane5>\r\n</Root>\r\n";
        // Opening with "wb" cuts off the previous content, so a test that loads several times does
        // not see old rows.
        FILE *pFile = fopen(m_oFolder.m_fn_oPath("data/Sound/Comment/SoundEvents.xml").c_str(), "wb");
        EXPECT_NE(pFile, nullptr);
        if (pFile)
        {
            fwrite(oText.data(), 1, oText.size(), pFile);
            fclose(pFile);
        }
        // The caller owns the document and must keep it alive as long as it uses elements taken
        // from it.
        return std::unique_ptr<CDataElement>(fn_poLoadDataDocument("Sound/Comment/SoundEvents.xml", 0, 0));
    }
    // Each event as name|probability|wait|interval|sentences "k:part+part/highest variant".
    static std::string s_fn_oDump(const SoundManager &_roManager)
    {
        // One line of text lets a case state the complete expected state, so an extra event,
        // sentence or part fails as clearly as a missing one.
        std::string oText;
        char a_cNumbers[64];
        for (const SoundManagerEvent &roEvent : _roManager.m_oEvents)
        {
            snprintf(a_cNumbers, sizeof(a_cNumbers), "|%g|%g|%g|", roEvent.m_fProbability, roEvent.m_fWaitMax, roEvent.m_fIntervalMin);
            oText += "[" + roEvent.m_oName + a_cNumbers;
            for (size_t k = 0; k < roEvent.m_oSentences.size(); ++k)
            {
                // Sentences are counted from 1 as in the file names. One without parts still shows
                // its number: a folder whose sole valid file belongs to sentence 2 gives "1:
                // 2:Yes".
                oText.append(k ? " " : "").append(std::to_string(k + 1)).append(":");
                for (size_t j = 0; j < roEvent.m_oSentences[k].m_oPartNames.size(); ++j)
                    oText += (j ? "+" : "") + roEvent.m_oSentences[k].m_oPartNames[j];
                // The highest variant appears only when the sentence has a pool, so the lack of
                // "/" in an expected text also states that no pool was made.
                if (roEvent.m_oSentences[k].m_poVariantPool)
                    oText.append("/").append(std::to_string(roEvent.m_oSentences[k].m_iHighestVariant));
            }
            oText += roEvent.m_poSentencePool ? "|pool]" : "]";
        }
        return oText;
    }

    // The directory the process was in before SetUp.
    std::string m_oStart;
};

// Builds a row without attributes; the cases that test the Id attribute write their own row tag.
std::string Row(const std::string &_roBody)
{
    return "<row>" + _roBody + "</row>\r\n";
}
} // namespace

TEST_F(SoundManagerConfig, EventsComeFromTheXmlRowsAndTheirFolders)
{
    // Each case gives rows and files and expects a total and a dump. For example "[Go|0|0|0|1:D/2
    // 2:E+F/1 3:G|pool]" comes from files for sentences 1 and 2 and three descriptions: D replaces
    // the parts of sentence 1 but keeps its variants up to 2, E,F splits at the comma, and G has
    // no file and so no variant suffix.
    struct
    {
        const char *m_szWhat;
        bool m_bRandom, m_bVariantNumbering;
        std::string m_oRows;
        std::vector<std::pair<std::string, std::string>> m_aoFiles; // folder, file
        // The sum of sentences over the events, empty ones included: a lone 03-Go.ogg makes 3,
        // because sentences 1 and 2 are created before it.
        i32x m_iTotal;
        std::string m_oEvents;
    } a_oCases[] = {
        {"ids 1 and 3 of two rows: event 3 is refused, event 2 stays empty", false, true,
         Row("<Id>1</Id><Name>A</Name><Desc1>x</Desc1>") + Row("<Id>3</Id><Name>B</Name><Desc1>y</Desc1>"), {}, 1,
         "[A|0|0|0|1:x][|0|0|0|]"},
        {"Desc1 and Desc3 without Desc2: only Desc1", false, true,
         Row("<Id>1</Id><Name>A</Name><Desc1>a</Desc1><Desc3>c</Desc3>"), {}, 1, "[A|0|0|0|1:a]"},
        {"a description loses blanks and its outer brackets", false, true,
         Row("<Id>1</Id><Name>A</Name><Desc1>(Bonjour, $rider$)</Desc1>"), {}, 1, "[A|0|0|0|1:Bonjour+$rider$]"},
        {"empty and NULL descriptions end the list", false, true,
         Row("<Id>2</Id><Name>B</Name><Desc1>p</Desc1><Desc2>NULL</Desc2><Desc3>q</Desc3>") +
             Row("<Id>1</Id><Name>A</Name><Desc1></Desc1><Desc2>r</Desc2>"),
         {}, 1, "[A|0|0|0|][B|0|0|0|1:p]"},
        {"numbers scale: percent and milliseconds; the attribute Id when there is no element", false, true,
         "<row Id=\"1\"><Name>A</Name><Proba>50</Proba><WaitMax>4000</WaitMax><IntervalMin>20000</IntervalMin>"
         "<Desc1>x</Desc1></row>\r\n",
         {}, 1, "[A|0.5|4|20|1:x]"},
        {"the Id element wins over the attribute", false, true, "<row Id=\"2\"><Id>1</Id><Name>A</Name></row>\r\n" + Row("<Id>2</Id><Name>B</Name>"),
         {}, 0, "[A|0|0|0|][B|0|0|0|]"},
        {"a row without Id is refused, not written before the events", false, true,
         Row("<Name>A</Name><Desc1>x</Desc1>") + Row("<Id>-4</Id><Name>B</Name>") + Row("<Id>x</Id><Name>C</Name>"), {}, 0,
         "[|0|0|0|][|0|0|0|][|0|0|0|]"},
        {"variant numbering on: 03-0-Go.ogg is ignored", false, true, Row("<Id>1</Id><Name>Go</Name>"),
         {{"Go", "03-0-Go.ogg"}, {"Go", "02-1-Yes.ogg"}}, 2, "[Go|0|0|0|1: 2:Yes]"},
        {"variant numbering off: 03-Go.ogg is sentence 3, part Go", false, false, Row("<Id>1</Id><Name>Go</Name>"),
         {{"Go", "03-Go.ogg"}}, 3, "[Go|0|0|0|1: 2: 3:Go]"},
        {"01-1-A.ogg and 01-2-A.ogg: parts A, A and variants 1 .. 2", true, true, Row("<Id>1</Id><Name>Go</Name>"),
         {{"Go", "01-1-A.ogg"}, {"Go", "01-2-A.ogg"}}, 1, "[Go|0|0|0|1:A+A/2|pool]"},
        {"without a random generator no pools", false, true, Row("<Id>1</Id><Name>Go</Name>"),
         {{"Go", "01-1-A.ogg"}, {"Go", "01-2-A.ogg"}}, 1, "[Go|0|0|0|1:A+A]"},
        {"parts in listing order; a description replaces sentence 1 and appends sentence 3", true, true,
         Row("<Id>1</Id><Name>Go</Name><Desc1>D</Desc1><Desc2>E,F</Desc2><Desc3>G</Desc3>"),
         {{"Go", "01-2-Vite.ogg"}, {"Go", "01-1-Allez.ogg"}, {"Go", "02-1-Hop.ogg"}}, 3, "[Go|0|0|0|1:D/2 2:E+F/1 3:G|pool]"},
        {"names too short for the pattern, or without extension, are skipped", true, true, Row("<Id>1</Id><Name>Go</Name>"),
         {{"Go", "a.ogg"}, {"Go", "01-1-.ogg"}, {"Go", "01-1-Allez"}, {"Go", "01-1"}, {"Go", "01-1-B.ogg"}}, 1, "[Go|0|0|0|1:B/1|pool]"},
        {"a missing folder gives no sentences", true, true, Row("<Id>1</Id><Name>Nowhere</Name>"), {}, 0, "[Nowhere|0|0|0|]"},
    };
    // Shared by the cases. The dump shows whether pools exist and not what is drawn from them, so
    // the order of the cases does not matter.
    CRandomUnique oRandom(1);
    CRecordingDevice oDevice;
    i32x iCase = 0;
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        // Every case gets a root of its own, Comment1, Comment2 and so on. Many use the same event
        // folder "Go" and would otherwise find each other's files.
        std::string oRoot = m_fn_oRoot() + std::to_string(++iCase);
        Plat_fn_bMakeDirectory(oRoot.c_str());
        for (auto &roFile : roCase.m_aoFiles)
        {
            Plat_fn_bMakeDirectory((oRoot + "/" + roFile.first).c_str());
            FILE *pFile = fopen((oRoot + "/" + roFile.first + "/" + roFile.second).c_str(), "wb");
            ASSERT_NE(pFile, nullptr);
            fclose(pFile);
        }
        // Kept in a local variable because poEvents below points into this document.
        std::unique_ptr<CDataElement> poDocument = m_fn_poLoadEvents(roCase.m_oRows);
        ASSERT_NE(poDocument, nullptr);
        // A new manager per case, so no event is carried over. The null generator is what the
        // cases without pools test.
        CTestSoundManager oManager(&oDevice, oRoot, roCase.m_bRandom ? &oRandom : nullptr);
        // Has to be set before loading, since the file names are parsed during the load.
        oManager.m_bVariantNumbering = roCase.m_bVariantNumbering ? 1 : 0;
        const CDataElement *poEvents = poDocument->GetElement("Zelvane5", 0)->GetElement("SoundEvents", 0);
        // Despite the b in its name, the method answers a count, compared here with the number of
        // sentences.
        EXPECT_EQ(oManager.m_fn_bLoadConfig(poEvents), roCase.m_iTotal);
        EXPECT_EQ(s_fn_oDump(oManager), roCase.m_oEvents);
    }
}

TEST_F(SoundManagerConfig, NamesMapToNumbersAndTheLoadIsLogged)
{
    std::unique_ptr<CDataElement> poDocument =
        m_fn_poLoadEvents(Row("<Id>2</Id><Name>Crash</Name><Desc1>(Oh, non)</Desc1>") + Row("<Id>1</Id><Name>Start</Name>"));
    // The files may be written after the XML was read but must exist before m_fn_bLoadConfig,
    // which scans the folders.
    m_fn_vTouch("Crash", "01-1-Oh.ogg");
    m_fn_vTouch("Crash", "01-2-Oh.ogg");
    CRandomUnique oRandom(1);
    CRecordingDevice oDevice;
    CTestSoundManager oManager(&oDevice, m_fn_oRoot(), &oRandom);
    // Reaches the node with one path, where the test above takes two GetElement calls.
    EXPECT_EQ(oManager.m_fn_bLoadConfig(poDocument->GetElement("Zelvane5/SoundEvents", 0)), 1);
    // The map holds the ids from the XML, counted from 1, while m_oEvents is indexed from 0. Crash
    // has id 2 and is therefore m_oEvents[1] in the next lines, although its row comes first.
    EXPECT_EQ(oManager.m_oNames, (std::map<std::string, i32x>{{"Crash", 2}, {"Start", 1}}));
    EXPECT_EQ(oManager.m_oEvents[1].m_oFolder, m_fn_oRoot() + "/Crash");
    EXPECT_EQ(oManager.m_oEvents[1].m_fLastPlayEnd, -3600.0f);
    std::string oLog = m_fn_oLog();
    EXPECT_NE(oLog.find("Sound manager > Load sounds from config file"), std::string::npos);
    // The log keeps the description as written, brackets included, followed by the sentence number
    // and the highest variant: sentence 01, variant 2.
    EXPECT_NE(oLog.find("Sound manager > Load sound event sentence : Crash (Oh, non) (01-2)"), std::string::npos);

    EXPECT_TRUE(oManager.m_fn_bPlaySoundByName("Crash", {}));
    // Start has neither files nor descriptions, yet the request is accepted: the name lookup
    // decides here, not whether there is a sentence to play.
    EXPECT_TRUE(oManager.m_fn_bPlaySoundExByName("Start", 1, 1, {"p"}));
    // Names are matched with their case, and a name that is not found must leave the queue alone;
    // the size check below covers both failed calls.
    EXPECT_FALSE(oManager.m_fn_bPlaySoundByName("crash", {}));
    EXPECT_FALSE(oManager.m_fn_bPlaySoundExByName("Other", 1, 1, {}));
    // Fatal, because front() and back() on an empty queue would be undefined.
    ASSERT_EQ(oManager.m_oRequests.size(), 2u);
    EXPECT_EQ(oManager.m_oRequests.front().m_iEvent, 2);
    // The plain call names no sentence, and the request carries -1 in its place.
    EXPECT_EQ(oManager.m_oRequests.front().m_iSentence, -1);
    EXPECT_EQ(oManager.m_oRequests.back().m_oParameters, std::vector<std::string>{"p"});

    // Reset returns the manager to no events, factor 1 and no gap.
    oManager.m_fProbabilityFactor = 0.5f;
    // Both values are moved away from their defaults first, so that the reset has something
    // visible to undo.
    oManager.m_fMinimumGap = 2.0f;
    oManager.m_fn_vReset();
    EXPECT_TRUE(oManager.m_oEvents.empty());
    EXPECT_EQ(oManager.m_fProbabilityFactor, 1.0f);
    EXPECT_EQ(oManager.m_fMinimumGap, 0.0f);
    EXPECT_EQ(oManager.m_fn_fGetLastSoundEnd(), 0.0f);
    EXPECT_EQ(oManager.m_fn_bLoadSoundFromSource(nullptr, 0), 0);

    // A null node and a null row are refused with their assertions.
    fn_vAssertResetSites();
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(oManager.m_fn_bLoadConfig(nullptr), 0);
    EXPECT_EQ(oManager.m_fn_bLoadConfig(CDataElement::GetNullElement()), 0);
    EXPECT_EQ(oManager.m_fn_bLoadSoundRow(1, nullptr), 0);
    // Three refused calls, three reports: a null pointer, the null element and a null row.
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiReports, 3u);
    // Read again, because the earlier copy was taken before these calls.
    oLog = m_fn_oLog();
    EXPECT_NE(oLog.find("Invalid xml node"), std::string::npos);
    EXPECT_NE(oLog.find("Could not find Event row in SoundEvent table from XML file"), std::string::npos);
}

// Checks the parser alone, without folders or XML. The sentence number takes the first two
// characters, the variant the fourth, and the part begins at the sixth, or at the fourth when
// variant numbering is off.
TEST_F(SoundManagerConfig, FileNamesParseAtTheirFixedPlaces)
{
    CRecordingDevice oDevice;
    CTestSoundManager oManager(&oDevice, m_fn_oRoot(), nullptr);
    // Two kinds of bad name differ. With no part or no extension all three outputs are cleared, as
    // for "x/01-1-.ogg". With letters in place of digits the numbers read 0 but the part is kept,
    // as for "ab-c-Part". In "-1-2-Part" the first two characters are read as minus one. A variant
    // of 0 parses normally; it is the loading step that ignores it.
    struct
    {
        const char *m_szPath;
        bool m_bVariantNumbering;
        i32x m_iSentence, m_iVariant;
        const char *m_szPart;
    } a_oCases[] = {
        {"x/01-1-Allez.ogg", true, 1, 1, "Allez"},
        {"x\\y/12-3-Le tour.ogg", true, 12, 3, "Le tour"},
        {"x/y\\07-9-A.ogg", true, 7, 9, "A"},
        {"03-0-Go.ogg", true, 3, 0, "Go"},
        {"x/03-Go.ogg", false, 3, 0, "Go"},
        {"x/03-G.ogg", false, 3, 0, "G"},
        {"x/a.ogg", true, 0, 0, ""},
        {"x/01-1-.ogg", true, 0, 0, ""},
        {"x/03-.ogg", false, 0, 0, ""},
        {"x/01-1-Allez", true, 0, 0, ""},
        {"x/", true, 0, 0, ""},
        {"", true, 0, 0, ""},
        {"x/ab-c-Part.ogg", true, 0, 0, "Part"},
        {"x/-1-2-Part.ogg", true, -1, 2, "Part"},
    };
    for (auto &roCase : a_oCases)
    {
        oManager.m_bVariantNumbering = roCase.m_bVariantNumbering ? 1 : 0;
        // Start values that no case expects, so an output the parser forgets to write is noticed.
        i32x iSentence = -7, iVariant = -7;
        std::string oPart = "stale";
        oManager.m_fn_vParseFileName(roCase.m_szPath, &iSentence, &iVariant, &oPart);
        EXPECT_EQ(iSentence, roCase.m_iSentence) << roCase.m_szPath;
        EXPECT_EQ(iVariant, roCase.m_iVariant) << roCase.m_szPath;
        EXPECT_EQ(oPart, roCase.m_szPart) << roCase.m_szPath;
        // Each output may be null. Nothing is compared here; the call just has to return for every
        // path in the table.
        oManager.m_fn_vParseFileName(roCase.m_szPath, nullptr, nullptr, nullptr);
    }
}
